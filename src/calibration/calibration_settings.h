#pragma once

#include "protocol/link_settings.h"

#include <QString>
#include <QtGlobal>

namespace ovrant::calibration {

// The settings of one calibration session: the link (direct or through the
// Pelrin adapter) and the workshop data that the calibration journal records.
// A plain value.
struct CalibrationSettings {
    QString port;
    int baud = 115200;
    QString pelrinPort;
    int pelrinBaud = 10400;
    bool usePelrin = false;
    QString workshopName;
    QString workshopAddress;
    int workshopMark = 0;
    quint32 workshopCardExpiryDate = 0;
    QString masterCardNumber;
    QString skziNumber;

    // The line the tachograph answers on: the K-line interface on the
    // calibration port with even parity at every bit rate, or the adapter's
    // port without parity once the adapter is switched to the K-line.
    protocol::LinkSettings link() const
    {
        if (!usePelrin)
            return protocol::LinkSettings::tachograph(port, baud);
        protocol::LinkSettings adapterLine = protocol::LinkSettings::tachograph(
            pelrinPort, pelrinBaud, protocol::LinkSettings::Route::Adapter);
        adapterLine.parity = protocol::LinkSettings::Parity::None;
        return adapterLine;
    }
};

// The waits of a calibration session. The defaults are the device's real
// timings; tests shorten them so that no test waits tens of seconds for a
// silent line.
struct CalibrationTimings {
    // Answer time of one ReadDataByIdentifier.
    int readAnswerMs = 20000;
    // Pause after each parameter read.
    int readPacingMs = 25;
    // Pause after each parameter's step of a write.
    int writePacingMs = 25;
    // Answer time of the adapter's identification.
    int adapterProbeMs = 100;
    // Pause after opening the adapter's port for the K-line link.
    int adapterSettleMs = 350;
    // Pause after both ports are closed.
    int closeSettleMs = 50;
    // Keep-alive period.
    int testerPresentMs = 2000;
    // Speed-source search: before the first poll cycle, before each read, in all.
    int sourceSpeedFirstWaitMs = 1000;
    int sourceSpeedPollMs = 1000;
    int sourceSpeedTotalMs = 20000;
    // CAN bit-rate detection: after the start write, before each read, reads.
    int canStartWaitMs = 500;
    int canPollMs = 100;
    int canPolls = 100;
};

} // namespace ovrant::calibration
