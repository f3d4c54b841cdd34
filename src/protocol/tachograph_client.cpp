/*
 * Sends diagnostic requests to a tachograph through a serial transport and sorts what comes back:
 * the request's own answer, a late answer to an earlier request, a plea for more time, or a
 * refusal. Most named services only build data bytes and check the returned payload; they go down
 * through service() to exchange(), which holds the mutex and repeats attempt() as the policy
 * allows. Identifiers of requests sent by attempt() and writeOnly() collect in m_sentSids, which
 * is how a late answer is recognised. open() comes first, because it empties that set and drops
 * input left on the line.
 */
#include "protocol/tachograph_client.h"

#include "bytes/byte_reader.h"
#include "logging/application_logger.h"
#include "protocol/service_ids.h"

#include <QDeadlineTimer>

namespace ovrant::protocol {
namespace {

// A null error pointer is allowed: the caller then learns only that the call failed.
void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Two lower-case digits padded with zero: 7 gives "07", 0xC7 gives "c7".
QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// 0x24: two bytes of size and four bytes of address follow.
QByteArray memoryRequest(quint16 size, quint32 address)
{
    QByteArray out(1, char(0x24));
    // The address goes out before the size. The result is 7 bytes long, which counts towards the
    // request's data limit when a memory write appends its bytes.
    bytes::appendBe32(out, address);
    bytes::appendBe16(out, size);
    return out;
}

QByteArray identifier(quint16 did)
{
    QByteArray out;
    bytes::appendBe16(out, did);
    return out;
}

// Both addresses must match. A frame sent to 0xFF can pass the frame reader, but it is not
// accepted as an answer here.
bool fromTachograph(const ServiceFrame& frame)
{
    return frame.target == address::kTester && frame.source == address::kTachograph;
}

// Turns a 0x7F frame into text. The data 22 13 gives "TACHOGRAPH NEGATIVE RESPONSE: SID=0X22
// NRC=0X13 (INCORRECT MESSAGE LENGTH/FORMAT)"; the final toUpper() also changes the "0x" prefixes
// and the description.
QString negativeText(const ServiceFrame& response)
{
    const QByteArray& data = response.data;
    // The code is the last byte and the rejected service the first, so a single byte counts as the
    // code alone: the data 13 is reported as SID 0x00, NRC 0x13. Empty data gives zero for both.
    const quint8 rejected = data.size() >= 2 ? static_cast<quint8>(data.at(0)) : 0;
    const quint8 code = data.isEmpty() ? 0 : static_cast<quint8>(data.back());
    const QString description = nrc::description(code);
    const QString suffix =
        description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(description);
    return QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0x%1 NRC=0x%2%3")
        .arg(hex2(rejected), hex2(code), suffix)
        .toUpper();
}

// The frame is the tachograph's answer, positive or negative, to a request
// with this service identifier.
bool answersRequest(const ServiceFrame& frame, quint8 requestSid)
{
    // The acknowledgement of a part of a long TransferData answer is
    // answered by the next part, in TransferData's name.
    const bool acknowledgement = requestSid == sid::kAcknowledgeSubMessage;
    // A refusal names the rejected service in its first data byte. Without that byte it cannot be
    // tied to a request and matches none.
    if (frame.sid == sid::kNegativeResponse) {
        const quint8 rejected = frame.data.isEmpty() ? 0 : static_cast<quint8>(frame.data.at(0));
        return !frame.data.isEmpty() &&
               (rejected == requestSid || (acknowledgement && rejected == sid::kTransferData));
    }
    if (acknowledgement)
        return frame.sid == sid::positive(sid::kTransferData);
    // The bit 6 rule cannot serve here: 0xC7 already has that bit, so positive(0xC7) would be 0xC7
    // again. The real answer, 0x67, equals positive(0x27), so that identifier matches both this
    // service and SecurityAccess.
    if (requestSid == sid::kDk)
        return frame.sid == sid::kDkPositive;
    return frame.sid == sid::positive(requestSid);
}

const QString kStopped = QStringLiteral("service read stopped");
// With the SID added, 65534 data bytes make a length of 65535, the largest a quint16 holds; one
// byte more would wrap to 0.
constexpr qsizetype maxRequestData = 65534;

} // namespace

TachographClient::TachographClient() = default;
TachographClient::~TachographClient() = default;

void TachographClient::configure(const LinkSettings& settings)
{
    m_transport.configure(settings);
}

void TachographClient::configure(const QString& portName, int baud, QSerialPort::Parity parity,
                                 QSerialPort::DataBits dataBits, QSerialPort::StopBits stopBits)
{
    m_transport.configure(portName, baud, parity, dataBits, stopBits);
}

bool TachographClient::open(QString* error)
{
    // The lock ends with this call, so methods such as openAndStartCommunication() can go on to
    // others that take the same mutex.
    std::lock_guard lock(m_mutex);
    if (m_transport.isOpen())
        return true;
    // Requests sent before this opening no longer count when late answers are sought. A port that
    // is already open returns above and keeps its set.
    m_sentSids.reset();
    if (!m_transport.open(error))
        return false;
    // A session stopped on this line may have left answers in the port's
    // buffer; they belong to nobody now.
    m_transport.discardInput();
    return true;
}

void TachographClient::close()
{
    m_transport.close();
}

bool TachographClient::isOpen() const
{
    return m_transport.isOpen();
}

// Only the pointer is kept, so the flag must outlive its use here or be replaced, for instance by
// null. This call waits for the mutex and therefore for a running exchange; to stop that exchange,
// set the flag itself.
void TachographClient::setStopFlag(const std::atomic<bool>* stop)
{
    std::lock_guard lock(m_mutex);
    m_stop = stop;
}

// The parameter sid does not hide the namespace of the same name, because a name before :: is
// looked up only among namespaces and types. Length and checksum stay unset, since the encoder
// computes them.
ServiceFrame TachographClient::buildRequest(quint8 sid, const QByteArray& data)
{
    ServiceFrame frame;
    frame.target = address::kTachograph;
    frame.source = address::kTester;
    frame.sid = sid;
    if (sid == sid::kStartCommunication) {
        frame.format = 0x81; // StartCommunication carries no data
    } else {
        // The one-byte length counts the SID too: 254 data bytes give 255 and still fit, while 255
        // need the two-byte length of format 0xF0.
        frame.format = data.size() <= 254 ? 0x80 : 0xF0;
        frame.data = data;
    }
    return frame;
}

// Matches 7F, any service, 78. The code is read from the second data byte, so a shorter refusal is
// not taken for a request to wait.
bool TachographClient::isResponsePending(const ServiceFrame& frame)
{
    return frame.sid == sid::kNegativeResponse && frame.data.size() >= 2 &&
           static_cast<quint8>(frame.data.at(1)) == nrc::kResponsePending;
}

ExchangeResult TachographClient::exchange(quint8 sid, const QByteArray& data,
                                          const ExchangePolicy& policy,
                                          const std::atomic<bool>* stop)
{
    std::lock_guard lock(m_mutex);
    // A stop flag passed by the caller takes the place of the one from setStopFlag() for this
    // exchange; the two are not combined.
    ExchangeResult outcome = exchangeLocked(sid, data, policy, stop ? stop : m_stop);
    m_lastResult = outcome.result;
    return outcome;
}

// The caller must hold m_mutex. For that reason input is dropped below through the transport and
// not through discardInput(), which would lock the mutex again.
ExchangeResult TachographClient::exchangeLocked(quint8 sid, const QByteArray& data,
                                                const ExchangePolicy& policy,
                                                const std::atomic<bool>* stop)
{
    // The crypto-module tunnel carries the card's certificates, challenge and
    // answers and the workshop card number: its frames, answers included, go
    // to the log masked. This is the one place that decides it.
    struct Masking {
        SerialTransport& transport;
        explicit Masking(SerialTransport& t, bool masked) : transport(t)
        {
            transport.setFramesMasked(masked);
        }
        // Runs on each way out of the function, so the masking of a tunnel exchange does not carry
        // over to the next request.
        ~Masking() { transport.setFramesMasked(false); }
    } masking(m_transport, sid == sid::kExternalNkmCommand);
    // The two-byte length field holds the SID and at most 65534 data bytes;
    // a longer request would go out with a wrapped length.
    if (sid != sid::kStartCommunication && data.size() > maxRequestData) {
        ExchangeResult refused;
        refused.result = LinkResult::failure(
            LinkFailure::Protocol,
            QStringLiteral("service request too long: %1 data bytes").arg(data.size()));
        return refused;
    }
    ExchangeResult outcome;
    // A policy with zero or negative attempts still sends the request once.
    const int tries = qMax(1, policy.attempts);
    for (int i = 0; i < tries; ++i) {
        // A late answer to the attempt before must not be taken for the
        // answer to this one.
        if (i > 0)
            m_transport.discardInput();
        outcome = attempt(sid, data, policy, stop);
        // A refusal is an answer; a stop ends the attempts.
        if (outcome.answered || outcome.result.cancelled())
            break;
    }
    // After a time-out, a write error or a stop, m_lastResponse keeps the previous answer, while
    // exchange() replaces m_lastResult in any case.
    if (outcome.answered)
        m_lastResponse = outcome.answer;
    return outcome;
}

// One write and the reading that belongs to it. The answered flag means that a frame was accepted
// as the reply, even a refusal or one with wrong addresses; result tells whether it was good.
ExchangeResult TachographClient::attempt(quint8 sid, const QByteArray& data,
                                         const ExchangePolicy& policy,
                                         const std::atomic<bool>* stop)
{
    ExchangeResult outcome;
    const auto stopped = [&] {
        if (!(stop && stop->load()))
            return false;
        outcome.result = LinkResult::failure(LinkFailure::Cancelled, kStopped);
        return true;
    };
    if (stopped())
        return outcome;
    // Marked before the write, so that an answer is still recognised later when the write reports
    // an error after bytes have gone out.
    m_sentSids.set(sid);
    // This bound starts before the write and is applied only to the waits after a pending reply.
    // The first answer has its own bound, answerMs, counted from the end of the write.
    const QDeadlineTimer whole = policy.pendingTotalMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                           : QDeadlineTimer(policy.pendingTotalMs);
    QString text;
    if (!m_transport.writeService(buildRequest(sid, data), &text)) {
        outcome.result = LinkResult::failure(LinkFailure::Io, text);
        return outcome;
    }
    const QDeadlineTimer firstAnswer(policy.answerMs);
    // A read that ends while the stop flag is set was stopped, whatever the
    // last byte wait reported.
    const auto read = [&](ServiceFrame& frame, int waitMs) {
        const LinkResult got = m_transport.readServiceFrame(frame, waitMs, stop);
        if (!got.ok())
            outcome.result =
                stop && stop->load() ? LinkResult::failure(LinkFailure::Cancelled, kStopped) : got;
        return got.ok();
    };
    ServiceFrame answer;
    // An earlier request's answer that came too late is skipped; the wait
    // for this request's own answer goes on within its bound.
    for (;;) {
        // Each pass gets only what is left of the first-answer time, so a run of late frames
        // cannot prolong the wait.
        if (!read(answer, int(firstAnswer.remainingTime())))
            return outcome;
        // For example, 0x22 timed out and 0x3E is now waiting: a 0x62 frame is skipped, 0x7E ends
        // the loop. A frame that fits no request sent also ends it and is left for the caller to
        // judge.
        if (!isLateAnswer(answer, sid))
            break;
        logging::ApplicationLogger::write(
            logging::Level::Warning, m_transport.logCategory(QStringLiteral("serial")),
            QStringLiteral("late answer skipped: SID 0x%1 while waiting for the answer to 0x%2")
                .arg(hex2(answer.sid), hex2(sid)),
            QStringLiteral("exchange"));
        if (stopped())
            return outcome;
    }
    // The tachograph asks for more time: its real answer follows, each frame
    // within pendingFrameMs and all within the bound of the attempt.
    while (policy.pendingFrameMs > 0 && fromTachograph(answer) && isResponsePending(answer)) {
        if (stopped())
            return outcome;
        const qint64 remaining = whole.isForever() ? policy.pendingFrameMs : whole.remainingTime();
        // With 5000 ms per frame and 1200 ms left of the whole, the wait is 1200 ms. When no total
        // bound is set, each frame gets the full 5000 ms.
        const int wait = int(qBound(qint64(0), remaining, qint64(policy.pendingFrameMs)));
        if (!read(answer, wait)) {
            // A wait shorter than pendingFrameMs was cut by the total bound, so a failed read then
            // counts as reaching that bound, unless the exchange was stopped.
            outcome.pendingBoundHit = wait < policy.pendingFrameMs && !outcome.result.cancelled();
            return outcome;
        }
    }
    outcome.answered = true;
    outcome.answer = answer;
    // Only the addresses and a refusal are judged here. Whether a positive answer has the right
    // identifier is left to expectPositive(), so callers that use the result of exchange()
    // directly do not get that check.
    if (!fromTachograph(answer))
        outcome.result = LinkResult::failure(LinkFailure::Protocol,
                                             QStringLiteral("unexpected tachograph frame address"));
    else if (answer.sid == sid::kNegativeResponse)
        outcome.result = LinkResult::failure(
            LinkFailure::Negative, negativeText(answer),
            answer.data.isEmpty() ? 0 : static_cast<quint8>(answer.data.back()));
    return outcome;
}

// Late means: from the tachograph, no answer to the current request, but an answer to some service
// sent since the port was opened. The current request is tested first, so a shared identifier such
// as 0x76 counts as its own answer.
bool TachographClient::isLateAnswer(const ServiceFrame& frame, quint8 requestSid) const
{
    if (!fromTachograph(frame) || answersRequest(frame, requestSid))
        return false;
    for (int earlier = 0; earlier < 256; ++earlier) {
        if (m_sentSids.test(size_t(earlier)) && answersRequest(frame, quint8(earlier)))
            return true;
    }
    return false;
}

// Sends without reading. The identifier is still recorded, so that an answer arriving during a
// later exchange is skipped as late.
LinkResult TachographClient::writeOnly(quint8 sid, const QByteArray& data, bool drain)
{
    std::lock_guard lock(m_mutex);
    m_sentSids.set(sid);
    QString text;
    if (!m_transport.writeService(buildRequest(sid, data), &text))
        return LinkResult::failure(LinkFailure::Io, text);
    if (drain && !m_transport.drain(&text))
        return LinkResult::failure(LinkFailure::Io, text);
    return LinkResult::success();
}

LinkResult TachographClient::sendRequest(quint8 sid, const QByteArray& data)
{
    return writeOnly(sid, data, false);
}

// Hands over the next frame as it comes: addresses, lateness and pending replies are the caller's
// to check. A failed read while the stop flag is set is reported as cancelled, as in attempt().
LinkResult TachographClient::readAnswer(ServiceFrame& frame, int timeoutMs)
{
    std::lock_guard lock(m_mutex);
    const LinkResult got = m_transport.readServiceFrame(frame, timeoutMs, m_stop);
    if (!got.ok() && m_stop && m_stop->load())
        return LinkResult::failure(LinkFailure::Cancelled, kStopped);
    if (got.ok())
        m_lastResponse = frame;
    return got;
}

void TachographClient::discardInput()
{
    std::lock_guard lock(m_mutex);
    m_transport.discardInput();
}

// Success means that the request was written and drained; no answer is read.
LinkResult TachographClient::sendLinkTransition()
{
    return writeOnly(sid::kLinkControl, QByteArray::fromHex("0203"), true);
}

// With answerMs at zero or below, success means only that the request was written. Otherwise one
// answer is awaited, and a pending reply counts as a refusal because the longer wait is turned
// off.
LinkResult TachographClient::sendStopCommunication(int answerMs)
{
    if (answerMs <= 0)
        return writeOnly(sid::kStopCommunication, {}, false);
    ExchangePolicy policy = ExchangePolicy::within(answerMs);
    policy.pendingFrameMs = 0;
    return exchange(sid::kStopCommunication, {}, policy).result;
}

// True means that some frame answered, which may be a refusal or a pending reply: the caller has
// to check it. On failure response is left unchanged.
bool TachographClient::requestFrame(quint8 sid, const QByteArray& data, ServiceFrame& response,
                                    int timeoutMs, QString* error)
{
    ExchangePolicy policy = ExchangePolicy::within(timeoutMs);
    policy.pendingFrameMs = 0;
    const ExchangeResult outcome = exchange(sid, data, policy);
    if (!outcome.answered)
        return passOn(outcome.result, error);
    response = outcome.answer;
    return true;
}

// The addresses are checked before the identifier, so a refusal from another sender is reported as
// a wrong address and not as the tachograph's refusal.
bool TachographClient::expectPositive(const ServiceFrame& response, quint8 expectedSid,
                                      QString* error) const
{
    if (!fromTachograph(response)) {
        fail(error, QStringLiteral("unexpected tachograph frame address"));
        return false;
    }
    if (response.sid != sid::kNegativeResponse) {
        if (response.sid == expectedSid)
            return true;
        fail(error, QStringLiteral("unexpected response SID: 0x%1, expected 0x%2")
                        .arg(hex2(response.sid), hex2(expectedSid)));
        return false;
    }
    fail(error, negativeText(response));
    return false;
}

// The payload excludes the SID and is replaced only after the answer passed the check; on failure
// the caller's bytes stay.
bool TachographClient::requestPayload(quint8 sid, const QByteArray& data, quint8 expectedSid,
                                      QByteArray& payload, int timeoutMs, QString* error)
{
    ServiceFrame response;
    if (!service(sid, data, expectedSid, timeoutMs, response, error))
        return false;
    payload = response.data;
    return true;
}

// Common path of the named services. Unlike requestFrame(), it leaves the policy's pending setting
// alone and demands the positive identifier. Once a frame has answered, response is filled even
// when false is returned.
bool TachographClient::service(quint8 sid, const QByteArray& data, quint8 positiveSid,
                               int timeoutMs, ServiceFrame& response, QString* error,
                               ServiceFrame* copy)
{
    const ExchangeResult outcome = exchange(sid, data, ExchangePolicy::within(timeoutMs));
    if (!outcome.answered)
        return passOn(outcome.result, error);
    response = outcome.answer;
    if (copy)
        *copy = response; // the answer as it came, also when the check below fails
    return expectPositive(response, positiveSid, error);
}

// At least one attempt is made. After the last failure the port stays open and error holds the
// text of that attempt.
bool TachographClient::openAndStartCommunication(int attempts, QString* error)
{
    if (!open(error))
        return false;
    const int tries = qMax(1, attempts);
    for (int i = 0; i < tries; ++i) {
        // The answer to an attempt that timed out may still come: dropped
        // here, and skipped by its identifier when it comes later still.
        if (i > 0)
            discardInput();
        if (startCommunication(nullptr, error)) {
            // An earlier failed attempt may have left its text here, which would look like an
            // error beside a true result.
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
    // This is the StartCommunication frame written out in full: 81 + EE + F0 + 81 = 2E0, so the
    // checksum is E0. It goes straight to the transport, not through exchange() and its repeated
    // attempts.
    if (!m_transport.writeRaw(QByteArray::fromHex("81EEF081E0"), error))
        return false;
    ServiceFrame answer;
    if (!m_transport.readService(answer, serviceTimeoutMs, error, nullptr))
        return false;
    // Stored before the checks, so a refused or unexpected answer can still be looked up
    // afterwards.
    m_lastResponse = answer;
    // The same answer the direct route accepts, not any frame that came.
    if (!expectPositive(answer, sid::positive(sid::kStartCommunication), error))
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
    if (!service(sid::kStartCommunication, {}, sid::positive(sid::kStartCommunication),
                 serviceTimeoutMs, answer, error, response))
        return false;
    // A positive identifier is not enough: exactly these two bytes must follow. The response copy
    // was already filled by service(), so it is there even when this check fails.
    if (answer.data != QByteArray::fromHex("EA8F")) {
        fail(error, QStringLiteral("unexpected StartCommunication payload"));
        return false;
    }
    return true;
}

bool TachographClient::stopCommunication(ServiceFrame* response, QString* error)
{
    ServiceFrame answer;
    if (!service(sid::kStopCommunication, {}, sid::positive(sid::kStopCommunication),
                 serviceTimeoutMs, answer, error, response))
        return false;
    // Both forms are accepted: an answer without data and one with the single byte 0x21.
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
    if (!service(sid::kStartDiagnosticSession, sessionByte,
                 sid::positive(sid::kStartDiagnosticSession), serviceTimeoutMs, answer, error,
                 response))
        return false;
    // The answer must repeat exactly the session byte asked for; additional bytes fail as well.
    if (answer.data != sessionByte) {
        fail(error, QStringLiteral("unexpected diagnostic session payload"));
        return false;
    }
    return true;
}

bool TachographClient::testerPresent(ServiceFrame* response, QString* error)
{
    ServiceFrame answer;
    return service(sid::kTesterPresent, QByteArray(1, char(0x01)),
                   sid::positive(sid::kTesterPresent), serviceTimeoutMs, answer, error, response);
}

// Sends the level byte alone. The answer's data is handed over whole, with nothing stripped from
// its front.
bool TachographClient::securityAccess(quint8 level, QByteArray* data, QString* error)
{
    ServiceFrame answer;
    if (!service(sid::kSecurityAccess, QByteArray(1, static_cast<char>(level)),
                 sid::positive(sid::kSecurityAccess), serviceTimeoutMs, answer, error))
        return false;
    if (data)
        *data = answer.data;
    return true;
}

bool TachographClient::readDataByIdentifier(quint16 did, QByteArray& value, QString* error)
{
    const QByteArray asked = identifier(did);
    ServiceFrame answer;
    if (!service(sid::kReadDataByIdentifier, asked, sid::positive(sid::kReadDataByIdentifier),
                 m_readIdentifierMs, answer, error))
        return false;
    // The answer repeats the identifier before the value. For 0x1234, the data 12 34 AA BB gives
    // the value AA BB; the data 12 34 alone gives an empty value and still succeeds.
    if (answer.data.size() < 2 || answer.data.left(2) != asked) {
        fail(error, QStringLiteral("RDBI response identifier mismatch"));
        return false;
    }
    value = answer.data.mid(2);
    return true;
}

// Success rests on the positive identifier 0x6E; the answer's data is not looked at.
bool TachographClient::writeDataByIdentifier(quint16 did, const QByteArray& value, QString* error)
{
    ServiceFrame answer;
    return service(sid::kWriteDataByIdentifier, identifier(did) + value,
                   sid::positive(sid::kWriteDataByIdentifier), m_writeIdentifierMs, answer, error);
}

// The bytes are handed over as the answer carried them; their number is not compared with size.
bool TachographClient::readMemoryByAddress(quint16 size, quint32 address, QByteArray& data,
                                           QString* error)
{
    return requestPayload(sid::kReadMemoryByAddress, memoryRequest(size, address),
                          sid::positive(sid::kReadMemoryByAddress), data, m_memoryMs, error);
}

bool TachographClient::writeMemoryByAddress(quint16 size, quint32 address, const QByteArray& data,
                                            QString* error)
{
    // Checked before anything is sent, so that the size in the request and the bytes behind it
    // agree. With the 7 bytes in front, up to 247 bytes go out in format 0x80, and more than 65527
    // are refused in exchangeLocked().
    if (data.size() != size) {
        fail(error, QStringLiteral("Размер данных записи памяти не совпадает с длиной запроса"));
        return false;
    }
    ServiceFrame answer;
    return service(sid::kWriteMemoryByAddress, memoryRequest(size, address) + data,
                   sid::positive(sid::kWriteMemoryByAddress), m_memoryMs, answer, error);
}

// The answer holds the data behind identifier 0x41. The service identifier alone makes
// exchangeLocked() mask these frames in the log, so tunnel traffic should keep going through
// exchange().
bool TachographClient::externalNkmCommand(const QByteArray& data, QByteArray& answer,
                                          QString* error)
{
    return requestPayload(sid::kExternalNkmCommand, data, sid::positive(sid::kExternalNkmCommand),
                          answer, serviceTimeoutMs, error);
}

bool TachographClient::requestUpload(const QByteArray& data, QByteArray& answer, QString* error)
{
    return requestPayload(sid::kRequestUpload, data, sid::positive(sid::kRequestUpload), answer,
                          serviceTimeoutMs, error);
}

// Returns the data of one answer frame. The next part of a long answer is asked for with
// AcknowledgeSubMessage and also arrives under identifier 0x76, which answersRequest() allows for.
bool TachographClient::transferData(const QByteArray& data, QByteArray& answer, QString* error)
{
    return requestPayload(sid::kTransferData, data, sid::positive(sid::kTransferData), answer,
                          serviceTimeoutMs, error);
}

bool TachographClient::requestTransferExit(const QByteArray& data, QByteArray& answer,
                                           QString* error)
{
    return requestPayload(sid::kRequestTransferExit, data, sid::positive(sid::kRequestTransferExit),
                          answer, serviceTimeoutMs, error);
}

} // namespace ovrant::protocol
