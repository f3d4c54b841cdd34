#pragma once

#include <QString>

namespace ovrant::qml {

// The device status the application controller shows while no tachograph
// has been identified.
inline const QString kNotConnected = QStringLiteral("Не подключено");
inline const QString kUnknown = QStringLiteral("Неизвестен");

// The title of an identified tachograph with its serial number.
inline QString deviceTitle(const QString& serial)
{
    return QStringLiteral("Тахограф ЗЕФАЛ. Сер. №: %1").arg(serial);
}

} // namespace ovrant::qml
