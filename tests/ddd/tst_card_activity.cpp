/*
 * Feeds hand-built activity data of a driver card to the card parser and compares the day rows,
 * change rows, chart rows and data period it reports. The data are two 16-bit pointers, to the
 * oldest and the newest day record, followed by a ring buffer of records that may run over its end
 * back to its start. A record is a 12-byte header and 2 bytes per change, so the sizes and offsets
 * in the tests follow from the change counts. Most tests build days, lay them into a ring, spoil a
 * pointer, length, date or chain where needed, and check which days survive.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_oracles.h"
#include "test_main.h"

#include <QFile>

#include <algorithm>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// A fixed "now" keeps the results independent of the day on which the tests run.
const QDateTime fixedNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
// Day index 0 of the built days. Index 4 is 01.02.2022, so a run of five days also crosses a month
// end.
constexpr quint32 jan28of2022 = 1643328000; // 2022-01-28 00:00:00 UTC
constexpr quint32 oneDay = 86400;

// Places the bytes in a report as its single 0504 block and calls the driver card parser directly.
// The data must therefore begin with the two pointers and not with a card file's record header.
DddReport decodeActivity(const QByteArray& data)
{
    DddReport report;
    report.blocks = {cardBlock("0504", data)};
    detail::parseDriverCardData(report, fixedNow);
    return report;
}

// A buffer holding the records from its start, pointers on the first and last.
QByteArray linearFile(const QList<QByteArray>& days, int spare = 0)
{
    // The ring builder writes both offsets, so it has to run before the pointers go into the file.
    // The buffer is exactly the sum of the records plus the spare bytes; with start 0 no record
    // wraps.
    quint16 oldest = 0;
    quint16 newest = 0;
    int size = spare;
    for (const QByteArray& day : days) {
        size += int(day.size());
    }
    const QByteArray ring = cardActivityRing(days, size, 0, &oldest, &newest);
    return cardActivityFile(oldest, newest, ring);
}

// Change i has activity i % 4 and starts at minute 60 * i, so up to 24 changes stay inside the
// day. The record takes 12 + 2 * changeCount bytes: 4 changes give 20. Its previous length is set
// to 0, so a test that walks back through several records has to build them itself, with real
// lengths.
QByteArray dayWithChanges(int dayIndex, int changeCount, quint16 distance)
{
    QList<quint16> changes;
    for (int i = 0; i < changeCount; ++i) {
        changes.append(cardActivityChange(false, false, false, i % 4, 60 * i));
    }
    // The day index as two BCD digits: 12 becomes 0x12. This holds for indexes up to 99.
    const quint8 presence = quint8(((dayIndex / 10) << 4) | (dayIndex % 10));
    return cardDayRecord(0, jan28of2022 + quint32(dayIndex) * oneDay, 0x00, presence, distance,
                         changes);
}

// Reads one key from each row as text, so numbers and texts compare alike in a QStringList. A
// missing key gives an empty string and not a shorter list, which keeps positions aligned with the
// rows.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList out;
    for (const QVariant& row : rows) {
        out.append(row.toMap().value(QLatin1String(key)).toString());
    }
    return out;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. The
// names in QFETCH and QTEST are looked up as text at run time, so renaming a column means changing
// both slots.
class TestCardActivity : public QObject {
    Q_OBJECT

private slots:
    // The last row is one byte short of the smallest header: 4 bytes of pointers and 11 bytes
    // against the 12 that a day record needs before its first change.
    void shortBlocksYieldNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("3 bytes") << QByteArray(3, '\0');
        QTest::newRow("4 bytes") << QByteArray(4, '\0');
        QTest::newRow("pointers and 11 bytes") << QByteArray(15, '\0');
    }

    void shortBlocksYieldNothing()
    {
        QFETCH(QByteArray, data);
        const DddReport report = decodeActivity(data);
        QVERIFY(report.activities.isEmpty());
        QVERIFY(report.activityChanges.isEmpty());
        QVERIFY(report.charts.isEmpty());
    }

    // Pins the whole day row, including its number of keys, so an added or dropped key fails here.
    // The previous length 0x0126 (294) matches no record in the buffer and is still reported as
    // stored. The timestamp lies at 01:00, yet the row carries the date alone. Length 16 is the
    // 12-byte header plus two changes.
    void dayRecordRow()
    {
        const QByteArray day = cardDayRecord(0x0126, jan28of2022 + 3600, 0x12, 0x34, 417,
                                             {cardActivityChange(false, false, false, 3, 0),
                                              cardActivityChange(false, false, false, 0, 600)});
        const DddReport report = decodeActivity(linearFile({day}, 10));
        QCOMPARE(report.activities.size(), 1);
        const QVariantMap row = report.activities.first().toMap();
        QCOMPARE(row.size(), 6);
        QCOMPARE(row.value("activityPreviousRecordLength"), QVariant(0x126));
        QCOMPARE(row.value("activityRecordLength"), QVariant(16));
        QCOMPARE(row.value("activityRecordDate"), QVariant(QStringLiteral("28.01.2022")));
        QCOMPARE(row.value("activityDailyPresenceCounter"), QVariant(QStringLiteral("1234")));
        QCOMPARE(row.value("activityDayDistance"), QVariant(417));
        QCOMPARE(row.value("activityChangeCount"), QVariant(2));
        QCOMPARE(report.activityChanges.size(), 2);
        QCOMPARE(report.charts.size(), 2);
    }

    // The words are written as raw hex, not through the builder, so the bit layout is tested
    // independently. From the top bit: slot, crew, card not inserted, two bits of activity, eleven
    // bits of minute. 0x983c is 1 0 0 11 and 0x03c: co-driver, single, inserted, drive, minute 60,
    // or 01:00.
    void changeWord_data()
    {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("drivingStatus");
        QTest::addColumn<QString>("cardStatus");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("chartValue");
        QTest::addColumn<QString>("chartActivity");

        QTest::newRow("co-driver driving") << QByteArray::fromHex("983c") << "Co-Driver"
                                           << "Single"
                                           << "Inserted"
                                           << "Drive"
                                           << "01:00" << 60 << 3 << "Drive";
        // With the card out, the activity bits are 3 (drive) but must not be shown as driving: the
        // row's activity is empty, its driving status is "Unknown", and the chart gets value 0
        // with "Unknown".
        QTest::newRow("card not inserted") << QByteArray::fromHex("3800") << "Driver"
                                           << "Unknown"
                                           << "Not Inserted"
                                           << ""
                                           << "00:00" << 0 << 0 << "Unknown";
        // 0x559f holds minute 0x59f, which is 1439, the last one a day can have.
        QTest::newRow("crew work last minute") << QByteArray::fromHex("559f") << "Driver"
                                               << "Crew"
                                               << "Inserted"
                                               << "Work"
                                               << "23:59" << 1439 << 2 << "Work";
        QTest::newRow("availability") << QByteArray::fromHex("081e") << "Driver"
                                      << "Single"
                                      << "Inserted"
                                      << "Availability"
                                      << "00:30" << 30 << 1 << "Availability";
        QTest::newRow("rest") << QByteArray::fromHex("0285") << "Driver"
                              << "Single"
                              << "Inserted"
                              << "Rest"
                              << "10:45" << 645 << 0 << "Rest";
    }

    void changeWord()
    {
        QFETCH(QByteArray, word);
        // The two bytes are joined high byte first. The casts to quint8 matter because char may be
        // signed: 0x98 would otherwise extend to a negative number and spoil the upper bits.
        const quint16 change = quint16((quint8(word[0]) << 8) | quint8(word[1]));
        const QByteArray day = cardDayRecord(0, jan28of2022, 0x00, 0x07, 0, {change});
        const DddReport report = decodeActivity(linearFile({day}));
        QCOMPARE(report.activityChanges.size(), 1);
        const QVariantMap row = report.activityChanges.first().toMap();
        QCOMPARE(row.size(), 8);
        QTEST(row.value("slot").toString(), "slot");
        QTEST(row.value("drivingStatus").toString(), "drivingStatus");
        QTEST(row.value("cardStatus").toString(), "cardStatus");
        QTEST(row.value("activity").toString(), "activity");
        QTEST(row.value("time").toString(), "time");
        QTEST(row.value("minutes").toInt(), "minutes");
        QCOMPARE(row.value("day").toString(), QStringLiteral("0007"));
        QCOMPARE(row.value("activityDailyPresenceCounter1").toString(), QStringLiteral("0007"));
        const QVariantMap chart = report.charts.first().toMap();
        // The chart's time is the minute of the day as a number, whereas the change row has "time"
        // as hh:mm text. The type is checked separately because toInt() would also accept a
        // numeric string.
        QCOMPARE(chart.size(), 4);
        QCOMPARE(chart.value("day").toString(), QStringLiteral("0007"));
        QTEST(chart.value("time").toInt(), "minutes");
        QCOMPARE(chart.value("time").typeId(), QMetaType::Int);
        QTEST(chart.value("value").toInt(), "chartValue");
        QTEST(chart.value("activity").toString(), "chartActivity");
    }

    // 0x05A0 is minute 1440, one past 23:59. The word still counts in activityChangeCount, which
    // reflects the record's length, but it produces neither a change row nor a chart row.
    void minuteOutsideTheDayIsSkipped()
    {
        const QByteArray day = cardDayRecord(0, jan28of2022, 0x00, 0x01, 5, {0x05A0});
        const DddReport report = decodeActivity(linearFile({day}));
        QCOMPARE(report.activities.size(), 1);
        QCOMPARE(report.activities.first().toMap().value("activityChangeCount").toInt(), 1);
        QVERIFY(report.activityChanges.isEmpty());
        QVERIFY(report.charts.isEmpty());
    }

    // Lengths 13 and 15 cannot be a 12-byte header plus whole 2-byte changes, 0 would never move
    // the walk on, and 12 leaves no room for a change.
    void unusableRecordLengthLosesOnlyThatDay_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("13") << 13;
        QTest::newRow("15") << 15;
        QTest::newRow("0") << 0;
        QTest::newRow("12, no changes") << 12;
    }

    // The oldest record's length is unusable: the walk forward stops at
    // once, the walk back from the newest still reads that day.
    void unusableRecordLengthLosesOnlyThatDay()
    {
        QFETCH(int, length);
        // Only the announced length is wrong; the body carries counter 0001, distance 0 and two
        // zero change words. The newest pointer below uses the record's real size, so it still
        // lands on the good day.
        const QByteArray bad = cardDayRecordAnnounced(
            quint16(length), jan28of2022, QByteArray::fromHex("00010000") + QByteArray(4, '\0'));
        const QByteArray good = dayWithChanges(2, 1, 10);
        const QByteArray ring = bad + good;
        const DddReport report = decodeActivity(cardActivityFile(0, quint16(bad.size()), ring));
        QCOMPARE(report.activities.size(), 1);
        QCOMPARE(report.activities.first().toMap().value("activityRecordDate").toString(),
                 QString("30.01.2022"));
        // The day that was read is 30.01, so the 28.01 in the message comes from the damaged
        // record's own date and not from counting back one day.
        QCOMPARE(report.incompleteReason,
                 QString("Данные активности повреждены: прочитано 1 день из 2, потерян день "
                         "28.01.2022"));
    }

    // The second record starts at offset 16 and announces 200 bytes, far more than the buffer
    // holds. The newest pointer names it, yet it gives no row; the first day and its two changes
    // stay.
    void recordRunningPastTheBufferEndsTheWalk()
    {
        const QByteArray first = dayWithChanges(1, 2, 10);
        const QByteArray overlong =
            cardDayRecordAnnounced(200, jan28of2022 + 2 * oneDay, QByteArray(8, '\0'));
        const DddReport report =
            decodeActivity(cardActivityFile(0, quint16(first.size()), first + overlong));
        QCOMPARE(report.activities.size(), 1);
        QCOMPARE(report.activityChanges.size(), 2);
    }

    // 946684799 is 31.12.1999 23:59:59 UTC, one second before 2000. Together with zero and
    // 0xF0000001 the rows cover dates below and above the accepted range.
    void invalidDateLosesOnlyThatDay_data()
    {
        QTest::addColumn<quint32>("date");
        QTest::newRow("zero") << quint32(0);
        QTest::newRow("1999") << quint32(946684799);
        QTest::newRow("above 0xF0000000") << quint32(0xF0000001);
    }

    // A record without a usable date stops the walk forward; the walk back
    // from the newest reads the day after it. The lost day lies between the
    // two read around it.
    void invalidDateLosesOnlyThatDay()
    {
        // The middle record is sound apart from its date, so the date alone must stop the walk.
        // With 29.01 and 31.01 read on either side, the lost day can only be 30.01.
        QFETCH(quint32, date);
        const QByteArray first = dayWithChanges(1, 1, 10);
        const QByteArray undated = cardDayRecord(0, date, 0, 2, 0, {0x1800});
        const QByteArray third = dayWithChanges(3, 1, 30);
        const DddReport report = decodeActivity(linearFile({first, undated, third}));
        QCOMPARE(column(report.activities, "activityRecordDate"),
                 QStringList({"29.01.2022", "31.01.2022"}));
        // The wording is part of the check: Russian needs "2 дня" here but "1 день" for a single
        // day.
        QCOMPARE(report.incompleteReason,
                 QString("Данные активности повреждены: прочитано 2 дня из 3, потерян день "
                         "30.01.2022"));
    }

    // Each byte counts as tens plus units, and the high byte is worth a hundred times the low one.
    // A high nibble above 9 is carried: 0xA1 is 101, so A1 23 gives 10100 + 23 = 10123, and 12 A3
    // gives 1200 + 103 = 1303. A low nibble above 9 in either byte switches the whole text to
    // upper-case hex.
    void presenceCounterText_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("text");
        QTest::newRow("1234") << 0x12 << 0x34 << "1234";
        QTest::newRow("0007") << 0x00 << 0x07 << "0007";
        QTest::newRow("not BCD") << 0x0A << 0x01 << "0A01";
        QTest::newRow("high nibble above 9") << 0xA1 << 0x23 << "10123";
        QTest::newRow("low byte not BCD") << 0x00 << 0x1F << "001F";
        QTest::newRow("hex digits upper case") << 0xAB << 0xCD << "ABCD";
        QTest::newRow("all nines") << 0x99 << 0x99 << "9999";
        QTest::newRow("low byte high nibble above 9") << 0x12 << 0xA3 << "1303";
    }

    void presenceCounterText()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QTEST(detail::presenceCounterText(quint8(high), quint8(low)), "text");
    }

    // The later day comes first in the buffer and each day's minutes run backwards, so both sort
    // keys have work to do. Sorting applies to the change rows alone.
    void changesAreSortedByDayThenMinute()
    {
        const QByteArray later = cardDayRecord(0, jan28of2022 + oneDay, 0x00, 0x12, 5,
                                               {cardActivityChange(false, false, false, 3, 300),
                                                cardActivityChange(false, false, false, 0, 10)});
        const QByteArray earlier = cardDayRecord(0, jan28of2022, 0x00, 0x11, 7,
                                                 {cardActivityChange(false, false, false, 2, 900),
                                                  cardActivityChange(false, false, false, 1, 20)});
        const DddReport report = decodeActivity(linearFile({later, earlier}));
        QCOMPARE(column(report.activityChanges, "day"),
                 QStringList({"0011", "0011", "0012", "0012"}));
        QCOMPARE(column(report.activityChanges, "minutes"),
                 QStringList({"20", "900", "10", "300"}));
        // Days and chart rows keep the order of the buffer.
        QCOMPARE(column(report.activities, "activityDailyPresenceCounter"),
                 QStringList({"0012", "0011"}));
        QCOMPARE(column(report.charts, "day"), QStringList({"0012", "0012", "0011", "0011"}));
    }

    // The change rows, sorted by the keys noted while decoding, are in the
    // order a stable sort of the rows by their own day and minutes gives: days
    // out of order, a day counter that is not decimal, equal minutes, withdrawn
    // cards, crew and co-driver changes, and the real card file.
    void changeRowsAreInTheOrderOfTheirDayAndMinute_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray later = cardDayRecord(0, jan28of2022 + oneDay, 0x00, 0x12, 5,
                                               {cardActivityChange(false, false, false, 3, 300),
                                                cardActivityChange(true, true, false, 1, 300),
                                                cardActivityChange(false, false, true, 0, 10)});
        // Counter 0A01 is not a decimal number and sorts as day 0, so these rows go ahead of 0011
        // and 0012 although their date is the latest.
        const QByteArray notDecimal =
            cardDayRecord(0, jan28of2022 + 2 * oneDay, 0x0A, 0x01, 5,
                          {cardActivityChange(false, false, false, 2, 0),
                           cardActivityChange(false, false, true, 2, 1439)});
        const QByteArray earlier = cardDayRecord(0, jan28of2022, 0x00, 0x11, 7,
                                                 {cardActivityChange(false, false, false, 2, 900),
                                                  cardActivityChange(false, false, false, 1, 20)});
        QTest::newRow("built days") << linearFile({later, notDecimal, earlier});
        QTest::newRow("real card file") << ovrant::test::realFixture("card-gen1-wrapped.ddd");
    }

    void changeRowsAreInTheOrderOfTheirDayAndMinute()
    {
        QFETCH(QByteArray, data);
        DddReport report;
        // A whole card file begins with the record tag 0002 and has to be split into blocks first.
        // The built data begin with the oldest pointer, 0 here, so the prefix tells the two apart.
        if (data.startsWith(QByteArray::fromHex("0002"))) {
            Decoder::splitDriverCardBlocks(report, data);
        } else {
            report.blocks = {cardBlock("0504", data)};
        }
        detail::parseDriverCardData(report, fixedNow);
        // The built data have 3 + 2 + 2 = 7 changes. Without this floor an empty list would
        // compare equal to its own sorted copy and the test would prove nothing.
        QVERIFY(report.activityChanges.size() >= 7);
        QVariantList expected = report.activityChanges;
        sortActivityChanges(expected);
        QCOMPARE(report.activityChanges, expected);
    }

    // "0A01" and the missing day both count as 0, so minutes decide between them: 1, then 7. Day 3
    // follows with minute 5, although 5 is less than 7.
    void nonDecimalDaySortsAsZero()
    {
        QVariantList rows = {QVariantMap{{"day", "0003"}, {"minutes", 5}},
                             QVariantMap{{"day", "0A01"}, {"minutes", 7}},
                             QVariantMap{{"minutes", 1}}};
        sortActivityChanges(rows);
        QCOMPARE(column(rows, "minutes"), QStringList({"1", "7", "5"}));
    }

    void sortMatchesAStableSortOfTheRows()
    {
        // Days and minutes as numbers, decimal texts, texts that are not
        // numbers and missing keys, with many equal keys: the order must be
        // that of a stable sort with activityChangeLess, ties in input order.
        const QList<QVariant> days = {
            QStringLiteral("0003"), QStringLiteral("0A01"), QStringLiteral("12"), 3, QVariant(),
            QStringLiteral("-1")};
        // An invalid QVariant in either list stands for a missing key; such a key is left out of
        // the row below. Six days by seven minutes make 42 combinations for 400 rows, so ties are
        // certain.
        const QList<QVariant> minutes = {5,    QStringLiteral("5"), QStringLiteral("x"),  0,
                                         1439, QVariant(),          QStringLiteral("700")};
        QVariantList rows;
        quint32 seed = 7;
        for (int i = 0; i < 400; ++i) {
            // A fixed seed gives the same rows on every run; unsigned overflow wraps by
            // definition. The picks use higher bits because the lowest bits of such a generator
            // repeat after a short cycle.
            seed = seed * 1103515245u + 12345u;
            QVariantMap row{{"serial", i}};
            const QVariant day = days[int((seed >> 8) % quint32(days.size()))];
            const QVariant minute = minutes[int((seed >> 16) % quint32(minutes.size()))];
            if (day.isValid())
                row.insert("day", day);
            if (minute.isValid())
                row.insert("minutes", minute);
            rows.append(row);
        }
        QVariantList expected = rows;
        std::stable_sort(expected.begin(), expected.end(), activityChangeLess);
        // Makes sure the input was out of order; otherwise a sort that did nothing would pass. The
        // serial tells rows with equal keys apart, which is what makes lost stability visible.
        QVERIFY(column(expected, "serial") != column(rows, "serial"));
        sortActivityChanges(rows);
        QCOMPARE(column(rows, "serial"), column(expected, "serial"));
        // Rows already in order stay as they are.
        QVariantList again = rows;
        sortActivityChanges(again);
        QCOMPARE(column(again, "serial"), column(rows, "serial"));
    }

    // The five records take 20, 16, 18, 22 and 14 bytes, 90 of the 100. From start 70 the second
    // record begins at 90 and wraps after 10 of its 12 header bytes. From 97 the length field
    // occupies bytes 99 and 0, and from 93 the date occupies bytes 97 to 99 and 0.
    void wrappedBufferYieldsEveryDayInDateOrder_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("not wrapped") << 0;
        QTest::newRow("second record wraps inside its header") << 70;
        QTest::newRow("record wraps inside its changes") << 80;
        QTest::newRow("length field split by the end") << 97;
        QTest::newRow("date split by the end") << 93;
        QTest::newRow("pointers at the last bytes") << 99;
    }

    void wrappedBufferYieldsEveryDayInDateOrder()
    {
        QFETCH(int, start);
        const QList<int> changeCounts = {4, 2, 3, 5, 1};
        QList<QByteArray> days;
        for (int i = 0; i < changeCounts.size(); ++i) {
            days.append(dayWithChanges(i, changeCounts[i], quint16(100 + i)));
        }
        quint16 oldest = 0;
        quint16 newest = 0;
        const QByteArray ring = cardActivityRing(days, 100, start, &oldest, &newest);
        // The newest record begins 76 bytes after the oldest (20 + 16 + 18 + 22). From start 80
        // that is 156, or 56 in the ring, so the pointers are in reverse order. This confirms that
        // the builder really wrapped the data.
        if (start > 10) {
            QVERIFY(oldest > newest);
        }
        const DddReport report = decodeActivity(cardActivityFile(oldest, newest, ring));
        QCOMPARE(
            column(report.activities, "activityRecordDate"),
            QStringList({"28.01.2022", "29.01.2022", "30.01.2022", "31.01.2022", "01.02.2022"}));
        QCOMPARE(column(report.activities, "activityDayDistance"),
                 QStringList({"100", "101", "102", "103", "104"}));
        // 4 + 2 + 3 + 5 + 1 changes: none is lost or read twice at the wrap.
        QCOMPARE(report.activityChanges.size(), 15);
        QCOMPARE(report.charts.size(), 15);
    }

    // A card's data period runs from its first activity day to its last.
    void dataPeriodFromTheActivityDays_data()
    {
        QTest::addColumn<int>("dayCount");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::newRow("no day") << 0 << 0 << ""
                                << "";
        QTest::newRow("one day") << 1 << 0 << "28.01.2022 0:00:00"
                                 << "28.01.2022 23:59:59";
        QTest::newRow("five days") << 5 << 0 << "28.01.2022 0:00:00"
                                   << "01.02.2022 23:59:59";
        QTest::newRow("five days, wrapped") << 5 << 80 << "28.01.2022 0:00:00"
                                            << "01.02.2022 23:59:59";
    }

    // The period covers whole days, from 0:00:00 of the first to 23:59:59 of the last, whatever
    // the minutes of the changes. Each record has 16 bytes, so from start 80 the second one, at
    // 96, runs over the end. Without days both texts are empty.
    void dataPeriodFromTheActivityDays()
    {
        QFETCH(int, dayCount);
        QFETCH(int, start);
        QList<QByteArray> days;
        for (int i = 0; i < dayCount; ++i) {
            days.append(dayWithChanges(i, 2, quint16(10 + i)));
        }
        quint16 oldest = 0;
        quint16 newest = 0;
        const QByteArray ring = cardActivityRing(days, 100, start, &oldest, &newest);
        const DddReport report = decodeActivity(cardActivityFile(oldest, newest, ring));
        QTEST(report.dataStartDate, "begin");
        QTEST(report.dataEndDate, "end");
        QTEST(report.summary().value("dataStartDate").toString(), "begin");
    }

    void walkEndsAtTheNewestRecord()
    {
        // Records after the newest one are stale days of an earlier round.
        const QList<QByteArray> days = {dayWithChanges(5, 1, 1), dayWithChanges(6, 1, 2),
                                        dayWithChanges(1, 1, 3)};
        quint16 oldest = 0;
        quint16 newest = 0;
        const QByteArray ring = cardActivityRing(days, 60, 0, &oldest, &newest);
        // The builder's own newest offset would be the third record. The size of the first record,
        // 14, is passed instead and makes the second record the newest.
        const DddReport report =
            decodeActivity(cardActivityFile(oldest, quint16(days[0].size()), ring));
        QCOMPARE(column(report.activities, "activityDayDistance"), QStringList({"1", "2"}));
    }

    void walkNeverCoversMoreThanTheBuffer()
    {
        // Records fill the buffer exactly and the newest pointer is on no record
        // boundary: each day is read once, not again after wrapping.
        QList<QByteArray> days;
        for (int i = 0; i < 5; ++i) {
            days.append(dayWithChanges(i, 4, quint16(i)));
        }
        quint16 oldest = 0;
        quint16 newest = 0;
        const QByteArray ring = cardActivityRing(days, 100, 30, &oldest, &newest);
        // Five records of 20 bytes from offset 30 start at 30, 50, 70, 90 and 10. The newest
        // pointer, 31, matches none of them, so only the count of bytes covered can end the walk.
        const DddReport report =
            decodeActivity(cardActivityFile(oldest, quint16(oldest + 1), ring));
        QCOMPARE(report.activities.size(), 5);
        QCOMPARE(column(report.activities, "activityDayDistance"),
                 QStringList({"0", "1", "2", "3", "4"}));
    }

    // One pointer out of the buffer: the days are found from the other one.
    void onePointerOutOfRange_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("oldestBad");
        QTest::addColumn<bool>("newestBad");
        QTest::addColumn<bool>("breakChain");
        QTest::addColumn<QStringList>("distances");
        const QStringList all{"100", "101", "102", "103", "104"};
        QTest::newRow("newest bad, not wrapped") << 0 << false << true << false << all;
        QTest::newRow("newest bad, wrapped") << 80 << false << true << false << all;
        QTest::newRow("oldest bad, not wrapped") << 0 << true << false << false << all;
        QTest::newRow("oldest bad, wrapped") << 80 << true << false << false << all;
        QTest::newRow("oldest bad, wrapped inside a header") << 97 << true << false << false << all;
        // The third record names a previous length that is not the second's.
        QTest::newRow("newest bad, chain broken")
            << 80 << false << true << true << QStringList({"100", "101"});
        QTest::newRow("oldest bad, chain broken")
            << 80 << true << false << true << QStringList({"102", "103", "104"});
    }

    void onePointerOutOfRange()
    {
        QFETCH(int, start);
        QFETCH(bool, oldestBad);
        QFETCH(bool, newestBad);
        QFETCH(bool, breakChain);
        const QList<int> changeCounts = {4, 2, 3, 5, 1};
        QList<QByteArray> days;
        quint16 previous = 0;
        for (int i = 0; i < changeCounts.size(); ++i) {
            // The third record names 18 instead of 16. In the ring from 80 it begins at 16, so
            // stepping back leads to 98, inside the first record, and not to the second record at
            // 0.
            const quint16 named = (breakChain && i == 2) ? quint16(previous + 2) : previous;
            QList<quint16> changes;
            for (int c = 0; c < changeCounts[i]; ++c) {
                changes.append(cardActivityChange(false, false, false, c % 4, 60 * c));
            }
            // Unlike dayWithChanges, each record names the real size of the one before it, because
            // the walk back from the newest finds its way by these lengths.
            days.append(cardDayRecord(named, jan28of2022 + quint32(i) * oneDay, 0x00, quint8(i),
                                      quint16(100 + i), changes));
            previous = quint16(days.last().size());
        }
        quint16 oldest = 0;
        quint16 newest = 0;
        const QByteArray ring = cardActivityRing(days, 100, start, &oldest, &newest);
        // 100 is the buffer's size and so the first offset outside it; 0xFFFF is far outside.
        const DddReport report = decodeActivity(cardActivityFile(
            oldestBad ? quint16(100) : oldest, newestBad ? quint16(0xFFFF) : newest, ring));
        QTEST(column(report.activities, "activityDayDistance"), "distances");
    }

    // Behind the newest record lie the stale days of an earlier round: a walk
    // without the newest pointer stops where the dates stop rising.
    void walkWithoutTheNewestPointerStopsAtStaleDays()
    {
        const QByteArray first = cardDayRecord(0, jan28of2022 + 5 * oneDay, 0, 5, 1,
                                               {cardActivityChange(false, false, false, 3, 60)});
        const QByteArray second =
            cardDayRecord(quint16(first.size()), jan28of2022 + 6 * oneDay, 0, 6, 2,
                          {cardActivityChange(false, false, false, 3, 60)});
        const QByteArray stale = cardDayRecord(quint16(second.size()), jan28of2022 + oneDay, 0, 1,
                                               3, {cardActivityChange(false, false, false, 3, 60)});
        quint16 oldest = 0;
        quint16 newest = 0;
        const QByteArray ring = cardActivityRing({first, second, stale}, 60, 0, &oldest, &newest);
        const DddReport report = decodeActivity(cardActivityFile(oldest, 0xFFFF, ring));
        QCOMPARE(column(report.activities, "activityDayDistance"), QStringList({"1", "2"}));
    }

    // With neither pointer usable, reading begins at offset 0. The second record names previous
    // length 0 and not 14, and its day is read all the same.
    void pointersOutsideTheBufferReadItFromItsStart()
    {
        const QByteArray ring = dayWithChanges(0, 1, 11) + dayWithChanges(1, 1, 12);
        const DddReport report = decodeActivity(cardActivityFile(0xFFFF, 0xFFFF, ring));
        QCOMPARE(column(report.activities, "activityDayDistance"), QStringList({"11", "12"}));
    }

    void garbageNeverCrashes()
    {
        // Every pointer pair over a buffer of pseudo-random bytes.
        QByteArray ring(64, '\0');
        quint32 seed = 12345;
        for (char& byte : ring) {
            seed = seed * 1103515245 + 12345;
            byte = char(seed >> 16);
        }
        // The newest pointer stays 7 bytes ahead of the oldest, so it leaves the 64-byte buffer
        // from oldest 57 on, and at 64 and 65 both are outside.
        for (int oldest = 0; oldest < 66; ++oldest) {
            const DddReport report =
                decodeActivity(cardActivityFile(quint16(oldest), quint16(oldest + 7), ring));
            // The smallest usable record has 14 bytes, a header and one change, so 64 bytes hold
            // at most 4. More rows would mean that bytes were read twice.
            QVERIFY(report.activities.size() <= 64 / 14);
        }
    }
};

// The generated .moc file is included after the class because its code needs the complete
// definition of a Q_OBJECT class declared in a .cpp file.
OVRANT_TEST_MAIN(TestCardActivity)
#include "tst_card_activity.moc"
