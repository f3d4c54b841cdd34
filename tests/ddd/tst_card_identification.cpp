/*
 * Runs hand-built card file blocks through the driver card parser and checks the identification
 * part of the report: chip data, application capacities, driving licence, last download, card
 * holder and dates. The usual path is from a builder's bytes through cardBlock() and
 * decodeBlocks() to a DddReport, whose key/value rows pairs() flattens into lines that can be
 * compared as one list. Slots ending in _data fill the table for the slot of the same name, and Qt
 * Test runs that slot once per row. A few tests call the date helpers in detail directly. Expected
 * texts are exact, so a change in row order, wording or spacing fails here.
 */
#include "ddd/ddd_card_internal.h"
#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "test_main.h"

#include <QStringDecoder>

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

// The reference day for the birth date check. A fixed day keeps the accepted span, from 100 to 16
// years back, at June 1926 to June 2010 whenever the tests run; with the real clock the expected
// results would drift.
const QDateTime fixedNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The parser takes its input from report.blocks and writes its results into the same report, so
// the blocks have to be set before the call. Pass another now only to test how results depend on
// the current day.
DddReport decodeBlocks(const QList<DddBlock>& blocks, const QDateTime& now = fixedNow)
{
    DddReport report;
    report.blocks = blocks;
    detail::parseDriverCardData(report, now);
    return report;
}

// The key/value rows as "description=value" lines.
QStringList pairs(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows) {
        // A key that is absent reads as an empty string, so a row without a value looks the same
        // here as a row with an empty one. Tests that care about the difference look into the map
        // itself.
        const QVariantMap map = row.toMap();
        out.append(map.value("description").toString() + "=" + map.value("value").toString());
    }
    return out;
}

} // namespace

class TestCardIdentification : public QObject {
    Q_OBJECT

private slots:
    void iccRows()
    {
        CardIccFields fields;
        fields.clockStop = 0x3C;
        fields.month = 0x12;
        fields.year = 0x21;
        fields.type = 1;
        // The length is given because the number contains a zero byte, which would otherwise end
        // the string after two characters. In the expected text 0xC0 becomes A, 0x00 and 0x7F
        // become question marks, and the trailing space is kept.
        fields.approvalNumber = QByteArray("\xC0\x31\x00\x7F e1 ", 8);
        const DddReport report = decodeBlocks({cardBlock("0002", cardIccFile(fields))});
        QCOMPARE(pairs(report.cardIcc),
                 QStringList({"clockstop=3C", "serialNumber=1", "monthYear=12.2021",
                              "type=Driver Card", "manufacturerCode=56",
                              "cardApprovalNumber=A1?? e1 ", "cardPersonaliserID=38",
                              "embedderIcAssemblerID=EFNMT", "icIdentifier=1537"}));

        // The serial number is a big-endian integer; month and year are BCD.
        fields.serialNumber = QByteArray::fromHex("12345678");
        // BCD means that the hex digits are the decimal digits: 0x03 is March and 0x09 is the year
        // 2009. Read as plain binary, the earlier 0x12 and 0x21 would have been 18 and 33.
        fields.month = 0x03;
        fields.year = 0x09;
        const QStringList rows =
            pairs(decodeBlocks({cardBlock("0002", cardIccFile(fields))}).cardIcc);
        // 0x12345678 is 305419896. With the bytes in reverse order it would be 2018915346, so this
        // value settles the byte order, which the serial number 1 in the first half shows less
        // plainly.
        QVERIFY(rows.contains("serialNumber=305419896"));
        QVERIFY(rows.contains("monthYear=03.2009"));
    }

    // Blocks too short for the field-by-field layout are still reported, but as a single row for
    // the whole file with its number, length, hex dump and the readable text found in it.
    void shortIccAndIcGiveOneFileRow()
    {
        // The literal is split because a hex escape takes in all hex digits that follow: written
        // in one piece, \x01 would swallow the E and F of EFGH. ABCD occurs twice in the data but
        // is expected only once among the fields.
        const QByteArray icc = fitted(QByteArray("ABCD\x01"
                                                 "EFGH\x02"
                                                 "ABCD"),
                                      24);
        // Seven bytes, one fewer than the block in icRows(), which is enough to lose the split
        // into serial number and references.
        const QByteArray ic = QByteArray::fromHex("00000001364b57");
        const DddReport report = decodeBlocks({cardBlock("0002", icc), cardBlock("0005", ic)});
        QCOMPARE(report.cardIcc.size(), 1);
        const QVariantMap row = report.cardIcc.first().toMap();
        QCOMPARE(row.value("fileNumber").toString(), QStringLiteral("0002"));
        QCOMPARE(row.value("description").toString(), QStringLiteral("ICC"));
        QCOMPARE(row.value("length"), QVariant(qint64(24)));
        QCOMPARE(row.value("hexData").toString(), QString::fromLatin1(icc.toHex().toUpper()));
        QCOMPARE(row.value("fields").toStringList(), QStringList({"ABCD", "EFGH"}));
        QCOMPARE(row.value("decodedText").toString(), QStringLiteral("ABCD | EFGH"));

        QCOMPARE(report.cardIc.size(), 1);
        const QVariantMap icRow = report.cardIc.first().toMap();
        QCOMPARE(icRow.value("description").toString(), QStringLiteral("IC"));
        // The last three bytes are the printable characters 6KW, yet they are not listed as text.
        // With no text found, the fields key is left out altogether, while decodedText reads as
        // empty.
        QVERIFY(!icRow.contains("fields"));
        QCOMPARE(icRow.value("decodedText").toString(), QString());
    }

    // Eight bytes are split into two groups of four, both shown as upper-case hex digits and not
    // as numbers, so leading zeros stay.
    void icRows()
    {
        const DddReport report =
            decodeBlocks({cardBlock("0005", QByteArray::fromHex("00000001364b5715"))});
        QCOMPARE(pairs(report.cardIc),
                 QStringList({"icSerialNumber=00000001", "icManufacturingReferences=364B5715"}));
    }

    // The two 16-bit capacities can be read in either byte order, and the rows show which one the
    // parser picks. Capacities that fit a first-generation card are read big-endian, others
    // little-endian: 35 d0 is 13776 one way and 53301 the other.
    void applicationIdentification_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("rows");
        const QByteArray standard = cardApplicationIdentificationFile(
            1, 0x0000, 12, 24, QByteArray::fromHex("35d0"), QByteArray::fromHex("00c8"), 0x70);
        QTest::newRow("first-generation capacities")
            << standard
            << QStringList({"typeOfTachographCardID=Driver Card", "cardStructureVersion=0000",
                            "noOfEventsPerType=12", "noOfFaultsPerType=24",
                            "activityStructureLength=13776", "noOfCardVehicleRecords=200",
                            "noOfCardPlaceRecords=112"});
        // Only the last byte changes, from 112 to 113 place records, yet the activity length and
        // the vehicle record count both switch byte order. The choice therefore depends on the
        // capacities together and not on each number alone.
        QByteArray other = standard;
        other[9] = 0x71;
        QTest::newRow("other capacities read little-endian")
            << other
            << QStringList({"typeOfTachographCardID=Driver Card", "cardStructureVersion=0000",
                            "noOfEventsPerType=12", "noOfFaultsPerType=24",
                            "activityStructureLength=53301", "noOfCardVehicleRecords=51200",
                            "noOfCardPlaceRecords=113"});
        // The lower end of the range that is still read big-endian: 15 a8 is 5544, and 84 records
        // are accepted for both vehicles and places.
        QTest::newRow("smallest first-generation capacities")
            << cardApplicationIdentificationFile(1, 0x0000, 6, 12, QByteArray::fromHex("15a8"),
                                                 QByteArray::fromHex("0054"), 84)
            << QStringList({"typeOfTachographCardID=Driver Card", "cardStructureVersion=0000",
                            "noOfEventsPerType=6", "noOfFaultsPerType=12",
                            "activityStructureLength=5544", "noOfCardVehicleRecords=84",
                            "noOfCardPlaceRecords=84"});
        // One above the 200 records of the first row. 00 c9 would be 201 big-endian, but is read
        // as 0xC900, which is 51456, and the activity length switches with it.
        QTest::newRow("vehicle records above 200 read little-endian")
            << cardApplicationIdentificationFile(1, 0x0000, 12, 24, QByteArray::fromHex("35d0"),
                                                 QByteArray::fromHex("00c9"), 0x70)
            << QStringList({"typeOfTachographCardID=Driver Card", "cardStructureVersion=0000",
                            "noOfEventsPerType=12", "noOfFaultsPerType=24",
                            "activityStructureLength=53301", "noOfCardVehicleRecords=51456",
                            "noOfCardPlaceRecords=112"});
        // The file is ten bytes long. One byte less gives no rows at all, not even for the fields
        // that are complete.
        QTest::newRow("9 bytes") << standard.left(9) << QStringList();
    }

    void applicationIdentification()
    {
        QFETCH(QByteArray, data);
        QTEST(pairs(decodeBlocks({cardBlock("0501", data)}).applicationIdentification), "rows");
    }

    // The authority is plain ASCII, which is the same in both code pages, so both rows must give
    // identical text.
    void drivingLicence_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("code page 1") << 1;
        QTest::newRow("code page 5") << 5;
    }

    void drivingLicence()
    {
        QFETCH(int, codePage);
        const QByteArray data =
            cardDrivingLicenceFile(quint8(codePage), "ISSUING AUTHORITY", 43, "00000000");
        QCOMPARE(data.size(), 53);
        // The licence is decoded only when all 53 bytes are there; a block one byte short adds no
        // rows.
        QVERIFY(decodeBlocks({cardBlock("0521", data.left(52))}).drivingLicence.isEmpty());

        const DddReport report = decodeBlocks({cardBlock("0521", data)});
        QCOMPARE(report.drivingLicenceIssuingAuthority, QStringLiteral("ISSUING AUTHORITY"));
        QCOMPARE(report.drivingLicenceIssuingNation, QStringLiteral("Российская Федерация"));
        QCOMPARE(report.drivingLicenceNumber, QStringLiteral("00000000"));
        QCOMPARE(pairs(report.drivingLicence),
                 QStringList({"drivingLicenceIssuingAuthority=ISSUING AUTHORITY",
                              "drivingLicenceIssuingNation=Российская Федерация",
                              "drivingLicenceNumber=00000000"}));
        // The licence rows are also expected in the general asn1Fields list, with the same
        // descriptions and values in the same order.
        QCOMPARE(pairs(report.asn1Fields), pairs(report.drivingLicence));
        const QVariantMap row = report.drivingLicence.first().toMap();
        // Besides description and value, a licence row carries the file number, the decoded text
        // and the hex dump of the whole file. The copies in asn1Fields have description and value
        // only, hence the size of 2 below.
        QCOMPARE(row.size(), 5);
        QCOMPARE(row.value("fileNumber").toString(), QStringLiteral("0521"));
        QCOMPARE(row.value("decodedText").toString(), QStringLiteral("ISSUING AUTHORITY"));
        QCOMPARE(row.value("hexData").toString(), QString::fromLatin1(data.toHex().toUpper()));
        QCOMPARE(report.asn1Fields.first().toMap().size(), 2);
    }

    void drivingLicenceAuthorityInItsCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("authority");
        QTest::addColumn<QString>("text");
        // The same byte means different letters in different code pages, so the code page stored
        // with the text has to select the decoder. In ISO 8859-1 0xDC is Ü; in ISO 8859-5 the
        // bytes B3 B8 B1 B4 B4 spell ГИБДД.
        QTest::newRow("ISO 8859-1") << 0x01 << QByteArray("M\xDCNCHEN") << "MÜNCHEN";
        QTest::newRow("ISO 8859-5") << 0x05 << QByteArray("\xB3\xB8\xB1\xB4\xB4") << "ГИБДД";
    }

    void drivingLicenceAuthorityInItsCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, authority);
        const DddReport report = decodeBlocks(
            {cardBlock("0521", cardDrivingLicenceFile(quint8(codePage), authority, 43, "77AB"))});
        QTEST(report.drivingLicenceIssuingAuthority, "text");
        QCOMPARE(report.drivingLicenceNumber, QStringLiteral("77AB"));
    }

    void cardDownload()
    {
        // The second block is too short for a four-byte time. It still adds a row, which repeats
        // the time known from the first block, and it does not clear that time.
        const DddReport report = decodeBlocks({cardBlock("050E", QByteArray::fromHex("644baf68")),
                                               cardBlock("050E", QByteArray::fromHex("0102"))});
        QCOMPARE(report.lastCardDownload, QStringLiteral("28.04.2023 11:35:04"));
        QCOMPARE(report.lastCardDownloadString, report.lastCardDownload);
        QCOMPARE(pairs(report.cardDownload), QStringList({"lastCardDownload=28.04.2023 11:35:04",
                                                          "lastCardDownload=28.04.2023 11:35:04"}));
        // With no earlier block to supply a time, the row of a short block has an empty value.
        const DddReport shortOnly = decodeBlocks({cardBlock("050E", QByteArray::fromHex("01"))});
        QCOMPARE(pairs(shortOnly.cardDownload), QStringList({"lastCardDownload="}));
    }

    void cardIdentificationFields_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("code page 5 (ISO 8859-5)") << 0x05;
        QTest::newRow("code page 1 (ISO 8859-1)") << 0x01;
        // ASCII text must also come through when the code page is 0.
        QTest::newRow("code page 0") << 0x00;
    }

    void cardIdentificationFields()
    {
        QFETCH(int, codePage);
        CardIdentificationFields fields;
        fields.codePage = quint8(codePage);
        const QByteArray data = cardIdentificationFile(fields);
        QCOMPARE(data.size(), 143);
        const DddReport report = decodeBlocks({cardBlock("0520", data)});
        // The order of the ten rows is part of the check. The same values are then expected in the
        // report's own fields, where driverName joins surname and first names with a space.
        QCOMPARE(
            pairs(report.cardIdentification),
            QStringList(
                {"cardIssuingMemberState=Испания", "cardNumber=E00000000T000001",
                 "cardIssuingAuthorityName=ISSUING AUTHORITY", "cardIssueDate=3 октября 2018 г.",
                 "cardValidityBegin=5 октября 2018 г.", "cardExpiryDate=5 октября 2023 г.",
                 "cardHolderSurname=DRIVER 01", "cardHolderFirstNames=FIRSTNAME 01",
                 "cardHolderBirthDate=1 января 1980 г.", "cardHolderPreferredLanguage=es"}));
        QCOMPARE(report.cardNumber, QStringLiteral("E00000000T000001"));
        QCOMPARE(report.driverSurname, QStringLiteral("DRIVER 01"));
        QCOMPARE(report.driverFirstName, QStringLiteral("FIRSTNAME 01"));
        QCOMPARE(report.driverName, QStringLiteral("DRIVER 01 FIRSTNAME 01"));
        QCOMPARE(report.birthDate, QStringLiteral("1 января 1980 г."));
        QCOMPARE(report.expiryDate, QStringLiteral("5 октября 2023 г."));
        QCOMPARE(report.issuingAuthorityName, QStringLiteral("ISSUING AUTHORITY"));
    }

    void cyrillicHolder()
    {
        CardIdentificationFields fields;
        fields.codePage = 0x05;
        fields.nation = 43;
        // In ISO 8859-5 the capitals start at 0xB0 and the small letters at 0xD0, so B8 D2 D0 DD
        // DE D2 reads Иванов.
        fields.surname = QByteArray("\xB8\xD2\xD0\xDD\xDE\xD2", 6);
        fields.firstNames = QByteArray("\xB8\xD2\xD0\xDD", 4);
        fields.authority = QByteArray("\xB3\xB8\xB1\xB4\xB4", 5);
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(fields))});
        QCOMPARE(report.driverName, QStringLiteral("Иванов Иван"));
        QCOMPARE(report.issuingAuthorityName, QStringLiteral("ГИБДД"));
        // The issuing state is the first row, and nation code 43 gives the Russian Federation.
        QCOMPARE(report.cardIdentification.first().toMap().value("value").toString(),
                 QStringLiteral("Российская Федерация"));
    }

    void namesFollowTheirCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("surname");
        QTest::addColumn<QString>("text");
        // The literals are split where a hex digit follows an escape: the E after \xD1 would
        // otherwise become part of the escape.
        QTest::newRow("ISO 8859-1") << 0x01
                                    << QByteArray("M\xDC"
                                                  "LLER-NU\xD1"
                                                  "EZ")
                                    << "MÜLLER-NUÑEZ";
        QTest::newRow("ISO 8859-5") << 0x05 << QByteArray("\xBF\xD5\xE2\xE0\xDE\xD2") << "Петров";
        // 0x85 is a control code in ISO 8859-1 and not a letter. It is replaced by a question mark
        // and not dropped, so the text keeps its length.
        QTest::newRow("ISO 8859-1, control byte") << 0x01
                                                  << QByteArray("AB\x85"
                                                                "CD")
                                                  << "AB?CD";
    }

    void namesFollowTheirCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, surname);
        CardIdentificationFields fields;
        fields.codePage = quint8(codePage);
        // The same bytes go into surname, first names and authority, so a field decoded in another
        // way than its neighbours would fail.
        fields.surname = surname;
        fields.firstNames = surname;
        fields.authority = surname;
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(fields))});
        QFETCH(QString, text);
        QCOMPARE(report.driverSurname, text);
        QCOMPARE(report.driverFirstName, text);
        QCOMPARE(report.issuingAuthorityName, text);
        QCOMPARE(report.birthDate, QStringLiteral("1 января 1980 г."));
    }

    void otherIsoPartsWhenThePlatformHasThem()
    {
        // Whether Qt offers this decoder depends on how it was built and on the platform. The
        // check has to come first, because QSKIP leaves the test function at once.
        if (!QStringDecoder("ISO-8859-2").isValid()) {
            QSKIP("no ISO 8859-2 decoder on this platform");
        }
        CardIdentificationFields fields;
        fields.codePage = 0x02;
        // In ISO 8859-2 the bytes A3 F3 64 BC are Ł, ó, d and ź. The d stands in its own literal
        // because it would count as a hex digit of \xF3.
        fields.surname = QByteArray("\xA3\xF3"
                                    "d\xBC");
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(fields))});
        QCOMPARE(report.driverSurname, QStringLiteral("Łódź"));
        QCOMPARE(report.driverFirstName, QStringLiteral("FIRSTNAME 01"));
    }

    void birthDate_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        // Read as seconds, these bytes would fall in July 1983, also an acceptable birth date. The
        // expected text shows that the BCD reading comes first.
        QTest::newRow("BCD 1985-03-12") << QByteArray::fromHex("19850312") << "12 марта 1985 г.";
        // The hex digit b rules out BCD, so the value is taken as seconds since 1970: 0x42B01840
        // is 1118836800, noon on 15 June 2005 UTC.
        QTest::newRow("seconds, 2005-06-15")
            << QByteArray::fromHex("42b01840") << "15 июня 2005 г.";
        QTest::newRow("zeros: unreadable") << QByteArray(4, '\0') << "";
        // 2020 is only six years before fixedNow. Read as seconds, the bytes would give January
        // 1987, inside the accepted span, so the empty text shows that a BCD date refused for its
        // age is not tried again as seconds.
        QTest::newRow("BCD too recent") << QByteArray::fromHex("20200101") << "";
        QTest::newRow("BCD more than 100 years back") << QByteArray::fromHex("19200101") << "";
        // All digits are decimal, but 30 February does not exist. The result stays empty, although
        // the seconds reading would again give a day in 1983.
        QTest::newRow("BCD invalid day") << QByteArray::fromHex("19850230") << "";
    }

    void birthDate()
    {
        QFETCH(QByteArray, stored);
        CardIdentificationFields fields;
        fields.birthDate = stored;
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(fields))});
        const QStringList rows = pairs(report.cardIdentification);
        QFETCH(QString, text);
        // An unreadable birth date keeps its row with nothing after the equals sign. The match is
        // against the whole line, so an empty text really demands an empty value.
        QVERIFY(rows.contains("cardHolderBirthDate=" + text));
        QCOMPARE(report.birthDate, text);
    }

    void shortIdentificationBlocks()
    {
        // Seventeen bytes hold the nation and the 16 characters of the card number and nothing
        // more. Text rows with no data are left out, whereas date rows stay: Invalid date for the
        // card's own dates, an empty value for the birth date.
        const QByteArray data = cardIdentificationFile(CardIdentificationFields()).left(17);
        const DddReport report = decodeBlocks({cardBlock("0520", data)});
        QCOMPARE(pairs(report.cardIdentification),
                 QStringList({"cardIssuingMemberState=Испания", "cardNumber=E00000000T000001",
                              "cardIssueDate=Invalid date", "cardValidityBegin=Invalid date",
                              "cardExpiryDate=Invalid date", "cardHolderBirthDate="}));
        QCOMPARE(report.cardNumber, QStringLiteral("E00000000T000001"));
        QCOMPARE(report.expiryDate, QStringLiteral("Invalid date"));
        QVERIFY(report.birthDate.isEmpty());

        // An empty block still gives the four date rows, so the number of rows does not tell
        // whether anything was read.
        const DddReport empty = decodeBlocks({cardBlock("0520", QByteArray())});
        QCOMPARE(pairs(empty.cardIdentification),
                 QStringList({"cardIssueDate=Invalid date", "cardValidityBegin=Invalid date",
                              "cardExpiryDate=Invalid date", "cardHolderBirthDate="}));
        QVERIFY(empty.cardNumber.isEmpty());
    }

    void expiryDateZeroIsInvalid()
    {
        CardIdentificationFields fields;
        // Zero means no date here and must not be shown as 1 January 1970.
        fields.expiryDate = 0;
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(fields))});
        QVERIFY(pairs(report.cardIdentification).contains("cardExpiryDate=Invalid date"));
        QCOMPARE(report.expiryDate, QStringLiteral("Invalid date"));
    }

    void laterBlocksFillOnlyWhatIsMissing()
    {
        CardIdentificationFields first;
        CardIdentificationFields second;
        second.cardNumber = "E00000000T000002";
        second.surname = "OTHER";
        second.birthDate = QByteArray::fromHex("19700505");
        const DddReport report = decodeBlocks({cardBlock("0520", cardIdentificationFile(first)),
                                               cardBlock("0520", cardIdentificationFile(second))});
        // The card number comes from the later block, although the earlier one had a valid number.
        // Surname and birth date keep the first block's values.
        QCOMPARE(report.cardNumber, QStringLiteral("E00000000T000002"));
        QCOMPARE(report.driverSurname, QStringLiteral("DRIVER 01"));
        QCOMPARE(report.birthDate, QStringLiteral("1 января 1980 г."));
        // Rows are added for both blocks, ten each, whichever values end up in the report's single
        // fields.
        QCOMPARE(report.cardIdentification.size(), 20);
    }

    void plausibleDatePrefersTheCardsByteOrder()
    {
        // 5b b4 06 80: 2018-10-03 big-endian, 2038-01-24 little-endian.
        const QByteArray bytes = QByteArray::fromHex("5bb40680");
        QCOMPARE(detail::readPlausibleDate(bytes, 0), QDate(2018, 10, 3));
        // f7 ff db 5c: after 2100 big-endian, 2019-05-15 little-endian.
        QCOMPARE(detail::readPlausibleDate(QByteArray::fromHex("f7ffdb5c"), 0), QDate(2019, 5, 15));
        // Four bytes are needed from the offset on, so offset 1 in a four-byte array leaves one
        // too few. A negative offset and four zero bytes also give an invalid date.
        QVERIFY(!detail::readPlausibleDate(bytes, 1).isValid());
        QVERIFY(!detail::readPlausibleDate(bytes, -1).isValid());
        QVERIFY(!detail::readPlausibleDate(QByteArray(4, '\0'), 0).isValid());
    }

    void datesDoNotDependOnToday()
    {
        // Only the birth-date plausibility looks at today: from 100 to 16 years back.
        CardIdentificationFields fields;
        // Born on 1 January 2008, the holder is 14 in June 2022 and 18 in June 2026, so the same
        // bytes are refused for the first day and accepted for the second.
        fields.birthDate = QByteArray::fromHex("20080101");
        const QByteArray data = cardIdentificationFile(fields);
        const DddReport now2026 = decodeBlocks({cardBlock("0520", data)});
        const DddReport now2022 = decodeBlocks({cardBlock("0520", data)},
                                               QDateTime(QDate(2022, 6, 1), QTime(12, 0), Qt::UTC));
        const DddReport now2036 = decodeBlocks({cardBlock("0520", data)},
                                               QDateTime(QDate(2036, 6, 1), QTime(12, 0), Qt::UTC));
        QCOMPARE(now2026.birthDate, QStringLiteral("1 января 2008 г."));
        QCOMPARE(now2022.birthDate, QString());
        // The issue date must read the same for all three days, including those in 2022 and 2036
        // that lie well away from fixedNow.
        for (const DddReport* report : {&now2022, &now2026, &now2036}) {
            QVERIFY(pairs(report->cardIdentification).contains("cardIssueDate=3 октября 2018 г."));
        }
    }

    void genitiveDate()
    {
        QCOMPARE(detail::formatGenitiveDate(QDate(1985, 3, 12)),
                 QStringLiteral("12 марта 1985 г."));
        QCOMPARE(detail::formatGenitiveDate(QDate(2023, 12, 31)),
                 QStringLiteral("31 декабря 2023 г."));
        // An invalid date gives a visible text and not an empty string, the same text that the
        // card's date rows show.
        QCOMPARE(detail::formatGenitiveDate(QDate()), QStringLiteral("Invalid date"));
    }
};

// The class with Q_OBJECT is declared in a source file, so the code that moc generates for it has
// to be included after the class.
OVRANT_TEST_MAIN(TestCardIdentification)
#include "tst_card_identification.moc"
