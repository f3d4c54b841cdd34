/*
 * Checks how identity data such as the VIN, driver name and dates is taken from context-tagged BER
 * elements. Small helpers encode elements by hand and parsed turns them into a node tree, which
 * goes to extractAsn1Identity or isTypedIdentityRoot. The tests cover three results of an
 * extraction: the asn1Identity structure, the report's own fields and the rows of asn1Fields.
 * Value rules are tested apart from the tree, through validSemanticAsn1Value with a tag and a
 * string.
 */
#include "ddd/ddd_asn1_identity.h"
#include "ddd/ddd_ber.h"
#include "test_main.h"

using namespace ovrant::ddd;
using namespace ovrant::ddd::detail;

namespace {

// One BER element: identifier octet, definite length, content.
QByteArray tlv(quint8 identifier, const QByteArray& content)
{
    QByteArray bytes(1, char(identifier));
    // Content below 128 bytes takes the one-byte length; anything longer takes 0x82 and two length
    // bytes, high byte first. 300 bytes give 82 01 2C. The two bytes reach up to 65535, so content
    // must not be larger.
    if (content.size() < 0x80) {
        bytes.append(char(content.size()));
    } else {
        bytes.append('\x82');
        bytes.append(char(content.size() >> 8));
        bytes.append(char(content.size() & 0xFF));
    }
    return bytes + content;
}

QByteArray context(int tag, const QByteArray& content) // primitive [tag]
{
    // The tag shares one octet with the class bits, so it must stay below 31, the value BER
    // reserves for longer tags. Tag 10 gives 0x8A.
    return tlv(quint8(0x80 | tag), content);
}

QByteArray contextConstructed(int tag, const QByteArray& content)
{
    // 0xA0 is the context class 0x80 plus the constructed bit 0x20, for a tag that wraps another
    // element: tag 8 gives 0xA8.
    return tlv(quint8(0xA0 | tag), content);
}

QByteArray sequence(const QByteArray& content)
{
    return tlv(0x30, content);
}

// Reads one element from the start of the bytes and does not look at what follows it. The input
// must be well formed: the assertion vanishes in release builds, which is also why ok is marked as
// unused.
BerNode parsed(const QByteArray& bytes)
{
    BerNode node;
    int pos = 0;
    const bool ok = parseBerNode(bytes, pos, int(bytes.size()), node, 0);
    Q_ASSERT(ok);
    Q_UNUSED(ok);
    return node;
}

// Both are valid VINs of 17 characters without I, O or Q. They differ so that a test can tell
// which of the two was taken.
const QByteArray vin = "WDB9066351S123456";
const QByteArray otherVin = "XTA21099043123456";

// Gives one entry per row in row order, with an empty string where the key is absent, so a
// comparison also checks the number of rows.
QStringList rowValues(const DddReport& report, const QString& key)
{
    QStringList values;
    for (const QVariant& row : report.asn1Fields)
        values << row.toMap().value(key).toString();
    return values;
}

} // namespace

class TestDddAsn1Identity : public QObject {
    Q_OBJECT

private slots:
    void valueChecks_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");

        // A version is a plain decimal number from 1 to 255. Blanks around it are trimmed, but a
        // sign or a letter refuses it.
        QTest::newRow("version 0") << 1 << "0" << false;
        QTest::newRow("version 1") << 1 << "1" << true;
        QTest::newRow("version 255") << 1 << "255" << true;
        QTest::newRow("version 256") << 1 << "256" << false;
        QTest::newRow("version trimmed") << 1 << " 7 " << true;
        QTest::newRow("version signed") << 1 << "+5" << false;
        QTest::newRow("version text") << 1 << "v2" << false;
        // Twenty nines do not fit into 64 bits, so the value must be refused and not wrap round
        // into the valid range.
        QTest::newRow("version huge") << 1 << "99999999999999999999" << false;
        QTest::newRow("empty") << 2 << "" << false;
        QTest::newRow("blank") << 2 << "   " << false;

        // A VIN has exactly 17 characters in either case, without the letters I, O and Q.
        QTest::newRow("vin") << 2 << "WDB9066351S123456" << true;
        QTest::newRow("vin lower case") << 2 << "wdb9066351s123456" << true;
        QTest::newRow("vin with I") << 2 << "WDB9066351I123456" << false;
        QTest::newRow("vin with O") << 2 << "WDB9066351O123456" << false;
        QTest::newRow("vin with q") << 2 << "WDB9066351q123456" << false;
        QTest::newRow("vin of 16") << 2 << "WDB9066351S12345" << false;
        QTest::newRow("vin of 18") << 2 << "WDB9066351S1234567" << false;
        // The Cyrillic letter here looks like a Latin C and the length is right, so only its
        // character code gives it away.
        QTest::newRow("vin Cyrillic") << 2 << "WDB9066351С123456" << false;

        // A registration needs at least one letter and one digit. Latin and Cyrillic letters,
        // blanks and hyphens are allowed, 20 characters pass and 21 do not.
        QTest::newRow("registration") << 3 << "AB123" << true;
        QTest::newRow("registration Cyrillic with a blank") << 3 << "а123вс 77" << true;
        QTest::newRow("registration with hyphen") << 3 << "AB-12" << true;
        QTest::newRow("registration letters only") << 3 << "ABCDE" << false;
        QTest::newRow("registration digits only") << 3 << "12345" << false;
        QTest::newRow("registration of 2") << 3 << "A1" << false;
        QTest::newRow("registration of 20") << 3 << "AB345678901234567890" << true;
        QTest::newRow("registration of 21") << 3 << "AB3456789012345678901" << false;
        QTest::newRow("registration underscore") << 3 << "AB_12" << false;
        // Yo lies outside the Unicode run from А to Я. It is refused in a registration but
        // accepted in a surname below.
        QTest::newRow("registration Yo") << 3 << "Ё12" << false;

        // Tags 4, 8, 9 and 10 are dates. The text must begin with a two-digit day, a two-digit
        // month and a four-digit year, and then end or go on with white space.
        QTest::newRow("date with time") << 4 << "01.02.2024 10:00:00" << true;
        QTest::newRow("date alone") << 8 << "01.02.2024" << true;
        // What follows the white space need not be a full time: a lone 1 passes.
        QTest::newRow("date with a tab") << 9 << "01.02.2024\t1" << true;
        QTest::newRow("date year first") << 10 << "2024.02.01" << false;
        QTest::newRow("date followed by a letter") << 4 << "01.02.2024x" << false;
        QTest::newRow("date short day") << 4 << "1.02.2024" << false;

        // Names, tags 5 and 6, take Latin or Cyrillic letters with hyphens or blanks inside but no
        // hyphen in front. One character is too short, 80 pass and 81 do not.
        QTest::newRow("surname Cyrillic") << 5 << "Иванов" << true;
        QTest::newRow("surname with Yo") << 5 << "Ёлкина-Петрова" << true;
        QTest::newRow("first name two words") << 6 << "Anna Maria" << true;
        QTest::newRow("name of 1") << 6 << "A" << false;
        QTest::newRow("name of 80") << 5 << QString(80, u'a') << true;
        QTest::newRow("name of 81") << 5 << QString(81, u'a') << false;
        QTest::newRow("name starts with hyphen") << 5 << "-Ivan" << false;
        QTest::newRow("name with digit") << 6 << "Ivan2" << false;
        QTest::newRow("name with apostrophe") << 5 << "O'Neil" << false;

        // A card number has 10 to 20 characters, Latin only, with at least one digit.
        QTest::newRow("card number of 9") << 7 << "D12345678" << false;
        // The hyphen counts towards the length: 2 letters, 1 hyphen and 7 digits make exactly 10.
        QTest::newRow("card number of 10") << 7 << "AB-1234567" << true;
        QTest::newRow("card number lower case") << 7 << "rus0000012345678" << true;
        QTest::newRow("card number of 20") << 7 << "12345678901234567890" << true;
        QTest::newRow("card number of 21") << 7 << "123456789012345678901" << false;
        QTest::newRow("card number without digit") << 7 << "ABCDEFGHIJ" << false;
        QTest::newRow("card number Cyrillic") << 7 << "АБ12345678" << false;

        // The values would pass under tags 1 and 4, so it is the tag outside 1 to 10 that refuses
        // them.
        QTest::newRow("tag 0") << 0 << "1" << false;
        QTest::newRow("tag 11") << 11 << "01.02.2024" << false;
    }

    void valueChecks()
    {
        QFETCH(int, tag);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QCOMPARE(validSemanticAsn1Value(tag, value), valid);
    }

    void fillsEveryFieldFromItsTag()
    {
        // The times come in three encodings: four bytes of seconds since 1970 in [4] and [10], a
        // GeneralizedTime in [8] and a UTCTime with a two-digit year in [9]. 0x386D4380 is
        // 946684800, the start of 2000 in UTC. The version is an INTEGER wrapped in a constructed
        // [1].
        const QByteArray bytes =
            sequence(contextConstructed(1, tlv(0x02, QByteArray(1, '\x03'))) + context(2, vin) +
                     context(3, "A123BC77") + context(4, QByteArray::fromHex("386D4380")) +
                     context(5, "IVANOV") + context(6, "PETRO") + context(7, "RUD0000012345678") +
                     contextConstructed(8, tlv(0x18, "20240101000000Z")) +
                     contextConstructed(9, tlv(0x17, "240131235959Z")) +
                     context(10, QByteArray::fromHex("65920080")));
        DddReport report;
        extractAsn1Identity(report, parsed(bytes), QStringLiteral("0"));

        const DddAsn1Identity& id = report.asn1Identity;
        QCOMPARE(id.version, 3);
        QCOMPARE(report.asn1Version, 3);
        QCOMPARE(id.vin, QString::fromLatin1(vin));
        QCOMPARE(id.registrationNumber, QStringLiteral("A123BC77"));
        QCOMPARE(id.vehicleFirstUseDate, QStringLiteral("01.01.2000 00:00:00"));
        QCOMPARE(id.driverSurname, QStringLiteral("IVANOV"));
        QCOMPARE(id.driverFirstName, QStringLiteral("PETRO"));
        QCOMPARE(id.cardNumber, QStringLiteral("RUD0000012345678"));
        QCOMPARE(id.dataStartDate, QStringLiteral("01.01.2024 00:00:00"));
        QCOMPARE(id.dataEndDate, QStringLiteral("31.01.2024 23:59:59"));
        QCOMPARE(id.cardWithdrawalTime, QStringLiteral("01.01.2024 00:00:00"));
        // The report started out empty, so each of its own fields takes over the identity's value.
        QCOMPARE(report.vin, id.vin);
        QCOMPARE(report.registrationNumber, id.registrationNumber);
        QCOMPARE(report.vehicleFirstUseDate, id.vehicleFirstUseDate);
        QCOMPARE(report.driverSurname, id.driverSurname);
        QCOMPARE(report.driverFirstName, id.driverFirstName);
        QCOMPARE(report.cardNumber, id.cardNumber);
        QCOMPARE(report.dataStartDate, id.dataStartDate);
        QCOMPARE(report.dataEndDate, id.dataEndDate);
        QCOMPARE(report.cardWithdrawalTime, id.cardWithdrawalTime);

        QCOMPARE(rowValues(report, "semanticField"),
                 (QStringList{"version", "vin", "registrationNumber", "vehicleFirstUseDate",
                              "driverSurname", "driverFirstName", "cardNumber", "dataStartDate",
                              "dataEndDate", "cardWithdrawalTime"}));
        // A path is the root's "0" followed by child indexes from zero, so tag 1 sits at 0.0. The
        // wrapped values in [1], [8] and [9] are listed under the path of the tag, not of the
        // inner element.
        QCOMPARE(rowValues(report, "path"), (QStringList{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                                         "0.6", "0.7", "0.8", "0.9"}));

        const QVariantMap vinRow = report.asn1Fields.at(1).toMap();
        // The eight keys are semanticField and path, compared above, and the six read below.
        QCOMPARE(vinRow.size(), 8);
        QCOMPARE(vinRow.value("tag").toInt(), 2);
        QCOMPARE(vinRow.value("class").toString(), QStringLiteral("CONTEXT[2]"));
        QCOMPARE(vinRow.value("constructed").toString(), QStringLiteral("Нет"));
        QCOMPARE(vinRow.value("type").toString(), QStringLiteral("ASN.1: vin"));
        QCOMPARE(vinRow.value("value").toString(), QString::fromLatin1(vin));
        // The hex text covers the content only, in upper case, without the identifier and length
        // octets.
        QCOMPARE(vinRow.value("hex").toString(), QString::fromLatin1(vin.toHex().toUpper()));
        QCOMPARE(report.asn1Fields.at(0).toMap().value("constructed").toString(),
                 QStringLiteral("Да"));
    }

    void firstValidValueWins()
    {
        // The refused VIN is child 0, the nested sequence holding the first valid one is child 1,
        // and the other VIN and two versions follow. Nested elements are visited in document
        // order, so the nested VIN comes before the one at 0.2.
        const QByteArray bytes = sequence(context(2, "WDB9066351I123456") + // contains I: refused
                                          sequence(context(2, vin)) + context(2, otherVin) +
                                          context(1, "2") + context(1, "9"));
        DddReport report;
        // Set beforehand to show that extraction fills the identity but does not overwrite a VIN
        // the report already has.
        report.vin = QStringLiteral("FROMRECORDS");
        extractAsn1Identity(report, parsed(bytes), QStringLiteral("0"));

        QCOMPARE(report.asn1Identity.vin, QString::fromLatin1(vin));
        QCOMPARE(report.vin, QStringLiteral("FROMRECORDS")); // the report's own value stays
        QCOMPARE(report.asn1Identity.version, 2);
        QCOMPARE(report.asn1Version, 2);
        // Every valid value gets a row, even one that comes too late to be taken. The refused VIN
        // gets none, yet it still uses up index 0 in the paths below.
        QCOMPARE(rowValues(report, "value"),
                 (QStringList{QString::fromLatin1(vin), QString::fromLatin1(otherVin), "2", "9"}));
        QCOMPARE(rowValues(report, "path"), (QStringList{"0.1.0", "0.2", "0.3", "0.4"}));
    }

    void onlyContextTagsCount_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Identifiers 0x02, 0x42 and 0xC2 all carry tag number 2 and differ from 0x82 only in the
        // class bits, so matching on the number alone would wrongly accept them.
        QTest::newRow("universal tag 2") << sequence(tlv(0x02, vin));
        QTest::newRow("application [2]") << sequence(tlv(0x42, vin));
        QTest::newRow("private [2]") << sequence(tlv(0xC2, vin));
        QTest::newRow("context [11]") << sequence(context(11, vin));
        // Class and tag are right here; the value is one character short, and that alone must keep
        // it out of the rows too.
        QTest::newRow("refused VIN of 16") << sequence(context(2, vin.left(16)));
    }

    void onlyContextTagsCount()
    {
        QFETCH(QByteArray, bytes);
        DddReport report;
        extractAsn1Identity(report, parsed(bytes), QStringLiteral("0"));
        QVERIFY(report.asn1Identity.vin.isEmpty());
        QVERIFY(report.vin.isEmpty());
        QVERIFY(report.asn1Fields.isEmpty());
    }

    void rowCapStillTakesTheIdentity()
    {
        DddReport report;
        // Empty maps fill the list up to its limit, so the next row would be one too many. The
        // limit must hold back rows only: the VIN and version still have to be stored.
        for (int i = 0; i < asn1FieldsRowLimit; ++i)
            report.asn1Fields.append(QVariantMap());
        extractAsn1Identity(report, parsed(sequence(context(2, vin) + context(1, "4"))),
                            QStringLiteral("0"));
        QCOMPARE(report.asn1Identity.vin, QString::fromLatin1(vin));
        QCOMPARE(report.vin, QString::fromLatin1(vin));
        QCOMPARE(report.asn1Version, 4);
        QCOMPARE(report.asn1Fields.size(), asn1FieldsRowLimit);
    }

    void rowNeedsAValue()
    {
        DddReport report;
        // The node is the same in both calls and holds a valid VIN. Only the value argument
        // changes, so that text, not the node's content, decides whether a row is added.
        const BerNode node = parsed(context(2, vin));
        appendAsn1SemanticField(report, node, QStringLiteral("0"), QStringLiteral("vin"),
                                QString());
        QVERIFY(report.asn1Fields.isEmpty());
        appendAsn1SemanticField(report, node, QStringLiteral("0"), QStringLiteral("vin"),
                                QStringLiteral("x"));
        QCOMPARE(report.asn1Fields.size(), 1);
    }

    void typedIdentityRoot_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expected");
        // A root must be a universal SEQUENCE or SET with a context tag from 1 to 10 as a direct
        // child.
        QTest::newRow("sequence with [2]") << sequence(context(2, vin)) << true;
        // 0x31 is a SET. The content x is no date, so the root check goes by tags and does not
        // validate values.
        QTest::newRow("set with [10]") << tlv(0x31, context(10, "x")) << true;
        QTest::newRow("sequence with [11]") << sequence(context(11, "x")) << false;
        QTest::newRow("tag only deeper") << sequence(sequence(context(2, vin))) << false;
        // The child [2] would qualify, but the root is itself context-tagged.
        QTest::newRow("context root") << contextConstructed(3, context(2, vin)) << false;
    }

    void typedIdentityRoot()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expected);
        QCOMPARE(isTypedIdentityRoot(parsed(bytes)), expected);
    }
};

OVRANT_TEST_MAIN(TestDddAsn1Identity)
#include "tst_ddd_asn1_identity.moc"
