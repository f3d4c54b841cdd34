#pragma once

#include "protocol/link_result.h"
#include "protocol/link_settings.h"
#include "protocol/pelrin_frame.h"
#include "protocol/service_frame.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <memory>

namespace ovrant::protocol {

// The serial-port library's name for a link's parity.
QSerialPort::Parity serialParity(LinkSettings::Parity parity);

// The user's text of a port that failed a write or a read once open, by the
// system's error number of the failed call, else the port's error kind: a
// device that is gone (unplugged, hung up), no rights, any other I/O error.
// The port's own text (`detail`, English) and the number go to the log entry
// of the same failure.
QString portFailureText(QSerialPort::SerialPortError kind, int systemError, const QString& portName,
                        const QString& detail);

// Owns one serial port and moves bytes over it: configure and open, raw and
// framed writes, byte reads against a deadline and a stop flag, and the wire
// readers that find complete service frames and adapter frames in the incoming
// stream. Every operation blocks on the caller's thread; a transport is used by
// one thread at a time and has no lock of its own.
//
// Port names are QSerialPortInfo names ("ttyUSB0") or full paths
// ("/dev/ttyUSB0", "/dev/pts/5").
class SerialTransport {
public:
    SerialTransport();
    ~SerialTransport();
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    // Closes the port when open and stores the settings; they take effect at
    // the next open.
    void configure(const QString& portName, int baud, QSerialPort::Parity parity,
                   QSerialPort::DataBits dataBits, QSerialPort::StopBits stopBits);
    void configure(const LinkSettings& settings);
    bool open(QString* error);
    void close();
    bool isOpen() const;
    QString portName() const { return m_portName; }

    bool writeRaw(const QByteArray& bytes, QString* error);
    bool writeBytes(const QByteArray& bytes, QString* error);
    bool writeService(const ServiceFrame& frame, QString* error);
    // Returns once the bytes written have left the line (the port's buffer
    // and the kernel's), within a bound; before a close or a rate change.
    bool drain(QString* error);
    // Drops every byte that has arrived and not been read (a late answer to
    // an earlier request), so that the next read sees only what follows.
    // Returns at once when the line is quiet; a line that keeps talking is
    // read for at most serviceStepMs.
    void discardInput();
    // One byte at a time, each followed by a pause of at least 1 ms.
    bool writePelrin(const PelrinFrame& frame, QString* error);

    bool readByte(quint8& byte, int timeoutMs, QString* error, const std::atomic<bool>* stop);
    bool readServiceWire(QByteArray& raw, int timeoutMs, QString* error,
                         const std::atomic<bool>* stop);
    bool readPelrinWire(QByteArray& raw, int timeoutMs, QString* error);
    bool readService(ServiceFrame& frame, int timeoutMs, QString* error,
                     const std::atomic<bool>* stop);
    bool readPelrin(PelrinFrame& frame, int timeoutMs, QString* error);
    // One service frame from the tachograph's side, with the kind of failure:
    // Cancelled (stop flag), Io (the port cannot be opened), Timeout, or
    // Protocol (the frame found does not decode).
    LinkResult readServiceFrame(ServiceFrame& frame, int timeoutMs, const std::atomic<bool>* stop);

    // While set, frames are logged by their service, sub-command and size
    // only: they carry authentication material (set by the client for the
    // exchanges that do).
    void setFramesMasked(bool masked);
    bool framesMasked() const { return m_masked; }

    void setLogCategory(const QString& category);
    QString logCategory(const QString& fallback) const;

    // Longest single wait on the port while a stop flag may need to be seen.
    static constexpr int serviceStepMs = 40;
    static constexpr int pelrinStepMs = 50;

private:
    QSerialPort& ensurePort();
    bool ensureOpen(QString* error);
    LinkFailure huntServiceFrame(QByteArray& raw, int timeoutMs, QString* error,
                                 const std::atomic<bool>* stop);

    // The one place a frame's bytes go to the log.
    void logFrame(const QString& direction, const QByteArray& raw);

    QString m_logCategory;
    bool m_masked = false;
    // Sub-command of the last masked request, named beside its answers.
    int m_maskedCommand = -1;
    std::unique_ptr<QSerialPort> m_port;
    QString m_portName;
    // The bytes of the last write, until their echo has been passed over or a
    // frame has been read.
    QByteArray m_echo;
};

} // namespace ovrant::protocol
