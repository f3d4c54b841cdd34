// The data-file page over the real data-file controller: a file decoded on the
// controller's thread shows its sections, the one table, the analysis, the
// charts, the HEX dialog and the saved reports, in both languages. With
// OVRANT_SHOT_DIR set, every state is also written there as a PNG.
#include "gui_test_main.h"
#include "page_view.h"
#include "qml/ddd/ddd_controller.h"
#include "qml/ddd/ddd_dataset_model.h"
#include "ui/qt_translations.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// In a static build the linker drops a plugin that nothing refers to, and the import of its QML
// types then fails when the page loads. This reference keeps it.
Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::QmlDddController;
using ovrant::test::PageView;

namespace {

// What the page reaches of the application controller.
class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* ddd READ ddd CONSTANT)
    Q_PROPERTY(QObject* settings READ settings CONSTANT)

public:
    explicit AppStandIn(QmlDddController* ddd) : m_ddd(ddd) {}
    QObject* ddd() const { return m_ddd; }
    // QML sees a null object here, so the page is tested without any settings behind it.
    QObject* settings() const { return nullptr; }
    Q_INVOKABLE void resumeDeviceMonitoring() { ++resumed; }
    Q_INVOKABLE void quit() {}
    Q_INVOKABLE void writeDiagnosticLog(const QString&) {}

    int resumed = 0;

private:
    QmlDddController* m_ddd;
};

// The result is empty when the variable is not set. decode() then fails on its exists check, so a
// missing sample folder shows up as a failed test and not as a skipped one.
QString samplePath(const QString& name)
{
    const QString dir = qEnvironmentVariable("OVRANT_DDD_SAMPLES_DIR");
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name);
}

// Files from real downloads lie in the "real" folder of the fixtures. As in samplePath(), an
// unknown fixtures folder gives an empty path.
QString realPath(const QString& name)
{
    const QString dir = ovrant::test::fixturesDir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("real/") + name);
}

// Titles come out in the page's own section order, so first() is the section at index 0. A section
// without the asked language adds an empty string and does not shift the others.
QStringList titles(QObject* page, bool english)
{
    QStringList out;
    for (const QVariant& section : page->property("datasets").toList())
        out << section.toMap()
                   .value(english ? QStringLiteral("en") : QStringLiteral("ru"))
                   .toString();
    return out;
}

} // namespace

class TestDddPage : public QObject {
    Q_OBJECT

    QmlDddController* m_controller = nullptr;
    std::unique_ptr<AppStandIn> m_app;
    std::unique_ptr<PageView> m_view;
    QObject* m_page = nullptr;

    // The chart's canvas paints on its own thread: a picture waits for it.
    void shot(const QString& name)
    {
        // The wait applies only to a chart that exists and is visible, so pictures of tables,
        // banners and dialogs are taken without it.
        QObject* chart = child("chart");
        if (chart && chart->property("visible").toBool())
            QTRY_VERIFY_WITH_TIMEOUT(chart->property("drawn").toBool(), 10000);
        m_view->shot(name, 60);
    }

    void openPage()
    {
        m_controller = new QmlDddController;
        m_app = std::make_unique<AppStandIn>(m_controller);
        m_view = std::make_unique<PageView>();
        QString error;
        QVERIFY2(m_view->openAlone(QStringLiteral("qrc:/qml/Ovrant/ddd/DddPage.qml"), m_app.get(),
                                   &error),
                 qPrintable(error));
        m_page = m_view->page();
        QVERIFY(m_page);
    }

    // For files that must decode without an error. Tests that expect an error, or that act while
    // the decode is still running, call openFile() themselves.
    void decode(const QString& path)
    {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(m_controller->openFile(path));
        // openFile() returns while the controller's thread is still decoding. QTRY keeps the event
        // loop running until busy() falls, so the page also gets its updates; a plain loop would
        // block them. The limit is two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), 120000);
        QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
        QVERIFY(m_page->property("hasReport").toBool());
    }

    QObject* child(const char* name) { return m_view->child(name); }

    // Reading the index back shows that the page took it as given and did not refuse or correct
    // it.
    void select(int index)
    {
        m_page->setProperty("sectionIndex", index);
        QCOMPARE(m_page->property("sectionIndex").toInt(), index);
    }

    // Finds a section by the name of the controller property that holds its rows, or gives -1.
    // Callers ask for a result above 0: that rules out a missing section and also index 0, which
    // is the contents section.
    int sectionOf(const QString& property)
    {
        const QVariantList sections = m_page->property("datasets").toList();
        for (int i = 0; i < sections.size(); ++i)
            if (sections.at(i).toMap().value(QStringLiteral("property")).toString() == property)
                return i;
        return -1;
    }

    // Opens the dialog for the first row of the contents section. It leaves section 0 selected and
    // the dialog open, so a caller that goes on to another table has to select it again, and
    // closes the dialog itself or leaves that to cleanup().
    void showHex()
    {
        select(0);
        auto* model = qobject_cast<ovrant::qml::DddDatasetModel*>(m_controller->datasetModel());
        QVERIFY(model && model->count() > 0);
        // A function written in QML without types takes and returns QVariant, so the arguments
        // must be wrapped as QVariant for invokeMethod to find it.
        QVERIFY(QMetaObject::invokeMethod(m_page, "showHex",
                                          Q_ARG(QVariant, QVariant(model->rowAt(0)))));
        QObject* text = child("hexText");
        QVERIFY(text);
        // The dump's first line must start at offset zero: eight digits, then two spaces.
        QVERIFY(text->property("text").toString().startsWith(QStringLiteral("00000000  ")));
    }

    // The text the table draws in one cell.
    QString cellText(int row, int column)
    {
        // QVERIFY cannot stand here, since it returns without a value and this method returns a
        // string. A failed call gives a marker text instead, which then fails the caller's
        // comparison and is readable in its message.
        QVariant text;
        if (!QMetaObject::invokeMethod(child("datasetTable"), "cellText",
                                       Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, row),
                                       Q_ARG(QVariant, column)))
            return QStringLiteral("<no cellText>");
        return text.toString();
    }

    void closeDialogs() { QVERIFY(QMetaObject::invokeMethod(m_page, "closeDialogs")); }

private slots:
    // As the program does: Qt's own dialogs in Russian.
    void initTestCase()
    {
        // Runs once, before the first test. If it fails, Qt Test runs none of the tests.
        QVERIFY(ovrant::ui::installQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
    }

    void init() { openPage(); }

    void cleanup()
    {
        // The page is still null when openPage() failed before reaching it, and then there is
        // nothing to close. This also closes dialogs that a failed check left open halfway through
        // a test.
        if (m_page)
            closeDialogs();
        m_view.reset();
        m_app.reset();
        delete m_controller;
        m_controller = nullptr;
        m_page = nullptr;
    }

    void contentsTableFollowsEachOpenedFile_data()
    {
        // The files of one row are opened one after the other in the same page. The later rows
        // therefore check that nothing of the previous file stays in the table, both for two files
        // of one kind and for a change of kind and back.
        QTest::addColumn<QStringList>("files");
        const QString card = samplePath(QStringLiteral("driver-card.ddd"));
        const QString unit = samplePath(QStringLiteral("vehicle-unit.ddd"));
        const QString realCard = realPath(QStringLiteral("card-gen1-wrapped.ddd"));
        QTest::newRow("card as the first file") << QStringList{card};
        QTest::newRow("two cards in a row") << QStringList{realCard, card};
        QTest::newRow("card, vehicle unit, card") << QStringList{card, unit, card};
    }

    void contentsTableFollowsEachOpenedFile()
    {
        QFETCH(QStringList, files);
        for (const QString& file : files) {
            decode(file);
            // Each new report must bring the selection back to the contents section, whatever was
            // opened before.
            QCOMPARE(m_page->property("sectionIndex").toInt(), 0);
            const QString property = m_page->property("datasets")
                                         .toList()
                                         .first()
                                         .toMap()
                                         .value(QStringLiteral("property"))
                                         .toString();
            // The section only names its rows; the rows themselves are read from the controller
            // property of that name. That gives the expected values independently of the table.
            const QVariantList rows = m_controller->property(qPrintable(property)).toList();
            // Guards the last() below, which must not be called on an empty list.
            QVERIFY(!rows.isEmpty());
            QCOMPARE(child("datasetTable")->property("rowCount").toInt(), int(rows.size()));
            // The file number of the last part of the file, in the column "Файл".
            const QString number =
                rows.last().toMap().value(QStringLiteral("fileNumber")).toString();
            QVERIFY(!number.isEmpty());
            QCOMPARE(cellText(int(rows.size()) - 1, 0), number);
            // One row past the end gives a dash and not an old value. With 10 rows, row 9 holds
            // the last file number and row 10 reads "—".
            QCOMPARE(cellText(int(rows.size()), 0), QStringLiteral("—"));
        }
    }

    // Files cut short, empty or not decodable never show the green "done":
    // the banner is amber with what is missing, or red with the reason.
    // Every section of the real downloads shows its columns as the section
    // table names them, and its first row's cells from those keys, in that
    // order.
    void everySectionShowsItsColumnsAndFirstRow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("real card") << realPath(QStringLiteral("card-gen1-wrapped.ddd"));
        QTest::newRow("real vehicle unit")
            << realPath(QStringLiteral("vu-gen1-30days-activity.ddd"));
    }

    void everySectionShowsItsColumnsAndFirstRow()
    {
        QFETCH(QString, file);
        decode(file);
        const QVariantList sections = m_page->property("datasets").toList();
        // Without a lower bound, a page that shows no sections would pass the loops below with
        // nothing checked.
        QVERIFY(sections.size() > 5);
        int checked = 0;
        for (int s = 0; s < sections.size(); ++s) {
            const QVariantMap section = sections.at(s).toMap();
            const QString property = section.value(QStringLiteral("property")).toString();
            select(s);
            QObject* table = child("datasetTable");
            const QVariantList columns = section.value(QStringLiteral("columns")).toList();
            for (int c = 0; c < columns.size(); ++c) {
                QVariant header;
                QVERIFY(QMetaObject::invokeMethod(
                    table, "headerTextAt", Q_RETURN_ARG(QVariant, header), Q_ARG(QVariant, c)));
                // Each column is itself a list: item 0 is the key into the row's map, item 1 the
                // header text.
                QCOMPARE(header.toString(), columns.at(c).toList().value(1).toString());
            }
            const QVariantList rows = m_controller->property(qPrintable(property)).toList();
            QCOMPARE(table->property("rowCount").toInt(), int(rows.size()));
            // An empty section has no first row to compare, but its headers and its row count of
            // zero have been checked by now.
            if (rows.isEmpty())
                continue;
            const QVariantMap first = rows.first().toMap();
            for (int c = 0; c < columns.size(); ++c) {
                const QString key = columns.at(c).toList().value(0).toString();
                QVariant expected;
                // The expected text goes through the table's own formatting. The test therefore
                // checks which key fills which column, and says nothing about whether a date or
                // number is formatted well.
                QVERIFY(QMetaObject::invokeMethod(
                    table, "formatted", Q_RETURN_ARG(QVariant, expected),
                    Q_ARG(QVariant, first.value(key)), Q_ARG(QVariant, key)));
                QVERIFY2(cellText(0, c) == expected.toString(),
                         qPrintable(QStringLiteral("%1, column %2 (%3): %4 instead of %5")
                                        .arg(property)
                                        .arg(c)
                                        .arg(key, cellText(0, c), expected.toString())));
            }
            ++checked;
        }
        // Empty sections are skipped above, so at least six sections with rows must have been
        // compared for the test to count.
        QVERIFY(checked > 5);
    }

    // "Сохранить отчёт" needs a report; clear() while a decode runs changes
    // nothing, and the decode's report then shows.
    void saveNeedsAReportAndClearWaitsForTheDecode()
    {
        QObject* save = child("saveButton");
        QVERIFY(save);
        QVERIFY(!save->property("enabled").toBool());
        // Not decode(), which would wait for the end: the next lines need the controller while it
        // is busy.
        QVERIFY(m_controller->openFile(samplePath(QStringLiteral("driver-card.ddd"))));
        QVERIFY(!save->property("enabled").toBool()); // busy
        // Had this call taken effect, the report expected below would not appear. The same call at
        // the end, with no decode running, does drop the report.
        m_controller->clear();
        QVERIFY(m_controller->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), 120000);
        QVERIFY(m_page->property("hasReport").toBool());
        QVERIFY(save->property("enabled").toBool());
        m_controller->clear();
        QVERIFY(!m_page->property("hasReport").toBool());
        QVERIFY(!save->property("enabled").toBool());
    }

    void bannerSaysWhatCouldNotBeRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A text literal put into a row is stored as a QString, so the text columns must be
        // declared with that type or Qt Test stops on the mismatch.
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("start");
        QFile card(realPath(QStringLiteral("card-gen1-wrapped.ddd")));
        QFile unit(realPath(QStringLiteral("vu-gen1-30days-activity.ddd")));
        // The rows below are cut from these two files, so no row can be made when either is
        // missing.
        QVERIFY(card.open(QIODevice::ReadOnly) && unit.open(QIODevice::ReadOnly));
        const QByteArray wholeCard = card.readAll();
        const QByteArray wholeUnit = unit.readAll();
        QTest::newRow("whole real card") << wholeCard << "success"
                                         << "Разбор завершён";
        // The expected text names both kinds of loss: the block the cut falls into, with 59 of 128
        // signature bytes left and 69 gone, and the blocks that would have followed it.
        QTest::newRow("real card cut to 3000 bytes")
            << wholeCard.left(3000) << "warning"
            << "Файл неполный: подпись блока 0502 обрезана на 59 байте из 128; нет блоков "
               "0503–0508";
        QTest::newRow("real vehicle unit cut to 3000 bytes")
            << wholeUnit.left(3000) << "warning"
            << "Файл неполный: подпись блока 7602 обрезана на 19 байте из 128; нет блоков "
               "7603–7605";
        // The file is just 76 01 00 00. The message counts all four bytes, so the two that name
        // the block are part of the count.
        QTest::newRow("four bytes") << QByteArray::fromHex("76010000") << "warning"
                                    << "Файл неполный: блок 7601 обрезан на 4 байте; нет "
                                       "блоков 7602–7605";
        // An empty file is an error and not a warning: there is no part of it that could be shown.
        QTest::newRow("empty file") << QByteArray() << "error"
                                    << "Файл пуст";
        // The first two bytes, 7621, must be enough for the refusal; the 200 bytes after them are
        // only filler. The reason given has to be the generation, not a damaged or incomplete
        // file.
        QTest::newRow("second-generation vehicle unit")
            << QByteArray::fromHex("7621") + QByteArray(200, '\x05') << "error"
            << "Файл второго поколения (Gen2): расшифровка не поддерживается";
    }

    void bannerSaysWhatCouldNotBeRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, tone);
        QFETCH(QString, start);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.ddd"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered; the controller opens the file by its path
        // right after this.
        file.close();
        // decode() is not used, because it demands an empty lastError() and a report, which the
        // error rows are not meant to give.
        QVERIFY(m_controller->openFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), 120000);
        QObject* banner = child("statusBanner");
        QVERIFY(banner && banner->property("visible").toBool());
        QCOMPARE(banner->property("tone").toString(), tone);
        const QString text = child("statusText")->property("text").toString();
        // Only the start is compared, so a row may leave out what follows. For warnings the whole
        // text is compared below.
        QVERIFY2(text.startsWith(start), qPrintable(text));
        if (tone == QLatin1String("warning")) {
            // The summary carries it, so that a saved report keeps it.
            QCOMPARE(
                QStringLiteral("Файл неполный: ") +
                    m_controller->summary().value(QStringLiteral("incompleteReason")).toString(),
                text);
            // The row's name becomes part of the picture's name, with hyphens for spaces: "four
            // bytes" gives "ddd-cut-file-four-bytes".
            shot(QStringLiteral("ddd-cut-file-") +
                 QString::fromLatin1(QTest::currentDataTag())
                     .replace(QLatin1Char(' '), QLatin1Char('-')));
            // Without activity the analysis says so, with no score or verdict.
            if (m_controller->activityChanges().isEmpty()) {
                QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
                QObject* verdict = child("complianceVerdict");
                QVERIFY(verdict);
                QCOMPARE(verdict->property("text").toString(),
                         QStringLiteral("Нет данных о деятельности водителя"));
                shot(QStringLiteral("ddd-cut-file-no-activity-analysis"));
            }
        }
    }

    // One long run, because the steps build on each other: saving needs the decoded report, the
    // duplicate notice needs the first save, and clear() comes last. The count of one saved report
    // expects a store that starts empty; no other test here calls saveReport().
    void generatedCardThroughTablesAnalysisChartsAndSavedReports()
    {
        shot(QStringLiteral("ddd-page-empty"));
        decode(samplePath(QStringLiteral("driver-card.ddd")));
        QCOMPARE(m_page->property("isTachograph").toBool(), false);
        const QStringList shown = titles(m_page, false);
        QCOMPARE(shown.first(), QStringLiteral("Содержание файла"));
        QVERIFY2(shown.contains(QStringLiteral("Данные активности водителя")),
                 qPrintable(shown.join(',')));
        QVERIFY(shown.contains(QStringLiteral("Использованные автомобили")));
        QVERIFY(!shown.contains(QStringLiteral("Особые условия")) ||
                !m_controller->sections().isEmpty());

        const int activity = sectionOf(QStringLiteral("activityChanges"));
        QVERIFY(activity > 0);
        select(activity);
        auto* model = qobject_cast<ovrant::qml::DddDatasetModel*>(m_controller->datasetModel());
        // The model must have followed the page's selection: it names the same dataset and has as
        // many rows as the controller's list.
        QCOMPARE(model->dataset(), QStringLiteral("activityChanges"));
        QCOMPARE(model->count(), int(m_controller->activityChanges().size()));
        QVERIFY(child("datasetTable")->property("visible").toBool());
        shot(QStringLiteral("ddd-card-sample-table-ru"));

        QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
        QVERIFY(child("analysisView")->property("visible").toBool());
        // The analysis takes the table's place; the two are not shown together.
        QVERIFY(!child("datasetTable")->property("visible").toBool());
        shot(QStringLiteral("ddd-card-sample-analysis-ru"));

        QVERIFY(QMetaObject::invokeMethod(m_page, "openCharts"));
        QVERIFY(child("chartView")->property("visible").toBool());
        // The chart gets its data some time after the view opens, so the count is waited for.
        QTRY_VERIFY(child("chart")->property("count").toInt() > 0);
        shot(QStringLiteral("ddd-card-sample-chart-activity-ru"));

        showHex();
        shot(QStringLiteral("ddd-card-sample-hex-ru"));
        closeDialogs();

        m_page->setProperty("english", true);
        QCOMPARE(m_page->property("pageTitle").toString(), QStringLiteral("DDD decoder"));
        QVERIFY(titles(m_page, true).contains(QStringLiteral("Driver Activity Data")));
        // showHex() left the contents section selected, so the activity section is chosen again
        // for the English picture.
        select(activity);
        shot(QStringLiteral("ddd-card-sample-table-en"));
        QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
        shot(QStringLiteral("ddd-card-sample-analysis-en"));
        // Back to Russian, since the pictures that follow are the Russian ones.
        m_page->setProperty("english", false);

        QVERIFY(m_controller->saveReport());
        QVERIFY(QMetaObject::invokeMethod(m_page, "openSavedReports"));
        QVERIFY(child("savedReportsView")->property("visible").toBool());
        QCOMPARE(m_controller->savedReports().size(), 1);
        // The controller knows the new report at once, but the list on the page may fill only when
        // the event loop runs, hence the wait here and not on the line above.
        QTRY_COMPARE(child("savedReportList")->property("count").toInt(), 1);
        shot(QStringLiteral("ddd-card-sample-saved-reports-ru"));

        // A second save is the duplicate notice, not a second report.
        QVERIFY(!m_controller->saveReport());
        QCOMPARE(m_controller->savedReports().size(), 1);
        shot(QStringLiteral("ddd-card-sample-duplicate-ru"));
        closeDialogs();

        // Without a report only the saved reports show.
        m_controller->clear();
        // clear() drops the decoded report but not the saved ones, which is why their view can
        // still be opened without a file.
        QVERIFY(!m_page->property("hasReport").toBool());
        QVERIFY(QMetaObject::invokeMethod(m_page, "openSavedReports"));
        QVERIFY(child("savedReportsView")->property("visible").toBool());
        QVERIFY(!child("sectionList")->property("visible").toBool());
        shot(QStringLiteral("ddd-saved-reports-without-report-ru"));
    }

    void realVehicleUnitTablesAnalysisSpeedChartAndHex()
    {
        decode(realPath(QStringLiteral("vu-gen1-30days-activity.ddd")));
        QCOMPARE(m_page->property("isTachograph").toBool(), true);
        QCOMPARE(titles(m_page, false).first(), QStringLiteral("Содержание файла"));
        shot(QStringLiteral("ddd-vu-real-contents-ru"));
        const int events = sectionOf(QStringLiteral("tachoEvents"));
        QVERIFY(events > 0);
        select(events);
        // The count belongs to this very file. darkThemeTableAndCharts() expects the same 28, so a
        // new fixture means changing both.
        QCOMPARE(child("datasetTable")->property("rowCount").toInt(), 28);
        shot(QStringLiteral("ddd-vu-real-table-events-ru"));
        // The events' columns are wider than the view: a scroll bar shows and
        // the last column can be brought into view whole.
        QObject* table = child("datasetTable");
        // The bar depends on the laid-out column widths, which may be ready only after the event
        // loop has run.
        QTRY_VERIFY(child("tableHorizontalScrollBar")->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(table, "scrollToRightEnd"));
        shot(QStringLiteral("ddd-vu-real-table-events-scrolled-right-ru"));
        const int speed = sectionOf(QStringLiteral("detailedSpeed"));
        QVERIFY(speed > 0);
        select(speed);
        QCOMPARE(child("datasetTable")->property("rowCount").toInt(),
                 int(m_controller->detailedSpeed().size()));

        QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
        shot(QStringLiteral("ddd-vu-real-analysis-ru"));

        QVERIFY(QMetaObject::invokeMethod(m_page, "openCharts"));
        m_page->setProperty("selectedChartMetric", 1);
        QObject* chart = child("chart");
        // Together with the next line this keeps the count between 180 and 1200. With 179 points
        // the test waits ten seconds and fails; with 1201 the next check fails at once.
        QTRY_VERIFY_WITH_TIMEOUT(chart->property("points").toList().size() >= 180, 10000);
        QVERIFY(chart->property("points").toList().size() <= 1200);
        shot(QStringLiteral("ddd-vu-real-chart-speed-ru"));
        // The events as a pie: a colour and a legend swatch per event type.
        m_page->setProperty("selectedChartMetric", 3);
        m_page->setProperty("selectedChartStyle", 5);
        QTRY_VERIFY(chart->property("count").toInt() > 0);
        shot(QStringLiteral("ddd-vu-real-chart-events-pie-ru"));
        // Style and metric are put back because the English part below expects metric 1 to have
        // survived the language switch.
        m_page->setProperty("selectedChartStyle", 0);
        m_page->setProperty("selectedChartMetric", 1);

        showHex();
        shot(QStringLiteral("ddd-vu-real-hex-ru"));
        closeDialogs();

        m_page->setProperty("english", true);
        select(events);
        shot(QStringLiteral("ddd-vu-real-table-events-en"));
        QVERIFY(QMetaObject::invokeMethod(m_page, "openCharts"));
        // The choices outlive the language switch.
        QCOMPARE(child("chartMetric")->property("currentIndex").toInt(), 1);
        // The index stays while the text changes language, so the list of names may be rebuilt but
        // must not reset the choice.
        QCOMPARE(child("chartMetric")->property("currentText").toString(),
                 QStringLiteral("Detailed speed"));
        // This is the chart object fetched before the language switch. The page has to keep it,
        // not build a new one.
        QTRY_VERIFY_WITH_TIMEOUT(chart->property("points").toList().size() >= 180, 10000);
        shot(QStringLiteral("ddd-vu-real-chart-speed-en"));
        showHex();
        shot(QStringLiteral("ddd-vu-real-hex-en"));
    }

    void exportHandsTheChosenFileUnchangedToTheController()
    {
        decode(samplePath(QStringLiteral("vehicle-unit.ddd")));
        QString written;
        QVariantMap options;
        // A small writer takes the place of the real one, so the test sees exactly what the
        // controller hands over. It refers to locals of this test, so the export has to happen
        // before the test returns.
        m_controller->setPdfWriter([&](const QString& path, const ovrant::ddd::DddReport&,
                                       const QVariantMap& chosen, QString*) {
            written = path;
            options = chosen;
            // The few bytes written let the later size check tell a written file from an empty or
            // missing one. False is returned when the file cannot be opened or written.
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0;
        });
        QVERIFY(QMetaObject::invokeMethod(m_page, "startExport"));
        QObject* dialog = child("exportDialog");
        // The dialog may need some time to open, so the state is waited for before the picture.
        QTRY_VERIFY(dialog->property("opened").toBool());
        shot(QStringLiteral("ddd-vu-sample-export-dialog-ru"));

        // Nothing checked: the dialog stays open with its text.
        QVERIFY(QMetaObject::invokeMethod(dialog, "setAllSections", Q_ARG(QVariant, false)));
        QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
        // This text and the dialog still being open show that confirm() stopped before the save
        // dialog.
        QCOMPARE(dialog->property("validationText").toString(),
                 QStringLiteral("Выберите хотя бы один раздел или график"));
        QVERIFY(dialog->property("opened").toBool());
        shot(QStringLiteral("ddd-vu-sample-export-nothing-chosen-ru"));

        // Only the speed chart: no sections, and the save dialog proposes a name.
        QObject* save = child("saveDialog");
        QVERIFY(save);
        // The sections are still unchecked from above, so this one chart alone must be enough to
        // go on.
        dialog->setProperty("chartChecked", QVariantMap{{QStringLiteral("speed"), true}});
        QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
        QVERIFY(!dialog->property("visible").toBool());
        // The proposed name is a fixed Russian prefix plus the opened file's name with its ending
        // changed: vehicle-unit.ddd gives "Отчёт_тахографа_vehicle-unit.pdf".
        QVERIFY2(save->property("selectedFile")
                     .toUrl()
                     .toString()
                     .endsWith(QStringLiteral("Отчёт_тахографа_vehicle-unit.pdf")),
                 qPrintable(save->property("selectedFile").toUrl().toString()));
        QVERIFY(save->property("visible").toBool());
        // Qt's own file dialog keeps one icon texture once it has been drawn,
        // so it is drawn only when pictures are asked for.
        if (!qEnvironmentVariableIsEmpty("OVRANT_SHOT_DIR")) {
            QTest::qWait(300);
            shot(QStringLiteral("ddd-vu-sample-save-dialog-ru"));
        }

        // It starts in the documents folder, not the working folder, and
        // going to another folder keeps the proposed name.
        QCOMPARE(save->property("currentFolder").toUrl(), m_controller->saveFolder());
        QTemporaryDir other;
        save->setProperty("currentFolder", QUrl::fromLocalFile(other.path()));
        QCOMPARE(save->property("selectedFile").toUrl().toLocalFile(),
                 other.filePath(QStringLiteral("Отчёт_тахографа_vehicle-unit.pdf")));

        // A chosen file URL reaches the controller as the file it names, not
        // as a path relative to the working folder.
        QTemporaryDir dir;
        // The space in the folder name is deliberate. In the text of a URL it can be written as
        // %20, so a path made from that text without decoding would name another folder, and the
        // comparison below would fail.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("my reports"))));
        const QString target = dir.filePath(QStringLiteral("my reports/r.pdf"));
        save->setProperty("selectedFile", QUrl::fromLocalFile(target));
        // As the dialog reports an accepted choice.
        QVERIFY(QMetaObject::invokeMethod(save, "accepted"));
        // Compared without waiting, so the export has to be finished by the time the dialog's
        // accepted signal returns.
        QCOMPARE(written, target);
        // Both choices must arrive as they were made: an empty list of sections, not all of them,
        // and only the speed chart.
        QCOMPARE(options.value(QStringLiteral("sections")).toList(), QVariantList());
        QCOMPARE(options.value(QStringLiteral("graphs")).toStringList(),
                 QStringList{QStringLiteral("speed")});
        QVERIFY(QFileInfo(target).size() > 0);
        QCOMPARE(m_controller->statusText(), QStringLiteral("Отчёт сохранён: ") + target);
    }

    // The dark theme around a file's table and charts: the table and the
    // plot keep their white ground, the page around them is dark.
    void darkThemeTableAndCharts()
    {
        QVERIFY(m_view->setTheme(QStringLiteral("Dark")));
        // A failed check returns from the test at once, so the light theme is restored by a guard
        // and not by a last line. It runs when the function is left, while cleanup() has not yet
        // destroyed the view.
        const auto lightAgain = qScopeGuard([this] { m_view->setTheme(QStringLiteral("Light")); });
        decode(realPath(QStringLiteral("vu-gen1-30days-activity.ddd")));
        const int events = sectionOf(QStringLiteral("tachoEvents"));
        QVERIFY(events > 0);
        select(events);
        QCOMPARE(child("datasetTable")->property("rowCount").toInt(), 28);
        shot(QStringLiteral("ddd-vu-real-table-events-dark"));
        QVERIFY(QMetaObject::invokeMethod(m_page, "openCharts"));
        m_page->setProperty("selectedChartMetric", 1);
        QObject* chart = child("chart");
        QTRY_VERIFY_WITH_TIMEOUT(chart->property("points").toList().size() >= 180, 10000);
        shot(QStringLiteral("ddd-vu-real-chart-speed-dark"));
        m_page->setProperty("selectedChartMetric", 3);
        m_page->setProperty("selectedChartStyle", 5);
        QTRY_VERIFY(chart->property("count").toInt() > 0);
        shot(QStringLiteral("ddd-vu-real-chart-events-pie-dark"));
        m_page->setProperty("selectedChartStyle", 0);
        m_page->setProperty("selectedChartMetric", 0);
        QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
        shot(QStringLiteral("ddd-vu-real-analysis-dark"));
    }

    void realCardTablesAnalysisAndCharts()
    {
        decode(realPath(QStringLiteral("card-gen1-wrapped.ddd")));
        QCOMPARE(m_page->property("isTachograph").toBool(), false);
        const QStringList shown = titles(m_page, false);
        // The real card holds no events, but its events file is there.
        QVERIFY2(shown.contains(QStringLiteral("Данные событий")), qPrintable(shown.join(',')));
        // A section is listed because its block is in the file, even when the block has no
        // entries. An empty table is therefore a valid state here.
        QCOMPARE(m_controller->events().size(), 0);
        const int vehicles = sectionOf(QStringLiteral("vehicles"));
        QVERIFY(vehicles > 0);
        select(vehicles);
        // The count belongs to this file, like the 28 events of the vehicle unit.
        QCOMPARE(child("datasetTable")->property("rowCount").toInt(), 200);
        shot(QStringLiteral("ddd-card-real-table-vehicles-ru"));
        QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
        shot(QStringLiteral("ddd-card-real-analysis-ru"));
        QVERIFY(QMetaObject::invokeMethod(m_page, "openCharts"));
        // Every day of the activity is reachable: more days than fit scroll
        // under a visible scroll bar, down to the newest one.
        m_page->setProperty("selectedChartMetric", 0);
        QObject* chart = child("chart");
        // Lanes are the chart's days, one each, and their count is zero until the chart has its
        // data. The count is therefore read only after this wait.
        QTRY_VERIFY(chart->property("laneCount").toInt() > 0);
        const int days = chart->property("laneCount").toInt();
        QVERIFY2(days > 100, qPrintable(QString::number(days)));
        QTRY_VERIFY(child("timelineScrollBar")->property("visible").toBool());
        // The chart opens at the oldest day, and its last visible lane lies before the last one of
        // all. With 101 days the last index is 100, so at most lane 99 may show before scrolling.
        QCOMPARE(chart->property("shownLanes").toMap().value(QStringLiteral("first")).toInt(), 0);
        QVERIFY(chart->property("shownLanes").toMap().value(QStringLiteral("last")).toInt() <
                days - 1);
        shot(QStringLiteral("ddd-card-real-chart-activity-ru"));
        QVERIFY(QMetaObject::invokeMethod(chart, "scrollToLastDay"));
        // Scrolling may take effect only once the event loop runs, so the new last lane is waited
        // for.
        QTRY_COMPARE(chart->property("shownLanes").toMap().value(QStringLiteral("last")).toInt(),
                     days - 1);
        shot(QStringLiteral("ddd-card-real-chart-activity-last-day-ru"));
        // The real card's 29 January 2022 holds one full-day activity: its
        // lane is drawn to midnight, not one minute wide.
        bool fullDay = false;
        QVariantList lanes;
        // The range takes in both ends, so 0 to days - 1 must give exactly as many lanes as there
        // are days.
        QVERIFY(QMetaObject::invokeMethod(m_controller->chartModel(), "lanes",
                                          Q_RETURN_ARG(QVariantList, lanes), Q_ARG(int, 0),
                                          Q_ARG(int, days - 1)));
        QCOMPARE(lanes.size(), days);
        for (const QVariant& lane : lanes) {
            // Bars run in minutes of the day, and 24 times 60 makes 1440, which is midnight at the
            // end. Only a day with a single bar from 0 to 1440 counts; a bar that ended at minute
            // 1 would not.
            const QVariantList bars = lane.toMap().value(QStringLiteral("bars")).toList();
            if (bars.size() == 1 &&
                bars.first().toMap().value(QStringLiteral("to")).toInt() == 1440 &&
                bars.first().toMap().value(QStringLiteral("from")).toInt() == 0)
                fullDay = true;
        }
        QVERIFY(fullDay);
        m_page->setProperty("selectedChartMetric", 2);
        shot(QStringLiteral("ddd-card-real-chart-distance-ru"));
        showHex();
        shot(QStringLiteral("ddd-card-real-hex-ru"));
        // The HEX dialog is closed before the language changes, so it does not cover the English
        // pictures.
        closeDialogs();
        m_page->setProperty("english", true);
        QVERIFY(QMetaObject::invokeMethod(m_page, "openAnalysis"));
        shot(QStringLiteral("ddd-card-real-analysis-en"));
        select(0);
        shot(QStringLiteral("ddd-card-real-contents-en"));
    }
};

OVRANT_GUI_TEST_MAIN(TestDddPage)

#include "tst_ddd_page.moc"
