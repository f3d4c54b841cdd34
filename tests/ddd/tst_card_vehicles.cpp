/*
 * Checks how the parser decodes the card's list of vehicles used (0505) and its list of work
 * period places (0506). The builders put a pointer in front of fixed-size records, decodeBlock()
 * parses the result as a single block, and the tests inspect the row maps in report.vehicles and
 * report.places. Much of the attention goes to telling unused slots, which give no row, from used
 * records with some values missing, which give a row with a placeholder text.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "test_main.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// The parser gets this constant day and not the clock, so the results stay the same on any day.
const QDateTime fixedNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
constexpr quint32 mar1of2023 = 1677672000; // 2023-03-01 12:00:00 UTC

// A new report is made for each call, so rows from one case cannot be counted in another.
DddReport decodeBlock(const QString& fileNumber, const QByteArray& data)
{
    DddReport report;
    report.blocks = {cardBlock(fileNumber, data)};
    detail::parseDriverCardData(report, fixedNow);
    return report;
}

// An ordinary record in which every value is set: 450 on the odometer, two hours of use, nation 15
// and counter 0042. Tests add it where a record certain to give a row is needed.
QByteArray usedVehicle(const QByteArray& registration = "AA0004A")
{
    return cardVehicleRecord(120000, 120450, mar1of2023, mar1of2023 + 7200, 15, registration,
                             0x0042);
}

} // namespace

class TestCardVehicles : public QObject {
    Q_OBJECT

private slots:
    void zeroPaddedNumbers_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("text");
        // Four digits are a minimum and not a limit: 42 is filled up to 0042, while 10000 and
        // 65535 keep all five digits.
        QTest::newRow("zero") << 0u << "0000";
        QTest::newRow("two digits") << 42u << "0042";
        QTest::newRow("four digits") << 9999u << "9999";
        QTest::newRow("five digits") << 10000u << "10000";
        QTest::newRow("largest counter") << 65535u << "65535";
    }

    void zeroPaddedNumbers()
    {
        QFETCH(quint32, value);
        QTEST(detail::zeroPaddedNumber(value), "text");
    }

    void vehicleRecordRow()
    {
        const DddReport report =
            decodeBlock("0505", cardVehiclesFile(0, {usedVehicle("AA00 07A")}));
        QCOMPARE(report.vehicles.size(), 1);
        const QVariantMap row = report.vehicles.first().toMap();
        // The size is checked as well, so an added or renamed key fails here even if the values
        // below still match.
        QCOMPARE(row.size(), 7);
        QCOMPARE(row.value("vehicleOdometerBegin"), QVariant(120000));
        QCOMPARE(row.value("vehicleOdometerEnd"), QVariant(120450));
        QCOMPARE(row.value("vehicleFirstUsed").toString(), QStringLiteral("01.03.2023 12:00:00"));
        // The last use is 7200 seconds after the first, hence 14:00.
        QCOMPARE(row.value("vehicleLastUsed").toString(), QStringLiteral("01.03.2023 14:00:00"));
        QCOMPARE(row.value("vehicleRegistrationNation1").toString(), QStringLiteral("Испания"));
        QCOMPARE(row.value("vehicleRegistrationNumber1").toString(), QStringLiteral("AA00 07A"));
        QCOMPARE(row.value("vuDataBlockCounter").toString(), QStringLiteral("0042"));
    }

    // The counter is two BCD bytes, shown digit for digit.
    void blockCounterIsBcd_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("text");
        // Read as a binary number 0x0115 would be 277; as BCD its digits are shown as they stand.
        QTest::newRow("01 15") << 0x0115 << "0115";
        QTest::newRow("00 42") << 0x0042 << "0042";
        QTest::newRow("99 99") << 0x9999 << "9999";
        QTest::newRow("00 00") << 0x0000 << "0000";
        // Digits that are not decimal are not rejected. They appear as upper-case hex digits.
        QTest::newRow("not BCD: 12 AF") << 0x12AF << "12AF";
    }

    void blockCounterIsBcd()
    {
        QFETCH(int, counter);
        const QByteArray record = cardVehicleRecord(120000, 120450, mar1of2023, mar1of2023 + 60, 15,
                                                    "AA0004A", quint16(counter));
        // value(0) on an empty list gives an empty map, so a record that was wrongly skipped shows
        // up as a failed comparison and not as a crash.
        const QVariantMap row =
            decodeBlock("0505", cardVehiclesFile(0, {record})).vehicles.value(0).toMap();
        QTEST(row.value("vuDataBlockCounter").toString(), "text");
    }

    void recordsFitBehindThePointer_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("rows");
        // A record takes 31 bytes and starts after the two-byte pointer. One record therefore
        // needs 33 bytes and two need 64; a record that lacks a single byte is not decoded.
        QTest::newRow("pointer and 30 bytes") << 32 << 0;
        QTest::newRow("pointer and one record") << 33 << 1;
        QTest::newRow("one record and 30 bytes") << 63 << 1;
        QTest::newRow("two records") << 64 << 2;
    }

    void recordsFitBehindThePointer()
    {
        QFETCH(int, size);
        // The pointer is 168 although the file holds at most two records. Both are still expected,
        // so the pointer does not limit which records are read.
        const QByteArray data =
            cardVehiclesFile(0x00A8, {usedVehicle(), usedVehicle("AA0005A")}).left(size);
        QTEST(int(decodeBlock("0505", data).vehicles.size()), "rows");
    }

    void unusedVehicleSlots_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("rows");
        // A slot counts as unused when nothing in it says otherwise. Zeros, 0xFF bytes and a blank
        // registration all count as nothing, also when they are mixed in one record.
        QTest::newRow("zeros") << QByteArray(31, '\0') << 0;
        QTest::newRow("zeros, last use 0xFFFFFFFF")
            << cardVehicleRecord(0, 0, 0, 0xFFFFFFFF, 0, QByteArray(13, '\0'), 0, 0) << 0;
        QTest::newRow("erased: all 0xFF") << QByteArray(31, '\xFF') << 0;
        QTest::newRow("blank registration, code page 1")
            << cardVehicleRecord(0, 0, 0, 0, 0, QByteArray(), 0) << 0;
        // A single real value is enough to make a record used: here the registration, in the next
        // row an end odometer of 16.
        QTest::newRow("only a registration")
            << cardVehicleRecord(0, 0, 0, 0, 15, "AA0001A", 0) << 1;
        QTest::newRow("only an odometer")
            << cardVehicleRecord(0, 16, 0, 0, 0, QByteArray(), 0) << 1;
    }

    void unusedVehicleSlots()
    {
        QFETCH(QByteArray, record);
        // The used record comes after the slot under test, so an unused slot must be skipped
        // without ending the list. The count below subtracts the row of that record.
        const QByteArray data = cardVehiclesFile(0, {record, usedVehicle()});
        QTEST(int(decodeBlock("0505", data).vehicles.size()) - 1, "rows");
    }

    void missingValuesInAUsedRecord()
    {
        // Only the end odometer and the counter hold real values. An odometer of 0 is shown as the
        // number 0, while a time of 0 or 0xFFFFFFFF becomes the no-data text.
        const QByteArray record =
            cardVehicleRecord(0, 0x10, 0, 0xFFFFFFFF, 15, QByteArray(13, '\xFF'), 0x4660);
        const QVariantMap row =
            decodeBlock("0505", cardVehiclesFile(0, {record})).vehicles.value(0).toMap();
        QCOMPARE(row.value("vehicleOdometerBegin"), QVariant(0));
        QCOMPARE(row.value("vehicleOdometerEnd"), QVariant(16));
        QCOMPARE(row.value("vehicleFirstUsed").toString(), QStringLiteral("НЕТ ДАННЫХ"));
        QCOMPARE(row.value("vehicleLastUsed").toString(), QStringLiteral("НЕТ ДАННЫХ"));
        // An erased registration is no text, not a run of Cyrillic letters.
        QCOMPARE(row.value("vehicleRegistrationNumber1").toString(), QString());
        QCOMPARE(row.value("vuDataBlockCounter").toString(), QStringLiteral("4660"));

        // An odometer with all 24 bits set is erased and gets the no-data text, unlike the 0 in
        // the first record, which is a valid reading.
        const QByteArray erasedOdometer =
            cardVehicleRecord(0xFFFFFF, 0xFFFFFF, mar1of2023, 0, 15, "AA0004A", 1);
        const QVariantMap second =
            decodeBlock("0505", cardVehiclesFile(0, {erasedOdometer})).vehicles.value(0).toMap();
        QCOMPARE(second.value("vehicleOdometerBegin").toString(), QStringLiteral("НЕТ ДАННЫХ"));
        QCOMPARE(second.value("vehicleOdometerEnd").toString(), QStringLiteral("НЕТ ДАННЫХ"));
    }

    void cyrillicRegistration()
    {
        // Code page 5 makes the bytes before the space Cyrillic: 0xB0 is А, and 0xE0 and 0xF0 both
        // come out as р. The digits are ASCII and pass unchanged.
        const QByteArray record = cardVehicleRecord(1, 2, mar1of2023, mar1of2023, 43,
                                                    QByteArray("\xB0\xE0\xF0 777", 7), 1, 0x05);
        const QVariantMap row =
            decodeBlock("0505", cardVehiclesFile(0, {record})).vehicles.value(0).toMap();
        QCOMPARE(row.value("vehicleRegistrationNumber1").toString(), QStringLiteral("Арр 777"));
        QCOMPARE(row.value("vehicleRegistrationNation1").toString(),
                 QStringLiteral("Российская Федерация"));
    }

    void placeRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("entryType");
        QTest::addColumn<QString>("odometer");
        // Entry type 0 marks the beginning of a work period; types 1 and 2 are both shown as the
        // end.
        QTest::newRow("begin") << cardPlaceRecord(mar1of2023, 0, 15, 14, 100000) << "Begin"
                               << "100000";
        QTest::newRow("entry type 2") << cardPlaceRecord(mar1of2023, 2, 15, 0xFF, 100000) << "End"
                                      << "100000";
        // An odometer of 0xFFFFFF counts as erased only together with a region of 0xFF. With
        // region 0, as in the next row, the same bytes are shown as the number 16777215.
        QTest::newRow("region and odometer erased")
            << cardPlaceRecord(mar1of2023, 1, 15, 0xFF, 0xFFFFFF) << "End"
            << "Нет данных";
        QTest::newRow("odometer erased, region 0")
            << cardPlaceRecord(mar1of2023, 1, 15, 0, 0xFFFFFF) << "End"
            << "16777215";
    }

    void placeRecords()
    {
        QFETCH(QByteArray, record);
        const DddReport report = decodeBlock("0506", cardPlacesFile(0, {record}));
        QCOMPARE(report.places.size(), 1);
        const QVariantMap row = report.places.first().toMap();
        QCOMPARE(row.size(), 5);
        QCOMPARE(row.value("entryTime").toString(), QStringLiteral("01.03.2023 12:00:00"));
        QTEST(row.value("entryTypeDailyWorkPeriod").toString(), "entryType");
        QCOMPARE(row.value("dailyWorkPeriodCountry").toString(), QStringLiteral("Испания"));
        // The regions 14, 0xFF and 0 all give the no-data text for this nation. It is written here
        // in mixed case, unlike the capitals used for vehicles, so the two texts are not
        // interchangeable.
        QCOMPARE(row.value("dailyWorkPeriodRegion").toString(), QStringLiteral("Нет данных"));
        QTEST(row.value("vehicleOdometerValue").toString(), "odometer");
    }

    void placeWithoutTimeIsSkipped()
    {
        // The record without a time comes first and has odometer 5, the valid one has 6. Finding 6
        // in the only row proves that the right record was dropped and that the list went on after
        // it.
        const QByteArray data = cardPlacesFile(
            1, {cardPlaceRecord(0, 0, 15, 14, 5), cardPlaceRecord(mar1of2023, 1, 15, 14, 6)});
        // Nine more non-zero bytes follow the file and must not be taken for another place.
        const DddReport report = decodeBlock("0506", data + QByteArray(9, '\x01'));
        QCOMPARE(report.places.size(), 1);
        QCOMPARE(report.places.first().toMap().value("vehicleOdometerValue").toString(),
                 QStringLiteral("6"));
    }
};

// The moc code for the class is included after it, because a class with Q_OBJECT in a source file
// has no header through which moc could supply it.
OVRANT_TEST_MAIN(TestCardVehicles)
#include "tst_card_vehicles.moc"
