#pragma once

#include "calibration/calibration_settings.h"
#include "calibration_sim.h"
#include "tacho_simulator.h"

#include <QByteArray>
#include <QList>
#include <QSerialPort>
#include <QString>

namespace ovrant::calibration::test {

// Waits cut down so that a silent line costs a fraction of a second; the
// keep-alive keeps its real period.
inline CalibrationTimings shortTimings()
{
    CalibrationTimings timings;
    timings.readAnswerMs = 400;
    timings.readPacingMs = 1;
    timings.adapterSettleMs = 20;
    timings.closeSettleMs = 1;
    timings.sourceSpeedFirstWaitMs = 20;
    timings.sourceSpeedPollMs = 20;
    timings.sourceSpeedTotalMs = 600;
    timings.canStartWaitMs = 5;
    timings.canPollMs = 5;
    timings.canPolls = 10;
    return timings;
}

inline CalibrationSettings directSettings(const QString& port)
{
    CalibrationSettings settings;
    settings.port = port;
    return settings;
}

inline QByteArray didBytes(quint16 did)
{
    QByteArray out;
    out.append(char(did >> 8));
    out.append(char(did & 0xFF));
    return out;
}

// The identifiers of the ReadDataByIdentifier requests, in the order sent.
inline QList<quint16> readIdentifiers(const QList<ovrant::test::TachoRequest>& requests)
{
    QList<quint16> out;
    for (const auto& request : requests) {
        if (request.sid == 0x22 && request.data.size() == 2)
            out.append(quint16((quint8(request.data.at(0)) << 8) | quint8(request.data.at(1))));
    }
    return out;
}

inline QList<quint8> serviceIds(const QList<ovrant::test::TachoRequest>& requests)
{
    QList<quint8> out;
    for (const auto& request : requests)
        out.append(request.sid);
    return out;
}

// Another program could open the port now: nobody holds it open.
inline bool portIsFree(const QString& name)
{
    QSerialPort probe;
    probe.setPortName(name);
    const bool opened = probe.open(QIODevice::ReadWrite);
    probe.close();
    return opened;
}

} // namespace ovrant::calibration::test
