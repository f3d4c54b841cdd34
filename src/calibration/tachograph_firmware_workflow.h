#pragma once

#include "calibration/firmware_handshake.h"
#include "protocol/link_result.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace ovrant::calibration {

// The waits and the device check of one firmware update. The defaults are the
// tachograph's own timings; tests shorten them.
struct FirmwareUpdatePolicy {
    // Longest wait for each acknowledgement of the SPI erase.
    int eraseAckMs = kSpiEraseProgressTimeoutMs;
    // Wait for a block's acknowledgement once the block has left the line;
    // the block's own time on the wire at the link's bit rate is added.
    int blockAckMs = 2000;
    // A block whose acknowledgement is lost is sent again up to this often.
    int blockRetries = 2;
    // Wait for each answer of the two-stage restart.
    int resetAnswerMs = 2000;
    // The tachographs the images are built for: a device that identifies
    // with another part number is not touched.
    QString devicePartNumber = QStringLiteral("47.5190000-1");
};

// Writes a new firmware image into the tachograph over a direct serial link:
// the device is identified, its SPI flash erased, the image sent in blocks of
// 2048 bytes by WriteMemoryByAddress, and the tachograph restarted with a
// two-stage command that carries a handshake. No state and no instance; the
// update blocks its thread and cannot be interrupted once it has started.
class TachographFirmwareWorkflow {
public:
    TachographFirmwareWorkflow() = delete;

    enum class ProgressStage {
        SpiErase = 0,      // current = last sector acknowledged + 1, total 256
        BlockTransfer = 1, // current = blocks acknowledged, total 328
    };
    using Progress = std::function<void(ProgressStage stage, int current, int total)>;

    // A port on which the update may run: a local serial device (ttyS, ttyUSB,
    // ttyACM, ttyAMA) or a pseudo-terminal, by name or path; a Bluetooth port
    // and anything else are refused.
    static bool isDirectTransport(const QString& port);

    // The whole update; true when every block and both restart stages were
    // acknowledged. progress may be empty; it runs on the calling thread.
    // failure, when given, receives the kind beside the error's text: Io for
    // a port that cannot be used, Protocol for an image or a device the
    // update refuses, else the kind of the link's failure.
    static bool writeImage(const QString& port, int baud, const QByteArray& image,
                           const Progress& progress, QString* error,
                           const FirmwareUpdatePolicy& policy = {},
                           protocol::LinkFailure* failure = nullptr);
};

} // namespace ovrant::calibration
