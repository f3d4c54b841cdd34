#pragma once

#include <QString>

namespace ovrant::qml {

// The device status the application controller shows while no tachograph
// has been identified.
inline const QString kNotConnected = QStringLiteral("Не подключено");
inline const QString kUnknown = QStringLiteral("Неизвестен");

} // namespace ovrant::qml
