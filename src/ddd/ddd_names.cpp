#include "ddd/ddd_decoder_internal.h"

#include <QHash>

#include <algorithm>
#include <array>

// Display texts of the coded bytes of tachograph records. Every table is a
// function-local constant, built once on first use (thread-safe static
// initialisation) and only read afterwards, so decoding threads share it.

namespace ovrant::ddd::detail {

QString upperHexCodeText(const QString& pattern, quint8 code)
{
    return pattern.arg(code, 2, 16, QChar(u'0')).toUpper();
}

QString countryName(quint8 code)
{
    // NationNumeric of the tachograph data dictionary; 187 is a second code
    // for the Russian Federation besides 43.
    static const QHash<quint8, QString> names{
        {0, QStringLiteral("Нет данных")},
        {1, QStringLiteral("Австрия")},
        {2, QStringLiteral("Албания")},
        {3, QStringLiteral("Андорра")},
        {4, QStringLiteral("Армения")},
        {5, QStringLiteral("Азербайджан")},
        {6, QStringLiteral("Бельгия")},
        {7, QStringLiteral("Болгария")},
        {8, QStringLiteral("Босния и Герцеговина")},
        {9, QStringLiteral("Беларусь")},
        {43, QStringLiteral("Российская Федерация")},
        {187, QStringLiteral("Российская Федерация")},
    };
    // All 256 texts are made once: a file names few nations, many times.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> made;
        for (int value = 0; value < 256; ++value) {
            const auto it = names.constFind(quint8(value));
            made[std::size_t(value)] =
                it != names.constEnd() ? *it
                                       : upperHexCodeText(QStringLiteral("0x%1"), quint8(value));
        }
        return made;
    }();
    return texts[code];
}

QString cardTypeName(quint8 code)
{
    static const std::array<QString, 6> names{
        QStringLiteral("Reserved"),      QStringLiteral("Driver Card"),
        QStringLiteral("Workshop Card"), QStringLiteral("Control Card"),
        QStringLiteral("Company Card"),  QStringLiteral("Manufacturing Card"),
    };
    return std::size_t(code) < names.size() ? names[code] : QStringLiteral("Unknown type");
}

QString cardSlotStatusName(quint8 code)
{
    return code == 0 ? QStringLiteral("No card inserted") : cardTypeName(code);
}

QString specificConditionName(quint8 code)
{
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
    return std::size_t(code) < names.size()
               ? names[code]
               : upperHexCodeText(QStringLiteral("Специальное условие 0x%1"), code);
}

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
    const auto it = names.constFind(code);
    if (it != names.constEnd())
        return *it;
    if (code >= 0x80)
        return upperHexCodeText(QStringLiteral("Событие производителя (0x%1)"), code);
    return upperHexCodeText(QStringLiteral("Неизвестное событие (0x%1)"), code);
}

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
    if (code == 0x34)
        return QStringLiteral("Неисправность оборудования записи: ошибка загрузки");
    if (code == 0x40)
        return QStringLiteral("Неисправность карты: без дополнительных сведений");
    if (code == 0x3F || code == 0x51)
        return QStringLiteral("Зарезервировано для будущего использования");
    if (code >= 0x35 && code <= 0x3E)
        return QStringLiteral("Неисправность тахографа: %1")
            .arg(names[static_cast<std::size_t>(std::min(code - 0x33, 12))]);
    if (code == 0)
        return names[0];
    return upperHexCodeText(QStringLiteral("Неизвестная неисправность (0x%1)"), code);
}

} // namespace ovrant::ddd::detail
