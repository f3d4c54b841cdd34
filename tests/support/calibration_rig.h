#pragma once

#include "calibration/calibration_settings.h"
#include "calibration/calibration_worker.h"
#include "calibration/calibration_workflow.h"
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

// The set-up the calibration tests share: a simulated tachograph answering the
// calibration services on a pseudo-terminal. A test class inherits one of the
// rigs below beside QObject, calls startRig() from init() and stopRig() from
// cleanup(); the members keep the names the tests use.
class CalibrationLineRig {
protected:
    // False when the simulator's line cannot be opened.
    bool startLine()
    {
        m_tacho = new ovrant::test::TachoSimulator;
        if (!m_tacho->start())
            return false;
        m_sim = new ovrant::test::CalibrationSim(*m_tacho);
        return true;
    }
    void stopLine()
    {
        delete m_sim;
        delete m_tacho;
        m_sim = nullptr;
        m_tacho = nullptr;
    }

    ovrant::test::TachoSimulator* m_tacho = nullptr;
    ovrant::test::CalibrationSim* m_sim = nullptr;
};

// The line and the workflow under test, with the short waits unless a test
// names others.
class CalibrationWorkflowRig : protected CalibrationLineRig {
protected:
    bool startRig(const CalibrationTimings& timings = shortTimings())
    {
        if (!startLine())
            return false;
        m_workflow = new CalibrationWorkflow;
        m_workflow->setTimings(timings);
        return true;
    }
    // The workflow goes first: it closes its link while the line is still there.
    void stopRig()
    {
        delete m_workflow;
        m_workflow = nullptr;
        stopLine();
    }

    CalibrationWorkflow* m_workflow = nullptr;
};

// The line and the worker under test, with the short waits.
class CalibrationWorkerRig : protected CalibrationLineRig {
protected:
    bool startRig()
    {
        if (!startLine())
            return false;
        m_worker = new CalibrationWorker;
        m_worker->setTimings(shortTimings());
        return true;
    }
    void stopRig()
    {
        delete m_worker;
        m_worker = nullptr;
        stopLine();
    }

    CalibrationWorker* m_worker = nullptr;
};

} // namespace ovrant::calibration::test
