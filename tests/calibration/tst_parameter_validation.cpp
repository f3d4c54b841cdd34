/*
 * Tests which typed texts the codec accepts, which message it gives on refusal and what it stores
 * on success. validateDisplayValue() judges a text without touching the parameter,
 * setDisplayValue() also stores it, and validate() judges a value the parameter already holds. The
 * date rule compares against the current day and number texts follow the locale, so initTestCase()
 * fixes both for the whole run and cleanupTestCase() undoes it. The messages are held as constants
 * because one rule often serves several rows.
 */
#include "calibration_test_rows.h"
#include "test_main.h"

#include <QDateTime>
#include <QLocale>

using ovrant::calibration::CalibrationParameter;
using Codec = ovrant::calibration::CalibrationParameterCodec;
using ovrant::calibration::test::hex;
using ovrant::calibration::test::row;

namespace {

// Stands in for the system clock, so the rows for yesterday's, today's and tomorrow's dates keep
// their meaning on whatever day the tests run.
QDate fixedToday()
{
    return QDate(2026, 9, 28);
}

// These texts must match the codec's messages exactly. Where a parameter has several messages, the
// constant named in a row also shows which check refused the text, and so the order of the checks.
const QString kTimeDate = QStringLiteral(
    "ожидается дата и время в формате ЧЧ:ММ:СС ДД/ММ/ГГГГ, например 12:34:56 29/09/2026");
const QString kWorkshop = QStringLiteral("требуется целое число от 1 до 65535, например 19");
const QString kVinLength =
    QStringLiteral("VIN должен содержать ровно 17 заглавных символов (цифры и A-Z без I, O, Q), "
                   "например WVWZZZ1JZXW000001");
const QString kVinChars =
    QStringLiteral("VIN содержит недопустимые символы: разрешены цифры и заглавные A-Z, кроме I, "
                   "O, Q; пример WVWZZZ1JZXW000001");
const QString kNation =
    QStringLiteral("укажите код страны из списка тахографа из 3 символов, например RUS");
const QString kRegistrationLength =
    QStringLiteral("регистрационный номер должен содержать не более 13 символов; пример А123ВС777");
const QString kRegistrationChars =
    QStringLiteral("регистрационный номер содержит недопустимый символ: разрешены цифры, пробел и "
                   "буквы АВЕКМНОРСТУХ; пример А123ВС777");
const QString kConstant = QStringLiteral("требуется целое число от 1000 до 64255, например 3600");
const QString kCircumference =
    QStringLiteral("требуется целое число от 0 до 8031 мм, например 2136");
const QString kTyreLength =
    QStringLiteral("маркировка шин должна содержать не более 15 символов; пример 230/65 R15");
const QString kTyreChars =
    QStringLiteral("маркировка шин содержит недопустимый символ; пример 230/65 R15");
const QString kSpeed = QStringLiteral("требуется скорость от 0 до 250,996 км/ч, например 90,000");
const QString kDateFormat =
    QStringLiteral("ожидается дата в формате ДД.ММ.ГГГГ, например 29.09.2029");
const QString kDateLater = QStringLiteral(
    "дата следующей настройки должна быть позже сегодняшней даты; пример 29.09.2029");
const QString kOdometer =
    QStringLiteral("требуется неотрицательное число до 21474836,475 км, например 123456,789");
const QString kPulses = QStringLiteral("требуется целое число от 0 до 64255, например 6000");
const QString kCan =
    QStringLiteral("ожидается формат ВКЛ;скорость;разрядность, например 1;2;1 (или 0;0;0)");
const QString kCanDk = QStringLiteral("ожидаются 4 значения 0 или 1 через ';', например 0;1;0;1");
const QString kCanVinLength = QStringLiteral(
    "подменный VIN CAN должен содержать 17 символов или быть пустым; пример WVWZZZ1JZXW000001");
const QString kCanVinChars =
    QStringLiteral("подменный VIN CAN содержит недопустимые символы; пример WVWZZZ1JZXW000001");
const QString kInterval =
    QStringLiteral("период TCO1 должен быть 0 (20 мс) или 1 (50 мс), например 0");
const QString kPriority =
    QStringLiteral("приоритет TCO1 должен быть целым числом от 0 до 7, например 3");
const QString kInput =
    QStringLiteral("ожидается формат включение;уровень;K, например 1;1;3600 (K от 1000 до 64255)");
const QString kPtoCount = QStringLiteral(
    "режимы труда должны содержать 7 чисел через ';', например 255;270;525;540;15;45;540");
const QString kPtoNumbers =
    QStringLiteral("режимы труда должны содержать только целые числа 0..65535, например "
                   "255;270;525;540;15;45;540");
const QString kPtoRules =
    QStringLiteral("перерыв: 180..270 мин, отдых: 360..540 мин, минимальный перерыв: 10 или 15 "
                   "мин; пример 255;270;525;540;15;45;540");
const QString kBrightness =
    QStringLiteral("источник яркости должен быть 0, 1 или 2 (Ручной, CAN, A2), например 0");
const QString kSourceFormat =
    QStringLiteral("источник скорости задается как маска;результат, например 1;0");
const QString kSourceMask =
    QStringLiteral("маска источника скорости должна быть 1, 2, 4, 8 или 16, формат например 1;0");
const QString kDm1 =
    QStringLiteral("DM1 задаётся маской: 0 — выкл.; 1 — CAN1; 16 — CAN2; 17 — CAN1 и CAN2.");
const QString kColour = QStringLiteral("номер цвета подсветки должен быть от 0 до 11");

} // namespace

class TestParameterValidation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void checksEachRule_data();
    void checksEachRule();
    void storesTheTypedValue_data();
    void storesTheTypedValue();
    void refusedTextLeavesTheParameterUnchanged();
    void nationWithPaddingStaysValid();
    void validateChecksTheDisplayedValue_data();
    void validateChecksTheDisplayedValue();
    void unusableNextDateMustBeEnteredAgain();
};

void TestParameterValidation::initTestCase()
{
    // The source is stored in the codec, not in a parameter, so it affects later calls throughout
    // the process until it is replaced.
    Codec::setTodaySource(&fixedToday);
    QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
}

void TestParameterValidation::cleanupTestCase()
{
    Codec::setTodaySource(nullptr);
    QLocale::setDefault(QLocale::c());
}

void TestParameterValidation::checksEachRule_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");

    // An empty refusal means that the text must be accepted; the test derives the expected return
    // value from it.
    const QString ok;
    QTest::newRow("time ok") << int(Codec::TD) << "12:34:56 29/09/2026" << ok;
    QTest::newRow("time with points") << int(Codec::TD) << "12:34:56 29.09.2026" << kTimeDate;
    // The layout is right but April has 30 days, so matching the pattern is not enough: the date
    // must exist.
    QTest::newRow("time 31 April") << int(Codec::TD) << "12:34:56 31/04/2026" << kTimeDate;
    QTest::newRow("workshop 19") << int(Codec::WORKSHOP) << "19" << ok;
    QTest::newRow("workshop 0") << int(Codec::WORKSHOP) << "0" << kWorkshop;
    QTest::newRow("workshop 65536") << int(Codec::WORKSHOP) << "65536" << kWorkshop;
    QTest::newRow("VIN ok") << int(Codec::VIN) << "WVWZZZ1JZXW000001" << ok;
    QTest::newRow("VIN empty") << int(Codec::VIN) << "" << kVinLength;
    // The VIN is not trimmed. With the blank it has 18 characters and gets the length message,
    // although a blank is also a forbidden character, so length is checked first.
    QTest::newRow("VIN leading blank") << int(Codec::VIN) << " WVWZZZ1JZXW000001" << kVinLength;
    QTest::newRow("VIN with I") << int(Codec::VIN) << "WVWZZZ1JZXW00000I" << kVinChars;
    QTest::newRow("VIN with O") << int(Codec::VIN) << "WVWZZZ1JZXW00000O" << kVinChars;
    QTest::newRow("VIN with Q") << int(Codec::VIN) << "WVWZZZ1JZXW00000Q" << kVinChars;
    QTest::newRow("VIN lower case") << int(Codec::VIN) << "wvwzzz1jzxw000001" << kVinChars;
    QTest::newRow("nation RUS") << int(Codec::RMS) << "RUS" << ok;
    QTest::newRow("nation rus") << int(Codec::RMS) << "rus" << kNation;
    // The nation code takes up exactly three characters, padding included. "A" is refused while
    // "A" with two blanks passes, so trimming this field would turn a good code into a bad one.
    QTest::newRow("nation A") << int(Codec::RMS) << "A" << kNation;
    QTest::newRow("nation A padded") << int(Codec::RMS) << "A  " << ok;
    QTest::newRow("nation blanks") << int(Codec::RMS) << "   " << ok;
    QTest::newRow("nation WLD") << int(Codec::RMS) << "WLD" << ok;
    QTest::newRow("nation empty") << int(Codec::RMS) << "" << kNation;
    QTest::newRow("registration empty") << int(Codec::VRN) << "" << ok;
    QTest::newRow("registration cyrillic") << int(Codec::VRN) << "А123ВС777" << ok;
    // These letters are Latin though they look like the Cyrillic ones above; both alphabets are
    // accepted for the shapes they share.
    QTest::newRow("registration latin") << int(Codec::VRN) << "A123BC 77" << ok;
    QTest::newRow("registration 14") << int(Codec::VRN) << "А123ВС77712345" << kRegistrationLength;
    QTest::newRow("registration Д") << int(Codec::VRN) << "Д123ВС777" << kRegistrationChars;
    QTest::newRow("registration lower") << int(Codec::VRN) << "а123вс777" << kRegistrationChars;
    // The rows sit on both sides of each limit: 999 and 64256 are refused, 1000 and 64255 pass.
    // Blanks around the number are ignored, but a sign is not, so even "+3600" is refused.
    QTest::newRow("k 999") << int(Codec::K) << "999" << kConstant;
    QTest::newRow("k 64256") << int(Codec::K) << "64256" << kConstant;
    QTest::newRow("k 1000") << int(Codec::K) << "1000" << ok;
    QTest::newRow("k 64255") << int(Codec::K) << "64255" << ok;
    QTest::newRow("k blanks") << int(Codec::K) << "  3600 " << ok;
    QTest::newRow("k negative") << int(Codec::K) << "-5" << kConstant;
    QTest::newRow("k plus") << int(Codec::K) << "+3600" << kConstant;
    QTest::newRow("k empty") << int(Codec::K) << "" << kConstant;
    QTest::newRow("w 3600") << int(Codec::W) << "3600" << ok;
    QTest::newRow("circumference 2136") << int(Codec::L) << "2136" << ok;
    // The circumference must be typed as a whole number, even though it is stored as a double and
    // can be displayed with a fraction.
    QTest::newRow("circumference 2136,5") << int(Codec::L) << "2136,5" << kCircumference;
    QTest::newRow("circumference 8032") << int(Codec::L) << "8032" << kCircumference;
    QTest::newRow("tyre empty") << int(Codec::TS) << "" << ok;
    QTest::newRow("tyre 230/65 R15") << int(Codec::TS) << "230/65 R15" << ok;
    QTest::newRow("tyre 315/80 R22.5") << int(Codec::TS) << "315/80 R22.5" << ok;
    QTest::newRow("tyre times sign") << int(Codec::TS) << "12×22.5-*" << ok;
    // The tyre marking is text, not a number, so the decimal comma of the locale does not apply:
    // R22.5 passes and R22,5 is a forbidden character.
    QTest::newRow("tyre comma") << int(Codec::TS) << "315/80 R22,5" << kTyreChars;
    // Sixteen characters, one over the limit of 15, and made up of otherwise allowed-looking text,
    // so that the length message is the one expected.
    QTest::newRow("tyre 16") << int(Codec::TS) << "315/80 R22.5 XYZ" << kTyreLength;
    QTest::newRow("speed 90,000") << int(Codec::SPEED) << "90,000" << ok;
    // A decimal point is accepted although the default locale is Russian, and means 90 and not
    // 90000, which would exceed the limit.
    QTest::newRow("speed 90.000") << int(Codec::SPEED) << "90.000" << ok;
    QTest::newRow("speed 250,996") << int(Codec::SPEED) << "250,996" << ok;
    QTest::newRow("speed 250,997") << int(Codec::SPEED) << "250,997" << kSpeed;
    QTest::newRow("speed -1") << int(Codec::SPEED) << "-1" << kSpeed;
    QTest::newRow("speed text") << int(Codec::SPEED) << "быстро" << kSpeed;
    QTest::newRow("next date later") << int(Codec::NEXT_DATE) << "29.09.2029" << ok;
    // Today is fixed at 28.09.2026. The next day is the earliest date that passes; the same day is
    // refused, so the comparison is strict.
    QTest::newRow("next date tomorrow") << int(Codec::NEXT_DATE) << "29.09.2026" << ok;
    QTest::newRow("next date today") << int(Codec::NEXT_DATE) << "28.09.2026" << kDateLater;
    QTest::newRow("next date past") << int(Codec::NEXT_DATE) << "01.01.2020" << kDateLater;
    QTest::newRow("next date slashes") << int(Codec::NEXT_DATE) << "29/09/2029" << kDateFormat;
    QTest::newRow("next date empty") << int(Codec::NEXT_DATE) << "" << kDateFormat;
    // The blank between the digit groups is accepted, so a number shown with grouping can be typed
    // back.
    QTest::newRow("odometer grouped") << int(Codec::ODOMETER) << "123 456,789" << ok;
    QTest::newRow("odometer maximum") << int(Codec::ODOMETER) << "21474836,475" << ok;
    QTest::newRow("odometer above") << int(Codec::ODOMETER) << "21474836,476" << kOdometer;
    QTest::newRow("odometer negative") << int(Codec::ODOMETER) << "-0,5" << kOdometer;
    QTest::newRow("pulses 6000") << int(Codec::PULSES) << "6000" << ok;
    QTest::newRow("pulses 0") << int(Codec::PULSES) << "0" << ok;
    QTest::newRow("pulses 64256") << int(Codec::PULSES) << "64256" << kPulses;
    QTest::newRow("CAN1 1;2;1") << int(Codec::CAN1) << "1;2;1" << ok;
    QTest::newRow("CAN1 0;0;0") << int(Codec::CAN1) << "0;0;0" << ok;
    // Blanks around the single fields are ignored too, not just those at the ends of the text.
    QTest::newRow("CAN2 blanks") << int(Codec::CAN2) << " 1 ; 3 ; 0 " << ok;
    QTest::newRow("CAN1 1;4;1") << int(Codec::CAN1) << "1;4;1" << kCan;
    QTest::newRow("CAN1 1;2") << int(Codec::CAN1) << "1;2" << kCan;
    // An empty field between two separators still counts as a field and is refused; it must not be
    // skipped or read as 0.
    QTest::newRow("CAN1 1;;1") << int(Codec::CAN1) << "1;;1" << kCan;
    QTest::newRow("CAN1 2;0;0") << int(Codec::CAN1) << "2;0;0" << kCan;
    QTest::newRow("CAN1_DK 0;1;0;1") << int(Codec::CAN1_DK) << "0;1;0;1" << ok;
    QTest::newRow("CAN2_DK 0;1;0;2") << int(Codec::CAN2_DK) << "0;1;0;2" << kCanDk;
    QTest::newRow("CAN2_DK three") << int(Codec::CAN2_DK) << "0;1;0" << kCanDk;
    // Unlike the vehicle's own VIN, the CAN VIN may be empty. If it has content, it needs 17
    // characters from the permitted set.
    QTest::newRow("CAN VIN empty") << int(Codec::CAN_VIN) << "" << ok;
    QTest::newRow("CAN VIN ok") << int(Codec::CAN_VIN) << "WVWZZZ1JZXW000001" << ok;
    QTest::newRow("CAN VIN 16") << int(Codec::CAN_VIN) << "WVWZZZ1JZXW00000" << kCanVinLength;
    QTest::newRow("CAN VIN O") << int(Codec::CAN_VIN) << "WVWZZZ1JZXW00000O" << kCanVinChars;
    QTest::newRow("interval 0") << int(Codec::CAN1_INTERVAL) << "0" << ok;
    QTest::newRow("interval 1") << int(Codec::CAN2_INTERVAL) << " 1 " << ok;
    QTest::newRow("interval 0;0") << int(Codec::CAN1_INTERVAL) << "0;0" << kInterval;
    QTest::newRow("interval 2") << int(Codec::CAN2_INTERVAL) << "2" << kInterval;
    QTest::newRow("priority 7") << int(Codec::CAN1_PRIORITY) << "7" << ok;
    QTest::newRow("priority 8") << int(Codec::CAN2_PRIORITY) << "8" << kPriority;
    QTest::newRow("B6 1;1;3600") << int(Codec::B6) << "1;1;3600" << ok;
    QTest::newRow("B7 K 999") << int(Codec::B7) << "1;1;999" << kInput;
    QTest::newRow("D6 level 2") << int(Codec::D6) << "1;2;3600" << kInput;
    // The limits in the second and fourth fields are each preceded by a warning time 15 minutes
    // earlier: 270 - 15 = 255 and 540 - 15 = 525. The next row does the same at the lower ends,
    // with 180 - 15 = 165 and 360 - 15 = 345.
    QTest::newRow("PTO ok") << int(Codec::PTO) << "255;270;525;540;15;45;540" << ok;
    QTest::newRow("PTO break 10") << int(Codec::PTO) << "165;180;345;360;10;0;0" << ok;
    // The three messages follow the order of the checks: first the number of fields, then whether
    // each is an integer up to 65535, then how the times relate to one another.
    QTest::newRow("PTO six") << int(Codec::PTO) << "255;270;525;540;15;45" << kPtoCount;
    QTest::newRow("PTO 70000") << int(Codec::PTO) << "255;270;525;540;15;45;70000" << kPtoNumbers;
    QTest::newRow("PTO empty field") << int(Codec::PTO) << "255;270;;540;15;45;540" << kPtoNumbers;
    // 250 breaks the 15-minute distance to 270, while the other fields are those of the accepted
    // row.
    QTest::newRow("PTO pre-warning") << int(Codec::PTO) << "250;270;525;540;15;45;540" << kPtoRules;
    QTest::newRow("PTO minimum break 12")
        << int(Codec::PTO) << "255;270;525;540;12;45;540" << kPtoRules;
    // Both warning times keep their distance of 15, so the refusal comes from the ranges: 555 is
    // above 270 for the break and above 540 for the rest.
    QTest::newRow("PTO rest 555") << int(Codec::PTO) << "540;555;540;555;15;45;540" << kPtoRules;
    QTest::newRow("brightness 2") << int(Codec::BRIGHTNESS) << "2" << ok;
    QTest::newRow("brightness 3") << int(Codec::BRIGHTNESS) << "3" << kBrightness;
    QTest::newRow("source 1;0") << int(Codec::SOURCE_SPEED) << "1;0" << ok;
    // The mask must be a single bit, which is why 3 is refused below. The second number may go up
    // to 255; 256 is refused with the mask message, as there is no separate one for it.
    QTest::newRow("source 16;255") << int(Codec::SOURCE_SPEED) << "16;255" << ok;
    QTest::newRow("source 3;0") << int(Codec::SOURCE_SPEED) << "3;0" << kSourceMask;
    QTest::newRow("source 1;256") << int(Codec::SOURCE_SPEED) << "1;256" << kSourceMask;
    QTest::newRow("source single") << int(Codec::SOURCE_SPEED) << "1" << kSourceFormat;
    QTest::newRow("DM1 0") << int(Codec::ENABLE_DM1) << "0" << ok;
    QTest::newRow("DM1 1") << int(Codec::ENABLE_DM1) << "1" << ok;
    QTest::newRow("DM1 16") << int(Codec::ENABLE_DM1) << "16" << ok;
    // 17 is 1 + 16, both CAN channels together. Other bits are refused even when combined with a
    // permitted one, as in 18 = 16 + 2.
    QTest::newRow("DM1 17") << int(Codec::ENABLE_DM1) << "17" << ok;
    QTest::newRow("DM1 2") << int(Codec::ENABLE_DM1) << "2" << kDm1;
    QTest::newRow("DM1 18") << int(Codec::ENABLE_DM1) << "18" << kDm1;
    QTest::newRow("colour 11") << int(Codec::ILLUMINATION_COLOR) << "11" << ok;
    QTest::newRow("colour 12") << int(Codec::ILLUMINATION_COLOR) << "12" << kColour;
    // Parameters without a rule of their own accept whatever is typed, including separators that
    // matter elsewhere.
    QTest::newRow("serial any text") << int(Codec::ECUSN) << "что угодно; 1;;" << ok;
    QTest::newRow("verify any text") << int(Codec::VERIFY) << "x" << ok;
    QTest::newRow("outside the table") << 0x1234 << "x" << ok;
}

void TestParameterValidation::checksEachRule()
{
    QFETCH(int, did);
    QFETCH(QString, text);
    QFETCH(QString, refusal);

    const CalibrationParameter parameter = row(quint16(did));
    // The text "before" reveals a write to the error string: an accepted text must leave it as it
    // was, so callers cannot use an empty string as the sign of success unless they clear it
    // first.
    QString error = QStringLiteral("before");
    QCOMPARE(Codec::validateDisplayValue(parameter, text, &error), refusal.isEmpty());
    QCOMPARE(error, refusal.isEmpty() ? QStringLiteral("before") : refusal);
    // The verdict must be the same when the caller does not want a message.
    QCOMPARE(Codec::validateDisplayValue(parameter, text, nullptr), refusal.isEmpty());
}

void TestParameterValidation::storesTheTypedValue_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    // Typed time is stored as local time, which is what this QDateTime constructor produces. In a
    // zone other than UTC, a UTC value with the same digits would be another moment and fail the
    // comparison.
    QTest::newRow("time local") << int(Codec::TD) << "12:34:56 29/09/2026"
                                << QVariant(QDateTime(QDate(2026, 9, 29), QTime(12, 34, 56)));
    QTest::newRow("next date") << int(Codec::NEXT_DATE) << "29.09.2029"
                               << QVariant(QDate(2029, 9, 29));
    QTest::newRow("circumference as double") << int(Codec::L) << "2136" << QVariant(2136.0);
    QTest::newRow("speed") << int(Codec::SPEED) << "90,000" << QVariant(90.0);
    QTest::newRow("odometer") << int(Codec::ODOMETER) << "123 456,789" << QVariant(123456.789);
    QTest::newRow("k trimmed") << int(Codec::K) << " 3600 " << QVariant(uint(3600));
    QTest::newRow("interval") << int(Codec::CAN1_INTERVAL) << "1" << QVariant(uint(1));
    QTest::newRow("DM1") << int(Codec::ENABLE_DM1) << "17" << QVariant(uint(17));
    QTest::newRow("list trimmed") << int(Codec::B6) << " 1;1;3600 "
                                  << QVariant(QStringLiteral("1;1;3600"));
    QTest::newRow("registration trimmed")
        << int(Codec::VRN) << " А123ВС777 " << QVariant(QStringLiteral("А123ВС777"));
    // The exception to trimming: the trailing blanks belong to the three-character code.
    QTest::newRow("nation keeps padding")
        << int(Codec::RMS) << "A  " << QVariant(QStringLiteral("A  "));
    // Storing does not check access, so a read-only row takes text as well; keeping such rows from
    // being edited is up to the caller.
    QTest::newRow("read-only trimmed")
        << int(Codec::ECUSN) << "  12345 " << QVariant(QStringLiteral("12345"));
}

void TestParameterValidation::storesTheTypedValue()
{
    QFETCH(int, did);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);

    CalibrationParameter parameter = row(quint16(did));
    parameter.raw = "raw";
    QString error = QStringLiteral("before");
    QVERIFY(Codec::setDisplayValue(parameter, text, &error));
    QCOMPARE(error, QStringLiteral("before"));
    // The type is compared first because QVariant equality converts between number types: int 3600
    // equals uint 3600, and a change of stored type would slip past the value check alone.
    QCOMPARE(parameter.value.metaType(), expected.metaType());
    QCOMPARE(parameter.value, expected);
    // A stored edit sets modified and leaves valid false, and raw keeps its former bytes. So raw
    // does not reflect the new value until something encodes it.
    QVERIFY(parameter.modified);
    QVERIFY(!parameter.valid);
    QCOMPARE(parameter.raw, QByteArray("raw"));
}

void TestParameterValidation::refusedTextLeavesTheParameterUnchanged()
{
    CalibrationParameter parameter = row(Codec::K);
    // 0x0E10 is 14 * 256 + 16 = 3600. Decoding first gives the parameter a good value and sets
    // valid, so there is something a refused text could damage.
    QVERIFY(Codec::decode(parameter, hex("0E10"), nullptr));
    QString error;
    QVERIFY(!Codec::setDisplayValue(parameter, QStringLiteral("999"), &error));
    QCOMPARE(error, kConstant);
    QCOMPARE(parameter.value, QVariant(3600));
    QVERIFY(!parameter.modified);
    QVERIFY(parameter.valid);
}

void TestParameterValidation::nationWithPaddingStaysValid()
{
    CalibrationParameter parameter = row(Codec::RMS);
    QVERIFY(Codec::setDisplayValue(parameter, QStringLiteral("A  "), nullptr));
    QString error;
    QVERIFY2(Codec::validate(parameter, &error), qPrintable(error));
    // The padding has to survive storing, checking and encoding: three bytes go out, not one.
    QCOMPARE(Codec::encode(parameter, nullptr), QByteArray("A  "));
    QVERIFY(Codec::setDisplayValue(parameter, QStringLiteral("RUS"), nullptr));
    QVERIFY(Codec::validate(parameter, nullptr));
}

void TestParameterValidation::validateChecksTheDisplayedValue_data()
{
    QTest::addColumn<int>("did");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("refusal");

    // A value that came from the device can fail the rule for typed text: this one has a fraction,
    // which the codec can display but does not accept as input.
    QTest::newRow("circumference fraction") << int(Codec::L) << hex("61B4") << kCircumference;
    QTest::newRow("circumference whole") << int(Codec::L) << hex("42C0") << QString();
    // The payload holds month 1, day 4 / 4 = 1 and year 1985 + 0x24 = 2021, well before the fixed
    // day. In the next row the year byte 0x29 gives 2026 and the date 29.09.2026, one day after
    // it.
    QTest::newRow("past next date") << int(Codec::NEXT_DATE) << hex("010424") << kDateLater;
    QTest::newRow("future next date") << int(Codec::NEXT_DATE) << hex("097429") << QString();
    QTest::newRow("padded nation") << int(Codec::RMS) << QByteArray("A  ") << QString();
    QTest::newRow("TimeDate") << int(Codec::TD) << hex("001E0C0974297D80") << QString();
    QTest::newRow("speed 90 in ru") << int(Codec::SPEED) << hex("5A00") << QString();
    // The three bytes are the three fields, so this is 1;4;1, the same text that is refused when
    // typed.
    QTest::newRow("CAN1 bad") << int(Codec::CAN1) << hex("010401") << kCan;
    // Seven two-byte numbers, high byte first: 0x00FF = 255, 0x010E = 270, 0x020D = 525, 0x021C =
    // 540, 0x000F = 15, 0x002D = 45 and 540 again.
    QTest::newRow("PTO") << int(Codec::PTO) << hex("00FF010E020D021C000F002D021C") << QString();
}

void TestParameterValidation::validateChecksTheDisplayedValue()
{
    QFETCH(int, did);
    QFETCH(QByteArray, payload);
    QFETCH(QString, refusal);

    CalibrationParameter parameter = row(quint16(did));
    // Decoding must succeed even for the rows that are refused afterwards: it reads what the
    // payload says, and judging the value is left to validate().
    QVERIFY(Codec::decode(parameter, payload, nullptr));
    QString error;
    QCOMPARE(Codec::validate(parameter, &error), refusal.isEmpty());
    QCOMPARE(error, refusal);
}

void TestParameterValidation::unusableNextDateMustBeEnteredAgain()
{
    CalibrationParameter parameter = row(Codec::NEXT_DATE);
    // Zero bytes do not form a date, yet decoding succeeds and marks the parameter valid. So valid
    // means that the payload was read, not that the value may be written back.
    QVERIFY(Codec::decode(parameter, hex("000000"), nullptr));
    QVERIFY(parameter.valid);
    QCOMPARE(Codec::displayValue(parameter), QString());
    QString error;
    QVERIFY(!Codec::validate(parameter, &error));
    // The unusable date is displayed as an empty text, and that is what gets checked; hence the
    // message about the format and not the one about a later date.
    QCOMPARE(error, kDateFormat);
    // An empty result is how encode() reports failure here, so a caller must test for it before
    // sending.
    QVERIFY(Codec::encode(parameter, nullptr).isEmpty());

    QVERIFY(Codec::setDisplayValue(parameter, QStringLiteral("29.09.2029"), nullptr));
    QVERIFY(Codec::validate(parameter, nullptr));
    // Encoding runs the date layout backwards: month 9, day 29 * 4 = 116 = 0x74, year 2029 - 1985
    // = 44 = 0x2C.
    QCOMPARE(Codec::encode(parameter, nullptr), hex("09742C"));
}

OVRANT_TEST_MAIN(TestParameterValidation)
#include "tst_parameter_validation.moc"
