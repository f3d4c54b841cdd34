#include "protocol/tachograph_client.h"

#include <QElapsedTimer>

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

QByteArray be16(quint16 value)
{
    QByteArray out;
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
    return out;
}

QByteArray be32(quint32 value)
{
    return be16(static_cast<quint16>(value >> 16)) + be16(static_cast<quint16>(value & 0xFFFF));
}

// 0x24: two bytes of size and four bytes of address follow.
QByteArray memoryRequest(quint16 size, quint32 address)
{
    return QByteArray(1, char(0x24)) + be32(address) + be16(size);
}

QString negativeDescription(quint8 nrc)
{
    switch (nrc) {
    case 0x13:
        return QStringLiteral("incorrect message length/format");
    default:
        return QString();
    }
}

constexpr quint8 testerAddress = 0xF0;
constexpr quint8 tachographAddress = 0xEE;
constexpr quint8 negativeSid = 0x7F;
constexpr quint8 responsePending = 0x78;
constexpr qsizetype maxRequestData = 65534;

} // namespace

TachographClient::TachographClient() = default;
TachographClient::~TachographClient() = default;

void TachographClient::configure(const QString& portName, int baud, QSerialPort::Parity parity,
                                 QSerialPort::DataBits dataBits, QSerialPort::StopBits stopBits)
{
    m_transport.configure(portName, baud, parity, dataBits, stopBits);
}

bool TachographClient::open(QString* error)
{
    return m_transport.open(error);
}

void TachographClient::close()
{
    m_transport.close();
}

bool TachographClient::isOpen() const
{
    return m_transport.isOpen();
}

void TachographClient::setStopFlag(const std::atomic<bool>* stop)
{
    std::lock_guard lock(m_mutex);
    m_stop = stop;
}

ServiceFrame TachographClient::buildRequest(quint8 sid, const QByteArray& data)
{
    ServiceFrame frame;
    frame.target = tachographAddress;
    frame.source = testerAddress;
    frame.sid = sid;
    if (sid == 0x81) {
        frame.format = 0x81; // StartCommunication carries no data
    } else {
        frame.format = data.size() <= 254 ? 0x80 : 0xF0;
        frame.data = data;
    }
    return frame;
}

bool TachographClient::isResponsePending(const ServiceFrame& frame)
{
    return frame.sid == negativeSid && frame.data.size() >= 2 &&
           static_cast<quint8>(frame.data.at(1)) == responsePending;
}

bool TachographClient::request(quint8 sid, const QByteArray& data, ServiceFrame& response,
                               int timeoutMs, bool followPending, QString* error)
{
    std::lock_guard lock(m_mutex);
    // The two-byte length field holds the SID and at most 65534 data bytes;
    // a longer request would go out with a wrapped length.
    if (sid != 0x81 && data.size() > maxRequestData) {
        fail(error, QStringLiteral("service request too long: %1 data bytes").arg(data.size()));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!m_transport.writeService(buildRequest(sid, data), error))
        return false;
    // A read that ends while the stop flag is set was stopped, whatever the
    // last byte wait reported.
    auto readAnswer = [&](ServiceFrame& frame, int waitMs) {
        if (m_transport.readService(frame, waitMs, error, m_stop))
            return true;
        if (m_stop && m_stop->load())
            fail(error, QStringLiteral("service read stopped"));
        return false;
    };
    ServiceFrame answer;
    if (!readAnswer(answer, timeoutMs))
        return false;
    // The tachograph asks for more time: its real answer follows, within the
    // time-out of the service.
    while (followPending && isResponsePending(answer)) {
        const qint64 remaining = qMax<qint64>(0, timeoutMs - clock.elapsed());
        if (!readAnswer(answer, static_cast<int>(remaining)))
            return false;
    }
    m_lastResponse = answer;
    response = answer;
    return true;
}

bool TachographClient::requestFrame(quint8 sid, const QByteArray& data, ServiceFrame& response,
                                    int timeoutMs, QString* error)
{
    return request(sid, data, response, timeoutMs, false, error);
}

bool TachographClient::expectPositive(const ServiceFrame& response, quint8 expectedSid,
                                      QString* error) const
{
    if (response.target != testerAddress || response.source != tachographAddress) {
        fail(error, QStringLiteral("unexpected tachograph frame address"));
        return false;
    }
    if (response.sid != negativeSid) {
        if (response.sid == expectedSid)
            return true;
        fail(error, QStringLiteral("unexpected response SID: 0x%1, expected 0x%2")
                        .arg(hex2(response.sid), hex2(expectedSid)));
        return false;
    }
    if (error) {
        const QByteArray& data = response.data;
        const quint8 rejected = data.size() >= 2 ? static_cast<quint8>(data.at(0)) : 0;
        const quint8 nrc = data.isEmpty() ? 0 : static_cast<quint8>(data.back());
        const QString description = negativeDescription(nrc);
        const QString suffix =
            description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(description);
        *error = QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0x%1 NRC=0x%2%3")
                     .arg(hex2(rejected), hex2(nrc), suffix)
                     .toUpper();
    }
    return false;
}

bool TachographClient::requestPayload(quint8 sid, const QByteArray& data, quint8 expectedSid,
                                      QByteArray& payload, int timeoutMs, QString* error)
{
    ServiceFrame response;
    if (!service(sid, data, expectedSid, timeoutMs, response, error))
        return false;
    payload = response.data;
    return true;
}

bool TachographClient::service(quint8 sid, const QByteArray& data, quint8 positiveSid,
                               int timeoutMs, ServiceFrame& response, QString* error,
                               ServiceFrame* copy)
{
    if (!request(sid, data, response, timeoutMs, true, error))
        return false;
    if (copy)
        *copy = response; // the answer as it came, also when the check below fails
    return expectPositive(response, positiveSid, error);
}

bool TachographClient::openAndStartCommunication(int attempts, QString* error)
{
    if (!open(error))
        return false;
    const int tries = qMax(1, attempts);
    for (int i = 0; i < tries; ++i) {
        if (startCommunication(nullptr, error)) {
            if (error)
                error->clear();
            return true;
        }
    }
    return false;
}

bool TachographClient::openAndStartCommunicationViaPelrin(QString* error)
{
    if (!open(error))
        return false;
    if (!m_transport.writeRaw(QByteArray::fromHex("81EEF081E0"), error))
        return false;
    ServiceFrame answer;
    if (!m_transport.readService(answer, serviceTimeoutMs, error, nullptr))
        return false;
    m_lastResponse = answer;
    // The same answer the direct route accepts, not any frame that came.
    if (!expectPositive(answer, 0xC1, error))
        return false;
    if (answer.data != QByteArray::fromHex("EA8F")) {
        fail(error, QStringLiteral("unexpected StartCommunication payload"));
        return false;
    }
    return true;
}

bool TachographClient::startCommunication(ServiceFrame* response, QString* error)
{
    ServiceFrame answer;
    if (!service(0x81, {}, 0xC1, serviceTimeoutMs, answer, error, response))
        return false;
    if (answer.data != QByteArray::fromHex("EA8F")) {
        fail(error, QStringLiteral("unexpected StartCommunication payload"));
        return false;
    }
    return true;
}

bool TachographClient::stopCommunication(ServiceFrame* response, QString* error)
{
    ServiceFrame answer;
    if (!service(0x82, {}, 0xC2, serviceTimeoutMs, answer, error, response))
        return false;
    if (!answer.data.isEmpty() && answer.data != QByteArray::fromHex("21")) {
        fail(error, QStringLiteral("unexpected StopCommunication payload"));
        return false;
    }
    return true;
}

bool TachographClient::startDiagnosticSession(quint8 session, ServiceFrame* response,
                                              QString* error)
{
    const QByteArray sessionByte(1, static_cast<char>(session));
    ServiceFrame answer;
    if (!service(0x10, sessionByte, 0x50, serviceTimeoutMs, answer, error, response))
        return false;
    if (answer.data != sessionByte) {
        fail(error, QStringLiteral("unexpected diagnostic session payload"));
        return false;
    }
    return true;
}

bool TachographClient::testerPresent(ServiceFrame* response, QString* error)
{
    ServiceFrame answer;
    return service(0x3E, QByteArray(1, char(0x01)), 0x7E, serviceTimeoutMs, answer, error,
                   response);
}

bool TachographClient::securityAccess(quint8 level, QByteArray* data, QString* error)
{
    ServiceFrame answer;
    if (!service(0x27, QByteArray(1, static_cast<char>(level)), 0x67, serviceTimeoutMs, answer,
                 error))
        return false;
    if (data)
        *data = answer.data;
    return true;
}

bool TachographClient::readDataByIdentifier(quint16 did, QByteArray& value, QString* error)
{
    const QByteArray identifier = be16(did);
    ServiceFrame answer;
    if (!service(0x22, identifier, 0x62, readDataByIdentifierTimeoutMs, answer, error))
        return false;
    if (answer.data.size() < 2 || answer.data.left(2) != identifier) {
        fail(error, QStringLiteral("RDBI response identifier mismatch"));
        return false;
    }
    value = answer.data.mid(2);
    return true;
}

bool TachographClient::writeDataByIdentifier(quint16 did, const QByteArray& value, QString* error)
{
    ServiceFrame answer;
    return service(0x2E, be16(did) + value, 0x6E, serviceTimeoutMs, answer, error);
}

bool TachographClient::readMemoryByAddress(quint16 size, quint32 address, QByteArray& data,
                                           QString* error)
{
    return requestPayload(0x23, memoryRequest(size, address), 0x63, data, serviceTimeoutMs, error);
}

bool TachographClient::writeMemoryByAddress(quint16 size, quint32 address, const QByteArray& data,
                                            QString* error)
{
    if (data.size() != size) {
        fail(error, QStringLiteral("Размер данных записи памяти не совпадает с длиной запроса"));
        return false;
    }
    ServiceFrame answer;
    return service(0x3D, memoryRequest(size, address) + data, 0x7D, serviceTimeoutMs, answer,
                   error);
}

bool TachographClient::externalNkmCommand(const QByteArray& data, QByteArray& answer,
                                          QString* error)
{
    return requestPayload(0x01, data, 0x41, answer, serviceTimeoutMs, error);
}

bool TachographClient::requestUpload(const QByteArray& data, QByteArray& answer, QString* error)
{
    return requestPayload(0x35, data, 0x75, answer, serviceTimeoutMs, error);
}

bool TachographClient::transferData(const QByteArray& data, QByteArray& answer, QString* error)
{
    return requestPayload(0x36, data, 0x76, answer, serviceTimeoutMs, error);
}

bool TachographClient::requestTransferExit(const QByteArray& data, QByteArray& answer,
                                           QString* error)
{
    return requestPayload(0x37, data, 0x77, answer, serviceTimeoutMs, error);
}

} // namespace ovrant::protocol
