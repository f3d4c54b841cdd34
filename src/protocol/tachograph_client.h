#pragma once

#include "protocol/link_result.h"
#include "protocol/link_settings.h"
#include "protocol/serial_transport.h"
#include "protocol/service_frame.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <bitset>
#include <mutex>

namespace ovrant::protocol {

// The bounds of one exchange.
struct ExchangePolicy {
    // Requests sent in all while no answer comes (at least one).
    int attempts = 1;
    // Wait for the first answer frame of each attempt.
    int answerMs = 2000;
    // Wait for each frame after a "response pending" answer; 0 returns the
    // pending answer as it came.
    int pendingFrameMs = 2000;
    // Bound on the whole attempt, counted from the request; negative: none.
    int pendingTotalMs = 2000;

    // One request whose answer, pending ones included, must come within ms.
    static ExchangePolicy within(int ms) { return {1, ms, ms, ms}; }
};

// What one exchange brought: result.kind is None for a positive answer,
// Negative (code = the response code) for a refusal, Protocol for an answer
// from another address, or the failure that left no answer.
struct ExchangeResult {
    LinkResult result;
    ServiceFrame answer;
    bool answered = false; // answer holds a frame from the line
    // The read that failed was cut short by pendingTotalMs.
    bool pendingBoundHit = false;
};

// The program's entry to the tachograph's diagnostic services over the K-line.
// One request at a time: each request/answer exchange holds the client's
// mutex, so the calibration keep-alive and the workflow can share a client.
// "Response pending" answers are followed inside the exchange, under the lock.
class TachographClient {
public:
    static constexpr int serviceTimeoutMs = 2000;
    static constexpr int readDataByIdentifierTimeoutMs = 20000;

    TachographClient();
    ~TachographClient();
    TachographClient(const TachographClient&) = delete;
    TachographClient& operator=(const TachographClient&) = delete;

    // Link management, forwarded to the transport.
    void configure(const QString& portName, int baud, QSerialPort::Parity parity,
                   QSerialPort::DataBits dataBits, QSerialPort::StopBits stopBits);
    void configure(const LinkSettings& settings);
    bool open(QString* error);
    void close();
    bool isOpen() const;
    // The log category of the line's traffic (see SerialTransport).
    void setLogCategory(const QString& category) { m_transport.setLogCategory(category); }
    // A caller's flag that ends every later wait for an answer; null removes it.
    void setStopFlag(const std::atomic<bool>* stop);
    // For tests that read the line beside the client.
    SerialTransport& transport() { return m_transport; }
    const ServiceFrame& lastResponse() const { return m_lastResponse; }
    // The outcome of the last exchange, with its failure kind; read on the
    // thread that uses the client.
    LinkResult lastResult() const { return m_lastResult; }

    // Opens the port and tries StartCommunication up to max(1, attempts) times.
    bool openAndStartCommunication(int attempts, QString* error);
    // Through the calibration adapter: the raw StartCommunication request, then
    // one answer within 2000 ms, accepted only as the direct route accepts it
    // (0xC1 from 0xEE to 0xF0 with EA 8F).
    bool openAndStartCommunicationViaPelrin(QString* error);

    // The request, then its answer within the policy's bounds; a stop flag
    // given here ends the waits, else the client's own.
    ExchangeResult exchange(quint8 sid, const QByteArray& data, const ExchangePolicy& policy,
                            const std::atomic<bool>* stop = nullptr);
    // For a service that answers one request with many frames (the firmware
    // loader's erase): the request alone, then each frame read on its own,
    // with the client's stop flag.
    LinkResult sendRequest(quint8 sid, const QByteArray& data);
    LinkResult readAnswer(ServiceFrame& frame, int timeoutMs);
    // Drops what the line brought unasked or too late, so that the next
    // answer read belongs to the next request.
    void discardInput();
    // The second LinkControl frame (87 02 03): the tachograph changes its rate
    // without an answer; returns once the frame has left the line.
    LinkResult sendLinkTransition();
    // StopCommunication whose answer nobody checks: waits at most answerMs
    // for it (0: not at all), so the line is quiet before the port closes.
    LinkResult sendStopCommunication(int answerMs = 0);

    // One exchange; the answer as it came (a "response pending" answer
    // included), without the answer check.
    bool requestFrame(quint8 sid, const QByteArray& data, ServiceFrame& response, int timeoutMs,
                      QString* error);
    bool expectPositive(const ServiceFrame& response, quint8 expectedSid, QString* error) const;
    // One exchange followed by expectPositive; payload = the answer's data.
    bool requestPayload(quint8 sid, const QByteArray& data, quint8 expectedSid, QByteArray& payload,
                        int timeoutMs, QString* error);

    bool startCommunication(ServiceFrame* response, QString* error);
    bool stopCommunication(ServiceFrame* response, QString* error);
    bool startDiagnosticSession(quint8 session, ServiceFrame* response, QString* error);
    bool testerPresent(ServiceFrame* response, QString* error);
    bool securityAccess(quint8 level, QByteArray* data, QString* error);
    bool readDataByIdentifier(quint16 did, QByteArray& value, QString* error);
    bool writeDataByIdentifier(quint16 did, const QByteArray& value, QString* error);
    bool readMemoryByAddress(quint16 size, quint32 address, QByteArray& data, QString* error);
    bool writeMemoryByAddress(quint16 size, quint32 address, const QByteArray& data,
                              QString* error);
    // Answer times of the identifier and memory services (20000, 2000 and
    // 2000 ms unless set).
    void setReadIdentifierAnswerMs(int ms) { m_readIdentifierMs = ms; }
    void setWriteIdentifierAnswerMs(int ms) { m_writeIdentifierMs = ms; }
    void setMemoryAnswerMs(int ms) { m_memoryMs = ms; }
    bool externalNkmCommand(const QByteArray& data, QByteArray& answer, QString* error);
    bool requestUpload(const QByteArray& data, QByteArray& answer, QString* error);
    bool transferData(const QByteArray& data, QByteArray& answer, QString* error);
    bool requestTransferExit(const QByteArray& data, QByteArray& answer, QString* error);

    // The request frame for a service: 0x81 for StartCommunication, 0x80 for
    // up to 254 data bytes, else 0xF0; from the tester to the tachograph.
    static ServiceFrame buildRequest(quint8 sid, const QByteArray& data);
    // 7F with the response code 0x78: the tachograph asks for more time.
    static bool isResponsePending(const ServiceFrame& frame);

private:
    ExchangeResult exchangeLocked(quint8 sid, const QByteArray& data, const ExchangePolicy& policy,
                                  const std::atomic<bool>* stop);
    ExchangeResult attempt(quint8 sid, const QByteArray& data, const ExchangePolicy& policy,
                           const std::atomic<bool>* stop);
    LinkResult writeOnly(quint8 sid, const QByteArray& data, bool drain);
    // A frame from the tachograph that answers a request sent earlier on this
    // line, not the one with requestSid.
    bool isLateAnswer(const ServiceFrame& frame, quint8 requestSid) const;
    // copy, when given, receives the answer whenever one came.
    bool service(quint8 sid, const QByteArray& data, quint8 positiveSid, int timeoutMs,
                 ServiceFrame& response, QString* error, ServiceFrame* copy = nullptr);

    SerialTransport m_transport;
    ServiceFrame m_lastResponse;
    LinkResult m_lastResult;
    const std::atomic<bool>* m_stop = nullptr;
    // The service identifiers requested since the port was opened.
    std::bitset<256> m_sentSids;
    int m_readIdentifierMs = readDataByIdentifierTimeoutMs;
    int m_writeIdentifierMs = serviceTimeoutMs;
    int m_memoryMs = serviceTimeoutMs;
    std::mutex m_mutex;
};

} // namespace ovrant::protocol
