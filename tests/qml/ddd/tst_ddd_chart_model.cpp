// The chart model prepares a chart's series on the job host and hands them
// to the page's chart, which shows "Построение графика…" meanwhile; another
// chart or other rows stop a preparation under way.
#include "gui_test_main.h"
#include "qml/ddd/ddd_chart_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// A statically linked QML plugin needs this reference. Without it the linker may drop the plugin's
// registration code, and the chart loaded from the resources would not find its module.
Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::DddChartModel;
namespace chart = ovrant::qml::chart;

namespace {

// Days of activity, a few changes each, and a day of detailed speed.
chart::ChartRows manyRows(int days)
{
    chart::ChartRows rows;
    // Each day gets six changes, at 00:00, 04:00 and so on to 20:00, rest and driving in turn, so
    // n days make 6n activity rows. The counts expected below rest on this: 40 days give 240.
    for (int day = 0; day < days; ++day)
        for (int change = 0; change < 6; ++change)
            rows.activity << QVariantMap{
                {QStringLiteral("day"), QStringLiteral("%1").arg(day + 1)},
                {QStringLiteral("time"),
                 QStringLiteral("%1:00").arg(change * 4, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("activity"),
                 change % 2 ? QStringLiteral("Вождение") : QStringLiteral("Отдых")}};
    // One row a minute with 60 samples gives 1440 * 60 = 86400 samples without a hole in the day.
    // Values stay between 0 and 89 + 6 = 95.
    for (int minute = 0; minute < 1440; ++minute) {
        QVariantList speeds;
        for (int s = 0; s < 60; ++s)
            speeds << (minute % 90 + s % 7);
        rows.speed << QVariantMap{
            {QStringLiteral("speedBlockBeginDate"), QStringLiteral("01.08.2022 %1:%2:00")
                                                        .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                                        .arg(minute % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("speedValues"), speeds}};
    }
    rows.events << QVariantMap{{QStringLiteral("eventType"), QStringLiteral("Превышение")}};
    // 23:00, between the last change at 20:00 (minute 1200) and midnight, so a bar cut at this
    // minute differs from one that runs to 1440.
    rows.lastDayEndMinute = 1380;
    return rows;
}

// Keeps the event loop running while it waits, so that a result from another thread can be
// delivered. It also returns true at once when nothing is being prepared, so callers check
// preparing() or the signals as well.
bool waitPrepared(DddChartModel& model)
{
    return QTest::qWaitFor([&] { return !model.preparing(); }, 20000);
}

} // namespace

// Most tests follow one path: setRows(), then prepare(), a look at the state before the event loop
// has run, then waitPrepared() and the result. The last test drives the same model through the QML
// chart instead.
class TestDddChartModel : public QObject {
    Q_OBJECT

private slots:
    void preparesOnAnotherThreadAndGivesTheLanesInView()
    {
        DddChartModel model;
        model.setRows(manyRows(40));
        // Connected after setRows(), so only signals from prepare() onwards are counted.
        QSignalSpy prepared(&model, &DddChartModel::preparedChanged);
        model.prepare(0, 0, false, 900);
        QVERIFY(model.preparing());
        QCOMPARE(model.chartType(), -1);
        QVERIFY(waitPrepared(model));
        QCOMPARE(prepared.size(), 1);
        QCOMPARE(model.chartType(), 0);
        QCOMPARE(model.laneCount(), 40);
        QCOMPARE(model.count(), 240.0);
        // The range reaches past the end: 40 lanes have indexes 0 to 39, so 38 to 45 is cut to the
        // last two.
        const QVariantList lanes = model.lanes(38, 45);
        QCOMPARE(lanes.size(), 2);
        const QVariantMap newest = lanes.last().toMap();
        QCOMPARE(newest.value(QStringLiteral("day")).toString(), QStringLiteral("40"));
        const QVariantList bars = newest.value(QStringLiteral("bars")).toList();
        QCOMPARE(bars.size(), 6);
        // The newest day's last activity ends where the data end.
        QCOMPARE(bars.last().toMap().value(QStringLiteral("to")).toDouble(), 1380.0);
        QCOMPARE(bars.first().toMap().value(QStringLiteral("color")).toString(),
                 QStringLiteral("#4d9de0"));
        // Asking again for what is shown prepares nothing.
        model.prepare(0, 0, true, 300);
        // The last two arguments differ from the first call, yet the timeline does not depend on
        // them enough to be built again.
        QVERIFY(!model.preparing());
    }

    void speedIsPreparedAgainOnlyForAnotherBucketCount()
    {
        DddChartModel model;
        model.setRows(manyRows(1));
        model.prepare(1, 0, false, 1000);
        QVERIFY(waitPrepared(model));
        // 1000 / 1.6 = 625.
        QCOMPARE(model.bucketCount(), 625);
        QCOMPARE(model.count(), 86400.0);
        const QVariantList points = model.points();
        // A bucket holds a whole number of samples: 86400 / 625 = 138.24 becomes 139, and 86400 /
        // 139 rounds up to 622 points, a little under the bucket count.
        QCOMPARE(points.size(), qsizetype(std::ceil(86400.0 / std::ceil(86400.0 / 625))));
        const QVariantMap first = points.first().toMap();
        QCOMPARE(first.value(QStringLiteral("label")).toString(),
                 QStringLiteral("01.08.2022 00:00"));
        QVERIFY(first.contains(QStringLiteral("max")));
        // 1001 / 1.6 = 625.6 must still count as 625 buckets, so a resize by a pixel starts no new
        // run.
        model.prepare(1, 0, false, 1001);
        QVERIFY(!model.preparing());
        // This width reaches the cap of 1200 buckets. 86400 / 1200 is exactly 72 samples each, so
        // here points and buckets agree.
        model.prepare(1, 0, false, 20000);
        QVERIFY(model.preparing());
        QVERIFY(waitPrepared(model));
        QCOMPARE(model.points().size(), 1200);
    }

    void anotherChartStopsThePreparationUnderWay()
    {
        DddChartModel model;
        model.setRows(manyRows(1500));
        QSignalSpy prepared(&model, &DddChartModel::preparedChanged);
        model.prepare(0, 0, false, 900);
        // Called with no event loop turn in between, so the timeline of 9000 rows cannot have been
        // delivered yet.
        model.prepare(3, 0, false, 900);
        QVERIFY(waitPrepared(model));
        // Only the chart chosen last arrives.
        QCOMPARE(prepared.size(), 1);
        QCOMPARE(model.chartType(), 3);
        QCOMPARE(model.points().size(), 1);
        QCOMPARE(model.laneCount(), 0);
    }

    void otherRowsStopThePreparationAndForgetTheSeries()
    {
        DddChartModel model;
        model.setRows(manyRows(5));
        model.prepare(3, 0, false, 900);
        QVERIFY(waitPrepared(model));
        QCOMPARE(model.chartType(), 3);
        model.setRows(manyRows(1500));
        QCOMPARE(model.chartType(), -1);
        QCOMPARE(model.points().size(), 0);
        model.prepare(0, 0, false, 900);
        // Connected after prepare(), so that the signal counted below comes from setRows(). It is
        // expected although no series was shown at that moment.
        QSignalSpy prepared(&model, &DddChartModel::preparedChanged);
        model.setRows(chart::ChartRows());
        QVERIFY(!model.preparing());
        // Runs the event loop for a while, to give a late result the chance to show up.
        QTest::qWait(100);
        // The one change is the forgetting; the stopped timeline never comes.
        QCOMPARE(prepared.size(), 1);
        QCOMPARE(model.chartType(), -1);
        QCOMPARE(model.laneCount(), 0);
    }

    void theChartShowsItIsBuildingThenDrawsThePreparedLanes()
    {
        DddChartModel model;
        model.setRows(manyRows(300));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/Ovrant/ddd/DddChart.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(900, 500);
        // The initial properties are set before the component completes, so the chart has its
        // source and size when it first asks for a series. The pointer owns the item, as
        // setParentItem() sets only the visual parent; declared last, it is destroyed before the
        // window, the engine and the model.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("source"), QVariant::fromValue<QObject*>(&model)},
             {QStringLiteral("width"), 900},
             {QStringLiteral("height"), 500}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* item = qobject_cast<QQuickItem*>(object.get());
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject* building = item->findChild<QObject*>(QStringLiteral("chartPreparing"));
        QVERIFY(building);
        // Asked for on creation: until the lanes arrive the frame says so.
        QTRY_VERIFY(model.preparing() || model.chartType() == 0);
        // The preparation may already be over here, so the building state is checked only if it is
        // still seen.
        if (model.preparing()) {
            QVERIFY(item->property("preparing").toBool());
            QVERIFY(building->property("visible").toBool());
        }
        QTRY_COMPARE(item->property("laneCount").toInt(), 300);
        QVERIFY(!building->property("visible").toBool());
        QCOMPARE(item->property("count").toInt(), 1800);
        const QVariantMap shown = item->property("shownLanes").toMap();
        QCOMPARE(shown.value(QStringLiteral("first")).toInt(), 0);
        // 300 lanes do not fit into a height of 500, so a view that starts at the first lane must
        // end before the last.
        QVERIFY(shown.value(QStringLiteral("last")).toInt() < 299);
        QVERIFY(QMetaObject::invokeMethod(item, "scrollToLastDay"));
        QTRY_COMPARE(item->property("shownLanes").toMap().value(QStringLiteral("last")).toInt(),
                     299);

        // Another chart: the frame says it is being built, then draws it.
        item->setProperty("chartType", 1);
        QVERIFY(QMetaObject::invokeMethod(item, "request"));
        QVERIFY(item->property("preparing").toBool());
        QVERIFY(building->property("visible").toBool());
        QCOMPARE(item->property("count").toInt(), 0);
        // 180 is the smallest bucket count, so the check holds whatever width the plot area really
        // has.
        QTRY_VERIFY(item->property("points").toList().size() >= 180);
        QVERIFY(!building->property("visible").toBool());
        QCOMPARE(item->property("count").toInt(), 86400);

        // Leaving the charts stops what is being prepared.
        item->setProperty("chartType", 3);
        QVERIFY(QMetaObject::invokeMethod(item, "request"));
        // Even a chart with a single event stays under preparation until the event loop runs, so
        // there is something to stop.
        QVERIFY(model.preparing());
        item->setProperty("active", false);
        QVERIFY(!model.preparing());
    }
};

OVRANT_GUI_TEST_MAIN(TestDddChartModel)

#include "tst_ddd_chart_model.moc"
