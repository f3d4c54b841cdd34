/*
 * Builds synthetic vehicle unit blocks byte by byte, runs the technical data decoder over them and
 * compares the rows of the resulting report with literal texts. The helpers at the top make the
 * identification and sensor parts, and the shared builders wrap them, with any calibration
 * records, into a block. The tests cover three ways to reach a calibration record: at its standard
 * place in the block, by a search when the layout is shifted, and by calling the record walk
 * directly on one record. Expected times are UTC texts, so they depend on the time zone held by
 * the test class.
 */
#include "ddd/ddd_vu_internal.h"
#include "ddd_builders.h"
#include "ddd_vu_builders.h"
#include "test_main.h"
#include "time_zone.h"
#include "vu_rows.h"

using namespace ovrant::ddd;
using namespace ovrant::test::ddd;
using ovrant::test::kDecodeNow;

namespace {

// Each call fills a fresh report, so no rows carry over between blocks. The payload end is
// computed from the block itself, and the fixed kDecodeNow keeps the result independent of the day
// the test runs.
DddReport decodeTechnical(const QByteArray& block)
{
    DddReport report;
    detail::decodeVuTechnicalData(block, detail::vuPayloadEnd(block), report, kDecodeNow);
    return report;
}

// Fields are appended in the order the decoder reads them, so moving or resizing one shifts
// everything after it. The defaults give March 2021 as two BCD bytes and midnight UTC on 1 May
// 2020 as the manufacturing time. A month and year holding a zero byte must be passed with an
// explicit length, because the plain literal constructor stops at the first zero.
QByteArray identification(quint8 type = 0x06, const QByteArray& monthYear = "\x03\x21",
                          quint32 manufactured = 1588291200)
{
    QByteArray out = codePageText(1, "VU Manufacturer", 35);
    out.append(codePageText(1, "VU Manufacturer Address", 35));
    out.append(fitted("\xC0\xC1-123", 16, ' ')); // part number, Windows-1251 "АБ-123"
    // Serial number, month and year, type and manufacturer code form one run of 4 + 2 + 1 + 1 = 8
    // bytes, the same run that opens the sensor part.
    out.append(be32(2));
    out.append(monthYear);
    out.append(char(type));
    // The manufacturer code is a plain binary byte, not BCD: 0x21 is expected back as 33.
    out.append(char(0x21));
    out.append("V1.2");
    out.append(be32(1589000000));
    out.append(be32(manufactured));
    // The explicit length keeps the closing zero, so the approval number fills 8 bytes. Without it
    // the append would stop after the 7 visible characters.
    out.append("e1-0001\0", 8);
    return out;
}

// Yields 4 + 2 + 1 + 1 + 8 + 4 = 20 bytes, with the pairing time last. The two-argument
// QByteArray(1, x) calls each make one byte of value x, here type 1 and manufacturer code 0x21.
QByteArray sensor(quint32 paired = 1461833436)
{
    return be32(2) + QByteArray("\x04\x15", 2) + QByteArray(1, 1) + QByteArray(1, 0x21) +
           QByteArray("e1-02032") + be32(paired);
}

} // namespace

// QtTest runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, where there is one. The time zone guard is a member, so it is in force before the first
// slot runs and stays until the object is destroyed.
class TestVuTechnical : public QObject {
    Q_OBJECT

    // The decoder shows its times in the local zone; the expected texts are UTC.
    const ovrant::test::ScopedTimeZone m_utc{"UTC"};

private slots:
    // Checks the decoder's full output for a well-formed block. The empty third element means no
    // calibration records, so only the two fixed parts are examined.
    void identificationAndSensor()
    {
        const DddReport report =
            decodeTechnical(vuTechnicalBlock({identification(), sensor(), {}}));
        QCOMPARE(report.vuIdentification.size(), 11);
        const QStringList order{"vuManufacturerName",
                                "vuManufacturerAddress",
                                "vuPartNumber",
                                "vuSerialNumber",
                                "monthYear",
                                "type",
                                "manufacturerCode",
                                "vuSoftwareVersion",
                                "vuSoftInstallationDate",
                                "vuManufacturingDate",
                                "vuApprovalNumber"};
        // Rows are compared by position as well as by name, so reordering them in the decoder
        // fails here even if every value is still right.
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(rowAt(report.vuIdentification, i).value("description").toString(),
                     order.at(i));
        }
        QCOMPARE(valueOf(report.vuIdentification, "vuManufacturerName"),
                 QStringLiteral("VU Manufacturer"));
        QCOMPARE(valueOf(report.vuIdentification, "vuPartNumber"), QStringLiteral("АБ-123"));
        QCOMPARE(valueOf(report.vuIdentification, "vuSerialNumber"), QStringLiteral("2"));
        // The BCD bytes 03 21 give month 03 and year 2000 + 21.
        QCOMPARE(valueOf(report.vuIdentification, "monthYear"), QStringLiteral("03.2021"));
        QCOMPARE(valueOf(report.vuIdentification, "type"), QStringLiteral("Vehicle Unit"));
        QCOMPARE(valueOf(report.vuIdentification, "manufacturerCode"), QStringLiteral("33"));
        QCOMPARE(valueOf(report.vuIdentification, "vuSoftwareVersion"), QStringLiteral("V1.2"));
        // 1589000000 seconds is 9 May 2020, 4:53:20 UTC. The hour has no leading zero, and this
        // row keeps the time of day while the manufacturing row below shows the date alone.
        QCOMPARE(valueOf(report.vuIdentification, "vuSoftInstallationDate"),
                 QStringLiteral("09.05.2020 4:53:20"));
        QCOMPARE(valueOf(report.vuIdentification, "vuManufacturingDate"),
                 QStringLiteral("01.05.2020"));
        QCOMPARE(valueOf(report.vuIdentification, "vuApprovalNumber"), QStringLiteral("e1-0001"));

        QCOMPARE(report.sensorPaired.size(), 6);
        QCOMPARE(valueOf(report.sensorPaired, "sensorSerialNumber"), QStringLiteral("2"));
        QCOMPARE(valueOf(report.sensorPaired, "monthYear"), QStringLiteral("04.2015"));
        QCOMPARE(valueOf(report.sensorPaired, "type"), QStringLiteral("Motion Sensor"));
        QCOMPARE(valueOf(report.sensorPaired, "manufacturerCode"), QStringLiteral("33"));
        // The approval row holds two texts: semanticValue is exactly the 8 characters written by
        // sensor(), while value is 12 characters long. Just the first 8 of value are compared, and
        // the rest is pinned by length alone.
        const QVariantMap approval = rowAt(report.sensorPaired, 4);
        QCOMPARE(approval.value("semanticValue").toString(), QStringLiteral("e1-02032"));
        QCOMPARE(approval.value("value").toString().left(8), QStringLiteral("e1-02032"));
        QCOMPARE(approval.value("value").toString().size(), 12);
        const QVariantMap pairing = rowAt(report.sensorPaired, 5);
        QCOMPARE(pairing.value("value").toString(), QStringLiteral("28.04.2016 8:50:36"));
        // 40 hex digits stand for 20 bytes, the whole length of what sensor() builds, although
        // this is the row of the 4-byte pairing time.
        QCOMPARE(pairing.value("hexData").toString().size(), 40);
    }

    // Columns are typed, so the casts and the u suffix matter: QtTest asserts when a streamed
    // value differs from the declared column type. The rows vary type, month and manufacturing
    // time together.
    void identificationTexts_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<QByteArray>("monthYear");
        QTest::addColumn<quint32>("manufactured");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("monthYearText");
        QTest::addColumn<QString>("date");
        // Type 0x43 gives an empty text, not an unknown marker. Month 00 cannot be shown as a
        // date, so the two raw bytes appear as the hex text 0003.
        QTest::newRow("0x43") << quint8(0x43) << QByteArray("\x00\x03", 2) << 1588291200u
                              << QString() << QStringLiteral("0003")
                              << QStringLiteral("01.05.2020");
        // A manufacturing time of zero is shown as 01.01.0001, not as the 1970 epoch. The bytes FF
        // 10 also fall back to raw hex.
        QTest::newRow("0x00") << quint8(0x00) << QByteArray("\xFF\x10", 2) << 0u << QString()
                              << QStringLiteral("FF10") << QStringLiteral("01.01.0001");
        // An unlisted type is shown with its hex code, the X in capitals too. Year byte 99 becomes
        // 2099, so the century is always 20 in these texts.
        QTest::newRow("0x07") << quint8(0x07) << QByteArray("\x12\x99", 2) << 1588291200u
                              << QStringLiteral("UNKNOWN (0X07)") << QStringLiteral("12.2099")
                              << QStringLiteral("01.05.2020");
    }
    void identificationTexts()
    {
        QFETCH(quint8, type);
        QFETCH(QByteArray, monthYear);
        QFETCH(quint32, manufactured);
        // The sensor gets pairing time 0 in every row, to contrast with the zero manufacturing
        // time of the second row.
        const DddReport report = decodeTechnical(
            vuTechnicalBlock({identification(type, monthYear, manufactured), sensor(0), {}}));
        QTEST(valueOf(report.vuIdentification, "type"), "typeText");
        QTEST(valueOf(report.vuIdentification, "monthYear"), "monthYearText");
        QTEST(valueOf(report.vuIdentification, "vuManufacturingDate"), "date");
        // Here zero is an ordinary time and gives the 1970 epoch, unlike the manufacturing date.
        // The two fields must therefore not share one rule for zero.
        QCOMPARE(valueOf(report.sensorPaired, "sensorPairingDateFirst"),
                 QStringLiteral("01.01.1970 0:00:00"));
    }

    // When the block is too short for an identification, the decoder must not report one, and must
    // take the sensor from where the identification would otherwise begin.
    void shortBlockReadsTheSensorAtOffsetTwo()
    {
        // Payload end 117: no identification (2 + 115 is not below 117).
        const QByteArray block = vuBlock(0x05, fitted(sensor(), 115));
        // The 115 body bytes follow 2 leading bytes of the block, which gives 117. This guards the
        // test's own setup: a different end could take the decoder down the ordinary path.
        QCOMPARE(detail::vuPayloadEnd(block), 117);
        const DddReport report = decodeTechnical(block);
        QVERIFY(report.vuIdentification.isEmpty());
        QCOMPARE(valueOf(report.sensorPaired, "sensorPairingDateFirst"),
                 QStringLiteral("28.04.2016 8:50:36"));
    }

    // Three records in a row check the step from one to the next as well as the fields. The first
    // keeps the builder's defaults and is compared field by field; the others check just what they
    // change.
    void standardCalibrationRecords()
    {
        VuCalibration first;
        VuCalibration second;
        second.purpose = 4;
        // Changing the code page in the last record shows that it is read per record and not
        // carried over from the earlier ones.
        VuCalibration third;
        third.purpose = 4;
        third.workshopName = "WORKSHOP 02"; // Latin, after the Cyrillic first record
        third.nameCodePage = 0x01;
        const DddReport report = decodeTechnical(
            vuTechnicalBlock({identification(),
                              sensor(),
                              {vuCalibrationRecord(first), vuCalibrationRecord(second),
                               vuCalibrationRecord(third)}}));
        QCOMPARE(report.calibrationData.size(), 3);
        const QVariantMap row = rowAt(report.calibrationData, 0);
        // Counting the keys catches a field that is added or dropped without a matching check
        // below.
        QCOMPARE(row.size(), 20);
        QCOMPARE(row.value("calibrationPurpose").toString(),
                 QStringLiteral("Активация: параметры калибровки при активации"));
        QCOMPARE(row.value("calibrationPurposeEnglish").toString(),
                 QStringLiteral("Activation: recording of calibration parameters known at the "
                                "moment of activation"));
        QCOMPARE(row.value("workshopName").toString(), QStringLiteral("ОВО АВТО"));
        QCOMPARE(row.value("workshopAddress").toString(), QStringLiteral("МОСКВА"));
        QCOMPARE(row.value("workshopCardNumber").toString(), QStringLiteral("RUD0000000000001"));
        QCOMPARE(row.value("workshopCardExpiryDate").toString(),
                 QStringLiteral("02.06.2021 0:00:00"));
        QCOMPARE(row.value("vehicleIdentificationNumber").toString(),
                 QStringLiteral("ZZZ00000000000002"));
        QCOMPARE(row.value("vehicleRegistrationNation").toString(),
                 QStringLiteral("Российская Федерация"));
        QCOMPARE(row.value("vehicleRegistrationNumber").toString(), QStringLiteral("A123BC77"));
        QCOMPARE(row.value("wVehicleCharacteristicConstant").toString(), QStringLiteral("8000"));
        QCOMPARE(row.value("kConstantOfRecordingEquipment").toString(), QStringLiteral("8000"));
        QCOMPARE(row.value("iTyreCircumference").toString(), QStringLiteral("3200"));
        QCOMPARE(row.value("tyreSize").toString(), QStringLiteral("315/70R22.5"));
        QCOMPARE(row.value("authorisedSpeed").toString(), QStringLiteral("90"));
        QCOMPARE(row.value("oldOdometerValue").toString(), QStringLiteral("1000"));
        QCOMPARE(row.value("newOdometerValue").toString(), QStringLiteral("1200"));
        QCOMPARE(row.value("oldTimeValue").toString(), QStringLiteral("01.11.2020 9:00:00"));
        QCOMPARE(row.value("newTimeValue").toString(), QStringLiteral("01.11.2020 10:00:00"));
        QCOMPARE(row.value("nextCalibrationDate").toString(), QStringLiteral("01.11.2022 9:00:00"));
        // The hex text must cover the entire record in upper case, so it also fixes where the
        // record starts and ends.
        QCOMPARE(row.value("hexData").toString(),
                 QString::fromLatin1(vuCalibrationRecord(first).toHex().toUpper()));
        // Purpose 4 selects this text, while the default record's purpose selects the activation
        // text checked above.
        QCOMPARE(rowAt(report.calibrationData, 1).value("calibrationPurpose").toString(),
                 QStringLiteral("Периодическая проверка"));
        QCOMPARE(rowAt(report.calibrationData, 2).value("workshopName").toString(),
                 QStringLiteral("WORKSHOP 02"));
    }

    void latinNamesAndLargeOdometers()
    {
        // Names with the Latin code page and odometers of 65536 km and more are
        // read at the record's own offsets.
        VuCalibration record;
        record.nameCodePage = 0x01;
        record.workshopName = "WORKSHOP 02";
        record.addressCodePage = 0x01;
        record.workshopAddress = "ADDRESS 03, SYNTHETIC STREET 1 TOWN";
        record.cardNation = 15;
        record.cardNumber = "EB20000002000005";
        record.registrationNation = 15;
        record.registration = "AA0030A";
        // 70000 is 0x011170, which needs a third byte. A two-byte read would give 70000 - 65536 =
        // 4464, a mistake the default values of 1000 and 1200 could not reveal.
        record.oldOdometer = 70000;
        record.newOdometer = 70500;
        const DddReport report = decodeTechnical(
            vuTechnicalBlock({identification(), sensor(), {vuCalibrationRecord(record)}}));
        QCOMPARE(report.calibrationData.size(), 1);
        const QVariantMap row = rowAt(report.calibrationData, 0);
        QCOMPARE(row.value("workshopName").toString(), QStringLiteral("WORKSHOP 02"));
        QCOMPARE(row.value("workshopAddress").toString(),
                 QStringLiteral("ADDRESS 03, SYNTHETIC STREET 1 TOWN"));
        QCOMPARE(row.value("workshopCardNumber").toString(), QStringLiteral("EB20000002000005"));
        QCOMPARE(row.value("vehicleRegistrationNation").toString(), QStringLiteral("Испания"));
        QCOMPARE(row.value("vehicleRegistrationNumber").toString(), QStringLiteral("AA0030A"));
        // The fields after the names are checked again because a wrong length for a name or
        // registration would shift them all.
        QCOMPARE(row.value("authorisedSpeed").toString(), QStringLiteral("90"));
        QCOMPARE(row.value("oldOdometerValue").toString(), QStringLiteral("70000"));
        QCOMPARE(row.value("newOdometerValue").toString(), QStringLiteral("70500"));
        QCOMPARE(row.value("oldTimeValue").toString(), QStringLiteral("01.11.2020 9:00:00"));
        QCOMPARE(row.value("nextCalibrationDate").toString(), QStringLiteral("01.11.2022 9:00:00"));
    }

    // All-ones bytes mark a missing value, and each kind of field shows it differently: the
    // odometer becomes 0 and the time an empty text. A registration made of question marks is
    // passed through unchanged.
    void unknownValuesInTheStandardLayout()
    {
        VuCalibration record;
        record.newOdometer = 0xFFFFFF;
        record.newTime = 0xFFFFFFFF;
        record.registration = "?????????????";
        const DddReport report = decodeTechnical(
            vuTechnicalBlock({identification(), sensor(), {vuCalibrationRecord(record)}}));
        const QVariantMap row = rowAt(report.calibrationData, 0);
        QCOMPARE(row.value("newOdometerValue").toString(), QStringLiteral("0"));
        QCOMPARE(row.value("newTimeValue").toString(), QString());
        QCOMPARE(row.value("vehicleRegistrationNumber").toString(),
                 QStringLiteral("?????????????"));
    }

    // Takes the values just outside each end of the range 1 to 5, in both layouts.
    void purposeOutsideOneToFiveEndsTheRecords_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<quint8>("purpose");
        QTest::newRow("standard layout, purpose 0") << true << quint8(0);
        QTest::newRow("standard layout, purpose 6") << true << quint8(6);
        QTest::newRow("searched, purpose 0") << false << quint8(0);
        QTest::newRow("searched, purpose 6") << false << quint8(6);
    }
    // The bad record sits between two good ones. A result of 1 proves that decoding stops there:
    // skipping the bad record would give 2, and ignoring its purpose would give 3.
    void purposeOutsideOneToFiveEndsTheRecords()
    {
        QFETCH(bool, standard);
        QFETCH(quint8, purpose);
        VuCalibration ending;
        ending.purpose = purpose;
        const QList<QByteArray> records{vuCalibrationRecord({}), vuCalibrationRecord(ending),
                                        vuCalibrationRecord({})};
        QByteArray body = identification() + sensor();
        // In the standard layout a single byte with the record count, 3, precedes the records, and
        // the bad purpose ends them despite that count. Three zero bytes instead push the records
        // two bytes past their standard place, so they have to be searched for.
        body.append(standard ? QByteArray(1, 3) : QByteArray(3, '\0')); // a shifted layout
        for (const QByteArray& record : records) {
            body.append(record);
        }
        const DddReport report = decodeTechnical(vuBlock(0x05, body));
        QCOMPARE(report.calibrationData.size(), 1);
    }

    // Of three records two are reported: the search passes over the Latin one, and decoding then
    // carries on from the second to the third.
    void searchFindsTheFirstCyrillicRecord()
    {
        // Shifted layout: the first record's workshop name has the Latin code
        // page, so the search starts at the second.
        VuCalibration latin;
        latin.nameCodePage = 0x01;
        latin.workshopName = "WORKSHOP 02";
        VuCalibration cyrillicBI;
        // Record names are in ISO 8859-5, where 0xB8 is И and 0xBF is П. The part number in
        // identification() uses Windows-1251 instead, so the byte values cannot be copied from one
        // to the other.
        cyrillicBI.workshopName = "\xB8\xBF \xB8\xB2\xB0\xBD\xBE\xB2"; // "ИП ИВАНОВ"
        cyrillicBI.purpose = 4;
        QByteArray body = identification() + sensor() + QByteArray(2, '\0');
        body.append(vuCalibrationRecord(latin));
        body.append(vuCalibrationRecord(cyrillicBI));
        body.append(vuCalibrationRecord({}));
        const DddReport report = decodeTechnical(vuBlock(0x05, body));
        QCOMPARE(report.calibrationData.size(), 2);
        QCOMPARE(rowAt(report.calibrationData, 0).value("workshopName").toString(),
                 QStringLiteral("ИП ИВАНОВ"));

        VuCalibration other;
        // The code page is still Cyrillic here, so the first letter alone decides. Names starting
        // with О or И are found in these tests, but one starting with А is not, and the report
        // stays without calibrations.
        other.workshopName = "\xB0\xB2\xC2\xBE"; // "АВТО": not a first letter the search knows
        const DddReport none = decodeTechnical(vuBlock(
            0x05, identification() + sensor() + QByteArray(2, '\0') + vuCalibrationRecord(other)));
        QVERIFY(none.calibrationData.isEmpty());
    }

    // Hands one bare record to the walk, with no block around it. The expected texts equal those
    // of the standard layout test, so both ways of decoding must agree on an ordinary record.
    void walkReadsTheStandardRecord()
    {
        const QVariantMap row = detail::decodeVuCalibrationRecordWalk(vuCalibrationRecord({}));
        QCOMPARE(row.size(), 20);
        QCOMPARE(row.value("workshopName").toString(), QStringLiteral("ОВО АВТО"));
        QCOMPARE(row.value("workshopCardNumber").toString(), QStringLiteral("RUD0000000000001"));
        QCOMPARE(row.value("vehicleRegistrationNumber").toString(), QStringLiteral("A123BC77"));
        QCOMPARE(row.value("wVehicleCharacteristicConstant").toString(), QStringLiteral("8000"));
        QCOMPARE(row.value("tyreSize").toString(), QStringLiteral("315/70R22.5"));
        QCOMPARE(row.value("authorisedSpeed").toString(), QStringLiteral("90"));
        QCOMPARE(row.value("oldOdometerValue").toString(), QStringLiteral("1000"));
        QCOMPARE(row.value("newOdometerValue").toString(), QStringLiteral("1200"));
        QCOMPARE(row.value("oldTimeValue").toString(), QStringLiteral("01.11.2020 9:00:00"));
        QCOMPARE(row.value("nextCalibrationDate").toString(), QStringLiteral("01.11.2022 9:00:00"));
    }

    // The registration's code page and text together decide what the walk reports as nation and
    // number. When no number is accepted, the number becomes 13 question marks, whatever the
    // length of the input.
    void walkRegistrationGroups_data()
    {
        QTest::addColumn<quint8>("codePage");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("nation");
        QTest::addColumn<QString>("number");
        // The digits are written as escapes because a hex escape takes in every hex digit that
        // follows: 123 typed straight after \xB0 would become part of that escape.
        QTest::newRow("Cyrillic plate")
            << quint8(5) << QByteArray("\xB0\x31\x32\x33\xB2\xC1\x37\x37")
            << QStringLiteral("Российская Федерация") << QStringLiteral("А123ВС77");
        // Cyrillic text that fails the plate check is reported as the nation, here МОСКВА, and the
        // number is left unknown.
        QTest::newRow("Cyrillic text that is no plate")
            << quint8(5) << QByteArray("\xBC\xBE\xC1\xBA\xB2\xB0") << QStringLiteral("МОСКВА")
            << QStringLiteral("?????????????");
        QTest::newRow("question marks only")
            << quint8(5) << QByteArray("?????") << QStringLiteral("Российская Федерация")
            << QStringLiteral("?????????????");
        // With the Latin code page the text is taken as the number even though it does not have
        // the form of the Cyrillic plate above.
        QTest::newRow("Latin code page")
            << quint8(1) << QByteArray("AB 1234") << QStringLiteral("Российская Федерация")
            << QStringLiteral("AB 1234");
        QTest::newRow("other code page")
            << quint8(2) << QByteArray("AB 1234") << QStringLiteral("Российская Федерация")
            << QStringLiteral("?????????????");
    }
    void walkRegistrationGroups()
    {
        QFETCH(quint8, codePage);
        QFETCH(QByteArray, text);
        VuCalibration record;
        record.registrationCodePage = codePage;
        record.registration = text;
        const QVariantMap row = detail::decodeVuCalibrationRecordWalk(vuCalibrationRecord(record));
        QTEST(row.value("vehicleRegistrationNation").toString(), "nation");
        QTEST(row.value("vehicleRegistrationNumber").toString(), "number");
        // The constant after the registration must read 8000 in every row, which shows that the
        // walk keeps its place whichever branch handled the text.
        QCOMPARE(row.value("wVehicleCharacteristicConstant").toString(), QStringLiteral("8000"));
    }

    // With nation 15 the walk still reports the Russian Federation, but finds no number and reads
    // w from an earlier position. Bytes 0F 01 give 15 * 256 + 1 = 3841 in place of 8000, so this
    // pins the present result for such records.
    void walkWithoutTheRussianNation()
    {
        VuCalibration record;
        record.registrationNation = 15;
        const QVariantMap row = detail::decodeVuCalibrationRecordWalk(vuCalibrationRecord(record));
        QCOMPARE(row.value("vehicleRegistrationNation").toString(),
                 QStringLiteral("Российская Федерация"));
        QCOMPARE(row.value("vehicleRegistrationNumber").toString(),
                 QStringLiteral("?????????????"));
        // w is read from the nation byte and the code-page byte: 0F 01.
        QCOMPARE(row.value("wVehicleCharacteristicConstant").toString(), QStringLiteral("3841"));
    }

    // Both readings lie below the default old odometer of 1000, and 300 is still reported. The 0
    // for 80 therefore does not come from comparing the new reading with the old one.
    void walkNewOdometer_data()
    {
        QTest::addColumn<quint32>("odometer");
        QTest::addColumn<QString>("text");
        QTest::newRow("300 km") << 300u << QStringLiteral("300");
        QTest::newRow("80 km") << 80u << QStringLiteral("0");
    }
    void walkNewOdometer()
    {
        QFETCH(quint32, odometer);
        VuCalibration record;
        record.newOdometer = odometer;
        const QVariantMap row = detail::decodeVuCalibrationRecordWalk(vuCalibrationRecord(record));
        QTEST(row.value("newOdometerValue").toString(), "text");
    }

    // Read as text, the nation byte would stand in front of the card number. A byte 0x2B would
    // show as a plus sign, which must not appear for the default record, whereas the X set below
    // is kept and makes the number 17 characters long.
    void walkStripsTheRussianNationFromTheCardNumber()
    {
        const QVariantMap row = detail::decodeVuCalibrationRecordWalk(vuCalibrationRecord({}));
        QVERIFY(!row.value("workshopCardNumber").toString().startsWith('+'));
        VuCalibration record;
        record.cardNation = 'X';
        const QVariantMap other =
            detail::decodeVuCalibrationRecordWalk(vuCalibrationRecord(record));
        QCOMPARE(other.value("workshopCardNumber").toString(), QStringLiteral("XRUD0000000000001"));
    }

    void smallTables()
    {
        // The nibbles are not checked for being decimal: 0xFF gives 15 * 10 + 15 = 165. Callers
        // that need a valid month or year have to test the range themselves.
        QCOMPARE(detail::decodeBcdByte(0xFF), 165);
        QCOMPARE(detail::decodeBcdByte(0x21), 21);
        QCOMPARE(detail::calibrationPurposeName(5), QStringLiteral("Особая калибровка"));
        QCOMPARE(detail::calibrationPurposeEnglishName(4), QStringLiteral("Periodic Inspection"));
        // Lower-case Cyrillic letters and a three-digit region are accepted, while a foreign plate
        // in Latin letters is refused.
        QVERIFY(detail::isRegistrationPlate(QStringLiteral("а123вс777")));
        QVERIFY(!detail::isRegistrationPlate(QStringLiteral("AA0030A")));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the definition, for its meta-object to be compiled.
OVRANT_TEST_MAIN(TestVuTechnical)
#include "tst_vu_technical.moc"
