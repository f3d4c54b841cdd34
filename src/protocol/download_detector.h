#pragma once

#include "protocol/link_result.h"
#include "protocol/link_settings.h"
#include "protocol/service_frame.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace ovrant::protocol {

// What a probe of one port learned about the tachograph on it.
struct DownloadDeviceInfo {
    bool matched = false;
    QString port;
    int baud = 0;
    int parity = 0; // QSerialPort::Parity: 0 none, 2 even, 3 odd
    QString partNumber;
    QString serial;
    QString softwareVersion;
    QString skziNumber;
    QString skziStatus = QStringLiteral("Неизвестен");
    QString cardStatus = QStringLiteral("Неизвестен");
    QString masterCardNumber;
    QString diagnostic;
    // Why no tachograph was matched, beside the diagnostic: Cancelled (the
    // stop flag), Io (the port), Timeout (no answer), Protocol (an answer
    // that is not the identification of a supported tachograph).
    LinkFailure failure = LinkFailure::None;
    bool skziActivated = false;
    bool workshopCardPresent = false;
    bool calibrationBlocked = false;
    bool downloadBlocked = false;

    bool downloadPermitted() const
    {
        return !downloadBlocked && (!skziActivated || workshopCardPresent);
    }
    bool calibrationPermitted() const
    {
        return !calibrationBlocked && (!skziActivated || workshopCardPresent);
    }
};

// Sends the identification request (service 0x16) and takes its answer apart.
class DownloadDeviceDetector {
public:
    DownloadDeviceDetector() = delete;

    // parity < 0: none at 10400 baud, even otherwise. expectedSid < 0 accepts
    // any answer service; otherwise its low byte must equal the answer's SID.
    static DownloadDeviceInfo probe(const QString& port, int baud,
                                    const std::atomic<bool>* stop = nullptr, int parity = -1,
                                    int expectedSid = -1);
    // The same probe over the port, bit rate and parity of a link (the line
    // always has 8 data bits and 1 stop bit).
    static DownloadDeviceInfo probe(const LinkSettings& link,
                                    const std::atomic<bool>* stop = nullptr, int expectedSid = -1);
    // The parity a tachograph's line has at a bit rate when none is named:
    // none at 10400 baud, even otherwise.
    static LinkSettings::Parity defaultParity(int baud);
    static DownloadDeviceInfo parseResponse(const QString& port, int baud,
                                            const ServiceFrame& response);

    static QString asciiString(const QByteArray& bytes);
    static QString hexString(const QByteArray& bytes);
    static bool readBytes(const QByteArray& data, qint64 offset, qint64 length, QByteArray& out);
};

} // namespace ovrant::protocol
