/*
 * Pins the byte layouts that the calibration parameter codec reads and writes, and the way it
 * reports bytes or values it can't use. Data rows pair a DID with bytes and a value; the test
 * slots build a parameter for that DID, run decode or encode on it, and check the value, raw
 * bytes, flags and error text. That parameter holds the state between calls: decode fills it and
 * encode writes from it. The last test runs generated bytes of many lengths through all
 * descriptors.
 */
#include "calibration_test_rows.h"
#include "test_main.h"

#include <QDateTime>

using ovrant::calibration::CalibrationParameter;
using Codec = ovrant::calibration::CalibrationParameterCodec;
using ovrant::calibration::test::hex;
using ovrant::calibration::test::row;

// Qt Test runs each private slot as a test and calls the slot of the same name plus _data first to
// fill its table. Rename both together, or the test loses its rows and QFETCH finds no data.
class TestParameterCodec : public QObject {
    Q_OBJECT

private slots:
    void decodesEachLayout_data();
    void decodesEachLayout();
    void shortPayloadKeepsThePreviousValue_data();
    void shortPayloadKeepsThePreviousValue();
    void emptyPayloadLeavesTheParameterUnchanged();
    void timeDateCarriesClampedOffsets_data();
    void timeDateCarriesClampedOffsets();
    void timeDateRoundTripsItsBytes();
    void encodesEachLayout_data();
    void encodesEachLayout();
    void encodeRefusesUnwritableValues_data();
    void encodeRefusesUnwritableValues();
    void readOnlyParameterWritesItsRawBytes();
    void cyrillicRegistrationRoundTrips();
    void anyPayloadDecodesOrFailsWithoutHarm();
};

void TestParameterCodec::decodesEachLayout_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVariant>("expected");

    // The bytes are seconds, minutes, hours, month, day, year, then two offsets. The day counts
    // quarters and the year starts at 1985: 74h is 116, and 116 / 4 = 29; 29h is 41, and 1985 + 41
    // = 2026.
    QTest::newRow("TimeDate") << int(Codec::TD) << hex("001E0C0974297D80")
                              << QVariant(QDateTime(QDate(2026, 9, 29), QTime(12, 30), Qt::UTC));
    // An impossible date or time doesn't fail the decode. It succeeds with a null QDateTime, so a
    // valid parameter can still hold no usable time.
    QTest::newRow("TimeDate month 0")
        << int(Codec::TD) << hex("001E0C0074297D80") << QVariant(QDateTime());
    QTest::newRow("TimeDate hour 25")
        << int(Codec::TD) << hex("001E190974297D80") << QVariant(QDateTime());
    // The order here is month, day, year, with the same quarter days and 1985 base as TimeDate.
    QTest::newRow("next date") << int(Codec::NEXT_DATE) << hex("097429")
                               << QVariant(QDate(2026, 9, 29));
    QTest::newRow("next date zero stays empty")
        << int(Codec::NEXT_DATE) << hex("000000") << QVariant(QDate());
    // Day byte 04h is 4 / 4 = 1 and year byte 0 is 1985. That is a real calendar date, yet it
    // counts as no date set.
    QTest::newRow("next date 1985-01-01 stays empty")
        << int(Codec::NEXT_DATE) << hex("010400") << QVariant(QDate());
    // Day byte 7Ch is 124 / 4 = 31, a day April doesn't have, so the result is a null date and not
    // 1 May.
    QTest::newRow("next date 31 April stays empty")
        << int(Codec::NEXT_DATE) << hex("047C29") << QVariant(QDate());
    // High byte first, in steps of 1/256: 5A00h is 23040, and 23040 / 256 = 90.
    QTest::newRow("speed") << int(Codec::SPEED) << hex("5A00") << QVariant(90.0);
    // Steps of 1/8: 42C0h is 17088, and 17088 / 8 = 2136.
    QTest::newRow("tyre circumference") << int(Codec::L) << hex("42C0") << QVariant(2136.0);
    // Steps of 1/200: C8h is 200, which gives 1.0.
    QTest::newRow("odometer") << int(Codec::ODOMETER) << hex("000000C8") << QVariant(1.0);
    QTest::newRow("workshop code") << int(Codec::WORKSHOP) << hex("0013") << QVariant(19);
    // Only the first two bytes count, 0E10h = 3600; the trailing FF is ignored, so a longer
    // payload is no error.
    QTest::newRow("constant k") << int(Codec::K) << hex("0E10FF") << QVariant(3600);
    // The value has to be an unsigned int, since FFFFFFFFh doesn't fit a signed 32-bit one. The
    // 16-bit rows above expect a plain int, and the test compares the types too.
    QTest::newRow("verify none") << int(Codec::VERIFY) << hex("FFFFFFFF")
                                 << QVariant(uint(0xFFFFFFFF));
    // A leading NUL is dropped, while the leading 01 in the next row stays in the text as a
    // character.
    QTest::newRow("manufacturer leading NUL")
        << int(Codec::SSID) << hex("00414243") << QVariant(QStringLiteral("ABC"));
    QTest::newRow("manufacturer leading 01")
        << int(Codec::SSID) << hex("01414243") << QVariant(QStringLiteral("\u0001ABC"));
    // B9h is the numero sign and C0h to C2h are the first three Cyrillic capitals in Windows-1251;
    // the closing NUL is not part of the text.
    QTest::newRow("serial number in Windows-1251")
        << int(Codec::ECUSN) << hex("B931323320C0C1C200") << QVariant(QStringLiteral("№123 АБВ"));
    // Three bytes precede the text. The expected result matches a 16-byte field after them, here
    // one space and 15 characters, which is then trimmed; the final 0 and ZZ fall outside it.
    QTest::newRow("driver identification")
        << int(Codec::D1I) << QByteArray("\x01\x02\x03 RUD0000012345670 ZZ", 23)
        << QVariant(QStringLiteral("RUD000001234567"));
    // The length 9 is spelled out because the data begins with NUL, where a plain C string would
    // end. The literal is split because a hex escape swallows any hex digits that follow it, such
    // as the A in AB.
    QTest::newRow("driver identification drops control bytes") << int(Codec::D1I)
                                                               << QByteArray("\x00\x00\x00"
                                                                             "AB\x01\x7F"
                                                                             "CD",
                                                                             9)
                                                               << QVariant(QStringLiteral("ABCD"));
    // Leading and trailing spaces survive here, unlike in the CAN VIN rows below, so the two VIN
    // layouts can't share one text rule.
    QTest::newRow("VIN untrimmed") << int(Codec::VIN) << QByteArray(" WVWZZZ1JZXW00001")
                                   << QVariant(QStringLiteral(" WVWZZZ1JZXW00001"));
    QTest::newRow("nation keeps padding")
        << int(Codec::RMS) << QByteArray("A  ") << QVariant(QStringLiteral("A  "));
    // The first byte names the code page and the text follows it. With that byte alone the decode
    // still succeeds, with empty text.
    QTest::newRow("registration one byte") << int(Codec::VRN) << hex("05") << QVariant(QString());
    QTest::newRow("registration latin") << int(Codec::VRN)
                                        << QByteArray("\x05"
                                                      "AB1234CE     ")
                                        << QVariant(QStringLiteral("AB1234CE"));
    // Code page 05 selects ISO 8859-5: B0h, B2h and C1h are Cyrillic letters that look like A, B
    // and C. The padding spaces are trimmed.
    QTest::newRow("registration cyrillic in 8859-5")
        << int(Codec::VRN) << hex("05B0313233B2C137373720202020")
        << QVariant(QStringLiteral("А123ВС777"));
    QTest::newRow("registration other code page as Latin-1")
        << int(Codec::VRN) << hex("01C9") << QVariant(QStringLiteral("É"));
    QTest::newRow("tyre size untrimmed") << int(Codec::TS) << QByteArray("230/65 R15     ")
                                         << QVariant(QStringLiteral("230/65 R15     "));
    QTest::newRow("CAN VIN all NUL")
        << int(Codec::CAN_VIN) << QByteArray(17, '\0') << QVariant(QString());
    // One NUL anywhere empties the whole CAN VIN; the readable part before it is not kept. The
    // explicit length 7 keeps that NUL in the array.
    QTest::newRow("CAN VIN one NUL")
        << int(Codec::CAN_VIN) << QByteArray("WVWZZZ\0", 7) << QVariant(QString());
    QTest::newRow("CAN VIN trimmed") << int(Codec::CAN_VIN) << QByteArray(" WVWZZZ1JZXW000001 ")
                                     << QVariant(QStringLiteral("WVWZZZ1JZXW000001"));
    // One byte per item, joined with semicolons. CAN1 takes three items and ignores the fourth
    // byte, whereas CAN2_DK below takes four.
    QTest::newRow("CAN1") << int(Codec::CAN1) << hex("010201FF")
                          << QVariant(QStringLiteral("1;2;1"));
    QTest::newRow("CAN2_DK") << int(Codec::CAN2_DK) << hex("00010001")
                             << QVariant(QStringLiteral("0;1;0;1"));
    // Two single bytes, then one 16-bit number: 0E10h = 3600.
    QTest::newRow("B6") << int(Codec::B6) << hex("01010E10")
                        << QVariant(QStringLiteral("1;1;3600"));
    // Seven 16-bit numbers, high byte first: 010Eh = 270, 020Dh = 525, 021Ch = 540. That makes 14
    // bytes the least a PTO payload can have.
    QTest::newRow("PTO") << int(Codec::PTO) << hex("00FF010E020D021C000F002D021C")
                         << QVariant(QStringLiteral("255;270;525;540;15;45;540"));
    QTest::newRow("source speed") << int(Codec::SOURCE_SPEED) << hex("10FF")
                                  << QVariant(QStringLiteral("16;255"));
    QTest::newRow("DM1 one byte") << int(Codec::ENABLE_DM1) << hex("11") << QVariant(17);
    QTest::newRow("colour one byte")
        << int(Codec::ILLUMINATION_COLOR) << hex("0BFF") << QVariant(11);
    // A DID with no layout of its own decodes to its bytes as lowercase hex text, held in a
    // QByteArray and not a QString.
    QTest::newRow("DID outside the table") << 0x1234 << hex("AB01") << QVariant(QByteArray("ab01"));
}

void TestParameterCodec::decodesEachLayout()
{
    QFETCH(int, did);
    QFETCH(QByteArray, payload);
    QFETCH(QVariant, expected);

    CalibrationParameter parameter = row(quint16(did));
    // Set beforehand so that the check at the end proves decode clears the flag.
    parameter.modified = true;
    // Filled in first to show that a successful decode leaves the caller's error text alone and
    // doesn't clear it.
    QString error = QStringLiteral("untouched");
    QVERIFY(Codec::decode(parameter, payload, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    // QVariant equality can convert between numeric types, so 90 and 90.0 may compare equal.
    // Comparing the types first catches a layout that returns the wrong one.
    QCOMPARE(parameter.value.metaType(), expected.metaType());
    QCOMPARE(parameter.value, expected);
    QCOMPARE(parameter.raw, payload);
    QVERIFY(parameter.valid);
    QVERIFY(!parameter.modified);
}

void TestParameterCodec::shortPayloadKeepsThePreviousValue_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("message");

    // Each arg() call fills the lowest numbered marker left, so the first number is the received
    // length and the second the minimum.
    const QString text = QStringLiteral("DID payload is too short: %1, expected at least %2 bytes");
    QTest::newRow("TimeDate 7") << int(Codec::TD) << hex("001E0C09742973") << text.arg(7).arg(8);
    // The minimum of 3 covers only the bytes ahead of the text, so a driver identification may
    // arrive with its text cut short.
    QTest::newRow("driver id 2") << int(Codec::D1I) << hex("0102") << text.arg(2).arg(3);
    QTest::newRow("next date 2") << int(Codec::NEXT_DATE) << hex("0974") << text.arg(2).arg(3);
    QTest::newRow("CAN1 2") << int(Codec::CAN1) << hex("0102") << text.arg(2).arg(3);
    QTest::newRow("B7 3") << int(Codec::B7) << hex("01010E") << text.arg(3).arg(4);
    QTest::newRow("CAN1_DK 3") << int(Codec::CAN1_DK) << hex("000100") << text.arg(3).arg(4);
    QTest::newRow("PTO 13") << int(Codec::PTO) << hex("00FF010E020D021C000F002D02")
                            << text.arg(13).arg(14);
    QTest::newRow("source speed 1") << int(Codec::SOURCE_SPEED) << hex("01") << text.arg(1).arg(2);
    // A 16- or 32-bit number needs all its bytes; one byte is not a reading of 0.
    QTest::newRow("speed 1") << int(Codec::SPEED) << hex("5A") << text.arg(1).arg(2);
    QTest::newRow("workshop 1") << int(Codec::WORKSHOP) << hex("13") << text.arg(1).arg(2);
    QTest::newRow("pulses 1") << int(Codec::PULSES) << hex("17") << text.arg(1).arg(2);
    QTest::newRow("circumference 1") << int(Codec::L) << hex("42") << text.arg(1).arg(2);
    QTest::newRow("verify 1") << int(Codec::VERIFY) << hex("FF") << text.arg(1).arg(4);
    QTest::newRow("odometer 3") << int(Codec::ODOMETER) << hex("0000C8") << text.arg(3).arg(4);
}

void TestParameterCodec::shortPayloadKeepsThePreviousValue()
{
    QFETCH(int, did);
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);

    CalibrationParameter parameter = row(quint16(did));
    // A text no layout would produce from these bytes, so any write to value shows up.
    parameter.value = QStringLiteral("before");
    QString error;
    QVERIFY(!Codec::decode(parameter, payload, &error));
    QCOMPARE(error, message);
    // A payload that is too short still replaces raw, while value keeps its old content. After a
    // failure the two no longer describe the same reading, and valid is what tells them apart.
    QCOMPARE(parameter.raw, payload);
    QCOMPARE(parameter.value, QVariant(QStringLiteral("before")));
    QVERIFY(!parameter.valid);
    // The error pointer is optional, on the failing path as well.
    QVERIFY(!Codec::decode(parameter, payload, nullptr));
}

void TestParameterCodec::emptyPayloadLeavesTheParameterUnchanged()
{
    CalibrationParameter parameter = row(Codec::ECUSN);
    // An empty payload differs from a short one: raw is not replaced, so the bytes of the last
    // answer are still there.
    parameter.raw = "old";
    QString error;
    QVERIFY(!Codec::decode(parameter, QByteArray(), &error));
    QCOMPARE(error, QStringLiteral("DID payload is too short: 0, expected at least 1 bytes"));
    QCOMPARE(parameter.raw, QByteArray("old"));
    QVERIFY(!parameter.valid);
}

void TestParameterCodec::timeDateCarriesClampedOffsets_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("hours");

    // Both offsets are stored plus 125: 7Dh is 125, so 0 minutes, and 80h is 128, so 3 hours.
    QTest::newRow("moscow") << hex("001E0C0974297D80") << 0 << 3;
    // Byte 0 would mean -125 minutes and is held at -59. In the next row FFh would mean 130 hours
    // and is held at 23.
    QTest::newRow("lowest minute clamped") << hex("001E0C0974290080") << -59 << 3;
    QTest::newRow("highest hour clamped") << hex("001E0C0974297DFF") << 0 << 23;
    // 61h is 97, and 97 - 125 = -28; 7Ch is 124, and 124 - 125 = -1. Each offset has its own sign.
    QTest::newRow("half hour behind") << hex("001E0C097429617C") << -28 << -1;
}

void TestParameterCodec::timeDateCarriesClampedOffsets()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, minutes);
    QFETCH(int, hours);

    CalibrationParameter parameter = row(Codec::TD);
    QVERIFY(Codec::decode(parameter, payload, nullptr));
    QCOMPARE(parameter.minuteCorrection, minutes);
    QCOMPARE(parameter.hourCorrection, hours);
}

void TestParameterCodec::timeDateRoundTripsItsBytes()
{
    CalibrationParameter parameter = row(Codec::TD);
    const QByteArray payload = hex("001E0C0974297D80");
    QVERIFY(Codec::decode(parameter, payload, nullptr));
    QCOMPARE(Codec::encode(parameter, nullptr), payload);

    // Changing the corrections alters only the last two bytes: 30 + 125 = 155 = 9Bh and -23 + 125
    // = 102 = 66h. The clock fields are not shifted by them.
    parameter.hourCorrection = -23;
    parameter.minuteCorrection = 30;
    QCOMPARE(Codec::encode(parameter, nullptr), hex("001E0C0974299B66"));
}

void TestParameterCodec::encodesEachLayout_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    // Seconds are written in quarters: 7 * 4 = 28 = 1Ch. The local 12:30 goes out as it stands,
    // with no conversion to UTC, and a row that was never decoded writes offsets of 0 minutes and
    // 3 hours.
    QTest::newRow("TimeDate from an edited local value")
        << int(Codec::TD) << QVariant(QDateTime(QDate(2026, 9, 29), QTime(12, 30, 7)))
        << hex("1C1E0C0974297D80");
    QTest::newRow("speed 90") << int(Codec::SPEED) << QVariant(90.0) << hex("5A00");
    // 250.996 * 256 = 64254.976, which rounds to 64255 = FAFFh; cutting off the fraction would
    // give FAFEh.
    QTest::newRow("speed 250.996") << int(Codec::SPEED) << QVariant(250.996) << hex("FAFF");
    // 2136.0625 * 8 = 17088.5 goes up to 17089 = 42C1h. Rounding halves to even would give 42C0h.
    QTest::newRow("circumference half rounds away from zero")
        << int(Codec::L) << QVariant(2136.0625) << hex("42C1");
    QTest::newRow("circumference from text")
        << int(Codec::L) << QVariant(QStringLiteral("2136")) << hex("42C0");
    // 21474836.475 * 200 = 4294967295, the largest number four bytes can hold.
    QTest::newRow("odometer maximum")
        << int(Codec::ODOMETER) << QVariant(21474836.475) << hex("FFFFFFFF");
    QTest::newRow("odometer 1 km") << int(Codec::ODOMETER) << QVariant(1.0) << hex("000000C8");
    // Text that is no number writes zeros and reports no error, unlike the numeric lists, which
    // are refused.
    QTest::newRow("odometer not a number")
        << int(Codec::ODOMETER) << QVariant(QStringLiteral("x")) << hex("00000000");
    QTest::newRow("workshop 19") << int(Codec::WORKSHOP) << QVariant(uint(19)) << hex("0013");
    QTest::newRow("k 3600") << int(Codec::K) << QVariant(3600) << hex("0E10");
    QTest::newRow("DM1 17") << int(Codec::ENABLE_DM1) << QVariant(uint(17)) << hex("11");
    // 259 is 103h, and only its low byte 03 is written.
    QTest::newRow("priority low 8 bits") << int(Codec::CAN1_PRIORITY) << QVariant(259) << hex("03");
    QTest::newRow("next date") << int(Codec::NEXT_DATE) << QVariant(QDate(2026, 9, 29))
                               << hex("097429");
    QTest::newRow("VIN") << int(Codec::VIN) << QVariant(QStringLiteral("WVWZZZ1JZXW000001"))
                         << QByteArray("WVWZZZ1JZXW000001");
    QTest::newRow("nation keeps its padding")
        << int(Codec::RMS) << QVariant(QStringLiteral("A  ")) << QByteArray("A  ");
    // The encoder puts code page 05 in front of Latin text too, then pads the text with spaces to
    // 13 characters, 14 bytes in all.
    QTest::newRow("registration latin") << int(Codec::VRN) << QVariant(QStringLiteral("AB1234CE"))
                                        << QByteArray("\x05"
                                                      "AB1234CE     ");
    QTest::newRow("registration cyrillic")
        << int(Codec::VRN) << QVariant(QStringLiteral("А123ВС777"))
        << hex("05B0313233B2C137373720202020");
    // Twelve letters take one byte each in ISO 8859-5, so a single space fills the thirteenth
    // place.
    QTest::newRow("registration all twelve cyrillic letters")
        << int(Codec::VRN) << QVariant(QStringLiteral("АВЕКМНОРСТУХ"))
        << hex("05B0B2B5BABCBDBEC0C1C2C3C520");
    QTest::newRow("registration cut to 13")
        << int(Codec::VRN) << QVariant(QStringLiteral("12345678901234"))
        << QByteArray("\x05"
                      "1234567890123");
    QTest::newRow("tyre size padded") << int(Codec::TS) << QVariant(QStringLiteral("230/65 R15"))
                                      << QByteArray("230/65 R15     ");
    QTest::newRow("tyre size cut") << int(Codec::TS) << QVariant(QStringLiteral("1234567890123456"))
                                   << QByteArray("123456789012345");
    // The times sign is the single byte D7h, as in Latin-1, so padding to 15 counts it as one
    // character. The literal is split there because the following 2 would extend the hex escape.
    QTest::newRow("tyre size times sign") << int(Codec::TS) << QVariant(QStringLiteral("12×22.5"))
                                          << QByteArray("12\xD7"
                                                        "22.5        ");
    // An empty CAN VIN is written as 17 NUL bytes, which decode back to empty text.
    QTest::newRow("CAN VIN empty")
        << int(Codec::CAN_VIN) << QVariant(QString()) << QByteArray(17, '\0');
    QTest::newRow("CAN VIN") << int(Codec::CAN_VIN) << QVariant(QStringLiteral("WVWZZZ1JZXW000001"))
                             << QByteArray("WVWZZZ1JZXW000001");
    QTest::newRow("B6") << int(Codec::B6) << QVariant(QStringLiteral("1;1;3600"))
                        << hex("01010E10");
    // Items beyond the layout are not dropped: the fourth one adds a single byte, 07.
    QTest::newRow("B6 with a fourth item")
        << int(Codec::B6) << QVariant(QStringLiteral("1;1;3600;7")) << hex("01010E1007");
    // Spaces around an item are ignored; 6000 is 1770h.
    QTest::newRow("D6 trimmed items")
        << int(Codec::D6) << QVariant(QStringLiteral(" 0; 1 ;6000")) << hex("00011770");
    QTest::newRow("PTO") << int(Codec::PTO) << QVariant(QStringLiteral("255;270;525;540;15;45;540"))
                         << hex("00FF010E020D021C000F002D021C");
    // 300 is 12Ch, so an item too big for its byte loses its high part without an error.
    QTest::newRow("CAN1 low 8 bits")
        << int(Codec::CAN1) << QVariant(QStringLiteral("1;2;300")) << hex("01022C");
    QTest::newRow("CAN2_DK") << int(Codec::CAN2_DK) << QVariant(QStringLiteral("0;1;0;1"))
                             << hex("00010001");
    QTest::newRow("source speed") << int(Codec::SOURCE_SPEED) << QVariant(QStringLiteral("16;255"))
                                  << hex("10FF");
}

void TestParameterCodec::encodesEachLayout()
{
    QFETCH(int, did);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);

    CalibrationParameter parameter = row(quint16(did));
    parameter.value = value;
    QString error = QStringLiteral("untouched");
    // Comparing spaced hex text makes a failure show the differing bytes readably.
    QCOMPARE(Codec::encode(parameter, &error).toHex(' '), expected.toHex(' '));
    QCOMPARE(error, QStringLiteral("untouched"));
}

void TestParameterCodec::encodeRefusesUnwritableValues_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");

    // The messages are plain literals that Qt Test turns into QString for this column.
    QTest::newRow("TimeDate null") << int(Codec::TD) << QVariant() << "invalid TimeDate";
    QTest::newRow("TimeDate invalid")
        << int(Codec::TD) << QVariant(QDateTime()) << "invalid TimeDate";
    QTest::newRow("PTO empty") << int(Codec::PTO) << QVariant(QString())
                               << "invalid numeric list for PTO";
    // One empty item spoils the whole list; nothing is written for the good items beside it.
    QTest::newRow("PTO empty item") << int(Codec::PTO) << QVariant(QStringLiteral("255;;525"))
                                    << "invalid numeric list for PTO";
    // Items are digits only, so a plus sign is refused as well as a minus.
    QTest::newRow("CAN1 sign") << int(Codec::CAN1) << QVariant(QStringLiteral("1;+2;1"))
                               << "invalid numeric list for CAN1";
    QTest::newRow("CAN1 negative") << int(Codec::CAN1) << QVariant(QStringLiteral("1;-2;1"))
                                   << "invalid numeric list for CAN1";
    QTest::newRow("B7 letter") << int(Codec::B7) << QVariant(QStringLiteral("1;1;K"))
                               << "invalid numeric list for B7";
    // 4294967296 is 2^32, one more than 32 bits hold. An item is refused at that limit, not at the
    // width of the byte it is written to.
    QTest::newRow("source speed beyond 32 bits")
        << int(Codec::SOURCE_SPEED) << QVariant(QStringLiteral("1;4294967296"))
        << "invalid numeric list for SourceSpeed";
    // Decoding zero bytes gives this same null date and succeeds, so a row can be read without
    // error and still refuse to be written back.
    QTest::newRow("unusable next date")
        << int(Codec::NEXT_DATE) << QVariant(QDate()) << "invalid nextCalibrationDate";
}

void TestParameterCodec::encodeRefusesUnwritableValues()
{
    QFETCH(int, did);
    QFETCH(QVariant, value);
    QFETCH(QString, message);

    CalibrationParameter parameter = row(quint16(did));
    parameter.value = value;
    QString error;
    // The empty array is the sign of failure, and it has to come back even when the caller passes
    // no error pointer.
    QVERIFY(Codec::encode(parameter, &error).isEmpty());
    QCOMPARE(error, message);
    QVERIFY(Codec::encode(parameter, nullptr).isEmpty());
}

void TestParameterCodec::readOnlyParameterWritesItsRawBytes()
{
    CalibrationParameter serial = row(Codec::ECUSN);
    QVERIFY(Codec::decode(serial, QByteArray("12345678"), nullptr));
    // Encode must ignore the edited value and return the bytes that were read, so a read-only row
    // can't be altered through its value.
    serial.value = QStringLiteral("changed");
    QCOMPARE(Codec::encode(serial, nullptr), QByteArray("12345678"));

    // The value of this row is the hex text ab01, so encoding from it would send four characters
    // where the two raw bytes are due.
    CalibrationParameter outside = row(0x1234);
    QVERIFY(Codec::decode(outside, hex("AB01"), nullptr));
    QCOMPARE(Codec::encode(outside, nullptr), hex("AB01"));
}

void TestParameterCodec::cyrillicRegistrationRoundTrips()
{
    CalibrationParameter parameter = row(Codec::VRN);
    parameter.value = QStringLiteral("Х777ОР99");
    const QByteArray payload = Codec::encode(parameter, nullptr);
    QCOMPARE(payload.size(), 14);
    QVERIFY(!payload.contains('?'));
    // A second parameter reads the bytes back, so the text can't be left over from the first.
    CalibrationParameter readBack = row(Codec::VRN);
    QVERIFY(Codec::decode(readBack, payload, nullptr));
    QCOMPARE(readBack.value.toString(), QStringLiteral("Х777ОР99"));
}

void TestParameterCodec::anyPayloadDecodesOrFailsWithoutHarm()
{
    // Every length of hostile bytes for every row: a decoded value must also
    // show, check, encode and map to columns without reading past anything.
    QByteArray noise;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // multiplication wraps around by definition.
    quint32 seed = 12345;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.append(char((seed >> 16) & 0xFF));
    }
    // Besides the noise, all FFh pushes fields to their upper limit and all zeros gives null dates
    // and empty text.
    for (const QByteArray& source : {noise, QByteArray(40, '\xFF'), QByteArray(40, '\0')}) {
        for (const CalibrationParameter& fresh : Codec::descriptors()) {
            for (int length = 0; length <= source.size(); ++length) {
                // Decode writes into the parameter, so each length starts from its own copy of the
                // descriptor.
                CalibrationParameter parameter = fresh;
                const QByteArray payload = source.left(length);
                QString error;
                const bool decoded = Codec::decode(parameter, payload, &error);
                // The return value, the error text and the valid flag must agree: either all
                // report success or all report failure.
                QCOMPARE(decoded, error.isEmpty());
                QCOMPARE(parameter.valid, decoded);
                // Length 0 is left out because an empty payload doesn't touch raw.
                if (length > 0)
                    QCOMPARE(parameter.raw, payload);
                if (!decoded)
                    continue;
                // These results are not checked, since a decoded value may rightly be refused,
                // such as a null date. The calls only have to return without a crash.
                Codec::displayValue(parameter);
                Codec::validate(parameter, &error);
                Codec::encode(parameter, &error);
                Codec::databaseFields(parameter);
            }
        }
    }
}

OVRANT_TEST_MAIN(TestParameterCodec)
#include "tst_parameter_codec.moc"
