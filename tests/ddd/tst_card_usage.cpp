/*
 * Checks how the parser decodes three card files that describe use of the card: the current
 * session (0507), the last control activity (0508) and the specific conditions (0522).
 * decodeBlock() wraps the bytes in a single block and parses them, and the tests compare the
 * resulting rows, mostly as the text lines made by pairs(). The cases centre on truncated blocks,
 * on times that are zero or out of range, and on the zone in which times are shown. Times are
 * compared as text, so the process time zone is shared state that the tests have to control.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "test_main.h"
#include "time_zone.h"

#include <ctime>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// A constant day is passed to the parser in place of the clock, so results cannot change with the
// date of the run.
const QDateTime fixedNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
constexpr quint32 sessionOpen = 1682680530;     // 2023-04-28 11:15:30 UTC
constexpr quint32 jan1of2000at0030 = 946686600; // 2000-01-01 00:30:00 UTC

// One block per report, so no value can carry over from another file.
DddReport decodeBlock(const QString& fileNumber, const QByteArray& data)
{
    DddReport report;
    report.blocks = {cardBlock(fileNumber, data)};
    detail::parseDriverCardData(report, fixedNow);
    return report;
}

QStringList pairs(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        out.append(map.value("description").toString() + "=" + map.value("value").toString());
    }
    return out;
}

} // namespace

// The time zone guard is a member, so it is set up before the first slot runs and lasts as long as
// the test object. A slot that changes the zone has to put it back, or the slots after it compare
// against the wrong local time.
class TestCardUsage : public QObject {
    Q_OBJECT

    // The decoder shows its times in the local zone; the expected texts are UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

private slots:
    void currentUsage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("rows");
        // The 19 bytes are four for the time, one for the nation, one for the code page and 13 for
        // the registration. The shorter cases below cut this layout at different places.
        const QByteArray full = cardCurrentUsageFile(sessionOpen, 15, "AA0015A");
        QTest::newRow("19 bytes") << full
                                  << QStringList({"sessionOpenTime=28.04.2023 11:15:30",
                                                  "vehicleRegistrationNation=Испания",
                                                  "vehicleRegistrationNumber=AA0015A"});
        // Eight registration characters are present after the code page, yet no registration row
        // is expected. One more byte, as in the 15-byte case, is enough for the row to appear.
        QTest::newRow("14 bytes") << full.left(14)
                                  << QStringList({"sessionOpenTime=28.04.2023 11:15:30",
                                                  "vehicleRegistrationNation=Испания"});
        // Two bytes cannot hold the time, so there is no time row and the nation is taken from the
        // first byte: 0x2B is 43.
        QTest::newRow("2 bytes: nation from byte 0")
            << QByteArray::fromHex("2b00")
            << QStringList({"vehicleRegistrationNation=Российская Федерация"});
        QTest::newRow("13-character registration shown whole")
            << cardCurrentUsageFile(sessionOpen, 15, "ABCDEFGHIJKLM")
            << QStringList({"sessionOpenTime=28.04.2023 11:15:30",
                            "vehicleRegistrationNation=Испания",
                            "vehicleRegistrationNumber=ABCDEFGHIJKLM"});
        // Six bytes come before the registration, so 15 bytes leave nine characters, which are
        // shown without padding.
        QTest::newRow("15 bytes: the nine characters there")
            << cardCurrentUsageFile(sessionOpen, 15, "ABCDEFGHIJKLM").left(15)
            << QStringList({"sessionOpenTime=28.04.2023 11:15:30",
                            "vehicleRegistrationNation=Испания",
                            "vehicleRegistrationNumber=ABCDEFGHI"});
        // A zero time and an out-of-range time are told apart: zero gives the text Invalid
        // timestamp, while 0xF0000001 below gives an empty value. The row is present in both
        // cases.
        QTest::newRow("session time 0") << cardCurrentUsageFile(0, 15, "AA0015A").left(5)
                                        << QStringList({"sessionOpenTime=Invalid timestamp",
                                                        "vehicleRegistrationNation=Испания"});
        QTest::newRow("session time 0xF0000001")
            << cardCurrentUsageFile(0xF0000001, 15, "AA0015A").left(5)
            << QStringList({"sessionOpenTime=", "vehicleRegistrationNation=Испания"});
    }

    void currentUsage()
    {
        QFETCH(QByteArray, data);
        QTEST(pairs(decodeBlock("0507", data).currentUsage), "rows");
    }

    void controlActivityRecord()
    {
        CardControlActivityFields fields;
        fields.controlType = 3;
        fields.controlTime = sessionOpen;
        fields.periodBegin = 1677628800; // 2023-03-01 00:00:00
        fields.periodEnd = 1682680530;
        const QByteArray data = cardControlActivityFile(fields);
        QCOMPARE(data.size(), 46);
        // The ten extra bytes after the 46-byte record must not change the result. The control
        // time is shown as a date only, while the download period has a time of day whose hour has
        // no leading zero.
        QCOMPARE(pairs(decodeBlock("0508", data + QByteArray(10, '\x01')).controlActivity),
                 QStringList({"controlType=Technical Control", "controlTime=28.04.2023",
                              "cardType=Control Card", "cardIssuingMemberState=Испания",
                              "cardNumber=C000000000000001", "vehicleRegistrationNation=Испания",
                              "vehicleRegistrationNumber=AA0015A",
                              "controlDownloadPeriodBegin=01.03.2023 0:00:00",
                              "controlDownloadPeriodEnd=28.04.2023 11:15:30"}));
    }

    void controlTimesAreReadBigEndian()
    {
        // Control time, card and vehicle, then the download period, as the card
        // stores them: 64 4b aa d2 is 2023-04-28 11:15:30 UTC.
        const QByteArray data = QByteArray::fromHex("01644baad2030f") + QByteArray(16, 'C') +
                                QByteArray::fromHex("0f01") + QByteArray(13, ' ') +
                                QByteArray::fromHex("63fe9580") + QByteArray::fromHex("644baad2");
        QCOMPARE(data.size(), 46);
        const QStringList rows = pairs(decodeBlock("0508", data).controlActivity);
        // On failure the message prints the rows that were decoded, which shows at once whether
        // the time was misread or the row is missing.
        QVERIFY2(rows.contains("controlTime=28.04.2023"), qPrintable(rows.join('|')));
        QVERIFY(rows.contains("controlDownloadPeriodBegin=01.03.2023 0:00:00"));
        QVERIFY(rows.contains("controlDownloadPeriodEnd=28.04.2023 11:15:30"));
    }

    void emptyControlActivity()
    {
        CardControlActivityFields fields;
        fields.controlType = 0;
        fields.cardType = 0;
        fields.cardNumber = QByteArray(16, ' ');
        fields.registration = QByteArray();
        const QStringList rows =
            pairs(decodeBlock("0508", cardControlActivityFile(fields)).controlActivity);
        // A record without a control still gives all nine rows. The control time falls back to
        // 01.01.1970, whereas the two period times are left empty.
        QCOMPARE(rows, QStringList({"controlType=No Activity", "controlTime=01.01.1970",
                                    "cardType=Reserved", "cardIssuingMemberState=Испания",
                                    "cardNumber=", "vehicleRegistrationNation=Испания",
                                    "vehicleRegistrationNumber=", "controlDownloadPeriodBegin=",
                                    "controlDownloadPeriodEnd="}));
    }

    void controlTypeAndTime_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("time");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("timeText");
        QTest::newRow("manufacturer type 0x80") << 0x80 << quint32(0) << "Unknown (0x80)"
                                                << "01.01.1970";
        // Unknown types are shown with two lower-case hex digits. A time of 0xFFFFFFFF gets the
        // same 01.01.1970 as zero.
        QTest::newRow("type 0x0A lower case") << 0x0A << quint32(0xFFFFFFFF) << "Unknown (0x0a)"
                                              << "01.01.1970";
        // 946684799 is the last second of 1999. It is shown as 01.01.1970 and not as its own date,
        // so the fallback also covers this time just before 2000.
        QTest::newRow("surveillance, 1999") << 2 << quint32(946684799) << "Surveillance"
                                            << "01.01.1970";
        QTest::newRow("company control, 2023") << 4 << sessionOpen << "Company Control"
                                               << "28.04.2023";
    }

    void controlTypeAndTime()
    {
        QFETCH(int, type);
        QFETCH(quint32, time);
        CardControlActivityFields fields;
        fields.controlType = quint8(type);
        fields.controlTime = time;
        // The first five bytes are the type and the time, so a block cut there gives exactly those
        // two rows.
        const QByteArray data = cardControlActivityFile(fields).left(5);
        const QStringList rows = pairs(decodeBlock("0508", data).controlActivity);
        QCOMPARE(rows.size(), 2);
        QFETCH(QString, typeText);
        QFETCH(QString, timeText);
        QCOMPARE(rows, QStringList({"controlType=" + typeText, "controlTime=" + timeText}));
    }

    void controlTimesAreShownInLocalTime()
    {
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Moscow");
        // The C library may keep using the old zone until tzset() is called, so it follows both
        // changes of TZ.
        tzset();
        CardControlActivityFields fields;
        fields.controlTime = 1682721000; // 2023-04-28 22:30:00 UTC, 29 April in Moscow
        fields.periodBegin = 1682721000;
        const QStringList rows =
            pairs(decodeBlock("0508", cardControlActivityFile(fields)).controlActivity);
        // The zone is restored before the checks, because a failing QVERIFY returns from the
        // function and would leave Moscow time set for the tests that follow.
        qputenv("TZ", savedZone);
        tzset();
        QVERIFY(rows.contains("controlTime=29.04.2023"));
        // Moscow is three hours ahead of UTC, so 22:30 on 28 April becomes 1:30 on the 29th and
        // the date changes as well.
        QVERIFY(rows.contains("controlDownloadPeriodBegin=29.04.2023 1:30:00"));
    }

    void specificConditions()
    {
        // Of these 12 bytes only the first record gives a row: the second has no time, and the
        // last two bytes are too few for a record of five.
        const QByteArray data = cardSpecificConditionRecord(jan1of2000at0030, 3) +
                                cardSpecificConditionRecord(0, 1) + QByteArray::fromHex("0102");
        const DddReport report = decodeBlock("0522", data);
        QCOMPARE(report.specificConditions.size(), 1);
        const QVariantMap row = report.specificConditions.first().toMap();
        QCOMPARE(row.size(), 4);
        // The stored time is 2000-01-01 00:30:00 UTC. The expected text is three hours earlier
        // even though the local zone is UTC, which sets this file apart from the session and
        // control times.
        QCOMPARE(row.value("entryTime").toString(), QStringLiteral("31.12.1999 21:30:00"));
        QCOMPARE(row.value("specificConditionType").toString(),
                 QStringLiteral("Паром/поезд — начало"));
        QCOMPARE(row.value("conditionCode"), QVariant(3));
        // The dump covers just this record: 38 6D 4A 88 is 946686600, followed by the condition
        // code 03.
        QCOMPARE(row.value("hexData").toString(), QStringLiteral("386D4A8803"));
    }

    void specificConditionWalk_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("rows");
        const QByteArray record = cardSpecificConditionRecord(jan1of2000at0030, 2);
        QTest::newRow("12 bytes") << record + record + QByteArray(2, '\x30') << 2;
        QTest::newRow("4 bytes") << record.left(4) << 0;
        // An erased record is passed over and does not end the list, so the valid one after it is
        // still found.
        QTest::newRow("0xFFFFFFFF skipped, walk goes on")
            << cardSpecificConditionRecord(0xFFFFFFFF, 1) + record << 1;
        // 280 bytes are 56 records of five bytes, all with time zero, and none gives a row.
        QTest::newRow("56 empty slots") << QByteArray(280, '\0') << 0;
    }

    void specificConditionWalk()
    {
        QFETCH(QByteArray, data);
        // QTEST needs the value to have the type of its column, which is int, while size() returns
        // a wider type in Qt 6.
        QTEST(int(decodeBlock("0522", data).specificConditions.size()), "rows");
    }
};

OVRANT_TEST_MAIN(TestCardUsage)
#include "tst_card_usage.moc"
