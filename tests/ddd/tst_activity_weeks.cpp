#include "activity_test_rows.h"
#include "test_main.h"

using namespace ovrant::test::activity;
using ovrant::ddd::ActivityAnalyzer;
using ovrant::ddd::ActivityContext;

namespace {

const QStringList workDay{"00:00 N", "08:00 I Drive", "14:00 N"}; // six hours of driving
const QStringList longWorkDay{"00:00 N", "06:00 I Drive", "16:00 N"};

// Card days "0001", "0002", ... with dates from `first`, one per record; a
// record list entry that is empty leaves that date without a record.
struct DatedDays {
    QVariantList rows;
    ActivityContext context;
};

DatedDays dated(const QDate& first, const QList<QStringList>& perDate)
{
    DatedDays out;
    int counter = 1;
    for (int i = 0; i < perDate.size(); ++i) {
        if (perDate.at(i).isEmpty())
            continue;
        const QString key = QStringLiteral("%1").arg(counter++, 4, 10, QLatin1Char('0'));
        out.rows += day(key, perDate.at(i));
        out.context.dayDates.insert(key, first.addDays(i));
    }
    return out;
}

QList<QStringList> repeated(const QStringList& entries, int count)
{
    QList<QStringList> out;
    for (int i = 0; i < count; ++i)
        out << entries;
    return out;
}

} // namespace

// The weekly rest is judged per calendar week, Monday 00:00 to Sunday 24:00,
// of the days' own dates: 45 hours or more regular, 24 to 45 hours reduced,
// under 24 hours insufficient; the week sums of driving use calendar weeks.
class TestActivityWeeks : public QObject {
    Q_OBJECT

private slots:
    void weeklyRestPerCalendarWeek_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QList<QStringList>>("perDate");
        QTest::addColumn<QString>("weeklyRest");
        QTest::addColumn<QString>("verdict");

        const QDate monday(2024, 3, 4);
        // Mon..Fri work, Sat and Sun at home without the card: 58 h rest.
        QList<QStringList> homeWeekend = repeated(workDay, 5) << QStringList() << QStringList();
        homeWeekend << workDay;
        QTest::newRow("weekend at home, no records") << monday << homeWeekend << "58:00"
                                                     << "regular";

        // Rest from Saturday 14:00 to Sunday 20:00: 30 h.
        QList<QStringList> reduced = repeated(workDay, 5);
        reduced << QStringList{"00:00 N", "08:00 I Drive", "14:00 N"}
                << QStringList{"00:00 N", "20:00 I Work", "22:00 N"} << workDay;
        QTest::newRow("30 hours") << monday << reduced << "30:00"
                                  << "reduced";

        // Work every day: the longest rest of the week is the night, 18 h.
        QTest::newRow("no weekly rest") << monday << repeated(workDay, 8) << "18:00"
                                        << "insufficient";

        // From a Wednesday: the seven first records are no calendar week;
        // the week from Monday 11 March is covered whole and has 58 h.
        QList<QStringList> fromWednesday = repeated(workDay, 5); // Wed 6 .. Sun 10
        fromWednesday << repeated(workDay, 5) << QStringList() << QStringList() << workDay;
        QTest::newRow("from a Wednesday") << QDate(2024, 3, 6) << fromWednesday << "58:00"
                                          << "regular";

        // Fewer days than a whole calendar week: not judged.
        QTest::newRow("no whole week") << QDate(2024, 3, 6) << repeated(workDay, 7) << "00:00"
                                       << "none";
    }

    void weeklyRestPerCalendarWeek()
    {
        QFETCH(QDate, first);
        QFETCH(QList<QStringList>, perDate);
        QFETCH(QString, weeklyRest);
        QFETCH(QString, verdict);
        const DatedDays days = dated(first, perDate);
        const QVariantMap result = ActivityAnalyzer::analyze(days.rows, {}, {}, days.context);
        const QVariantMap rest = group(result, "restBreaks");
        QCOMPARE(rest.value("weeklyRest").toString(), weeklyRest);
        QCOMPARE(rest.value("weeklyRestReduced").toBool(),
                 verdict == u"reduced" || verdict == u"insufficient");
        QCOMPARE(rest.value("weeklyRestInsufficient").toBool(), verdict == u"insufficient");
        const QStringList violations =
            group(result, "compliance").value("violations").toStringList();
        const QStringList warnings = group(result, "compliance").value("warnings").toStringList();
        QCOMPARE(
            violations.contains(
                QStringLiteral("Недостаточный еженедельный отдых: %1 < 24:00").arg(weeklyRest)),
            verdict == u"insufficient");
        QCOMPARE(warnings.contains(
                     QStringLiteral("Сокращённый еженедельный отдых: %1 < 45:00").arg(weeklyRest)),
                 verdict == u"reduced");
    }

    void drivingPerCalendarWeek_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QList<QStringList>>("perDate");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("twoWeeks");
        // Ten hours a day from a Thursday: the first seven records span two
        // calendar weeks (40 h and 30 h); 14 records span three weeks.
        QTest::newRow("from a Thursday, 14 days")
            << QDate(2024, 3, 7) << repeated(longWorkDay, 14) << "70:00"
            << "110:00";
        QTest::newRow("one week from a Monday")
            << QDate(2024, 3, 4) << repeated(longWorkDay, 7) << "70:00"
            << "70:00";
    }

    void drivingPerCalendarWeek()
    {
        QFETCH(QDate, first);
        QFETCH(QList<QStringList>, perDate);
        const DatedDays days = dated(first, perDate);
        const QVariantMap cycles =
            group(ActivityAnalyzer::analyze(days.rows, {}, {}, days.context), "drivingCycles");
        QTEST(cycles.value("weeklyDrivingTime").toString(), "week");
        QTEST(cycles.value("biWeeklyDrivingTime").toString(), "twoWeeks");
    }
};

OVRANT_TEST_MAIN(TestActivityWeeks)
#include "tst_activity_weeks.moc"
