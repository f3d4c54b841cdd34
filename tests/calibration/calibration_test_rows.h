#pragma once

#include "calibration/calibration_parameter_codec.h"

#include <QTest>

namespace ovrant::calibration::test {

// A fresh row of the parameter table, found by its data identifier.
inline CalibrationParameter row(quint16 did)
{
    for (const CalibrationParameter& parameter : CalibrationParameterCodec::descriptors()) {
        if (parameter.did == did)
            return parameter;
    }
    CalibrationParameter outside;
    outside.did = did;
    outside.name = QStringLiteral("Outside");
    return outside;
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace ovrant::calibration::test
