#pragma once

#include <QString>
#include <QStringList>

namespace ovrant::qml {

// The parameters a vehicle configuration profile may hold, in the order of
// every list that shows them. "CANvehicleIdentificationNumberEnabled" is no
// tachograph parameter: "1" when the substitute VIN is in use, else "0".
const QStringList& vehicleProfileKeys();

inline const QString kSubstituteVinKey = QStringLiteral("CANvehicleIdentificationNumber");
inline const QString kSubstituteVinEnabledKey =
    QStringLiteral("CANvehicleIdentificationNumberEnabled");

// The text a workshop user reads for a profile's stored value of that key.
QString vehicleProfileValueText(const QString& key, const QString& text);

} // namespace ovrant::qml
