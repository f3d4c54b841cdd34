/*
 * Feeds small hand-built BER byte strings to Decoder::parseAsn1Data and lists of texts to
 * Decoder::extractMetadata, then checks the fields they leave in the report. The first half covers
 * where structures are looked for, the limits on rows and candidates, and the values taken from
 * context-specific tags. The second half covers how a VIN and a registration number are found in
 * texts, raw bytes and ASN.1 rows. Both functions add to a report that may already hold data, so
 * several tests fill it first and check what is kept. Many inputs start with the filler octet AA,
 * which moves the structure away from offset 0.
 */
#include "ddd/ddd_decoder.h"
#include "ddd/ddd_keys.h"

#include "ddd_builders.h"
#include "test_main.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;

namespace {

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray sequence(const QByteArray& content)
{
    return berTlv(0x30, content);
}

// A primitive context-specific element [tag].
QByteArray context(quint8 tag, const QByteArray& content)
{
    // Works for tags 0 to 30: 31 in the low five bits announces a longer tag form in BER. Tag 21,
    // for example, gives 0x80 | 21 = 0x95.
    return berTlv(quint8(0x80 | tag), content);
}

DddReport scanned(const QByteArray& bytes, DddFileType type = DddFileType::Unknown)
{
    DddReport report;
    report.fileType = type;
    Decoder::parseAsn1Data(report, bytes);
    return report;
}

// Returns a list because a path is not unique in a report: the numbering starts again at "0" for
// each structure found.
QList<QVariantMap> rowsWithPath(const DddReport& report, const QString& path)
{
    QList<QVariantMap> out;
    for (const QVariant& entry : report.asn1Fields) {
        const QVariantMap row = entry.toMap();
        if (row.value(keys::path).toString() == path)
            out.append(row);
    }
    return out;
}

// Rows added for a recognised identity value are told from ordinary element rows by the "ASN.1: "
// prefix of their type.
QList<QVariantMap> identityRows(const DddReport& report)
{
    QList<QVariantMap> out;
    for (const QVariant& entry : report.asn1Fields) {
        const QVariantMap row = entry.toMap();
        if (row.value(keys::type).toString().startsWith("ASN.1: "))
            out.append(row);
    }
    return out;
}

// Sets the texts directly instead of scanning bytes, so that extractMetadata can be tested by
// itself.
DddReport withTexts(const QStringList& texts, DddFileType type)
{
    DddReport report;
    report.fileType = type;
    report.printableStrings = texts;
    return report;
}

} // namespace

class TestDecoderAsn1 : public QObject {
    Q_OBJECT

private slots:
    void emptyDataChangesNothing()
    {
        DddReport report;
        report.printableStrings = {"keep"};
        Decoder::parseAsn1Data(report, {});
        QVERIFY(report.asn1Fields.isEmpty());
        QCOMPARE(report.printableStrings, QStringList{"keep"});
    }

    void mainDataFileIsParsedFromOffsetTwo()
    {
        // After 76 81 the sequence is 30 03 02 01 07. Its header stands at offset 2 and the
        // INTEGER at offset 4, and both offsets count from the start of the file.
        const QByteArray bytes = fromHex("7681") + sequence(berTlv(0x02, fromHex("07")));
        const DddReport report = scanned(bytes);
        QVERIFY(!report.asn1Fields.isEmpty());
        const QVariantMap first = report.asn1Fields.first().toMap();
        QCOMPARE(first.value(keys::offset).toInt(), 2);
        QCOMPARE(first.value(keys::path).toString(), QString("0"));
        QCOMPARE(first.value(keys::type).toString(), QString("SEQUENCE"));
        // The sequence row already shows the 7 of its only child as its normalized value.
        QCOMPARE(first.value(keys::normalizedValue).toString(), QString("7"));
        const QVariantMap child = report.asn1Fields.at(1).toMap();
        QCOMPARE(child.value(keys::path).toString(), QString("0.0"));
        QCOMPARE(child.value(keys::offset).toInt(), 4);
        QCOMPARE(child.value(keys::value).toString(), QString("7"));
    }

    void outerStructureHidesInnerOnes()
    {
        const QByteArray inner =
            sequence(berTlv(0x02, fromHex("01")) + berTlv(0x02, fromHex("02")));
        // One outer sequence with two inner ones of two INTEGERs each: 1 + 2 * (1 + 2) = 7 rows.
        // If the inner sequences were also taken as structures of their own, there would be more
        // rows and further roots with path "0".
        const QByteArray bytes = sequence(inner + inner);
        const DddReport report = scanned(bytes);
        QCOMPARE(rowsWithPath(report, "0").size(), 1);
        QCOMPARE(rowsWithPath(report, "0.1.1").size(), 1);
        QCOMPARE(report.asn1Fields.size(), 7);
    }

    void touchingStructuresAreBothChosen()
    {
        const QByteArray first = sequence(berTlv(0x02, fromHex("01")));
        const QByteArray second = sequence(berTlv(0x02, fromHex("02")));
        const DddReport report = scanned(fromHex("AA") + first + second);
        const QList<QVariantMap> roots = rowsWithPath(report, "0");
        QCOMPARE(roots.size(), 2);
        QCOMPARE(roots.at(0).value(keys::offset).toInt(), 1);
        // The first sequence is 5 octets long and starts at 1, so the second starts at 6, exactly
        // where the first ends. Touching must not count as overlapping.
        QCOMPARE(roots.at(1).value(keys::offset).toInt(), 1 + int(first.size()));
    }

    void setAtTheStartIsAStructure()
    {
        // A SET is only looked for at the first candidate position.
        const QByteArray set = berTlv(0x31, berTlv(0x02, fromHex("02")));
        const QList<QVariantMap> roots = rowsWithPath(scanned(set), "0");
        QCOMPARE(roots.size(), 1);
        QCOMPARE(roots.first().value(keys::type).toString(), QString("SET"));
        // The same SET one octet later is no longer at the first position and gives no rows at
        // all.
        QVERIFY(scanned(fromHex("AA") + set).asn1Fields.isEmpty());
    }

    void smallSequenceWithoutChildrenIsNoStructure()
    {
        // 30 03 with content 01 05 FF: a BOOLEAN header that announces more
        // than the content holds, so no child; 3 content octets.
        const DddReport report = scanned(fromHex("AA300301"
                                                 "05FF"));
        QVERIFY(report.asn1Fields.isEmpty());
        // With 4 content octets the same holds as a structure.
        QVERIFY(!scanned(fromHex("AA30040105FFFF")).asn1Fields.isEmpty());
    }

    void contextVinInLowerCaseIsTakenAsWritten()
    {
        const QByteArray bytes = fromHex("AA") + sequence(context(2, "wdb9634031l123456"));
        DddReport report = scanned(bytes);
        // Context tag 2 supplies the VIN. Its letters are not raised to upper case on the way into
        // the report.
        QCOMPARE(report.asn1Identity.vin, QString("wdb9634031l123456"));
        QCOMPARE(report.vin, QString("wdb9634031l123456"));
        QCOMPARE(identityRows(report).size(), 1);
        // The value also joins the printable strings, the list that extractMetadata searches.
        QVERIFY(report.printableStrings.contains("wdb9634031l123456"));

        // A VIN that a record decoder set is kept.
        DddReport decoded;
        decoded.vin = "XLRTE47MS0E123456";
        Decoder::parseAsn1Data(decoded, bytes);
        // The identity part still records what the ASN.1 data said, so the two fields may differ
        // after a scan.
        QCOMPARE(decoded.vin, QString("XLRTE47MS0E123456"));
        QCOMPARE(decoded.asn1Identity.vin, QString("wdb9634031l123456"));
    }

    void versionMustBeOneTo255AndFirstWins()
    {
        // 0 and 300 lie outside 1 to 255 and are passed over without using up the first place, so
        // 7 becomes the version.
        const QByteArray bytes = fromHex("AA") + sequence(context(1, "0") + context(1, "300") +
                                                          context(1, "7") + context(1, "9"));
        const DddReport report = scanned(bytes);
        QCOMPARE(report.asn1Version, 7);
        QCOMPARE(report.asn1Identity.version, 7);
        // The 9 comes too late to change the version but still gets its row; the refused values
        // get none.
        QCOMPARE(identityRows(report).size(), 2); // 7 and 9
    }

    void dateFromFourOctetSeconds_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("expected");
        // 1577836800 seconds are 18262 days of 86400 seconds after 1 January 1970, which is
        // midnight UTC on 1 January 2020.
        QTest::newRow("2020-01-01") << be32(1577836800) << QString("01.01.2020 00:00:00");
        // Zero means that no date is given; it must not turn into 01.01.1970.
        QTest::newRow("zero") << be32(0) << QString();
    }

    void dateFromFourOctetSeconds()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, expected);
        const DddReport report = scanned(fromHex("AA") + sequence(context(4, octets)));
        QCOMPARE(report.vehicleFirstUseDate, expected);
        QCOMPARE(report.asn1Identity.vehicleFirstUseDate, expected);
    }

    void rowsStopAt5000ButIdentityIsStillTaken()
    {
        // 5100 NULL elements and their sequence would make 5101 rows, which is over the limit
        // before the second structure is reached.
        QByteArray nulls;
        for (int i = 0; i < 5100; ++i)
            nulls += fromHex("0500");
        const QByteArray bytes =
            fromHex("AA") + sequence(nulls) + sequence(context(7, "E00000000T000001"));
        const DddReport report = scanned(bytes);
        // Exactly 5000 also shows that the identity value found later adds no row beyond the
        // limit.
        QCOMPARE(report.asn1Fields.size(), 5000);
        QCOMPARE(report.asn1Identity.cardNumber, QString("E00000000T000001"));
        QCOMPARE(report.cardNumber, QString("E00000000T000001"));
    }

    void onlyTheFirst64CandidatesAreTried()
    {
        // 64 candidate positions (0 and 63 bytes 0x30) come before the real
        // structure, which is never parsed.
        const QByteArray bytes = fromHex("AA") + QByteArray(63, '\x30') + fromHex("AA") +
                                 sequence(context(2, "WDB9634031L123456"));
        const DddReport report = scanned(bytes);
        QVERIFY(report.asn1Identity.vin.isEmpty());
        // One 0x30 fewer: position 0 and 62 fillers make 63 candidates, so the real sequence is
        // the 64th and is still tried.
        const DddReport within = scanned(fromHex("AA") + QByteArray(62, '\x30') + fromHex("AA") +
                                         sequence(context(2, "WDB9634031L123456")));
        QCOMPARE(within.asn1Identity.vin, QString("WDB9634031L123456"));
    }

    void annotation_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("semantic");
        // The labels come from the form of the text alone and are marked as candidates. They don't
        // depend on a tag that would name the field.
        QTest::newRow("16 digits")
            << berTlv(0x13, "1234567890123456") << QString("candidate.cardNumber");
        QTest::newRow("vin") << berTlv(0x13, "WDB9634031L123456") << QString("candidate.vin");
        QTest::newRow("identifier")
            << berTlv(0x13, "AB12CD34EF") << QString("candidate.identifier");
        QTest::newRow("date") << berTlv(0x17, "200101120000Z") << QString("candidate.dateTime");
        // This text has no known form, so the context tag number itself becomes the label.
        QTest::newRow("context") << context(21, "zz") << QString("vendor.context[21]");
        QTest::newRow("universal") << berTlv(0x13, "hello") << QString();
    }

    void annotation()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, semantic);
        // The wrapping SET stands at offset 0, the one place where a SET is accepted, so no filler
        // octet may come before it.
        const DddReport report = scanned(berTlv(0x31, element));
        QCOMPARE(report.asn1Fields.size(), 2);
        const QVariantMap row = report.asn1Fields.at(1).toMap();
        QCOMPARE(row.value(keys::semanticField).toString(), semantic);
        // Without a label the key is left out entirely, not stored with an empty text.
        QCOMPARE(row.contains(keys::semanticField), !semantic.isEmpty());
        // The normalized value is there in either case, labelled or not, and equals the plain
        // value for these inputs.
        QVERIFY(row.contains(keys::normalizedValue));
        QCOMPARE(row.value(keys::normalizedValue), row.value(keys::value));
    }

    void annotationAlsoLabelsDrivingLicenceRows()
    {
        DddReport report;
        // This row exists before the scan, as if a record decoder had added it. Annotation has to
        // go over the whole list, not just over the rows of the current scan.
        report.asn1Fields.append(QVariantMap{{keys::description, "drivingLicenceNumber"},
                                             {keys::value, "12345678901234"}});
        Decoder::parseAsn1Data(report, fromHex("AA") + sequence(berTlv(0x02, fromHex("01"))));
        const QVariantMap licence = report.asn1Fields.first().toMap();
        QCOMPARE(licence.value(keys::semanticField).toString(), QString("candidate.cardNumber"));
        QCOMPARE(licence.value(keys::normalizedValue).toString(), QString("12345678901234"));
        // The licence row plus the SEQUENCE and its INTEGER; the row from before the scan is
        // neither removed nor doubled.
        QCOMPARE(report.asn1Fields.size(), 3);
    }

    // ---- identity from printable strings

    void cardNumberFromTheRecordIsKept()
    {
        // The text is a run of 16 digits that looks like a card number, so it would show up below
        // if texts could replace the decoded value.
        DddReport report = withTexts({"1111222233334444"}, DddFileType::DriverCard);
        report.cardNumber = "E00000000T000001";
        Decoder::extractMetadata(report, {});
        QCOMPARE(report.cardNumber, QString("E00000000T000001"));
    }

    // A card's number is its identification file's: texts that look like
    // one (a certificate's registration number among them) never stand in.
    void cardNumberNeverComesFromTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("digits") << QStringList{"x 1111222233334444 y"};
        QTest::newRow("letters and digits") << QStringList{"card E00000000T000001"};
        QTest::newRow("a registration number") << QStringList{"10377140425961"};
    }

    void cardNumberNeverComesFromTexts()
    {
        QFETCH(QStringList, texts);
        DddReport report = withTexts(texts, DddFileType::DriverCard);
        Decoder::extractMetadata(report, {});
        QCOMPARE(report.cardNumber, QString());
    }

    void vehicleUnitNeverGetsACardNumber()
    {
        // Both shapes of card number are offered, digits only and a letter followed by digits, and
        // neither may be taken for a vehicle unit.
        DddReport report =
            withTexts({"1111222233334444", "E00000000T000001"}, DddFileType::Tachograph);
        Decoder::extractMetadata(report, {});
        QVERIFY(report.cardNumber.isEmpty());
    }

    void registration_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");
        // The candidate is cut out of the surrounding words and needs both letters and digits; the
        // next two rows each lack one of them.
        QTest::newRow("mixed") << QStringList{"plate AB1234 here"} << QString("AB1234");
        QTest::newRow("letters only") << QStringList{"ABCDEF"} << QString();
        QTest::newRow("digits only") << QStringList{"123456"} << QString();
        // This text mixes letters and digits too, but it is refused because it repeats the VIN
        // that the test sets below.
        QTest::newRow("equal to the vin") << QStringList{"WDB9634031"} << QString();
    }

    void registration()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        DddReport report = withTexts(texts, DddFileType::Tachograph);
        // The data columns have no place for a VIN, so this one row is recognised by its tag. The
        // VIN has to be set before extractMetadata runs.
        if (QTest::currentDataTag() == QLatin1String("equal to the vin"))
            report.vin = "WDB9634031";
        Decoder::extractMetadata(report, {});
        QCOMPARE(report.registrationNumber, expected);
    }

    void earlierVinWinsAndWindowsComeAfterTexts()
    {
        // Both texts have the form of a VIN, so the result depends on their order alone.
        DddReport report =
            withTexts({"WDB9634031L111111", "WDB9634031L222222"}, DddFileType::Tachograph);
        Decoder::extractMetadata(report, {});
        QCOMPARE(report.vin, QString("WDB9634031L111111"));

        // The 16-byte windows of the file are searched after the texts: a
        // registration that only a window holds (no run of 4 printable bytes).
        DddReport windows = withTexts({}, DddFileType::Tachograph);
        // The literal is split after \x01 because the digits 123 would otherwise be read as part
        // of the hex escape.
        Decoder::extractMetadata(windows, fromHex("00") +
                                              QByteArray("AB\x01"
                                                         "123") +
                                              QByteArray(16, '\0'));
        QVERIFY(windows.registrationNumber.isEmpty()); // a control byte splits AB and 123
        // The same report can be used again because the first call left the registration empty.
        // Its list of texts is empty too, so XY1234 can only come from the bytes passed here.
        Decoder::extractMetadata(windows, QByteArray("\x01"
                                                     "XY1234\x01",
                                                     8) +
                                              QByteArray(16, '\0'));
        QCOMPARE(windows.registrationNumber, QString("XY1234"));
    }

    void vinFromSeventeenAsn1Octets()
    {
        DddReport report = withTexts({}, DddFileType::Tachograph);
        // Both rows announce 17 octets, but the first holds 15 characters between two spaces. It
        // must be passed over, and the search has to go on to the second row.
        report.asn1Fields = {
            QVariantMap{{keys::length, 17},
                        {keys::hex, QString(QByteArray(" WDB9634031L1234 ").toHex())}},
            QVariantMap{{keys::length, 17},
                        {keys::hex, QString(QByteArray("WDB9634031L123456").toHex())}},
        };
        Decoder::extractMetadata(report, {});
        QCOMPARE(report.vin, QString("WDB9634031L123456"));
    }

    void nothingFoundLeavesIdentityEmpty()
    {
        DddReport report = withTexts({"hello world", "no numbers"}, DddFileType::DriverCard);
        // These are 15 bytes, one short of a full 16-byte window, and they contain no digit, so
        // neither source offers anything to take.
        Decoder::extractMetadata(report, QByteArray("plain text only"));
        QVERIFY(report.vin.isEmpty());
        QVERIFY(report.cardNumber.isEmpty());
        QVERIFY(report.registrationNumber.isEmpty());
    }
};

OVRANT_TEST_MAIN(TestDecoderAsn1)
#include "tst_decoder_asn1.moc"
