#pragma once

#include "protocol/serial_transport.h"
#include "protocol/service_frame.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <mutex>

namespace ovrant::protocol {

// The program's entry to the tachograph's diagnostic services over the K-line.
// One request at a time: each request/answer exchange holds the client's
// mutex, so the calibration keep-alive and the workflow can share a client.
// Callers that read further frames after an exchange (the download, the card
// authentication) use transport() outside the lock.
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
    bool open(QString* error);
    void close();
    bool isOpen() const;
    // A caller's flag that ends every later wait for an answer; null removes it.
    void setStopFlag(const std::atomic<bool>* stop);
    SerialTransport& transport() { return m_transport; }
    const ServiceFrame& lastResponse() const { return m_lastResponse; }

    // Opens the port and tries StartCommunication up to max(1, attempts) times.
    bool openAndStartCommunication(int attempts, QString* error);
    // Through the calibration adapter: the raw StartCommunication request, then
    // one answer within 2000 ms, accepted only as the direct route accepts it
    // (0xC1 from 0xEE to 0xF0 with EA 8F).
    bool openAndStartCommunicationViaPelrin(QString* error);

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
    // followPending: a "response pending" answer is not the answer; further
    // frames are read until the time-out of the exchange.
    bool request(quint8 sid, const QByteArray& data, ServiceFrame& response, int timeoutMs,
                 bool followPending, QString* error);
    // copy, when given, receives the answer whenever one came.
    bool service(quint8 sid, const QByteArray& data, quint8 positiveSid, int timeoutMs,
                 ServiceFrame& response, QString* error, ServiceFrame* copy = nullptr);

    SerialTransport m_transport;
    ServiceFrame m_lastResponse;
    const std::atomic<bool>* m_stop = nullptr;
    std::mutex m_mutex;
};

} // namespace ovrant::protocol
