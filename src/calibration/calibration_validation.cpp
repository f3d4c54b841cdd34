/*
 * Checks text entered for a calibration parameter and stores it as a typed value.
 * setDisplayValue() first calls validateDisplayValue(), which picks the rule by data identifier,
 * and then parses the same text again into a date, number or string. validate() runs a value
 * already held through the same rules by way of its display text. The helpers report refusal
 * through fail(), which returns false, so a rule can be written as a condition followed by "||
 * fail(...)". The one piece of changeable state is the replaceable source of today's date, which
 * the rule for the next calibration date uses.
 */
#include "calibration/calibration_internal.h"
#include "calibration/calibration_parameter_codec.h"
#include "logging/clock.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <functional>

namespace ovrant::calibration {

using Codec = CalibrationParameterCodec;
using detail::fail;
using detail::readUnsigned;

namespace {

// Atomic, so the source can be replaced while another thread is validating; null selects the
// clock.
std::atomic<Codec::TodaySource> todaySource{nullptr};

// Entries are compared whole, blanks included: "A  " is in the list and "A" is not. The first
// entry, three blanks, is also an accepted input.
const QStringList& nationCodes()
{
    // The regulation's nation codes 0x00..0x33 padded to three characters,
    // then the three group codes.
    static const QStringList codes = {
        QStringLiteral("   "), QStringLiteral("A  "), QStringLiteral("AL "), QStringLiteral("AND"),
        QStringLiteral("ARM"), QStringLiteral("AZ "), QStringLiteral("B  "), QStringLiteral("BG "),
        QStringLiteral("BIH"), QStringLiteral("BY "), QStringLiteral("CH "), QStringLiteral("CY "),
        QStringLiteral("CZ "), QStringLiteral("D  "), QStringLiteral("DK "), QStringLiteral("E  "),
        QStringLiteral("EST"), QStringLiteral("F  "), QStringLiteral("FIN"), QStringLiteral("FL "),
        QStringLiteral("FR "), QStringLiteral("UK "), QStringLiteral("GE "), QStringLiteral("GR "),
        QStringLiteral("H  "), QStringLiteral("HR "), QStringLiteral("I  "), QStringLiteral("IRL"),
        QStringLiteral("IS "), QStringLiteral("KZ "), QStringLiteral("L  "), QStringLiteral("LT "),
        QStringLiteral("LV "), QStringLiteral("M  "), QStringLiteral("MC "), QStringLiteral("MD "),
        QStringLiteral("MK "), QStringLiteral("N  "), QStringLiteral("NL "), QStringLiteral("P  "),
        QStringLiteral("PL "), QStringLiteral("RO "), QStringLiteral("RSM"), QStringLiteral("RUS"),
        QStringLiteral("S  "), QStringLiteral("SK "), QStringLiteral("SLO"), QStringLiteral("TM "),
        QStringLiteral("TR "), QStringLiteral("UA "), QStringLiteral("V  "), QStringLiteral("SRB"),
        QStringLiteral("EC "), QStringLiteral("EUR"), QStringLiteral("WLD"),
    };
    return codes;
}

// Capital letters and digits without I, O and Q. The text is not converted first, so lower case is
// refused.
const QRegularExpression& vinPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-HJ-NPR-Z]{17}$"));
    return pattern;
}

// The same character rule as vinPattern(), held separately, so a change to one doesn't reach the
// other.
const QRegularExpression& canVinPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-HJ-NPR-Z]{17}$"));
    return pattern;
}

// The class holds twelve Cyrillic capitals and their Latin look-alikes, so a number typed in
// either alphabet passes. The two sets look the same in the source but are different characters;
// keep both when editing. An empty text matches too.
const QRegularExpression& registrationPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9 АВЕКМНОРСТУХABEKMHOPCTYX]*$"));
    return pattern;
}

// Inside the brackets the point and the asterisk stand for themselves, and the hyphen is escaped
// so that it doesn't form a range. An empty text matches.
const QRegularExpression& tyrePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z\\s/R.\\-*×]*$"));
    return pattern;
}

// Both limits are inclusive and blanks around the number are ignored, so " 19 " passes where "+19"
// and "19.0" don't. All refusals share the one message, which therefore has to state both the
// format and the range.
bool unsignedReader(const QString& text, quint32 minimum, quint32 maximum, QString* error,
                    const QString& message)
{
    const QString trimmed = text.trimmed();
    quint32 number = 0;
    // The order matters: number is compared with the limits only after readUnsigned() has
    // succeeded.
    if (trimmed.isEmpty() || trimmed.startsWith(u'-') || !readUnsigned(trimmed, &number) ||
        number < minimum || number > maximum)
        return fail(error, message);
    return true;
}

// Inclusive limits on a number that may have a fraction. What counts as a number is left to
// parseDecimal(), which setDisplayValue() uses again to store the value.
bool decimalReader(const QString& text, double minimum, double maximum, QString* error,
                   const QString& message)
{
    double number = 0;
    if (!Codec::parseDecimal(text, &number) || number < minimum || number > maximum)
        return fail(error, message);
    return true;
}

using FieldAcceptor = std::function<bool(int index, quint32 value)>;

// Requires exactly count numbers separated by ";" and hands each to accept with its zero-based
// position. Blanks around a number are allowed.
bool listReader(const QString& text, int count, const FieldAcceptor& accept, QString* error,
                const QString& message)
{
    // Empty parts are kept so that they count: "1;;1" has three parts and fails on the empty one,
    // and "1;2;1;" has four and fails on the count.
    const QStringList parts = text.split(u';', Qt::KeepEmptyParts);
    if (parts.size() != count)
        return fail(error, message);
    for (int i = 0; i < parts.size(); ++i) {
        quint32 number = 0;
        if (!readUnsigned(parts[i].trimmed(), &number) || !accept(i, number))
            return fail(error, message);
    }
    return true;
}

bool lengthAtMost(const QString& text, qsizetype length, QString* error, const QString& message)
{
    return text.size() <= length || fail(error, message);
}

bool matches(const QRegularExpression& pattern, const QString& text, QString* error,
             const QString& message)
{
    return pattern.match(text).hasMatch() || fail(error, message);
}

// Checks seven minute values that depend on each other, in three stages with their own messages:
// the count, then each number, then the relations. The order of the fields is that of the PTO
// columns in the journal table.
bool validatePto(const QString& text, QString* error)
{
    const QStringList parts = text.split(u';', Qt::KeepEmptyParts);
    if (parts.size() != 7)
        return fail(error, QStringLiteral("режимы труда должны содержать 7 чисел через ';', "
                                          "например 255;270;525;540;15;45;540"));
    quint32 f[7] = {};
    for (int i = 0; i < 7; ++i) {
        // The limit of 65535 also keeps the additions of 15 below far from overflow.
        if (!readUnsigned(parts[i].trimmed(), &f[i]) || f[i] > 65535)
            return fail(error, QStringLiteral("режимы труда должны содержать только целые числа "
                                              "0..65535, например 255;270;525;540;15;45;540"));
    }
    // In 255;270;525;540;15;45;540 the second value is 255 + 15 and the fourth is 525 + 15, both
    // within their limits, and the fifth is 15. The first and third need no range of their own:
    // the sums confine them to 165..255 and 345..525. The last two are held only to 0..65535.
    const bool accepted = f[1] >= 180 && f[1] <= 270 && f[3] >= 360 && f[3] <= 540 &&
                          f[1] == f[0] + 15 && f[3] == f[2] + 15 && (f[4] == 10 || f[4] == 15);
    return accepted ||
           fail(error, QStringLiteral("перерыв: 180..270 мин, отдых: 360..540 мин, минимальный "
                                      "перерыв: 10 или 15 мин; пример 255;270;525;540;15;45;540"));
}

// The mask must have exactly one of its five lowest bits set, so 3 is refused although it is in
// range; the result may be any number up to 255.
bool validateSourceSpeed(const QString& text, QString* error)
{
    const QStringList parts = text.split(u';', Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return fail(error,
                    QStringLiteral("источник скорости задается как маска;результат, например 1;0"));
    quint32 mask = 0;
    quint32 result = 0;
    const bool accepted =
        readUnsigned(parts[0].trimmed(), &mask) && readUnsigned(parts[1].trimmed(), &result) &&
        (mask == 1 || mask == 2 || mask == 4 || mask == 8 || mask == 16) && result <= 255;
    return accepted || fail(error, QStringLiteral("маска источника скорости должна быть 1, 2, 4, "
                                                  "8 или 16, формат например 1;0"));
}

// Used both for checking and for storing, so the two can't disagree about the format. HH is the
// 24-hour clock, and case matters: mm is minutes and MM is the month. Text that doesn't fit gives
// an invalid date-time.
QDateTime parseTimeDate(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("HH:mm:ss dd/MM/yyyy"));
}

// As with parseTimeDate(), one parser serves the check and the assignment; an impossible date such
// as 31.02.2029 comes back invalid.
QDate parseNextDate(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

// Identifiers whose value is kept as an unsigned integer. An identifier belongs here only if its
// rule admits nothing but one whole number; otherwise setDisplayValue() would leave the old value
// in place and still report success. L is absent because it is stored as a double.
bool storesInteger(quint16 did)
{
    switch (did) {
    case Codec::WORKSHOP:
    case Codec::K:
    case Codec::W:
    case Codec::PULSES:
    case Codec::CAN1_INTERVAL:
    case Codec::CAN2_INTERVAL:
    case Codec::CAN1_PRIORITY:
    case Codec::CAN2_PRIORITY:
    case Codec::BRIGHTNESS:
    case Codec::ENABLE_DM1:
    case Codec::ILLUMINATION_COLOR:
        return true;
    default:
        return false;
    }
}

} // namespace

void Codec::setTodaySource(TodaySource source)
{
    todaySource.store(source);
}

QDate Codec::today()
{
    // Loaded once, so the null test and the call see the same pointer even if the source is
    // replaced in between.
    const TodaySource source = todaySource.load();
    return source ? source() : logging::Clock::today();
}

// Whether blanks around the text matter depends on the rule: the whole-number and list rules trim,
// while VIN, RMS and VRN judge the text as given. Nothing is changed in the parameter, and its
// access and notRead are not consulted.
bool Codec::validateDisplayValue(const CalibrationParameter& parameter, const QString& text,
                                 QString* error)
{
    const auto zeroOrOne = [](int, quint32 v) { return v <= 1; };
    switch (parameter.did) {
    case TD:
        return parseTimeDate(text).isValid() ||
               fail(error, QStringLiteral("ожидается дата и время в формате ЧЧ:ММ:СС ДД/ММ/ГГГГ, "
                                          "например 12:34:56 29/09/2026"));
    case WORKSHOP:
        return unsignedReader(text, 1, 65535, error,
                              QStringLiteral("требуется целое число от 1 до 65535, например 19"));
    case VIN:
        // The length is tested first to give it a message of its own. It also excludes a
        // 17-character VIN followed by a line break, which "$" in the pattern would let through.
        return (text.size() == 17 ||
                fail(error,
                     QStringLiteral("VIN должен содержать ровно 17 заглавных символов "
                                    "(цифры и A-Z без I, O, Q), например WVWZZZ1JZXW000001"))) &&
               matches(vinPattern(), text, error,
                       QStringLiteral("VIN содержит недопустимые символы: разрешены цифры и "
                                      "заглавные A-Z, кроме I, O, Q; пример WVWZZZ1JZXW000001"));
    case RMS:
        return nationCodes().contains(text) ||
               fail(error, QStringLiteral("укажите код страны из списка тахографа из 3 символов, "
                                          "например RUS"));
    case VRN:
        // Both the length and the characters are checked, and the first failure decides the
        // message.
        return lengthAtMost(text, 13, error,
                            QStringLiteral("регистрационный номер должен содержать не более 13 "
                                           "символов; пример А123ВС777")) &&
               matches(registrationPattern(), text, error,
                       QStringLiteral("регистрационный номер содержит недопустимый символ: "
                                      "разрешены цифры, пробел и буквы АВЕКМНОРСТУХ; пример "
                                      "А123ВС777"));
    case K:
    case W:
        return unsignedReader(
            text, 1000, 64255, error,
            QStringLiteral("требуется целое число от 1000 до 64255, например 3600"));
    case L:
        // Whole millimetres only, although setDisplayValue() goes on to store the number as a
        // double.
        return unsignedReader(
            text, 0, 8031, error,
            QStringLiteral("требуется целое число от 0 до 8031 мм, например 2136"));
    case TS:
        return lengthAtMost(text, 15, error,
                            QStringLiteral("маркировка шин должна содержать не более 15 символов; "
                                           "пример 230/65 R15")) &&
               matches(tyrePattern(), text, error,
                       QStringLiteral("маркировка шин содержит недопустимый символ; пример "
                                      "230/65 R15"));
    case SPEED:
        return decimalReader(text, 0, 250.996, error,
                             QStringLiteral("требуется скорость от 0 до 250,996 км/ч, например "
                                            "90,000"));
    case NEXT_DATE: {
        const QDate date = parseNextDate(text);
        if (!date.isValid())
            return fail(error,
                        QStringLiteral("ожидается дата в формате ДД.ММ.ГГГГ, например 29.09.2029"));
        // Today itself is refused. As the answer depends on the current date, a value accepted
        // when entered can fail validate() on a later day.
        return date > today() ||
               fail(error, QStringLiteral("дата следующей настройки должна быть позже "
                                          "сегодняшней даты; пример 29.09.2029"));
    }
    case ODOMETER:
        return decimalReader(text, 0, 21474836.475, error,
                             QStringLiteral("требуется неотрицательное число до 21474836,475 км, "
                                            "например 123456,789"));
    case PULSES:
        return unsignedReader(text, 0, 64255, error,
                              QStringLiteral("требуется целое число от 0 до 64255, например 6000"));
    case CAN1:
    case CAN2:
        return listReader(
            text, 3, [](int i, quint32 v) { return i == 1 ? v <= 3 : v <= 1; }, error,
            QStringLiteral(
                "ожидается формат ВКЛ;скорость;разрядность, например 1;2;1 (или 0;0;0)"));
    case CAN1_DK:
    case CAN2_DK:
        return listReader(text, 4, zeroOrOne, error,
                          QStringLiteral("ожидаются 4 значения 0 или 1 через ';', например "
                                         "0;1;0;1"));
    case CAN_VIN:
        // Has to come before the length test, which would refuse the empty text.
        if (text.isEmpty())
            return true;
        return (text.size() == 17 ||
                fail(error, QStringLiteral("подменный VIN CAN должен содержать 17 символов или "
                                           "быть пустым; пример WVWZZZ1JZXW000001"))) &&
               matches(canVinPattern(), text, error,
                       QStringLiteral("подменный VIN CAN содержит недопустимые символы; пример "
                                      "WVWZZZ1JZXW000001"));
    case CAN1_INTERVAL:
    case CAN2_INTERVAL:
        // A list of one, so a ";" anywhere makes the count wrong and the text is refused. The
        // stored value is then a plain integer.
        return listReader(text, 1, zeroOrOne, error,
                          QStringLiteral("период TCO1 должен быть 0 (20 мс) или 1 (50 мс), "
                                         "например 0"));
    case CAN1_PRIORITY:
    case CAN2_PRIORITY:
        return listReader(
            text, 1, [](int, quint32 v) { return v <= 7; }, error,
            QStringLiteral("приоритет TCO1 должен быть целым числом от 0 до 7, например 3"));
    case B6:
    case B7:
    case D6:
        // Positions 0 and 1 are switches and position 2 has the range of K. That range applies
        // even when the first field is 0, so "0;0;0" is refused and "0;0;3600" passes.
        return listReader(
            text, 3, [](int i, quint32 v) { return i < 2 ? v <= 1 : v >= 1000 && v <= 64255; },
            error,
            QStringLiteral("ожидается формат включение;уровень;K, например 1;1;3600 (K от 1000 "
                           "до 64255)"));
    case PTO:
        return validatePto(text, error);
    case BRIGHTNESS:
        return unsignedReader(text, 0, 2, error,
                              QStringLiteral("источник яркости должен быть 0, 1 или 2 (Ручной, "
                                             "CAN, A2), например 0"));
    case SOURCE_SPEED:
        return validateSourceSpeed(text, error);
    case ENABLE_DM1: {
        const QString message = QStringLiteral(
            "DM1 задаётся маской: 0 — выкл.; 1 — CAN1; 16 — CAN2; 17 — CAN1 и CAN2.");
        // The range test also proves that the text is a number, so the second reading below can't
        // fail. It still lets through values such as 2, which the comparison with the four masks
        // then refuses.
        if (!unsignedReader(text, 0, 17, error, message))
            return false;
        quint32 mask = 0;
        readUnsigned(text.trimmed(), &mask);
        return mask == 0 || mask == 1 || mask == 16 || mask == 17 || fail(error, message);
    }
    case ILLUMINATION_COLOR:
        return unsignedReader(text, 0, 11, error,
                              QStringLiteral("номер цвета подсветки должен быть от 0 до 11"));
    // The identifiers that the parameter table marks ReadOnly arrive here, as does an unknown one;
    // they have no input rule and any text passes.
    default:
        return true;
    }
}

// Refusals come before the first assignment, so a rejected text leaves the parameter as it was.
// After the check the text is parsed again, and the type stored depends on the identifier.
bool Codec::setDisplayValue(CalibrationParameter& parameter, const QString& text, QString* error)
{
    // Nothing read, nothing to edit: the value would never go out.
    if (parameter.notRead)
        return fail(
            error,
            QStringLiteral("Параметр не прочитан из тахографа: %1").arg(parameter.notReadReason));
    if (!validateDisplayValue(parameter, text, error))
        return false;
    const quint16 did = parameter.did;
    if (did == TD) {
        parameter.value = parseTimeDate(text);
    } else if (did == NEXT_DATE) {
        // Stored as a date without a time, whereas TD above keeps a full date-time.
        parameter.value = parseNextDate(text);
    } else if (did == L || did == SPEED || did == ODOMETER) {
        double number = 0;
        // The result isn't tested: for SPEED and ODOMETER the rule has already parsed this text,
        // and for L it has accepted whole digits.
        parseDecimal(text, &number);
        parameter.value = number;
    } else if (storesInteger(did)) {
        quint32 number = 0;
        if (readUnsigned(text.trimmed(), &number))
            parameter.value = uint(number);
    } else if (did == RMS) {
        // The accepted text is one of the padded codes; trimming "A  " to "A"
        // would make the stored nation fail its own rule and lose its padding
        // on the way back to the tachograph.
        parameter.value = text;
    } else {
        // Covers the remaining texts and the ";" lists. Only the outer blanks go, so "1; 2;1" is
        // stored with its inner blank, which integerFields() tolerates.
        parameter.value = text.trimmed();
    }
    // Set on every accepted input, including one equal to the value already held.
    parameter.modified = true;
    return true;
}

// The check goes through the display text, so displayValue() must produce a form that the
// identifier's rule accepts. If the two drift apart, values that were read correctly would be
// refused here.
bool Codec::validate(const CalibrationParameter& parameter, QString* error)
{
    return validateDisplayValue(parameter, displayValue(parameter), error);
}

} // namespace ovrant::calibration
