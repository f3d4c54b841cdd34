#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace ovrant::calibration {

// Whether the tachograph is read and/or written for a parameter.
enum class ParameterAccess : int {
    ReadOnly = 0,
    WriteOnly = 1, // written, not read: the session skips such rows when reading
    ReadWrite = 2,
};

// One calibration parameter (one data identifier) carried through reading,
// display, editing, writing and the calibration journal. A plain value.
struct CalibrationParameter {
    quint16 did = 0;
    // The display formats and the journal columns are chosen by this name.
    QString name;
    ParameterAccess access = ParameterAccess::ReadOnly;
    // A payload of this parameter has been decoded.
    bool valid = false;
    // Changed after reading (user input or new TimeDate corrections).
    bool modified = false;
    // The read found no usable value: the tachograph refused the identifier
    // or its answer was too short to decode. Such a parameter is not valid,
    // takes no input and is never written back; notReadReason says why, in
    // the words the page shows.
    bool notRead = false;
    QString notReadReason;
    // The payload last received (without the echoed DID).
    QByteArray raw;
    QVariant value;
    // Local-time offsets carried only by the TimeDate row.
    int minuteCorrection = 0;
    int hourCorrection = 3;
};

} // namespace ovrant::calibration
