#pragma once

#include <QString>

namespace ovrant::qml {

// Manufacturer and model names compare like the profile store's NOCASE
// collation: ASCII letters without regard to case, every other character
// exactly, so "Альфа" and "альфа" stay two names.
bool sameVehicleName(const QString& a, const QString& b);

} // namespace ovrant::qml
