#pragma once

#include "protocol/pelrin_frame.h"
#include "protocol/serial_transport.h"

#include <QByteArray>
#include <QString>

namespace ovrant::protocol {

// The Pelrin calibration adapter on its own serial port: identification, the
// tachograph line switched to the K-line or to RS-232, the calibration mode
// and the impulse counter. One command frame (paced) and, except for the start
// of calibration, one answer frame per operation; no retries, no lock.
class PelrinClient {
public:
    static constexpr int commandTimeoutMs = 1000;

    PelrinClient();
    ~PelrinClient();
    PelrinClient(const PelrinClient&) = delete;
    PelrinClient& operator=(const PelrinClient&) = delete;

    // No parity, 8 data bits, 1 stop bit.
    void configure(const QString& portName, int baud);
    bool open(QString* error);
    void close();
    bool isOpen() const;
    SerialTransport& transport() { return m_transport; }
    const PelrinFrame& lastResponse() const { return m_lastResponse; }

    bool sendCommand(quint8 code, const QByteArray& data, quint8 expectedCode, int timeoutMs,
                     QString* error);
    // Command 0x07; the answer 0x87 must carry "Yes!".
    bool probe(int timeoutMs, QString* error);
    // Command 0x01; no answer is awaited.
    bool startCalibration(QString* error);
    bool setKLine(QString* error);
    // Closes the adapter port after a matching answer.
    bool setRs232(QString* error);
    bool startCounter(QString* error);
    bool stopCounter(QString* error);
    bool getCounter(QByteArray& value, QString* error);

private:
    SerialTransport m_transport;
    PelrinFrame m_lastResponse;
};

} // namespace ovrant::protocol
