/*
 * Turns one-byte codes read from vehicle-unit data into display texts, in Russian or in English,
 * and checks whether a text has the shape of a registration plate. The event and fault purpose
 * lookups try one common English table first and differ in what they do when it has no entry. The
 * other lookups stand alone. A code without a name still gets a non-empty text, often with its hex
 * value in it, so callers need no case for unknown codes. Apart from constant tables built on
 * first use, nothing is kept between calls.
 */
#include "ddd/ddd_names.h"
#include "ddd/ddd_vu_internal.h"

#include <QRegularExpression>
#include <QStringList>

namespace ovrant::ddd::detail {

namespace {

// Pads to two digits with zeros, and the digits a to f come out in lower case: code 11 in "Unknown
// (0x%1)" gives "Unknown (0x0b)". The event purposes use this, while the other lookups with a hex
// fallback go through upperHexCodeText.
QString lowerHexCodeText(const QString& pattern, quint8 code)
{
    return pattern.arg(code, 2, 16, QLatin1Char('0'));
}

// The English purposes shared by events and faults (codes 0..5 and 7).
QString commonPurposeEnglishName(quint8 code)
{
    // Code 6 has no entry and falls to the default with everything above 7. The empty result is
    // the signal by which both callers switch to their own fallback, so a named code must not
    // return an empty text here.
    switch (code) {
    case 0:
        return QStringLiteral("One of the 10 most recent (or last) events or faults");
    case 1:
        return QStringLiteral("The longest event for one of the last 10 days of occurrence");
    case 2:
        return QStringLiteral(
            "One of the longest events for one of the last 10 days of occurrence");
    case 3:
        return QStringLiteral("The last event for one of the last 10 days of occurrence");
    case 4:
        return QStringLiteral("One of the first events after the last calibration");
    case 5:
        return QStringLiteral("One of the most recent events");
    case 7:
        return QStringLiteral("An active/on-going event or fault");
    default:
        return {};
    }
}

} // namespace

QString recordPurposeName(quint8 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Одно из 10 последних событий");
    case 1:
        return QStringLiteral("Самое длительное событие за последние 10 дней");
    case 2:
        return QStringLiteral("Одно из длительных событий за последние 10 дней");
    case 3:
        return QStringLiteral("Последнее событие за последние 10 дней");
    case 4:
        return QStringLiteral("Первое событие после калибровки");
    case 5:
        return QStringLiteral("Одно из последних событий");
    case 7:
        return QStringLiteral("Активное событие/неисправность");
    // Code 6 ends here as well as 8 and above, in step with the gap in the English table.
    default:
        return upperHexCodeText(QStringLiteral("Зарезервировано (0x%1)"), code);
    }
}

QString eventPurposeEnglishName(quint8 code)
{
    const QString common = commonPurposeEnglishName(code);
    return common.isEmpty() ? lowerHexCodeText(QStringLiteral("Unknown (0x%1)"), code) : common;
}

// Adds the fault-only codes to the common table. Code 3 is answered by the common table, 10 is
// reserved, 96 (0x60) and above belong to the manufacturer, and what is left, such as 6 or 11,
// becomes "RFU" without its number.
QString faultPurposeEnglishName(quint8 code)
{
    const QString common = commonPurposeEnglishName(code);
    if (!common.isEmpty()) {
        return common;
    }
    // These case labels are decimal, unlike the hexadecimal fault types below.
    switch (code) {
    case 10:
    case 34:
    case 65:
    case 66:
    case 69:
    case 74:
        return QStringLiteral("Reserved for future use");
    default:
        return code >= 96 ? QStringLiteral("Manufacturer specific") : QStringLiteral("RFU");
    }
}

QString faultTypeEnglishName(quint8 code)
{
    // Named as the Russian fault names of the same codes name them.
    static const QStringList recordingEquipment{
        QStringLiteral("Sensor fault"),      QStringLiteral("Printer fault"),
        QStringLiteral("Display fault"),     QStringLiteral("Power supply fault"),
        QStringLiteral("Memory fault"),      QStringLiteral("Speed sensor fault"),
        QStringLiteral("Card reader fault"), QStringLiteral("VU internal fault"),
        QStringLiteral("Clock fault"),       QStringLiteral("Calibration fault")};
    // The single codes are answered before the ranges. 0x34 lies between the two ranges and 0x3F
    // just behind the second, so neither list holds an entry for them.
    if (code == 0x34) {
        return QStringLiteral("Recording equipment fault - Downloading fault");
    }
    if (code == 0x40) {
        return QStringLiteral("Card fault - No further details");
    }
    if (code == 0x3F || code == 0x51) {
        return QStringLiteral("Reserved for future use");
    }
    if (code >= 0x35 && code <= 0x3E) {
        // The list has ten entries for the ten codes 0x35 to 0x3E, and its order is the code
        // order: 0x3B gives index 6, "Card reader fault". A changed range needs a changed list,
        // because at() must stay within it.
        return QStringLiteral("Recording equipment fault - ") + recordingEquipment.at(code - 0x35);
    }
    if (code == 0) {
        return QStringLiteral("No fault");
    }
    static const QStringList equipmentGroup{
        QStringLiteral("No further details"), QStringLiteral("VU internal fault"),
        QStringLiteral("Printer fault"), QStringLiteral("Display fault")};
    if (code >= 0x30 && code <= 0x33) {
        // The same scheme with four entries for 0x30 to 0x33: 0x32 gives index 2, "Printer fault".
        return QStringLiteral("Recording equipment fault - ") + equipmentGroup.at(code - 0x30);
    }
    return upperHexCodeText(QStringLiteral("RFU (0x%1)"), code);
}

QString cardIwSlotName(quint8 slot)
{
    switch (slot) {
    case 0:
        return QStringLiteral("Водитель");
    case 1:
        return QStringLiteral("Сопряжённый водитель");
    case 2:
        return QStringLiteral("Мастерская");
    case 3:
        return QStringLiteral("Контроль");
    case 4:
        return QStringLiteral("Компания");
    default:
        return upperHexCodeText(QStringLiteral("Неизвестный слот (0x%1)"), slot);
    }
}

QString calibrationPurposeName(quint8 purpose)
{
    switch (purpose) {
    case 1:
        return QStringLiteral("Активация: параметры калибровки при активации");
    case 2:
        return QStringLiteral("Первая установка: первая калибровка после активации");
    case 3:
        return QStringLiteral("Установка: первая калибровка в текущем ТС");
    case 4:
        return QStringLiteral("Периодическая проверка");
    case 5:
        return QStringLiteral("Особая калибровка");
    // Zero is not a named purpose and is shown as unknown with its code, as are values above 5.
    default:
        return upperHexCodeText(QStringLiteral("Неизвестная цель (0x%1)"), purpose);
    }
}

QString calibrationPurposeEnglishName(quint8 purpose)
{
    switch (purpose) {
    case 1:
        return QStringLiteral(
            "Activation: recording of calibration parameters known at the moment of activation");
    case 2:
        return QStringLiteral(
            "First Installation: first calibration of the VU after its activation");
    case 3:
        return QStringLiteral("Installation: first calibration of the VU in the current vehicle");
    case 4:
        return QStringLiteral("Periodic Inspection");
    case 5:
        return QStringLiteral("Special calibration");
    default:
        return upperHexCodeText(QStringLiteral("Unknown (0x%1)"), purpose);
    }
}

// Expects a text without blanks around it, because the pattern is anchored at both ends; blanks
// inside also make it fail. "A123BC77" matches as one letter, three digits, two letters and a
// region of two or three digits.
bool isRegistrationPlate(const QString& trimmedText)
{
    // The letter class lists the Latin letters and the Cyrillic letters that look like them, so a
    // plate typed in either alphabet, or in a mix of both, is accepted. The expression is static
    // so that it is built once and not on each call.
    static const QRegularExpression plate(
        QStringLiteral("^[ABEKMHOPCTYXАВЕКМНОРСТУХ]\\d{3}[ABEKMHOPCTYXАВЕКМНОРСТУХ]{2}\\d{2,3}$"),
        QRegularExpression::CaseInsensitiveOption);
    return plate.match(trimmedText).hasMatch();
}

} // namespace ovrant::ddd::detail
