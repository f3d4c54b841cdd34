/*
 * Turns the one-byte codes of tachograph records into display text for countries, card types, card
 * slots, specific conditions, events and faults. Every lookup answers for all 256 codes: listed
 * values come from a table, the rest get a fallback, in most lookups a text that shows the code in
 * hex. The event and fault lookups call each other, because a row of one kind can carry a code of
 * the other. Two range checks decide when that happens, and they must stay disjoint from each
 * other and in step with the tables, so that a call is handed over at most once.
 */
#include "ddd/ddd_names.h"

#include <QHash>

#include <algorithm>
#include <array>

// Display texts of the coded bytes of tachograph records. Every table is a
// function-local constant, built once on first use (thread-safe static
// initialisation) and only read afterwards, so decoding threads share it.

namespace ovrant::ddd::detail {

// The pattern needs a %1 for the code, which is padded with zeros to two hex digits.
QString upperHexCodeText(const QString& pattern, quint8 code)
{
    // Upper-casing runs after the substitution and so covers the whole text, fixed words included:
    // "0x%1" with code 0xBC gives "0XBC".
    return pattern.arg(code, 2, 16, QChar(u'0')).toUpper();
}

namespace {

// These ranges mirror the keys of the table in eventName. faultName hands over a code only when
// this holds, so eventName then answers from its table and does not call back. A code added to
// that table has to be added here too, or a fault row will show it as unknown.
bool isNamedEventCode(quint8 code)
{
    return code <= 0x0A || (code >= 0x10 && code <= 0x18) || (code >= 0x20 && code <= 0x25);
}

// Codes eventName may pass to faultName. Each of them is answered there before the event check is
// reached, which keeps the two functions from calling each other without end. 0x36 to 0x3F are
// left out although faultName has texts for them, so an event row shows 0x36 as an unknown event.
bool isNamedFaultCode(quint8 code)
{
    return (code >= 0x30 && code <= 0x35) || code == 0x40;
}

} // namespace

// The first table is sparse, the second is dense and built from it, so a call is a plain array
// read. The order of the two statics matters: the second one's initialiser reads the first.
QString countryName(quint8 code)
{
    // NationNumeric of the tachograph data dictionary (0x00..0x37 and
    // 0xFD..0xFF; 0x38..0xFC are reserved); 187 is a second code for the
    // Russian Federation besides 43.
    static const QHash<quint8, QString> names{
        {0x00, QStringLiteral("Нет данных")},
        {0x01, QStringLiteral("Австрия")},
        {0x02, QStringLiteral("Албания")},
        {0x03, QStringLiteral("Андорра")},
        {0x04, QStringLiteral("Армения")},
        {0x05, QStringLiteral("Азербайджан")},
        {0x06, QStringLiteral("Бельгия")},
        {0x07, QStringLiteral("Болгария")},
        {0x08, QStringLiteral("Босния и Герцеговина")},
        {0x09, QStringLiteral("Беларусь")},
        {0x0A, QStringLiteral("Швейцария")},
        {0x0B, QStringLiteral("Кипр")},
        {0x0C, QStringLiteral("Чешская Республика")},
        {0x0D, QStringLiteral("Германия")},
        {0x0E, QStringLiteral("Дания")},
        {0x0F, QStringLiteral("Испания")},
        {0x10, QStringLiteral("Эстония")},
        {0x11, QStringLiteral("Франция")},
        {0x12, QStringLiteral("Финляндия")},
        {0x13, QStringLiteral("Лихтенштейн")},
        {0x14, QStringLiteral("Фарерские острова")},
        {0x15, QStringLiteral("Великобритания")},
        {0x16, QStringLiteral("Грузия")},
        {0x17, QStringLiteral("Греция")},
        {0x18, QStringLiteral("Венгрия")},
        {0x19, QStringLiteral("Хорватия")},
        {0x1A, QStringLiteral("Италия")},
        {0x1B, QStringLiteral("Ирландия")},
        {0x1C, QStringLiteral("Исландия")},
        {0x1D, QStringLiteral("Казахстан")},
        {0x1E, QStringLiteral("Люксембург")},
        {0x1F, QStringLiteral("Литва")},
        {0x20, QStringLiteral("Латвия")},
        {0x21, QStringLiteral("Мальта")},
        {0x22, QStringLiteral("Монако")},
        {0x23, QStringLiteral("Республика Молдова")},
        {0x24, QStringLiteral("Македония")},
        {0x25, QStringLiteral("Норвегия")},
        {0x26, QStringLiteral("Нидерланды")},
        {0x27, QStringLiteral("Португалия")},
        {0x28, QStringLiteral("Польша")},
        {0x29, QStringLiteral("Румыния")},
        {0x2A, QStringLiteral("Сан-Марино")},
        {0x2B, QStringLiteral("Российская Федерация")},
        {0x2C, QStringLiteral("Швеция")},
        {0x2D, QStringLiteral("Словакия")},
        {0x2E, QStringLiteral("Словения")},
        {0x2F, QStringLiteral("Туркменистан")},
        {0x30, QStringLiteral("Турция")},
        {0x31, QStringLiteral("Украина")},
        {0x32, QStringLiteral("Ватикан")},
        {0x33, QStringLiteral("Югославия")},
        {0x34, QStringLiteral("Черногория")},
        {0x35, QStringLiteral("Сербия")},
        {0x36, QStringLiteral("Узбекистан")},
        {0x37, QStringLiteral("Таджикистан")},
        {0xBB, QStringLiteral("Российская Федерация")},
        {0xFD, QStringLiteral("Европейское сообщество")},
        {0xFE, QStringLiteral("Остальная Европа")},
        {0xFF, QStringLiteral("Остальной мир")},
    };
    // All 256 texts are made once: a file names few nations, many times.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> made;
        // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never
        // end.
        for (int value = 0; value < 256; ++value) {
            const auto it = names.constFind(quint8(value));
            // Codes without a name, such as 0x38, get their hex value as text, so no slot is left
            // empty.
            made[std::size_t(value)] =
                it != names.constEnd() ? *it
                                       : upperHexCodeText(QStringLiteral("0x%1"), quint8(value));
        }
        return made;
    }();
    // A quint8 cannot exceed 255, so the index needs no range check.
    return texts[code];
}

// The code is the index into the table, so the order of the entries is part of the meaning: 1 is
// the driver card, 5 the manufacturing card.
QString cardTypeName(quint8 code)
{
    static const std::array<QString, 6> names{
        QStringLiteral("Reserved"),      QStringLiteral("Driver Card"),
        QStringLiteral("Workshop Card"), QStringLiteral("Control Card"),
        QStringLiteral("Company Card"),  QStringLiteral("Manufacturing Card"),
    };
    // Codes from 6 upwards have no entry and share one text that does not show the value.
    return std::size_t(code) < names.size() ? names[code] : QStringLiteral("Unknown type");
}

// Zero has its own meaning for a slot: it is empty, where cardTypeName would answer "Reserved".
// Other values are read as card types, so 3 gives "Control Card" and 6 gives "Unknown type".
QString cardSlotStatusName(quint8 code)
{
    return code == 0 ? QStringLiteral("No card inserted") : cardTypeName(code);
}

QString specificConditionName(quint8 code)
{
    // Indexed by the code, 0x00 to 0x1B, so an entry inserted in the middle would shift the
    // meaning of those after it. The size is written out: with fewer texts than 28 the code would
    // still compile, and the last codes would show an empty string.
    static const std::array<QString, 28> names{
        QStringLiteral("Нет специального условия"),
        QStringLiteral("Выход за область применения — начало"),
        QStringLiteral("Выход за область применения — окончание"),
        QStringLiteral("Паром/поезд — начало"),
        QStringLiteral("Паром/поезд — окончание"),
        QStringLiteral("Вне области, карта не вставлена — начало"),
        QStringLiteral("Вне области, карта не вставлена — окончание"),
        QStringLiteral("Прочее специальное условие — начало"),
        QStringLiteral("Прочее специальное условие — окончание"),
        QStringLiteral("Прерывание питания"),
        QStringLiteral("Ошибка данных движения"),
        QStringLiteral("Попытка нарушения безопасности тахографа"),
        QStringLiteral("Корректировка времени"),
        QStringLiteral("Калибровка"),
        QStringLiteral("Загрузка данных"),
        QStringLiteral("Неисправность тахографа"),
        QStringLiteral("Неисправность датчика"),
        QStringLiteral("Вставка карты водителя во время движения"),
        QStringLiteral("Извлечение карты водителя во время движения"),
        QStringLiteral("Вставка недействительной карты водителя"),
        QStringLiteral("Предыдущая сессия карты закрыта некорректно"),
        QStringLiteral("Превышение скорости"),
        QStringLiteral("Прерывание питания тахографа"),
        QStringLiteral("Несанкционированное вскрытие корпуса"),
        QStringLiteral("Ошибка движения в тахографе"),
        QStringLiteral("Конфликт карт"),
        QStringLiteral("Перекрытие времени"),
        QStringLiteral("Движение без соответствующей карты водителя"),
    };
    // The size check keeps codes from 0x1C upwards from reading past the array; they get the text
    // with the hex value.
    return std::size_t(code) < names.size()
               ? names[code]
               : upperHexCodeText(QStringLiteral("Специальное условие 0x%1"), code);
}

// The answer is chosen in steps: the event table, then the fault names, then a generic text that
// depends on the range of the code.
QString eventName(quint8 code)
{
    // EventFaultType: general events 0x00.., vehicle-unit security breach
    // attempts 0x10.., sensor security breach attempts 0x20..
    static const QHash<quint8, QString> names{
        {0x00, QStringLiteral("Общее событие: без дополнительных сведений")},
        {0x01, QStringLiteral("Вставка недействительной карты")},
        {0x02, QStringLiteral("Конфликт карт")},
        {0x03, QStringLiteral("Общее событие: перекрытие времени")},
        {0x04, QStringLiteral("Движение без соответствующей карты")},
        {0x05, QStringLiteral("Вставка карты во время движения")},
        {0x06, QStringLiteral("Сессия карты завершена некорректно")},
        {0x07, QStringLiteral("Превышение скорости")},
        {0x08, QStringLiteral("Прерывание питания")},
        {0x09, QStringLiteral("Ошибка данных движения")},
        {0x0A, QStringLiteral("Конфликт движения транспортного средства")},
        {0x10, QStringLiteral("Попытка нарушения безопасности VU: без дополнительных сведений")},
        {0x11, QStringLiteral("Ошибка аутентификации датчика движения")},
        {0x12, QStringLiteral("Ошибка аутентификации карты тахографа")},
        {0x13, QStringLiteral("Несанкционированная замена датчика движения")},
        {0x14, QStringLiteral("Ошибка целостности данных карты")},
        {0x15, QStringLiteral("Ошибка целостности пользовательских данных")},
        {0x16, QStringLiteral("Ошибка внутренней передачи данных")},
        {0x17, QStringLiteral("Попытка несанкционированного вскрытия")},
        {0x18, QStringLiteral("Аппаратное вмешательство")},
        {0x20,
         QStringLiteral("Попытка нарушения безопасности датчика: без дополнительных сведений")},
        {0x21, QStringLiteral("Ошибка аутентификации датчика")},
        {0x22, QStringLiteral("Ошибка целостности данных датчика")},
        {0x23, QStringLiteral("Ошибка внутренней передачи данных датчика")},
        {0x24, QStringLiteral("Несанкционированное вскрытие датчика")},
        {0x25, QStringLiteral("Аппаратное вмешательство в датчик")},
    };
    // The table is asked first, so a listed event code never reaches faultName. This is what ends
    // the call when faultName has handed the code over.
    const auto it = names.constFind(code);
    if (it != names.constEnd())
        return *it;
    // Events and faults share one code list: a fault code the list names
    // keeps its fault name in an event row too.
    if (isNamedFaultCode(code))
        return faultName(code);
    // The upper half of the code range, 0x80 included, is shown as manufacturer-specific.
    if (code >= 0x80)
        return upperHexCodeText(QStringLiteral("Событие производителя (0x%1)"), code);
    // What remains are the gaps below 0x80, for example 0x0B, 0x19 or 0x41.
    return upperHexCodeText(QStringLiteral("Неизвестное событие (0x%1)"), code);
}

// Single codes are tested first, then the ranges, and event names come last. Codes this function
// names itself must be answered before the event check, since 0x00 is in both sets.
QString faultName(quint8 code)
{
    // Entry min(code - 0x33, 12) serves 0x34..0x3F; 0x34 and 0x3F are answered
    // before the lookup, so the second and the last entry never show.
    static const std::array<QString, 13> names{
        QStringLiteral("Нет неисправности"),
        QStringLiteral("Неисправность загрузки"),
        QStringLiteral("Неисправность датчика"),
        QStringLiteral("Неисправность печати"),
        QStringLiteral("Неисправность дисплея"),
        QStringLiteral("Неисправность питания"),
        QStringLiteral("Неисправность памяти"),
        QStringLiteral("Неисправность датчика скорости"),
        QStringLiteral("Неисправность считывателя карты"),
        QStringLiteral("Внутренняя неисправность VU"),
        QStringLiteral("Неисправность часов"),
        QStringLiteral("Ошибка калибровки"),
        QStringLiteral("Другая неисправность"),
    };
    // Answered ahead of the equipment table, which stops at 0x33, and of the range that starts at
    // 0x35.
    if (code == 0x34)
        return QStringLiteral("Неисправность оборудования записи: ошибка загрузки");
    // 0x40 lies outside the ranges below and would otherwise end as an unknown fault, also in
    // event rows, which pass it on to this function.
    if (code == 0x40)
        return QStringLiteral("Неисправность карты: без дополнительных сведений");
    // Both codes share one text; neither is in a range tested below, so without this line they
    // would be shown as unknown.
    if (code == 0x3F || code == 0x51)
        return QStringLiteral("Зарезервировано для будущего использования");
    // The subtraction is done in int, which matches the type of the literal 12 in std::min. 0x35
    // gives entry 2 and 0x3E gives entry 11, so the limit of 12 is not reached within this range
    // and the index stays inside the 13 entries.
    if (code >= 0x35 && code <= 0x3E)
        return QStringLiteral("Неисправность тахографа: %1")
            .arg(names[static_cast<std::size_t>(std::min(code - 0x33, 12))]);
    // Zero is also a named event code, so this test has to stay above the event check: a fault row
    // then says that there is no fault, not that there was a general event.
    if (code == 0)
        return names[0];
    // The rest of the recording-equipment group the list names.
    static const std::array<QString, 4> equipment{
        QStringLiteral("Неисправность оборудования записи: без дополнительных сведений"),
        QStringLiteral("Неисправность оборудования записи: внутренняя неисправность VU"),
        QStringLiteral("Неисправность оборудования записи: неисправность принтера"),
        QStringLiteral("Неисправность оборудования записи: неисправность дисплея"),
    };
    // The offset from 0x30 is the index: 0x30 gives entry 0 and 0x33 gives entry 3, the last one.
    if (code >= 0x30 && code <= 0x33)
        return equipment[std::size_t(code - 0x30)];
    // An event code in a fault row keeps its event name.
    if (isNamedEventCode(code))
        return eventName(code);
    // Unlike eventName, this fallback has no separate text for high codes: 0x80 is an unknown
    // fault here but a manufacturer event there.
    return upperHexCodeText(QStringLiteral("Неизвестная неисправность (0x%1)"), code);
}

} // namespace ovrant::ddd::detail
