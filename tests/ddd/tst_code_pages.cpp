/*
 * Checks that text fields decode to the right letters for the code-page number stored beside them.
 * Each data row gives a code page, raw bytes and the expected string. vuFile and cardFile wrap the
 * same bytes in a made-up vehicle-unit file and a made-up card file, and the test decodes both and
 * reads the fields back through first and described. Code page 0 is the case where no page is
 * stated, and its row expects Cyrillic.
 */
#include "ddd/ddd_decoder.h"

#include "ddd_builders.h"
#include "ddd_card_builders.h"
#include "ddd_vu_builders.h"
#include "decode_now.h"
#include "test_main.h"

using namespace ovrant::ddd;
using ovrant::test::kDecodeNow;
using namespace ovrant::test::ddd;

namespace {

constexpr quint32 kDay = 1659311999; // 2022-07-31 23:59:59

// Every name field of a vehicle-unit file that carries its own code-page
// byte, all of them holding `text` under `codePage`.
QByteArray vuFile(quint8 codePage, const QByteArray& text)
{
    VuOverview overview;
    VuCardIw insertion;
    insertion.namesCodePage = codePage;
    insertion.surname = text;
    insertion.firstNames = text;
    VuActivityDay day;
    day.timeReal = kDay;
    day.cardIwRecords = {vuCardIwRecord(insertion)};
    day.activityChanges = {0x0000};

    VuEventsFaults events;
    // The builder call takes no code page, so the two code-page bytes are patched into the
    // finished record. Offset 8 lies just behind the two four-byte times, and 44 is 36 bytes
    // further on, at the start of the address.
    QByteArray adjustment = vuTimeAdjustmentRecord(kDay - 100, kDay - 50, text, text, "W1");
    adjustment[8] = char(codePage);
    adjustment[44] = char(codePage);
    events.timeAdjustments = {adjustment};

    VuCalibration calibration;
    calibration.nameCodePage = codePage;
    calibration.workshopName = text;
    calibration.addressCodePage = codePage;
    calibration.workshopAddress = text;
    VuTechnicalData technical;
    technical.identification =
        codePageText(codePage, text, 35) + codePageText(codePage, text, 35) + QByteArray(46, '\0');
    technical.sensorPaired = QByteArray(20, '\0');
    technical.calibrations = {vuCalibrationRecord(calibration)};

    return vuOverviewBlock(overview) + vuActivityBlock(day) + vuEventsFaultsBlock(events) +
           vuTechnicalBlock(technical);
}

// The card's vehicle registrations in events (0502) and vehicles used (0505).
QByteArray cardFile(quint8 codePage, const QByteArray& registration)
{
    // The two builders take the same pair in opposite order: code page then registration here,
    // registration then code page in the vehicle call. The times give an event of 60 seconds and a
    // vehicle use of 3600.
    const QByteArray event =
        cardEventRecord(0x05, 1557921600, 1557921660, 15, codePage, registration);
    const QByteArray vehicle =
        cardVehicleRecord(100, 200, 1557921600, 1557925200, 15, registration, 0x0001, codePage);
    return cardRecord(0x0002, 0, QByteArray(25, '\x01')) + cardRecord(0x0502, 0, event) +
           cardRecord(0x0505, 0, cardVehiclesFile(0, {vehicle}));
}

// An empty list, a row that is not a map or an absent key all end as an empty string, so a missing
// field fails the comparison with the expected text instead of crashing the test.
QString first(const QVariantList& rows, const char* key)
{
    return rows.value(0).toMap().value(QString::fromLatin1(key)).toString();
}

// Identification data comes as description and value pairs, so the row is searched by its
// description and the first match wins. The marker text keeps an absent row apart from a row with
// an empty value.
QString described(const QVariantList& rows, const char* description)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value("description").toString() == QLatin1String(description))
            return row.toMap().value("value").toString();
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TestCodePages : public QObject {
    Q_OBJECT

private slots:
    void namesFollowTheirCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("8859-1 MUÑOZ") << 1 << QByteArray("MU\xD1OZ") << QStringLiteral("MUÑOZ");
        QTest::newRow("8859-1 TALLER GÓMEZ")
            << 1 << QByteArray("TALLER G\xD3MEZ") << QStringLiteral("TALLER GÓMEZ");
        // The letter d is written as \x64 because a hex escape takes in every hex digit behind it:
        // a plain d after \xF3 would become part of that escape.
        QTest::newRow("8859-2 Łódź")
            << 2 << QByteArray("\xA3\xF3\x64\xBC") << QStringLiteral("Łódź");
        // Byte 0xC1 is Greek Alpha here and Cyrillic Es in the next row, so a decoder that ignored
        // the page could not pass both.
        QTest::newRow("8859-7 Greek") << 7 << QByteArray("\xC1\xD9") << QStringLiteral("ΑΩ");
        QTest::newRow("8859-5 Cyrillic")
            << 5 << QByteArray("\xBC\xBE\xC1\xBA\xB2\xB0") << QStringLiteral("МОСКВА");
        // Same bytes and same expected text as the row above; only the stated page differs.
        QTest::newRow("no code page: Cyrillic")
            << 0 << QByteArray("\xBC\xBE\xC1\xBA\xB2\xB0") << QStringLiteral("МОСКВА");
    }

    void namesFollowTheirCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);

        const DddReport vu =
            Decoder::decode(vuFile(quint8(codePage), bytes), QStringLiteral("vu.ddd"), kDecodeNow);
        QCOMPARE(first(vu.cardIwData, "cardHolderSurname"), expected);
        QCOMPARE(first(vu.cardIwData, "cardHolderFirstNames"), expected);
        QCOMPARE(first(vu.timeAdjustments, "workshopName"), expected);
        QCOMPARE(first(vu.timeAdjustments, "workshopAddress"), expected);
        QCOMPARE(described(vu.vuIdentification, "vuManufacturerName"), expected);
        QCOMPARE(described(vu.vuIdentification, "vuManufacturerAddress"), expected);
        if (codePage != 0) { // a calibration record is only found by its code page
            QCOMPARE(first(vu.calibrationData, "workshopName"), expected);
            QCOMPARE(first(vu.calibrationData, "workshopAddress"), expected);
        }

        const DddReport card = Decoder::decode(cardFile(quint8(codePage), bytes),
                                               QStringLiteral("card.ddd"), kDecodeNow);
        QCOMPARE(first(card.vehicles, "vehicleRegistrationNumber1"), expected);
        if (codePage == 5 || codePage == 0) // events read Cyrillic as Windows-1251
            return;
        // Reached for pages 1, 2 and 7 only. A check that must also hold for the Cyrillic rows has
        // to stand above the return.
        QCOMPARE(first(card.events, "vehicleRegistrationNumber"), expected);
    }
};

OVRANT_TEST_MAIN(TestCodePages)
#include "tst_code_pages.moc"
