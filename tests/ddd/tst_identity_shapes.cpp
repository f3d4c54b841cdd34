/*
 * Checks where the decoder takes a VIN and a registration from, and which texts it must not
 * mistake for them. Card files are assembled from records, and their registration has to come from
 * the current usage or the vehicle records even when a certificate holds similar texts.
 * Vehicle-unit files get a body that yields no records, so their values come from the text search
 * and must pass its test of shape.
 */
#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "decode_now.h"
#include "test_main.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

// Certificate-like bytes with texts that look like identity values: a card
// number followed by one more byte (VIN-sized), a piece of an address, and
// a short code.
QByteArray certificateTexts()
{
    // "8EFNMT" has six characters with a letter and a digit among them, enough for a registration,
    // and "kard12" in the address fits as well once case is ignored. The control bytes keep the
    // texts apart.
    return QByteArray(8, '\x30') + "RUD00000933463011" + QByteArray(3, '\x06') +
           "http://ca.example/kard12/crl" + QByteArray(3, '\x04') + "8EFNMT" +
           QByteArray(20, '\x82');
}

QByteArray currentUsage(const QByteArray& registration)
{
    // The record is a four-byte time, two single bytes and the registration in a field of 13
    // filled up with spaces, so an empty argument gives a blank field.
    QByteArray data = be32(1682680530); // 2023-04-28 11:15:30
    data.append(char(15));
    data.append(char(1));
    data.append(fitted(registration, 13, ' '));
    return data;
}

QByteArray vehicle(const QByteArray& registration)
{
    // Each record gets the same times, so the newest one can be told only by the index in the
    // file's header.
    return cardVehicleRecord(100, 200, 1557921600, 1557925200, 15, registration, 0x0001);
}

} // namespace

class TestIdentityShapes : public QObject {
    Q_OBJECT

private slots:
    void cardVehicleTextsComeFromItsRecords_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("registration");
        // Each row starts with the certificate texts, so an answer taken from them would show up
        // in any row.
        const QByteArray base = cardRecord(0x0002, 0, QByteArray(25, '\x01')) +
                                cardRecord(0xC100, 0, certificateTexts());
        QTest::newRow("no vehicle records") << base << QString();
        QTest::newRow("current usage")
            << base +
                   cardRecord(0x0505, 0,
                              cardVehiclesFile(1, {vehicle("AA0001A"), vehicle("AA0002A")})) +
                   cardRecord(0x0507, 0, currentUsage("AA0015A"))
            << QStringLiteral("AA0015A");
        // The index 1 counts from zero and picks AA0002A, although AA0003A is stored last.
        QTest::newRow("newest vehicle record")
            << base + cardRecord(0x0505, 0,
                                 cardVehiclesFile(1, {vehicle("AA0001A"), vehicle("AA0002A"),
                                                      vehicle("AA0003A")}))
            << QStringLiteral("AA0002A");
        // A blank registration in the current usage does not count as an answer; the search goes
        // on to the vehicle records.
        QTest::newRow("blank current usage, newest vehicle record")
            << base + cardRecord(0x0505, 0, cardVehiclesFile(0, {vehicle("AA0001A")})) +
                   cardRecord(0x0507, 0, currentUsage(""))
            << QStringLiteral("AA0001A");
    }

    void cardVehicleTextsComeFromItsRecords()
    {
        QFETCH(QByteArray, records);
        const DddReport report = Decoder::decode(records, QStringLiteral("card.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::DriverCard);
        // The certificate holds a 17-character text in the VIN alphabet, so an empty VIN shows
        // that it was passed over.
        QCOMPARE(report.vin, QString());
        QTEST(report.registrationNumber, "registration");
    }

    // A fallback candidate counts only in the field's shape.
    void fallbackCandidatesNeedTheShape_data()
    {
        QTest::addColumn<QByteArray>("texts");
        QTest::addColumn<QString>("vin");
        QTest::addColumn<QString>("registration");
        // The literal is split because a hex escape takes in all hex digits after it: "\x02AB1234"
        // would be read as one oversized character.
        QTest::newRow("upper-case VIN and plate") << QByteArray("WDB96340310123456\x01\x02"
                                                                "AB1234\x03")
                                                  << "WDB96340310123456"
                                                  << "AB1234";
        QTest::newRow("lower-case VIN") << QByteArray("wdb96340310123456\x01") << ""
                                        << "";
        QTest::newRow("piece of an address")
            << QByteArray("\x02http://ca.example/kard12/crl\x03") << ""
            << "";
        // A rejected candidate must not end the search: kard12 fails for its run of lower-case
        // letters, and X123YZ77 further on is still found.
        QTest::newRow("address, then a plate")
            << QByteArray("\x02kard12\x01\x7f\x01X123YZ77\x05") << ""
            << "X123YZ77";
        // A single lower-case letter is allowed; it takes two in a row to reject a registration.
        QTest::newRow("one lower-case letter") << QByteArray("\x01"
                                                             "A123bC77\x02")
                                               << ""
                                               << "A123bC77";
    }

    void fallbackCandidatesNeedTheShape()
    {
        QFETCH(QByteArray, texts);
        // A vehicle-unit file whose records are not decoded: only the
        // fallback can fill the identity.
        const QByteArray file = QByteArray::fromHex("7603") + QByteArray(4, '\0') + texts;
        const DddReport report = Decoder::decode(file, QStringLiteral("vu.ddd"), kDecodeNow);
        QCOMPARE(report.fileType, DddFileType::Tachograph);
        QTEST(report.vin, "vin");
        QTEST(report.registrationNumber, "registration");
    }
};

OVRANT_TEST_MAIN(TestIdentityShapes)
#include "tst_identity_shapes.moc"
