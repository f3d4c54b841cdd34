/*
 * Moves raw bytes and two kinds of frames over one blocking serial port that is opened on demand.
 * Most writes end in writeRaw, which waits until Qt's buffer is empty and keeps the bytes in
 * m_echo; writePelrin sends its frame byte by byte instead. Frame reads rest on readByte:
 * huntServiceFrame and readPelrinWire feed its bytes to a frame reader until a frame is complete,
 * and readServiceFrame and readPelrin decode the result. m_echo ties the two directions together,
 * since the next service hunt hands it to its reader. The port has to be configured before the
 * first read or write, because those open it with the stored settings.
 */
#include "protocol/serial_transport.h"

#include "bytes/byte_reader.h"
#include "logging/application_logger.h"
#include "protocol/pelrin_frame_reader.h"
#include "protocol/service_frame_reader.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <utility>

#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace ovrant::protocol {
namespace {

using logging::ApplicationLogger;
using logging::Level;

void fail(QString* error, const QString& text)
{
    // A null pointer means that the caller does not want the text; close() relies on this when it
    // calls drain(nullptr).
    if (error)
        *error = text;
}

bool stopRequested(const std::atomic<bool>* stop)
{
    // A null flag means that the read cannot be cancelled, which is how readPelrinWire uses
    // readByte.
    return stop && stop->load();
}

// Bounds the value while it is still 64 bits wide, so that the cast to int cannot wrap. With a low
// bound of 1, a time that has just run out (0 or -3) becomes a wait of 1 ms; Qt's wait functions
// would take -1 as "no time limit".
int clampWait(qint64 value, qint64 low, qint64 high)
{
    return static_cast<int>(qBound(low, value, high));
}

// Why the port did not open, in the program's language; the system's own
// words only where no kind says more.
QString openFailureReason(QSerialPort::SerialPortError kind, const QString& systemText)
{
    switch (kind) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("порт не найден");
    case QSerialPort::PermissionError:
        return QStringLiteral("порт занят другой программой или нет прав доступа к нему");
    case QSerialPort::OpenError:
        return QStringLiteral("порт уже открыт");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("устройство не поддерживает работу как последовательный порт");
    default:
        break;
    }
    return QStringLiteral("ошибка порта (%1)").arg(systemText);
}

// The far end of the line hung up (a USB adapter unplugged, a terminal
// closed): whatever the library made of the failed call, the device is gone.
bool lineHungUp(const QSerialPort& port)
{
    // The zero timeout makes this a snapshot that does not block. poll() reports POLLHUP and
    // POLLERR whether or not they are requested, so a line that is merely writable gives a
    // positive count and still fails the mask test. A closed port has the handle -1 and is
    // answered with false.
    pollfd line{int(port.handle()), POLLOUT, 0};
    return line.fd >= 0 && ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

// A port's failure once open, in the user's words.
QString portFailureOf(const QSerialPort& port, const QString& portName)
{
    // errno has to be copied before anything else: the poll() inside lineHungUp, or a later
    // library call, may overwrite the number left by the failed operation.
    const int systemError = errno;
    const QSerialPort::SerialPortError kind =
        lineHungUp(port) ? QSerialPort::ResourceError : port.error();
    return portFailureText(kind, systemError, portName, port.errorString());
}

// A wait for the write that ended: a port that failed says so, else the
// bytes did not leave in time.
QString writeWaitFailureOf(const QSerialPort& port, const QString& portName)
{
    // TimeoutError is set aside together with NoError because it only says that a wait ran out,
    // not that the port broke. If 5 bytes of a frame are still buffered at that point, the text
    // reports 5.
    if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError)
        return portFailureOf(port, portName);
    return QStringLiteral("Тайм-аут отправки кадра через COM-порт: осталось %1 байт")
        .arg(port.bytesToWrite());
}

} // namespace

QSerialPort::Parity serialParity(LinkSettings::Parity parity)
{
    switch (parity) {
    case LinkSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case LinkSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case LinkSettings::Parity::None:
        break;
    }
    // Reached for None and for a value outside the enumeration. The switch has no default label,
    // so compilers can warn when a new parity is added and not handled.
    return QSerialPort::NoParity;
}

QString portFailureText(QSerialPort::SerialPortError kind, int systemError, const QString& portName,
                        const QString& detail)
{
    // The library files some failures under a plain read or write error:
    // the system's number tells a device that is gone or a refusal.
    const bool plain = kind != QSerialPort::ResourceError &&
                       kind != QSerialPort::DeviceNotFoundError &&
                       kind != QSerialPort::PermissionError;
    // Only an unspecific kind is refined; a specific one is kept whatever errno holds. For
    // example, WriteError with EIO becomes ResourceError and gives the text about a disconnected
    // device, while WriteError with EACCES becomes PermissionError.
    if (plain && (systemError == EIO || systemError == ENXIO || systemError == ENODEV))
        kind = QSerialPort::ResourceError;
    else if (plain && (systemError == EACCES || systemError == EPERM))
        kind = QSerialPort::PermissionError;
    QString text;
    switch (kind) {
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
        text = QStringLiteral("Порт %1 недоступен: устройство отключено. Проверьте кабель и "
                              "подключение адаптера.")
                   .arg(portName);
        break;
    case QSerialPort::PermissionError:
        text = QStringLiteral("Нет прав на запись в порт %1").arg(portName);
        break;
    default:
        text = QStringLiteral("Ошибка обмена через порт %1").arg(portName);
        break;
    }
    // Building the text also writes the log entry, so call this once per failure. The kind logged
    // is the refined one from above, next to the raw errno and the library's own text.
    ApplicationLogger::write(Level::Error, QStringLiteral("serial"), text,
                             QStringLiteral("port; name=%1; error=%2; errno=%3; text=%4")
                                 .arg(portName)
                                 .arg(int(kind))
                                 .arg(systemError)
                                 .arg(detail));
    return text;
}

SerialTransport::SerialTransport() = default;

SerialTransport::~SerialTransport()
{
    close();
}

// Creates the port on first use and not in the constructor. A QObject belongs to the thread that
// creates it, so the port belongs to the thread that first configures or opens the transport.
QSerialPort& SerialTransport::ensurePort()
{
    if (!m_port)
        m_port = std::make_unique<QSerialPort>();
    return *m_port;
}

void SerialTransport::configure(const QString& portName, int baud, QSerialPort::Parity parity,
                                QSerialPort::DataBits dataBits, QSerialPort::StopBits stopBits)
{
    // Closing comes first so that the last frame drains at the old line settings, and so that the
    // close is logged under the old name, which m_portName still holds here.
    close();
    // An echo of bytes sent over the former link must not be looked for on the new one.
    m_echo.clear();
    QSerialPort& port = ensurePort();
    m_portName = portName;
    port.setPortName(portName);
    port.setBaudRate(baud, QSerialPort::AllDirections);
    port.setParity(parity);
    port.setDataBits(dataBits);
    port.setStopBits(stopBits);
    port.setFlowControl(QSerialPort::NoFlowControl);
    ApplicationLogger::write(Level::Info, logCategory(QStringLiteral("serial")),
                             QStringLiteral("Порт настроен: %1, baud=%2, parity=%3")
                                 .arg(portName)
                                 .arg(baud)
                                 .arg(static_cast<int>(parity)),
                             QStringLiteral("configure"));
}

void SerialTransport::configure(const LinkSettings& settings)
{
    // The number of data bits is cast straight to the Qt enumeration, whose values equal the bit
    // counts, so the settings must hold 5 to 8. Any stop bit count other than 2 gives one stop
    // bit.
    configure(settings.port, settings.baud, serialParity(settings.parity),
              QSerialPort::DataBits(settings.dataBits),
              settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

bool SerialTransport::open(QString* error)
{
    QSerialPort& port = ensurePort();
    // An open port counts as success and is left as it is, so new settings need the close that
    // configure() performs.
    if (port.isOpen())
        return true;
    const QString operation = QStringLiteral("open; port=") + m_portName;
    if (!port.open(QIODevice::ReadWrite)) {
        const QString text =
            QStringLiteral("Не удалось открыть порт %1: %2")
                .arg(m_portName, openFailureReason(port.error(), port.errorString()));
        fail(error, text);
        ApplicationLogger::write(Level::Error, logCategory(QStringLiteral("serial")), text,
                                 operation);
        return false;
    }
    ApplicationLogger::write(Level::Info, logCategory(QStringLiteral("serial")),
                             QStringLiteral("Порт открыт"), operation);
    return true;
}

void SerialTransport::close()
{
    // A port that was never created or is already closed is passed over without a log entry, so
    // the destructor and configure() can call this without checking.
    if (!m_port || !m_port->isOpen())
        return;
    drain(nullptr); // the last frame must not be cut off by the close
    ApplicationLogger::write(Level::Info, logCategory(QStringLiteral("serial")),
                             QStringLiteral("Порт закрыт"),
                             QStringLiteral("close; port=") + m_portName);
    m_port->close();
}

bool SerialTransport::isOpen() const
{
    return m_port && m_port->isOpen();
}

// Gives reads and writes their opening on demand: after a close(), the next one opens the port
// again with the same settings.
bool SerialTransport::ensureOpen(QString* error)
{
    return isOpen() || open(error);
}

bool SerialTransport::writeBytes(const QByteArray& bytes, QString* error)
{
    return writeRaw(bytes, error);
}

bool SerialTransport::writeRaw(const QByteArray& bytes, QString* error)
{
    if (!ensureOpen(error))
        return false;
    QSerialPort& port = *m_port;
    // Errors stay on the port until cleared. Without this, the checks below could report the
    // failure of an earlier call as the failure of this write.
    port.clearError();
    const qint64 accepted = port.write(bytes);
    // write() returns -1 on failure, which also lands here; the text then shows 0 accepted bytes
    // instead of -1.
    if (accepted < bytes.size()) {
        if (!error)
            return false;
        *error = port.error() != QSerialPort::NoError
                     ? portFailureOf(port, m_portName)
                     : QStringLiteral("COM-порт принял только %1 из %2 байт кадра")
                           .arg(qMax<qint64>(accepted, 0))
                           .arg(bytes.size());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // waitForBytesWritten() may return after only part of the buffer has gone, so the loop repeats
    // until nothing is left. All rounds share one budget of 10000 ms: if the first takes 4000 ms,
    // the next may wait at most 6000 ms.
    while (port.bytesToWrite() > 0) {
        const qint64 remaining = 10000 - clock.elapsed();
        if (remaining <= 0 || !port.waitForBytesWritten(static_cast<int>(remaining))) {
            fail(error, writeWaitFailureOf(port, m_portName));
            return false;
        }
    }
    // Stored only after every byte has left Qt's buffer; a failed write leaves the earlier value
    // in place. The next huntServiceFrame uses it to tell the line's echo of this write from an
    // answer.
    m_echo = bytes;
    logFrame(QStringLiteral("TX"), bytes);
    return true;
}

// Empties the output in three stages: Qt's buffer, the kernel's queue, then the characters still
// in the chip. The first two share one deadline of 1000 ms. A closed port has nothing to send and
// counts as success.
bool SerialTransport::drain(QString* error)
{
    if (!isOpen())
        return true;
    QSerialPort& port = *m_port;
    // Long enough for a full kernel buffer at the lowest rate used.
    QDeadlineTimer deadline(1000);
    while (port.bytesToWrite() > 0) {
        if (deadline.hasExpired() ||
            !port.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) {
            fail(error, writeWaitFailureOf(port, m_portName));
            return false;
        }
    }
    const int fd = int(port.handle());
    if (fd < 0)
        return true;
    // tcdrain() cannot be bounded: it is called only once the kernel's queue
    // is empty, so that it waits for the last character in the chip alone
    // and a peer that stopped reading (a pseudo-terminal) cannot hang us.
    int queued = 0;
    // TIOCOUTQ gives the number of bytes the kernel has yet to send, polled every millisecond. If
    // the driver does not support the request, the loop ends at once and tcdrain() alone does the
    // waiting.
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (deadline.hasExpired()) {
            fail(error, QStringLiteral("Тайм-аут отправки кадра через COM-порт: осталось %1 байт")
                            .arg(queued));
            return false;
        }
        QThread::msleep(1);
    }
    ::tcdrain(fd);
    return true;
}

void SerialTransport::discardInput()
{
    if (!isOpen())
        return;
    QSerialPort& port = *m_port;
    // Takes what Qt has already buffered; the loop below then fetches what still sits in the
    // kernel. The zero wait returns false as soon as nothing more is there, which ends the loop on
    // a quiet line.
    QByteArray dropped = port.readAll();
    const QDeadlineTimer bound(serviceStepMs);
    port.clearError();
    while (!bound.hasExpired() && port.waitForReadyRead(0))
        dropped += port.readAll();
    port.clearError();
    // The echo may have been among the dropped bytes, so the next hunt must not expect it any
    // more.
    m_echo.clear();
    if (!dropped.isEmpty())
        logFrame(QStringLiteral("RX-DISCARDED"), dropped);
}

bool SerialTransport::writeService(const ServiceFrame& frame, QString* error)
{
    return writeBytes(ServiceFrameCodec::encode(frame), error);
}

bool SerialTransport::writePelrin(const PelrinFrame& frame, QString* error)
{
    const QByteArray bytes = PelrinFrameCodec::encode(frame);
    if (!ensureOpen(error))
        return false;
    QSerialPort& port = *m_port;
    port.clearError();
    // Each byte has to leave Qt's buffer before the pause starts; otherwise several bytes could go
    // out together and the pauses would not fall between them.
    for (const char byte : bytes) {
        if (port.write(&byte, 1) != 1) {
            fail(error, portFailureOf(port, m_portName));
            return false;
        }
        QElapsedTimer clock;
        // The budget of 1000 ms is per byte and not per frame, so a slow line can hold a frame of
        // 10 bytes for up to about 10 seconds before the call ends.
        clock.start();
        while (port.bytesToWrite() > 0) {
            const qint64 remaining = 1000 - clock.elapsed();
            if (remaining <= 0 || !port.waitForBytesWritten(static_cast<int>(remaining))) {
                fail(error, writeWaitFailureOf(port, m_portName));
                return false;
            }
        }
        // The adapter's receiver needs a breath between bytes; a plain sleep,
        // so that no timer of the caller's thread fires inside the write.
        QThread::usleep(1000);
    }
    ApplicationLogger::protocol(QStringLiteral("TX-PELRIN"), m_portName, bytes, QString(),
                                logCategory(QStringLiteral("protocol")));
    return true;
}

// Returns one byte, taken from Qt's buffer if one is there and otherwise waited for. `byte` is
// written only on success. The stop flag is tested before the port is opened, so a cancelled read
// does not open it.
bool SerialTransport::readByte(quint8& byte, int timeoutMs, QString* error,
                               const std::atomic<bool>* stop)
{
    if (stopRequested(stop)) {
        fail(error, QStringLiteral("serial read stopped"));
        return false;
    }
    if (!ensureOpen(error))
        return false;
    QSerialPort& port = *m_port;
    QElapsedTimer clock;
    clock.start();
    // Input that is already buffered skips the loop, so even a timeout of 0 delivers a waiting
    // byte.
    while (port.bytesAvailable() <= 0) {
        if (stopRequested(stop)) {
            fail(error, QStringLiteral("serial read stopped"));
            return false;
        }
        const qint64 remaining = timeoutMs - clock.elapsed();
        if (remaining <= 0) {
            fail(error, QStringLiteral("serial read timeout"));
            return false;
        }
        // With a stop flag the wait goes in steps so that the flag is seen.
        const qint64 limit = stop ? serviceStepMs : remaining;
        // With a stop flag and a timeout of 100 ms the waits are about 40, 40 and 20 ms; without a
        // flag there is a single wait of 100 ms.
        const int wait = clampWait(qMin(remaining, limit), 1, INT_MAX);
        // The error tested after the wait must come from that wait, since it decides between a
        // quiet line and a broken one.
        port.clearError();
        QElapsedTimer waited;
        waited.start();
        if (!port.waitForReadyRead(wait)) {
            const bool quiet =
                port.error() == QSerialPort::NoError || port.error() == QSerialPort::TimeoutError;
            // Only one step has run out, not the whole timeout: go round again, look at the stop
            // flag and wait for the rest.
            if (quiet && wait < remaining)
                continue;
            if (!quiet) {
                // A line that is gone (unplugged, hung up) fails every wait at
                // once; the wait is sat out all the same, so that the frame
                // readers, which try again at once, do not spin.
                const qint64 rest = wait - waited.elapsed();
                if (rest > 0)
                    QThread::msleep(static_cast<unsigned long>(rest));
            }
            fail(error, QStringLiteral("serial read timeout"));
            return false;
        }
    }
    char c = 0;
    if (port.read(&c, 1) != 1) {
        fail(error, portFailureOf(port, m_portName));
        return false;
    }
    byte = static_cast<quint8>(c);
    return true;
}

bool SerialTransport::readServiceWire(QByteArray& raw, int timeoutMs, QString* error,
                                      const std::atomic<bool>* stop)
{
    // Reduces the kind of failure to false; readServiceFrame keeps it. A hunt that succeeds may
    // still leave the text of an earlier silent step in *error, so the text means something only
    // when the result is false.
    return huntServiceFrame(raw, timeoutMs, error, stop) == LinkFailure::None;
}

// Collects bytes until the reader reports a complete service frame or timeoutMs has passed.
// Silence between frames just continues the hunt, while silence inside a frame drops the part
// received so far. Each way out after a read settles m_echo for the next hunt, except when the
// port could not be opened.
LinkFailure SerialTransport::huntServiceFrame(QByteArray& raw, int timeoutMs, QString* error,
                                              const std::atomic<bool>* stop)
{
    QElapsedTimer clock;
    clock.start();
    qint64 bytesRead = 0;
    QByteArray rxTail;
    // The reader is given the bytes of the last write so that it can pass over their echo. What
    // remains of it is put back into m_echo when the hunt ends without a frame, so the next hunt
    // can carry on.
    ServiceFrameReader reader(m_echo);
    raw.clear();

    while (clock.elapsed() < timeoutMs) {
        if (stopRequested(stop)) {
            fail(error, QStringLiteral("service read stopped"));
            m_echo = reader.echo();
            return LinkFailure::Cancelled;
        }
        // A byte inside a frame must follow the previous one within 40 ms.
        const bool inFrame = reader.inFrame();
        const qint64 left = timeoutMs - clock.elapsed();
        // With 500 ms left both cases wait 40 ms, and with 15 ms left both wait 15. They differ
        // only when the time has just run out: inside a frame the wait is still 1 ms, outside it
        // only bytes already buffered are taken.
        const qint64 wait =
            inFrame ? clampWait(left, 1, serviceStepMs) : qMin<qint64>(serviceStepMs, left);
        quint8 b = 0;
        if (!readByte(b, static_cast<int>(wait), error, stop)) {
            if (!inFrame) {
                // A stop seen by readByte before it opened the port also leaves the port closed.
                // The flag is therefore tested as well, and such a read goes back to the loop
                // instead of being reported as Io.
                if (!isOpen() && !stopRequested(stop))
                    return LinkFailure::Io; // the port could not be opened: open's text stands
                continue;
            }
            if (stopRequested(stop)) {
                m_echo = reader.echo();
                return LinkFailure::Cancelled;
            }
            // Leaving before gap() keeps the partial frame in the reader, so that its bytes reach
            // `raw` and its size reaches the timeout text.
            if (clock.elapsed() >= timeoutMs)
                break;
            reader.gap(); // the partial frame is dropped; hunt again
            continue;
        }
        ++bytesRead;
        rxTail.append(static_cast<char>(b));
        // Only the last 32 bytes are kept, enough for the log to show what the line carried before
        // a timeout.
        if (rxTail.size() > 32)
            rxTail.remove(0, 1);
        if (reader.push(b) == ServiceFrameReader::Step::Frame) {
            // A frame has arrived, so the echo of the request is no longer awaited.
            m_echo.clear();
            raw = reader.frame();
            logFrame(QStringLiteral("RX"), raw);
            return LinkFailure::None;
        }
    }
    // On a timeout the caller receives the partial frame, if there is one, together with the
    // failure.
    m_echo = reader.echo();
    raw = reader.frame();

    // rawBytes counts every byte read during the hunt, echo and noise included, while
    // partialFrameBytes covers the unfinished frame alone. While masking is on, the counts remain
    // but the bytes themselves are withheld.
    const QString text =
        QStringLiteral("service frame timeout; elapsedMs=%1; rawBytes=%2; partialFrameBytes=%3; "
                       "rxTail=%4")
            .arg(clock.elapsed())
            .arg(bytesRead)
            .arg(raw.size())
            .arg(m_masked ? QStringLiteral("masked")
                          : QString::fromLatin1(rxTail.toHex(' ').toUpper()));
    fail(error, text);
    ApplicationLogger::write(Level::Warning, logCategory(QStringLiteral("serial.io")), text,
                             QStringLiteral("service-frame-timeout; endpoint=") +
                                 (m_port ? m_portName : QString()));
    return LinkFailure::Timeout;
}

bool SerialTransport::readPelrinWire(QByteArray& raw, int timeoutMs, QString* error)
{
    QElapsedTimer clock;
    clock.start();
    raw.clear();
    PelrinFrameReader reader;
    while (clock.elapsed() < timeoutMs) {
        quint8 b = 0;
        const bool inFrame = reader.inFrame();
        // Inside a frame the full 50 ms are granted even near the end: with 10 ms left, a started
        // frame still waits up to 50 ms for its next byte, so the call can overrun timeoutMs by
        // about one step.
        const qint64 wait =
            inFrame ? pelrinStepMs : qMin<qint64>(pelrinStepMs, timeoutMs - clock.elapsed());
        if (!readByte(b, static_cast<int>(wait), error, nullptr)) {
            if (!inFrame && !isOpen())
                return false; // the port could not be opened: open's text stands
            // The reader is told of every silent step, inside a frame or not.
            reader.gap();
            continue;
        }
        if (reader.push(b) == PelrinFrameReader::Step::Frame) {
            raw = reader.frame();
            ApplicationLogger::protocol(QStringLiteral("RX-PELRIN"), m_portName, raw, QString(),
                                        logCategory(QStringLiteral("protocol")));
            return true;
        }
    }
    raw = reader.frame();
    fail(error, QStringLiteral("Pelrin frame timeout"));
    return false;
}

bool SerialTransport::readService(ServiceFrame& frame, int timeoutMs, QString* error,
                                  const std::atomic<bool>* stop)
{
    return passOn(readServiceFrame(frame, timeoutMs, stop), error);
}

LinkResult SerialTransport::readServiceFrame(ServiceFrame& frame, int timeoutMs,
                                             const std::atomic<bool>* stop)
{
    QByteArray raw;
    QString text;
    // Failures of the hunt keep their own kind; only a frame that was found and does not decode
    // becomes Protocol.
    const LinkFailure hunted = huntServiceFrame(raw, timeoutMs, &text, stop);
    if (hunted != LinkFailure::None)
        return LinkResult::failure(hunted, text);
    const int outcome = ServiceFrameCodec::decode(raw, frame, &text);
    // The decoder writes no text for this outcome, and `text` may still hold a timeout from a
    // silent step of the hunt, so it is replaced here.
    if (outcome == ServiceFrameCodec::NeedMoreBytes)
        text = QStringLiteral("incomplete service frame");
    if (outcome != ServiceFrameCodec::Complete)
        return LinkResult::failure(LinkFailure::Protocol, text);
    return LinkResult::success();
}

bool SerialTransport::readPelrin(PelrinFrame& frame, int timeoutMs, QString* error)
{
    QByteArray raw;
    if (!readPelrinWire(raw, timeoutMs, error))
        return false;
    const int outcome = PelrinFrameCodec::decode(raw, frame, error);
    // The short outcome gets its text here; only Complete counts as success.
    if (outcome == PelrinFrameCodec::NeedMoreBytes)
        fail(error, QStringLiteral("incomplete Pelrin frame"));
    return outcome == PelrinFrameCodec::Complete;
}

void SerialTransport::setFramesMasked(bool masked)
{
    m_masked = masked;
    // Reset on every call, whether masking goes on or off, so that answers in a new masked
    // exchange are not labelled with the sub-command of an earlier one.
    m_maskedCommand = -1;
}

// Logs a frame in full, or, while masking is on, only its direction, size, service and
// sub-command.
void SerialTransport::logFrame(const QString& direction, const QByteArray& raw)
{
    const QString category = logCategory(QStringLiteral("protocol"));
    if (!m_masked) {
        ApplicationLogger::protocol(direction, m_portName, raw, QString(), category);
        return;
    }
    // Header: format, target, source and one (0x80) or two (0xF0) length
    // bytes; then the SID. A request's data start with two bytes of length
    // and the sub-command.
    const bytes::ByteReader reader(raw);
    const quint8 format = reader.u8(0);
    // The SID follows the header: F0 has three address bytes and two length bytes before it (index
    // 5), 80 has one length byte (index 4), and the other formats have none (index 3).
    const int sidAt = format == 0xF0 ? 5 : format == 0x80 ? 4 : 3;
    const auto hex = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    };
    QString text = QStringLiteral("%1 %2 bytes:").arg(direction).arg(raw.size());
    if (raw.size() > sidAt) {
        text += QStringLiteral(" service %1").arg(hex(reader.u8(sidAt)));
        // With format 80 the SID is at index 4, the two length bytes at 5 and 6 and the
        // sub-command at 7, so the frame needs at least 8 bytes. Only requests set the value;
        // answers are logged with the one remembered.
        if (direction == QLatin1String("TX") && raw.size() > sidAt + 3)
            m_maskedCommand = reader.u8(sidAt + 3);
        if (m_maskedCommand >= 0)
            text += QStringLiteral(", sub-command %1").arg(hex(m_maskedCommand));
    }
    text += QStringLiteral(", payload masked");
    ApplicationLogger::write(Level::Debug, category, text, m_portName);
}

void SerialTransport::setLogCategory(const QString& category)
{
    m_logCategory = category;
}

QString SerialTransport::logCategory(const QString& fallback) const
{
    // An empty category means that none was set, and the caller's own name is used.
    return m_logCategory.isEmpty() ? fallback : m_logCategory;
}

} // namespace ovrant::protocol
