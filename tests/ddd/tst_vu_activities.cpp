/*
 * Exercises the decoding of a vehicle unit's daily activity block: the date and midnight odometer,
 * card insertions, activity changes and places, in that order. The tests build the bytes with the
 * helpers here and in the shared builders, decode them and compare the resulting rows. Many go
 * through decodeDay, while some call the card record decoder or small text functions directly. A
 * section starts where the one before it ended, so a wrong count or record length shifts what
 * follows, and several cases therefore look at a later section too.
 */
#include "ddd/ddd_vu_internal.h"
#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "test_main.h"
#include "vu_rows.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;
using ovrant::test::kDecodeNow;

namespace {

// Puts the bytes into a report as block 7602 and decodes that block alone, without the file-level
// decoder. The occurrence comes out as the day number of the rows: passing 4 gives dayNo 4. The
// payload end is worked out from the block itself, which keeps the signature out of the data.
DddReport decodeDay(const QByteArray& block, int occurrence = 1)
{
    DddReport report = vuTestReport({vuTestBlock("7602", block, occurrence)});
    detail::decodeVuActivities(report.blocks.first(), detail::vuPayloadEnd(block), report,
                               kDecodeNow);
    return report;
}

// 76 02, the day, the odometer, then `rest` and a zero signature.
QByteArray dayBlock(const QByteArray& rest, quint32 day = 1659311999)
{
    // The fixed part takes 7 bytes, 4 for the time and 3 for the odometer. What the caller adds
    // must therefore open with the two-byte card insertion count.
    return vuBlock(0x02, be32(day) + be24(265563) + rest);
}

// Builds a two-byte count and that many changes. Bits 12 and 11 (0x1800) mean driving and the low
// 11 bits hold the minute; 1439 is 0x59F, below 0x800, so the OR cannot spill into the activity
// bits. The modulo keeps the minute inside the day for longer lists.
QByteArray words(int count)
{
    QByteArray out = be16(quint16(count));
    for (int i = 0; i < count; ++i) {
        out.append(be16(quint16(0x1800 | (i % 1440)))); // driving from minute i
    }
    return out;
}

} // namespace

class TestVuActivities : public QObject {
    Q_OBJECT

private slots:
    void dayInformationRow()
    {
        VuActivityDay day;
        day.activityChanges = {0x2000};
        const DddReport report = decodeDay(vuActivityBlock(day), 4);
        QCOMPARE(report.dayInformation.size(), 1);
        const QVariantMap row = rowAt(report.dayInformation, 0);
        QCOMPARE(row.value("dayNo").toInt(), 4);
        QCOMPARE(row.value("timeReal").toString(), QStringLiteral("31.07.2022 23:59:59"));
        QCOMPARE(row.value("odometerValueMidnight").toInt(), 265563);
        // The seven raw bytes of the day: 62E7177F is 1659311999 and 040D5B is 265563.
        QCOMPARE(row.value("hexData").toString(), QStringLiteral("62E7177F040D5B"));
    }

    // Three FF bytes are not passed on as 16777215 km; the midnight reading becomes 0.
    void unknownOdometerReadsZero()
    {
        const DddReport report =
            decodeDay(vuBlock(0x02, be32(1659311999) + be24(0xFFFFFF) + be16(0) + words(1)));
        QCOMPARE(rowAt(report.dayInformation, 0).value("odometerValueMidnight").toInt(), 0);
    }

    void zeroDateStillReadsTheCards()
    {
        VuActivityDay day;
        // A zero date drops the day row only. The decoder must go on, or the card insertion behind
        // it would be lost.
        day.timeReal = 0;
        day.cardIwRecords = {vuCardIwRecord({})};
        const DddReport report = decodeDay(vuActivityBlock(day));
        QVERIFY(report.dayInformation.isEmpty());
        QCOMPARE(report.cardIwData.size(), 1);
        QCOMPARE(rowAt(report.cardIwData, 0).value("cardHolderSurname").toString(),
                 QStringLiteral("DRIVER 02"));
    }

    // The count column is the raw two bytes, records is how many are really written and rows how
    // many must come out. The activityRows column adds up both activity lists, so a single change
    // gives 2; -1 leaves it unchecked.
    void cardRecordCounts_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("activityRows");
        QTest::newRow("00 00") << QByteArray::fromHex("0000") << 0 << 0 << 2;
        // A first byte of 20 is accepted but left out of the number: 2001 means one record, not
        // 8193.
        QTest::newRow("00 01") << QByteArray::fromHex("0001") << 1 << 1 << 2;
        QTest::newRow("20 01") << QByteArray::fromHex("2001") << 1 << 1 << 2;
        // More than 100 insertions in one day are read whole.
        QTest::newRow("101 records") << QByteArray::fromHex("0065") << 101 << 101 << 2;
        // A count that promises more than the block holds skips every record;
        // the activity scan then starts at the count itself.
        // (activity rows are then whatever the scan finds first: not checked)
        QTest::newRow("count larger than the block") << QByteArray::fromHex("0002") << 1 << 0 << -1;
        // With any other first byte the count is not used, so the record behind it gives no row.
        QTest::newRow("first byte neither 00 nor 20")
            << QByteArray::fromHex("3001") << 1 << 0 << -1;
    }
    void cardRecordCounts()
    {
        QFETCH(QByteArray, count);
        QFETCH(int, records);
        QFETCH(int, rows);
        QFETCH(int, activityRows);
        QByteArray rest = count;
        for (int i = 0; i < records; ++i) {
            VuCardIw record;
            // Moves the insertion time on by one per record, so that no two records are alike.
            record.insertion += quint32(i);
            rest.append(vuCardIwRecord(record));
        }
        // Stands right behind the last record, so it is read as driving at minute 0 only if the
        // records were stepped over at their exact length.
        rest.append(QByteArray::fromHex("0001"
                                        "1800")); // one change: driving at 00:00
        const DddReport report = decodeDay(dayBlock(rest));
        QCOMPARE(report.cardIwData.size(), rows);
        if (activityRows >= 0) {
            QCOMPARE(report.activityDaily.size() + report.activityChanges.size(), activityRows);
            QCOMPARE(rowAt(report.activityDaily, 0).value("activity").toString(),
                     QStringLiteral("Вождение"));
        }
    }

    // Follows one record through its fields, from the names to the manual entry flag. Block and
    // record numbers start at 0, while dayNo is the occurrence passed in, 3.
    void standardCardRecordWithLatinNames()
    {
        VuCardIw record;
        record.slot = 1;
        record.manualInput = 0;
        const DddReport report =
            decodeDay(dayBlock(be16(1) + vuCardIwRecord(record) + words(1)), 3);
        QCOMPARE(report.cardIwData.size(), 1);
        const QVariantMap row = rowAt(report.cardIwData, 0);
        QCOMPARE(row.value("dayNo").toInt(), 3);
        QCOMPARE(row.value("blockNumber").toInt(), 0);
        QCOMPARE(row.value("recordInBlock").toInt(), 0);
        // 258 hex digits are the 129 bytes of one card record.
        QCOMPARE(row.value("hexData").toString().size(), 258);
        QCOMPARE(row.value("cardHolderSurname").toString(), QStringLiteral("DRIVER 02"));
        QCOMPARE(row.value("cardHolderFirstNames").toString(), QStringLiteral("FIRSTNAME 02"));
        QCOMPARE(row.value("cardType").toString(), QStringLiteral("Водитель"));
        QCOMPARE(row.value("cardIssuingMemberState").toString(), QStringLiteral("Испания"));
        QCOMPARE(row.value("driverCardNumber").toString(), QStringLiteral("E00000005M000001"));
        QCOMPARE(row.value("cardExpiryDate").toString(), QStringLiteral("05.03.2023"));
        QCOMPARE(row.value("cardInsertionDate").toString(), QStringLiteral("30.07.2022 14:45:38"));
        QCOMPARE(row.value("vehicleOdometerValueAtInsertion").toInt(), 265382);
        // Slot code 1 is the co-driver, and the same text is expected under both slot keys.
        QCOMPARE(row.value("cardSlot").toString(), QStringLiteral("Сопряжённый водитель"));
        QCOMPARE(row.value("cardSlotNumber").toString(), QStringLiteral("Сопряжённый водитель"));
        // The hour has no leading zero here, unlike the HH:MM texts of the activity rows.
        QCOMPARE(row.value("cardWithdrawalTime").toString(), QStringLiteral("31.07.2022 3:45:20"));
        QCOMPARE(row.value("vehicleOdometerValueAtWithdrawal").toInt(), 265549);
        QCOMPARE(row.value("prevVehicleRegistrationNation").toString(), QStringLiteral("Испания"));
        QCOMPARE(row.value("prevVehicleRegistrationNumber").toString(), QStringLiteral("AA0030A"));
        QCOMPARE(row.value("prevCardWithdrawalTime").toString(),
                 QStringLiteral("29.07.2022 15:44:40"));
        QCOMPARE(row.value("manualInputFlag").toString(), QStringLiteral("Нет"));
    }

    void cyrillicCardRecords_data()
    {
        QTest::addColumn<quint8>("cardType");
        QTest::addColumn<QString>("typeText");
        QTest::newRow("workshop card") << quint8(2) << QStringLiteral("Мастерская");
        // Card type 3 after the first names: the names stop at their field's end.
        QTest::newRow("control card") << quint8(3) << QStringLiteral("Водитель");
    }
    // Hands the record straight to the record decoder, so no day block or count is involved.
    void cyrillicCardRecords()
    {
        QFETCH(quint8, cardType);
        QFETCH(QString, typeText);
        VuCardIw record;
        // Code page 5 is ISO 8859-5, where capital А is 0xB0 and the letters (without Ё) follow in
        // alphabetical order: 0xB2 is В and 0xB8 is И. Read as Latin-1, the same bytes would give
        // other characters.
        record.namesCodePage = 0x05;
        record.surname = "\xB8\xB2\xB0\xBD\xBE\xB2"; // ИВАНОВ
        record.firstNames = "\xBF\xB5\xC2\xC0";      // ПЕТР
        record.cardType = cardType;
        record.manualInput = 1;
        DddReport report;
        detail::decodeVuCardIwRecord(vuCardIwRecord(record), 1, report);
        const QVariantMap row = rowAt(report.cardIwData, 0);
        QCOMPARE(row.value("cardHolderSurname").toString(), QStringLiteral("ИВАНОВ"));
        QCOMPARE(row.value("cardHolderFirstNames").toString(), QStringLiteral("ПЕТР"));
        QCOMPARE(row.value("cardType").toString(), typeText);
        QCOMPARE(row.value("driverCardNumber").toString(), QStringLiteral("E00000005M000001"));
        QCOMPARE(row.value("cardInsertionDate").toString(), QStringLiteral("30.07.2022 14:45:38"));
        QCOMPARE(row.value("manualInputFlag").toString(), QStringLiteral("Да"));
    }

    void shiftedCardRecordIsWalked()
    {
        // Two stray bytes in front: the names are found by their code page 0x05
        // and the fields after them are read from there.
        VuCardIw record;
        record.namesCodePage = 0x05;
        record.surname = "\xB8\xB2\xB0\xBD\xBE\xB2"; // ИВАНОВ
        // Cutting back to 129 keeps the usual record length, so the two bytes added in front push
        // the record's own last two out.
        const QByteArray shifted = (QByteArray(2, '\0') + vuCardIwRecord(record)).left(129);
        DddReport report;
        detail::decodeVuCardIwRecord(shifted, 1, report);
        const QVariantMap row = rowAt(report.cardIwData, 0);
        QCOMPARE(row.value("cardHolderSurname").toString(), QStringLiteral("ИВАНОВ"));
        QCOMPARE(row.value("cardHolderFirstNames").toString(), QStringLiteral("FIRSTNAME 02"));
        QCOMPARE(row.value("driverCardNumber").toString(), QStringLiteral("E00000005M000001"));
        QCOMPARE(row.value("cardInsertionDate").toString(), QStringLiteral("30.07.2022 14:45:38"));
        QVERIFY(!row.contains("prevCardWithdrawalTime")); // cut off by the shift
    }

    // Missing names leave out their keys instead of giving empty texts: a lone X among zeros is
    // not taken for a name. The other fields are still read, so card type 0 gives the driver text
    // and a zero expiry date gives 01.01.0001.
    void recordWithoutNamesHasNoNameKeys()
    {
        QByteArray record(129, '\0');
        record[10] = 'X';
        DddReport report;
        detail::decodeVuCardIwRecord(record, 1, report);
        const QVariantMap row = rowAt(report.cardIwData, 0);
        QVERIFY(!row.contains("cardHolderSurname"));
        QVERIFY(!row.contains("cardHolderFirstNames"));
        QCOMPARE(row.value("cardType").toString(), QStringLiteral("Водитель"));
        QVERIFY(row.contains("driverCardNumber"));
        QCOMPARE(row.value("cardExpiryDate").toString(), QStringLiteral("01.01.0001 0:00:00"));
    }

    // A change packs five fields into 16 bits: slot (bit 15), crew or single (14), card missing or
    // present (13), activity (12 and 11) and minute (10 to 0). For 8C12 these are 1, 0, 0, 01 and
    // 0x412, hence co-driver, single, inserted, availability and minute 1042, which is 17:22.
    void activityWord_data()
    {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cardEnglish");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("activityEnglish");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("time");
        QTest::newRow("8C 12") << QByteArray::fromHex("8c12")
                               << QStringLiteral("Сопряжённый водитель")
                               << QStringLiteral("Одиночный режим") << QStringLiteral("Вставлена")
                               << QStringLiteral("Inserted") << QStringLiteral("Доступность")
                               << QStringLiteral("Availability") << 1042 << QStringLiteral("17:22");
        // 7000 sets bits 14, 13 and 12: crew, card not inserted and activity 10, work, at minute
        // 0.
        QTest::newRow("70 00") << QByteArray::fromHex("7000") << QStringLiteral("Водитель")
                               << QStringLiteral("Экипаж") << QStringLiteral("Не вставлена")
                               << QStringLiteral("Not Inserted") << QStringLiteral("Работа")
                               << QStringLiteral("Work") << 0 << QStringLiteral("00:00");
        // 059F has no flag set, which leaves rest in the driver slot; 0x59F is 1439, the last
        // minute of a day.
        QTest::newRow("05 9F") << QByteArray::fromHex("059f") << QStringLiteral("Водитель")
                               << QStringLiteral("Одиночный режим") << QStringLiteral("Вставлена")
                               << QStringLiteral("Inserted") << QStringLiteral("Перерыв/отдых")
                               << QStringLiteral("Rest") << 1439 << QStringLiteral("23:59");
    }
    // One change gives a row in each of two lists. The activityDaily row is in Russian, while the
    // activityChanges row has English texts for card status and activity but keeps the Russian
    // slot and driving status.
    void activityWord()
    {
        QFETCH(QByteArray, word);
        const DddReport report = decodeDay(dayBlock(be16(0) + be16(1) + word), 2);
        QCOMPARE(report.activityDaily.size(), 1);
        QCOMPARE(report.activityChanges.size(), 1);
        const QVariantMap daily = rowAt(report.activityDaily, 0);
        const QVariantMap change = rowAt(report.activityChanges, 0);
        QTEST(daily.value("slot").toString(), "slot");
        QTEST(daily.value("drivingStatus").toString(), "status");
        QTEST(daily.value("cardStatus").toString(), "card");
        QTEST(daily.value("activity").toString(), "activity");
        QTEST(daily.value("minutes").toInt(), "minutes");
        QTEST(daily.value("timeOfChange").toString(), "time");
        QCOMPARE(daily.value("dayNo").toInt(), 2);
        QCOMPARE(daily.value("day").toInt(), 2);
        // The eight keys compared above are the whole row, so an added key fails here.
        QCOMPARE(daily.size(), 8);

        QTEST(change.value("slot").toString(), "slot");
        QTEST(change.value("drivingStatus").toString(), "status");
        QTEST(change.value("cardStatus").toString(), "cardEnglish");
        QTEST(change.value("activity").toString(), "activityEnglish");
        QTEST(change.value("time").toString(), "time");
        QCOMPARE(change.value("activityDailyPresenceCounter1").toInt(), 2);
        QCOMPARE(change.size(), 10);
    }

    // The low 11 bits of 3FFF are 2047, past the last minute 1439, so that word gives no row. The
    // decoder must still step over its two bytes, since the next word, 1000, is work at minute 0
    // and is expected.
    void minuteBeyondTheDayIsSkipped()
    {
        const DddReport report = decodeDay(dayBlock(be16(0) + be16(2) +
                                                    QByteArray::fromHex("3fff"
                                                                        "1000")));
        QCOMPARE(report.activityDaily.size(), 1);
        QCOMPARE(rowAt(report.activityDaily, 0).value("minutes").toInt(), 0);
    }

    void longActivityLists_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("121 changes") << 121;
        QTest::newRow("300 changes") << 300;
        QTest::newRow("1440 changes") << 1440;
    }
    // The helper gives each change its own index as the minute, up to 1439 here. The minute of the
    // last row therefore shows that the list was read to its end and in order.
    void longActivityLists()
    {
        QFETCH(int, count);
        const DddReport report = decodeDay(dayBlock(be16(0) + words(count)));
        QCOMPARE(report.activityDaily.size(), count);
        QCOMPARE(report.activityChanges.size(), count);
        QCOMPARE(rowAt(report.activityDaily, count - 1).value("minutes").toInt(), count - 1);
    }

    void places_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("no place") << 0;
        QTest::newRow("one place") << 1;
        QTest::newRow("two places") << 2;
    }
    void places()
    {
        QFETCH(int, count);
        VuActivityDay day;
        day.activityChanges = {0x2000, 0xA000};
        for (int i = 0; i < count; ++i) {
            day.places.append(vuPlaceRecord(1, "E00000005M000001", 1659278000 + 3600 * i, quint8(i),
                                            15, 0x0E, 265549 + i));
        }
        const DddReport report = decodeDay(vuActivityBlock(day), 5);
        QCOMPARE(report.placeDailyWorkPeriod.size(), count);
        for (int i = 0; i < count; ++i) {
            const QVariantMap row = rowAt(report.placeDailyWorkPeriod, i);
            QCOMPARE(row.value("dayNo").toInt(), 5);
            QCOMPARE(row.value("cardType").toString(), QStringLiteral("Driver Card"));
            QCOMPARE(row.value("cardIssuingMemberState").toString(), QStringLiteral("Испания"));
            QCOMPARE(row.value("driverCardNumber").toString(), QStringLiteral("E00000005M000001"));
            // The entry type is the loop index: type 0 reads Begin and type 1 reads Start.
            QCOMPARE(row.value("entryTypeDailyWorkPeriod").toString(),
                     i == 0 ? QStringLiteral("Begin") : QStringLiteral("Start"));
            QCOMPARE(row.value("dailyWorkPeriodCountry").toString(), QStringLiteral("Испания"));
            // A region code that gets no name is shown by its hex value.
            QCOMPARE(row.value("dailyWorkPeriodRegion").toString(), QStringLiteral("REGION 0X0E"));
            QCOMPARE(row.value("vehicleOdometerValue").toInt(), 265549 + i);
            // 56 hex digits are the 28 bytes of one place record.
            QCOMPARE(row.value("hexData").toString().size(), 56);
        }
        if (count > 0) {
            // 1659278000 lies 33,999 seconds, or 9:26:39, before 23:59:59 of that day.
            QCOMPARE(rowAt(report.placeDailyWorkPeriod, 0).value("entryTime").toString(),
                     QStringLiteral("31.07.2022 14:33:20"));
        }
    }

    // Each record differs from a plausible one in a single field: card type, entry time or card
    // number. The record is complete and counted, so an empty list means that its content was
    // refused.
    void implausiblePlacesGiveNoRow_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("card type 0")
            << vuPlaceRecord(0, "E00000005M000001", 1659278000, 0, 15, 0, 1);
        QTest::newRow("no entry time") << vuPlaceRecord(1, "E00000005M000001", 0, 0, 15, 0, 1);
        QTest::newRow("short card number") << vuPlaceRecord(1, "E00", 1659278000, 0, 15, 0, 1);
        QTest::newRow("card number with a blank")
            << vuPlaceRecord(1, "E000 0005M000001", 1659278000, 0, 15, 0, 1);
        QTest::newRow("card number with a hyphen")
            << vuPlaceRecord(1, "E000-0005M000001", 1659278000, 0, 15, 0, 1);
    }
    void implausiblePlacesGiveNoRow()
    {
        QFETCH(QByteArray, record);
        // The place count is a single byte, unlike the two-byte counts before it; hence one byte
        // of value 1.
        const DddReport report =
            decodeDay(dayBlock(be16(0) + words(1) + QByteArray(1, 1) + record));
        QVERIFY(report.placeDailyWorkPeriod.isEmpty());
    }

    void placeTexts()
    {
        QByteArray record =
            vuPlaceRecord(4, "E00000005M000001", 1659278000, 9, 0x2B, 0x2B, 0xFFFFFF);
        const DddReport report =
            decodeDay(dayBlock(be16(0) + words(1) + QByteArray(1, 1) + record));
        const QVariantMap row = rowAt(report.placeDailyWorkPeriod, 0);
        QCOMPARE(row.value("cardType").toString(), QStringLiteral("Company Card"));
        // An unknown entry type keeps its code in the text, so 9 is still visible in the report.
        QCOMPARE(row.value("entryTypeDailyWorkPeriod").toString(),
                 QStringLiteral("UNKNOWN (0X09)"));
        QCOMPARE(row.value("dailyWorkPeriodCountry").toString(),
                 QStringLiteral("Российская Федерация"));
        QCOMPARE(row.value("dailyWorkPeriodRegion").toString(), QStringLiteral("Moscow Region"));
        // In a place the bytes FFFFFF are passed on as a number, while the midnight odometer turns
        // them into 0.
        QCOMPARE(row.value("vehicleOdometerValue").toInt(), 16777215);
    }

    void rowOrderWithinABlock()
    {
        VuActivityDay day;
        day.cardIwRecords = {vuCardIwRecord({})};
        // 0x1800 is driving at minute 0 and 0x0100 is rest at minute 256; the rows must keep the
        // order of the words.
        day.activityChanges = {0x1800, 0x0100};
        day.places = {vuPlaceRecord(1, "E00000005M000001", 1659278000, 0, 15, 0, 1)};
        const DddReport report = decodeDay(vuActivityBlock(day));
        QCOMPARE(report.dayInformation.size(), 1);
        QCOMPARE(report.cardIwData.size(), 1);
        QCOMPARE(rowAt(report.activityDaily, 0).value("minutes").toInt(), 0);
        QCOMPARE(rowAt(report.activityDaily, 1).value("minutes").toInt(), 256);
        QCOMPARE(report.placeDailyWorkPeriod.size(), 1);
    }

    void smallTexts()
    {
        QCOMPARE(detail::cardIwSlotName(0x0A), QStringLiteral("НЕИЗВЕСТНЫЙ СЛОТ (0X0A)"));
        QCOMPARE(detail::cardIwSlotName(4), QStringLiteral("Компания"));
        // Hours are not wrapped at a day, so 1500 minutes read 25:00, and a negative value reads
        // as zero.
        QCOMPARE(detail::formatMinutes(1500), QStringLiteral("25:00"));
        QCOMPARE(detail::formatMinutes(-5), QStringLiteral("00:00"));
        QCOMPARE(detail::formatMinutes(61), QStringLiteral("01:01"));
        // The lower limit is 1 January 2000, 00:00:00 UTC, which is 946684800. One second less is
        // refused, and so is zero.
        QVERIFY(!detail::isPlausibleVuTime(0));
        QVERIFY(!detail::isPlausibleVuTime(946684799));
        QVERIFY(detail::isPlausibleVuTime(946684800));
        // In big-endian order these bytes are 1566562, a moment in January 1970. Reversed they
        // give 0x62E71700, which falls on 31 July 2022, so the expected text needs the swapped
        // order. The bytes of the next case are read as they stand.
        QCOMPARE(detail::readVuDate(QByteArray::fromHex("0017e762"), 0, "dd.MM.yyyy"),
                 QStringLiteral("31.07.2022"));
        QCOMPARE(detail::readVuDate(QByteArray::fromHex("62e7177f"), 0, "dd.MM.yyyy H:mm:ss"),
                 QStringLiteral("31.07.2022 23:59:59"));
        // Zero gives this fixed text with its time part, although the format asks for a date only.
        QCOMPARE(detail::readVuDate(QByteArray(4, '\0'), 0, "dd.MM.yyyy"),
                 QStringLiteral("01.01.0001 0:00:00"));
    }
};

OVRANT_TEST_MAIN(TestVuActivities)
#include "tst_vu_activities.moc"
