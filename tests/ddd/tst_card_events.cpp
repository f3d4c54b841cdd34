/*
 * Checks how the driver card parser turns event and fault records, holder identification and
 * unreadable records into report rows. The tests build blocks in memory with the card builders,
 * pass them to parseDriverCardData, mostly through decodeBlocks, and compare the texts of the
 * resulting rows in Russian and English. Slots ending in _data supply the input and expected texts
 * to the slot of the same name. Each decode starts from a fresh DddReport, so no test depends on
 * the one before it.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd/ddd_decoder.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "test_main.h"
#include "time_zone.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// Handed to the parser as the current time, so a result that depends on it is the same on whatever
// day the tests run.
const QDateTime fixedNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Enters the parser after the splitting stage: the blocks are put into the report directly, in the
// given order, so a test can offer any id and record type without building a whole card file.
DddReport decodeBlocks(const QList<DddBlock>& blocks)
{
    DddReport report;
    report.fileType = DddFileType::DriverCard;
    report.blocks = blocks;
    detail::parseDriverCardData(report, fixedNow);
    return report;
}

// An index past the end gives a null QVariant and then an empty map, so a missing row shows up as
// a failed comparison.
QVariantMap row(const QVariantList& rows, int index)
{
    return rows.value(index).toMap();
}

// Joins the copies without gaps, as records lie in a card file: 600 copies of a 24-byte event
// record make a block of 14400 bytes.
QByteArray repeated(const QByteArray& record, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out.append(record);
    }
    return out;
}

// In hex this is 5C DB FF 40, the value that the byte order rows of the fault table are built
// around.
constexpr quint32 may15of2019 = 1557921600; // 2019-05-15 12:00:00 UTC

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot with a _data partner once for
// each row of its table.
class TestCardEvents : public QObject {
    Q_OBJECT

    // The decoder shows its times in the local zone; the expected texts are UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

private slots:
    // Each row holds the content of file 0502, the number of events it must yield and the texts of
    // the first one. A record is 24 bytes: type, two four-byte times, nation, code page and a
    // 13-byte number.
    void eventRecords_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");

        // 48 zero bytes are exactly two records, so the count of 0 comes from dropping empty
        // records and not from a block that is too short.
        QTest::newRow("two empty records") << QByteArray(48, '\0') << 0 << ""
                                           << ""
                                           << "";
        // Type 0 alone does not make an event empty: the begin time keeps it, and the zero end
        // time is shown as the epoch. The fault table below drops type 0 even with both times set.
        QTest::newRow("type 0 with a begin time")
            << cardEventRecord(0x00, may15of2019, 0) << 1 << "General event - No further details"
            << "15.05.2019 12:00:00"
            << "01.01.1970 00:00:00";
        // Records of types without a name are kept: later equipment writes
        // codes such as 0x19..0x1F.
        QTest::newRow("reserved type 0x0C")
            << cardEventRecord(0x0C, may15of2019, may15of2019) << 1 << "Reserved for future use"
            << "15.05.2019 12:00:00"
            << "15.05.2019 12:00:00";
        // The end lies 60 seconds after the begin, so reading the same field for both would fail
        // on 12:01:00.
        QTest::newRow("type 0x19") << cardEventRecord(0x19, may15of2019, may15of2019 + 60) << 1
                                   << "Reserved for future use"
                                   << "15.05.2019 12:00:00"
                                   << "15.05.2019 12:01:00";
        QTest::newRow("type 0x1F")
            << cardEventRecord(0x1F, may15of2019, may15of2019) << 1 << "Reserved for future use"
            << "15.05.2019 12:00:00"
            << "15.05.2019 12:00:00";
        QTest::newRow("recording equipment fault code 0x31")
            << cardEventRecord(0x31, may15of2019, may15of2019) << 1
            << "Recording equipment fault - VU internal fault"
            << "15.05.2019 12:00:00"
            << "15.05.2019 12:00:00";
        // Covers both ends of the time range. 0xFFFFFFFF is 4294967295 seconds and must come out
        // in 2106, which needs an unsigned reading; a signed one would give -1, the last second of
        // 1969. The hour has no leading zero here, while a zero time prints as 00:00:00.
        QTest::newRow("manufacturer type 0x9A")
            << cardEventRecord(0x9A, 1, 0xFFFFFFFF) << 1 << "MANUFACTURER-SPECIFIC EVENT (0X9A)"
            << "01.01.1970 0:00:01"
            << "07.02.2106 6:28:15";
        QTest::newRow("sensor hardware sabotage")
            << cardEventRecord(0x25, may15of2019, may15of2019 + 3600) << 1
            << "Sensor related security breach attempt event - Hardware sabotage"
            << "15.05.2019 12:00:00"
            << "15.05.2019 13:00:00";
        QTest::newRow("vehicle unit case opening")
            << cardEventRecord(0x17, may15of2019, may15of2019) << 1
            << "Vehicle unit related security breach attempt event - Unauthorised case opening"
            << "15.05.2019 12:00:00"
            << "15.05.2019 12:00:00";
        // The tail is one byte short of a second record, so it must not yield a row.
        QTest::newRow("trailing 23 bytes ignored")
            << cardEventRecord(0x05, may15of2019, may15of2019) + QByteArray(23, '\x07') << 1
            << "General event - Card insertion while driving"
            << "15.05.2019 12:00:00"
            << "15.05.2019 12:00:00";
    }

    void eventRecords()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, rows);
        const DddReport report = decodeBlocks({cardBlock("0502", data)});
        QCOMPARE(report.events.size(), rows);
        // With no event expected the text columns are blank and there is no first row to compare.
        if (rows == 0) {
            return;
        }
        const QVariantMap event = row(report.events, 0);
        // Pins the number of keys, so a field added to the row or lost from it is noticed even
        // though only three texts are compared here.
        QCOMPARE(event.size(), 6);
        QTEST(event.value("eventTypeEnglish").toString(), "english");
        QTEST(event.value("eventBeginTime").toString(), "begin");
        QTEST(event.value("eventEndTime").toString(), "end");
    }

    void eventTextsAndRegistration()
    {
        const QByteArray data =
            cardEventRecord(0x07, may15of2019, may15of2019 + 60, 43, 0x01, "A123BC");
        const QVariantMap event = row(decodeBlocks({cardBlock("0502", data)}).events, 0);
        QCOMPARE(event.value("eventType").toString(), QStringLiteral("Превышение скорости"));
        QCOMPARE(event.value("eventTypeEnglish").toString(),
                 QStringLiteral("General event - Over speeding"));
        QCOMPARE(event.value("vehicleRegistrationNation").toString(),
                 QStringLiteral("Российская Федерация"));
        // The code-page byte is not part of the number; Windows-1251 letters are.
        QCOMPARE(event.value("vehicleRegistrationNumber").toString(), QStringLiteral("A123BC"));
        // The code page byte is 5, yet C0 C2 must read as АВ, their Windows-1251 meaning; in ISO
        // 8859-5 the same bytes are Р and Т. The two spaces in the record come out as one.
        QByteArray cyrillic = cardEventRecord(0x07, may15of2019, may15of2019, 43, 0x05,
                                              QByteArray("\xC0\xC2  777", 7));
        QCOMPARE(row(decodeBlocks({cardBlock("0502", cyrillic)}).events, 0)
                     .value("vehicleRegistrationNumber")
                     .toString(),
                 QStringLiteral("АВ 777"));
    }

    // Each block of 600 stays below the limit on its own. Only a count kept across both blocks
    // cuts the 1200 records down to 1000.
    void eventsAreCappedAcrossBlocks()
    {
        const QByteArray data = repeated(cardEventRecord(0x08, may15of2019, may15of2019), 600);
        const DddReport report = decodeBlocks({cardBlock("0502", data), cardBlock("0502", data)});
        QCOMPARE(report.events.size(), 1000);
    }

    // Faults share the record layout of events but have rules of their own: type 0 or a zero begin
    // time drops the record, and the byte order of the times is chosen by which reading is
    // plausible.
    void faultRecords_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("begin");

        QTest::newRow("big-endian times") << cardEventRecord(0x31, may15of2019, may15of2019 + 1, 15)
                                          << 1 << "15.05.2019 12:00:00";
        QTest::newRow("type 0 skipped")
            << cardEventRecord(0x00, may15of2019, may15of2019) << 0 << "";
        // Zero reads the same in either byte order, so swapping the bytes finds no begin time, and
        // the valid end time does not save the record.
        QTest::newRow("zero begin time in both orders")
            << cardEventRecord(0x31, 0, may15of2019) << 0 << "";
        // Only the last byte of the number is cut off. The type and both times are complete, but a
        // partial record is still dropped.
        QTest::newRow("23 bytes") << cardEventRecord(0x31, may15of2019, may15of2019).left(23) << 0
                                  << "";
        // f7 ff db 5c big-endian lies after 2100: only the little-endian reading is plausible.
        QTest::newRow("little-endian times")
            << (QByteArray(1, '\x31') + QByteArray::fromHex("f7ffdb5c") +
                QByteArray::fromHex("f7ffdb5c") + QByteArray(15, ' '))
            << 1 << "15.05.2019 12:03:03";
        // 40 ff db 5c: 2004 big-endian, 2019 little-endian: both plausible, the
        // card's own byte order (big-endian) is taken whatever the date today.
        QTest::newRow("both orders plausible")
            << (QByteArray(1, '\x31') + QByteArray::fromHex("40ffdb5c") +
                QByteArray::fromHex("40ffdb5c") + QByteArray(15, ' '))
            << 1 << "22.07.2004 15:21:00";
    }

    void faultRecords()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, rows);
        const DddReport report = decodeBlocks({cardBlock("0503", data)});
        QCOMPARE(report.faults.size(), rows);
        if (rows == 0) {
            return;
        }
        const QVariantMap fault = row(report.faults, 0);
        QCOMPARE(fault.size(), 6);
        QTEST(fault.value("faultBeginTime").toString(), "begin");
    }

    void faultTexts()
    {
        // 0x5CDC1B20 is 7136 seconds, or 1:58:56, after may15of2019, which gives the end time
        // 13:58:56. Nation code 15 is Spain.
        const QByteArray data = cardEventRecord(0x35, may15of2019, 0x5CDC1B20, 15, 0x01, "AA0001A");
        const QVariantMap fault = row(decodeBlocks({cardBlock("0503", data)}).faults, 0);
        QCOMPARE(fault.value("faultType").toString(),
                 QStringLiteral("Неисправность тахографа: Неисправность датчика"));
        QCOMPARE(fault.value("faultEndTime").toString(), QStringLiteral("15.05.2019 13:58:56"));
        QCOMPARE(fault.value("faultVehicleRegistrationNation").toString(),
                 QStringLiteral("Испания"));
        QCOMPARE(fault.value("faultVehicleRegistrationNumber").toString(),
                 QStringLiteral("AA0001A"));
        // The English page and report name the fault in English.
        QCOMPARE(fault.value("faultTypeEnglish").toString(),
                 QStringLiteral("Recording equipment fault - Sensor fault"));
    }

    void faultsAreCapped()
    {
        // A limit applied to each block separately would let all 1400 records through, since 700
        // is below 1000.
        const QByteArray data = repeated(cardEventRecord(0x31, may15of2019, may15of2019), 700);
        QCOMPARE(decodeBlocks({cardBlock("0503", data), cardBlock("0503", data)}).faults.size(),
                 1000);
    }

    void onlyDataRecordsAreDecoded_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::newRow("signature") << 1;
        QTest::newRow("national signature") << 0x81;
        QTest::newRow("second generation data") << 2;
        QTest::newRow("second generation signature") << 3;
    }

    // The three blocks carry well-formed content, so the record type alone must keep them out.
    // Between them they would fill the events, the identification with card number and driver
    // name, and the current usage.
    void onlyDataRecordsAreDecoded()
    {
        QFETCH(int, fileType);
        const QByteArray event = cardEventRecord(0x08, may15of2019, may15of2019);
        CardIdentificationFields holder;
        const DddReport report = decodeBlocks(
            {cardBlock("0502", event, fileType),
             cardBlock("0520", cardIdentificationFile(holder), fileType),
             cardBlock("0507", cardCurrentUsageFile(may15of2019, 15, "AA0015A"), fileType)});
        QVERIFY(report.events.isEmpty());
        QVERIFY(report.cardIdentification.isEmpty());
        QVERIFY(report.currentUsage.isEmpty());
        QVERIFY(report.cardNumber.isEmpty());
        QVERIFY(report.driverName.isEmpty());
    }

    // The RAW block holds a well-formed event record, so only its id keeps it from becoming an
    // event. Walking datasetNames also covers a dataset added to that list later; datasetByName
    // must return a pointer for each listed name.
    void certificateAndUnknownFilesProduceNothing()
    {
        DddReport report = decodeBlocks({cardBlock("C209", QByteArray(64, '\x01')),
                                         cardBlock("C100", QByteArray(194, '\x02')),
                                         cardBlock("RAW", cardEventRecord(0x08, 1, 2))});
        for (const QString& name : datasetNames()) {
            QVERIFY2(datasetByName(report, name)->isEmpty(), qPrintable(name));
        }
        QVERIFY(report.driverName.isEmpty());
    }

    void driverNameJoinsSurnameAndFirstNames_data()
    {
        QTest::addColumn<QByteArray>("surname");
        QTest::addColumn<QByteArray>("firstNames");
        QTest::addColumn<QString>("driverName");
        QTest::newRow("both") << QByteArray("DRIVER 01") << QByteArray("FIRSTNAME 01")
                              << "DRIVER 01 FIRSTNAME 01";
        // The joining space belongs between two parts only: a surname alone must not end in one.
        QTest::newRow("surname only") << QByteArray("DRIVER 01") << QByteArray() << "DRIVER 01";
        // Under code page 5, ISO 8859-5, the bytes B8 D2 D0 DD are Иван, and DE D2 after them make
        // the surname Иванов.
        QTest::newRow("cyrillic") << QByteArray("\xB8\xD2\xD0\xDD\xDE\xD2", 6)
                                  << QByteArray("\xB8\xD2\xD0\xDD", 4) << "Иванов Иван";
        QTest::newRow("neither") << QByteArray() << QByteArray() << "";
    }

    void driverNameJoinsSurnameAndFirstNames()
    {
        QFETCH(QByteArray, surname);
        QFETCH(QByteArray, firstNames);
        CardIdentificationFields holder;
        holder.codePage = 0x05;
        holder.surname = surname;
        holder.firstNames = firstNames;
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(holder))});
        QTEST(report.driverName, "driverName");
    }

    // A name already in the report wins over the one on the card, while the surname is still
    // filled from the card. The report is set up here because decodeBlocks starts with an empty
    // name.
    void driverNameIsKeptWhenAlreadySet()
    {
        DddReport report;
        report.driverName = "Already known";
        report.blocks = {cardBlock("0520", cardIdentificationFile(CardIdentificationFields()))};
        detail::parseDriverCardData(report, fixedNow);
        QCOMPARE(report.driverName, QStringLiteral("Already known"));
        QCOMPARE(report.driverSurname, QStringLiteral("DRIVER 01"));
    }

    // The tests above call the function in detail; this one goes through Decoder. It sends two
    // different files, so handling just one of them would be noticed.
    void decoderEntryPointUsesTheSameFrame()
    {
        DddReport report;
        report.blocks = {cardBlock("0502", cardEventRecord(0x01, may15of2019, may15of2019)),
                         cardBlock("0522", cardSpecificConditionRecord(may15of2019, 3))};
        Decoder::parseDriverCardData(report, fixedNow);
        QCOMPARE(report.events.size(), 1);
        QCOMPARE(report.specificConditions.size(), 1);
    }
};

// Q_OBJECT stands in a .cpp file, so the moc output has to be included after the class for its
// slots to be found and linked.
OVRANT_TEST_MAIN(TestCardEvents)
#include "tst_card_events.moc"
