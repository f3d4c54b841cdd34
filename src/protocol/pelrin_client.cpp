/*
 * Runs the adapter's operations as single exchanges over one serial transport. Apart from the
 * start of calibration, they go through sendCommand, which writes a frame, waits for an answer and
 * checks its code; the operations here expect the command code plus 0x80. The answer is kept in
 * m_lastResponse, from which probe and getCounter take their data straight after the exchange. The
 * port is configured and opened first, and must be opened again after a successful setRs232.
 */
#include "protocol/pelrin_client.h"

namespace ovrant::protocol {
namespace {

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

PelrinClient::PelrinClient() = default;
PelrinClient::~PelrinClient() = default;

void PelrinClient::configure(const QString& portName, int baud)
{
    m_transport.configure(portName, baud, QSerialPort::NoParity, QSerialPort::Data8,
                          QSerialPort::OneStop);
}

bool PelrinClient::open(QString* error)
{
    return m_transport.open(error);
}

void PelrinClient::close()
{
    m_transport.close();
}

bool PelrinClient::isOpen() const
{
    return m_transport.isOpen();
}

bool PelrinClient::sendCommand(quint8 code, const QByteArray& data, quint8 expectedCode,
                               int timeoutMs, QString* error)
{
    PelrinFrame command;
    command.code = code;
    command.data = data;
    if (!m_transport.writePelrin(command, error))
        return false;
    if (!m_transport.readPelrin(m_lastResponse, timeoutMs, error))
        return false;
    // The stored answer has been replaced by now, so after a mismatch lastResponse() gives the
    // unexpected frame.
    if (m_lastResponse.code != expectedCode) {
        fail(error, QStringLiteral("unexpected Pelrin response: 0x%1, expected 0x%2")
                        .arg(hex2(m_lastResponse.code), hex2(expectedCode)));
        return false;
    }
    return true;
}

bool PelrinClient::probe(int timeoutMs, QString* error)
{
    if (!sendCommand(0x07, {}, 0x87, timeoutMs, error))
        return false;
    // The right code is not enough: the data must equal these four bytes, case included.
    if (m_lastResponse.data != QByteArrayLiteral("Yes!")) {
        fail(error, QStringLiteral("Pelrin returned an unexpected identification payload"));
        return false;
    }
    return true;
}

// True means only that the frame was written; m_lastResponse still holds the answer to an earlier
// command.
bool PelrinClient::startCalibration(QString* error)
{
    PelrinFrame command;
    command.code = 0x01;
    return m_transport.writePelrin(command, error);
}

bool PelrinClient::setKLine(QString* error)
{
    return sendCommand(0x02, {}, 0x82, commandTimeoutMs, error);
}

bool PelrinClient::setRs232(QString* error)
{
    if (!sendCommand(0x03, {}, 0x83, commandTimeoutMs, error))
        return false;
    // Closing has to wait until the answer has been read. If the exchange fails, this step is not
    // reached.
    m_transport.close();
    return true;
}

bool PelrinClient::startCounter(QString* error)
{
    return sendCommand(0x04, {}, 0x84, commandTimeoutMs, error);
}

bool PelrinClient::stopCounter(QString* error)
{
    return sendCommand(0x05, {}, 0x85, commandTimeoutMs, error);
}

bool PelrinClient::getCounter(QByteArray& value, QString* error)
{
    if (!sendCommand(0x06, {}, 0x86, commandTimeoutMs, error))
        return false;
    // Set only on success, so a failed read leaves the caller's value alone. The bytes are passed
    // on raw, not converted to a number.
    value = m_lastResponse.data;
    return true;
}

} // namespace ovrant::protocol
