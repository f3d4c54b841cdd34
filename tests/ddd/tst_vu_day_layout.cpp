/*
 * Decodes whole vehicle unit files, an overview block followed by one activity day, through the
 * public decoder. The first test compares the rows of the day, and the record counts listed for
 * two of its sections, with the numbers put in. The second checks that driver and co-driver
 * changes, mixed in one list, end up in separate analyses.
 */
#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "decode_now.h"
#include "test_main.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

constexpr quint32 kDay = 1659311999; // 2022-07-31 23:59:59

// Counts by day number instead of list size, so rows filed under another day are missed and the
// comparison fails.
int rowsOfDay(const QVariantList& rows, int day)
{
    int count = 0;
    for (const QVariant& row : rows)
        count += row.toMap().value("dayNo").toInt() == day ? 1 : 0;
    return count;
}

// Returns -1 if the section is not listed, which differs from a listed section with 0 records.
// Days without changes or places expect 0, so an empty section must still have its entry.
int inventoryCount(const DddReport& report, const QString& name, int occurrence)
{
    for (const QVariant& entry : report.tachoChildSections) {
        const QVariantMap row = entry.toMap();
        if (row.value("name").toString() == name && row.value("occurrence").toInt() == occurrence)
            return row.value("recordCount").toInt();
    }
    return -1;
}

} // namespace

// Every count of a day sits at its place in the layout: a day with no
// activity changes has none, whatever the bytes after its count hold.
class TestVuDayLayout : public QObject {
    Q_OBJECT

private slots:
    void countsAtTheirPlace_data()
    {
        QTest::addColumn<int>("insertions");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("places");
        // The bytes run 00 00 for the changes and 01 for the places. Reading one byte too late
        // would see 00 01 and report a change.
        QTest::newRow("no changes, one place") << 0 << 0 << 1;
        QTest::newRow("one insertion, no changes, one place") << 1 << 0 << 1;
        QTest::newRow("no changes, two places") << 0 << 0 << 2;
        QTest::newRow("no changes, no places") << 0 << 0 << 0;
        QTest::newRow("three changes, one place") << 1 << 3 << 1;
        QTest::newRow("one change, no places") << 0 << 1 << 0;
    }

    void countsAtTheirPlace()
    {
        QFETCH(int, insertions);
        QFETCH(int, changes);
        QFETCH(int, places);
        VuActivityDay day;
        day.timeReal = kDay;
        for (int i = 0; i < insertions; ++i)
            day.cardIwRecords.append(vuCardIwRecord({}));
        // Minutes 60, 120 and 180 stay below 0x800, so adding them leaves the driving bits alone.
        for (int i = 0; i < changes; ++i)
            day.activityChanges.append(quint16(0x1800 + 60 * (i + 1))); // driving
        for (int i = 0; i < places; ++i)
            day.places.append(vuPlaceRecord(1, "E00000005M000001", kDay - 3600 * (i + 2),
                                            quint8(i % 2), 15, 0, 265400 + quint32(i)));
        const QByteArray file = vuOverviewBlock({}) + vuActivityBlock(day);
        const DddReport report = Decoder::decode(file, QStringLiteral("vu.ddd"), kDecodeNow);

        QCOMPARE(report.dayInformation.size(), 1);
        // Taken from the day row, so the test does not rely on how days are numbered.
        const int dayNo = report.dayInformation.first().toMap().value("dayNo").toInt();
        QCOMPARE(rowsOfDay(report.activityDaily, dayNo), changes);
        QCOMPARE(rowsOfDay(report.activityChanges, dayNo), changes);
        QCOMPARE(rowsOfDay(report.placeDailyWorkPeriod, dayNo), places);
        QCOMPARE(rowsOfDay(report.cardIwData, dayNo), insertions);
        QCOMPARE(inventoryCount(report, QStringLiteral("VUActivityDailyData"), 1), changes);
        QCOMPARE(inventoryCount(report, QStringLiteral("VUPlaceDailyWorkPeriodData"), 1), places);
    }

    // The two slots are two people: each is analysed on its own, the driver
    // slot giving the figures shown and the co-driver's kept beside them.
    void slotsAreAnalysedApart_data()
    {
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<int>("driverDriving");
        QTest::addColumn<QString>("driverContinuous");
        QTest::addColumn<int>("coDriverDriving");
        // Parts of a change word: driving, the co-driver slot and a card that is not inserted. A
        // bare minute such as 720 is rest in the driver slot.
        const int drive = 0x1800;
        const int coDriver = 0x8000;
        const int out = 0x2000;
        // The driver drives from 480 to 720, which is 240 minutes; the co-driver's words in
        // between must not end that stretch. The co-driver drives from 660 to 690, 30 minutes.
        QTest::newRow("interleaved")
            << QList<int>{drive | 480, coDriver | 600, coDriver | drive | 660, coDriver | out | 690,
                          720}
            << 240 << "04:00" << 30;
        // Here -1 means that no co-driver analysis is expected.
        QTest::newRow("driver only") << QList<int>{drive | 480, 720} << 240 << "04:00" << -1;
        QTest::newRow("co-driver drives all afternoon")
            << QList<int>{out | 0, coDriver | drive | 780, coDriver | 1080} << 0 << "00:00" << 300;
    }

    void slotsAreAnalysedApart()
    {
        QFETCH(QList<int>, words);
        VuActivityDay day;
        day.timeReal = kDay;
        for (int word : words)
            day.activityChanges.append(quint16(word));
        const QByteArray file = vuOverviewBlock({}) + vuActivityBlock(day);
        const DddReport report = Decoder::decode(file, QStringLiteral("vu.ddd"), kDecodeNow);
        const QVariantMap first = report.analysis.value("workingHours").toList().value(0).toMap();
        QTEST(first.value("drivingMinutes").toInt(), "driverDriving");
        QTEST(
            report.analysis.value("drivingCycles").toMap().value("maxContinuousDriving").toString(),
            "driverContinuous");
        QFETCH(int, coDriverDriving);
        const QVariantMap other = report.analysis.value("coDriverAnalysis").toMap();
        // Without words for the second slot the key is missing altogether, not present with zeros.
        if (coDriverDriving < 0) {
            QVERIFY(!report.analysis.contains("coDriverAnalysis"));
            return;
        }
        const QVariantMap otherDay = other.value("workingHours").toList().value(0).toMap();
        QCOMPARE(otherDay.value("drivingMinutes").toInt(), coDriverDriving);
    }
};

OVRANT_TEST_MAIN(TestVuDayLayout)
#include "tst_vu_day_layout.moc"
