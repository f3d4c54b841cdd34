#pragma once

// A simulated tachograph (vehicle unit) on a pseudo-terminal, for every test
// that talks K-line service frames: transport, client, detection, download,
// card authentication, calibration and firmware.
//
// Usage:
//     ovrant::test::TachoSimulator tacho;
//     QVERIFY(tacho.start());
//     client.configure(tacho.portName(), 9600, QSerialPort::EvenParity, ...);
//     tacho.setAnswer(0x22, QByteArray::fromHex("F190"),
//                     TachoReply::positive(0x62, QByteArray::fromHex("F190") + vin));
//     ... exercise the code ...
//     QCOMPARE(tacho.requests().size(), 2);
//
// How a request is answered (first that applies):
//   1. silent mode (setSilent) or a request not addressed to 0xEE or with a bad
//      checksum: nothing is sent;
//   2. a one-shot answer queued with queueAnswer() for the SID (and data prefix);
//   3. a standing answer from setAnswer() for the SID, longest matching prefix
//      of the request data first;
//   4. the handlers added with addHandler(), newest first; a handler returns
//      std::nullopt to pass the request on;
//   5. the default handler (setDefaultHandler), when set;
//   6. the standard services of a healthy tachograph (setStandardServices):
//      0x81 -> C1 EA 8F, 0x82 -> C2, 0x10 s -> 50 s, 0x3E -> 7E,
//      0x27 l -> 67 l, 0x22 DID -> 62 DID value from the data-identifier store
//      (7F 22 31 when unknown), 0x2E DID value -> stores it, 6E DID;
//   7. otherwise the negative answer 7F SID 11 (service not supported).
// When echo is on (a K-line adapter), the request's own bytes go back first.
// Every request is recorded, answered or not.
//
// Handlers run on the simulator thread; they may call the simulator's own
// setters (it takes no lock around them) but must not block for long.
//
// Recipes for later tests:
//   - answer only at one baud rate (rate search, LinkControl):
//         tacho.addHandler([](const TachoRequest& r) -> std::optional<TachoReply> {
//             if (r.lineBaud != 9600) return TachoReply::silence();
//             return std::nullopt;   // let the rest answer
//         });
//   - a service with state (identification 0x16, crypto-module tunnel 0x01,
//     TransferData 0x36 with sub-message acknowledgements 0x83): one handler
//     that keeps its state in the lambda's captures and returns several frames
//     with TachoReply::positive(...).then(TachoReply::positive(...), gapMs);
//   - the tachograph asks for more time: TachoReply::pending(sid, n, ms, final);
//   - a frame with a wrong address or checksum: TachoReply::frame(TachoFrame{
//         0x80, /*target*/ 0xFF, /*source*/ 0xEE, sid, data, /*checksumDelta*/ 1});
//   - a pause inside a frame: TachoReply::positive(...).withGap(afterByte, ms);
//   - the link at its real speed: setPacingBaud(SimulatorLine::pacingFollowsLine).
// Parity cannot be observed on a pseudo-terminal (see PtyPair::LineSettings).

#include "simulator_line.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <functional>
#include <optional>

namespace ovrant::test {

// One received request.
struct TachoRequest {
    quint8 format = 0;
    quint8 target = 0;
    quint8 source = 0;
    quint8 sid = 0;
    QByteArray data; // bytes after the SID, without the checksum
    QByteArray wire; // the whole frame as received
    bool checksumOk = true;
    int lineBaud = 0; // baud rate the program had set on the line
    qint64 atUs = 0;  // arrival of the last byte, since start()
};

// One answer frame, encoded by the simulator's own encoder.
struct TachoFrame {
    quint8 format = 0; // 0: 0x80 when SID + data fit one length byte, else 0xF0
    quint8 target = 0xF0;
    quint8 source = 0xEE;
    quint8 sid = 0;
    QByteArray data;
    int checksumDelta = 0; // added to the correct checksum (non-zero: a bad frame)
};

// What the simulator puts on the wire for one request; empty = silence.
struct TachoReply {
    QList<WireChunk> chunks;

    static TachoReply silence() { return {}; }
    static TachoReply frame(const TachoFrame& frame, int delayMs = 0);
    // Positive answer from 0xEE to 0xF0.
    static TachoReply positive(quint8 sid, const QByteArray& data = {}, int delayMs = 0);
    // 7F requestSid nrc.
    static TachoReply negative(quint8 requestSid, quint8 nrc, int delayMs = 0);
    // count answers 7F requestSid 78, intervalMs apart (the first after
    // intervalMs too), then the final reply intervalMs after the last one.
    static TachoReply pending(quint8 requestSid, int count, int intervalMs,
                              const TachoReply& final);
    static TachoReply raw(const QByteArray& bytes, int delayMs = 0);

    // Appends another reply after this one, delayMs after its end.
    TachoReply& then(const TachoReply& next, int delayMs = 0);
    // A pause of gapMs after byte number afterByte of the last chunk.
    TachoReply& withGap(int afterByte, int gapMs);
    TachoReply& delayed(int delayMs);
};

class TachoSimulator {
public:
    using Handler = std::function<std::optional<TachoReply>(const TachoRequest&)>;

    TachoSimulator();
    ~TachoSimulator();
    TachoSimulator(const TachoSimulator&) = delete;
    TachoSimulator& operator=(const TachoSimulator&) = delete;

    bool start(QString* error = nullptr);
    void stop();
    // The port name to hand to the program: the pseudo-terminal's slave path.
    QString portName() const { return m_line.portName(); }
    PtyPair::LineSettings lineSettings() const { return m_line.lineSettings(); }

    // --- scripting -------------------------------------------------------
    void setAnswer(quint8 sid, const TachoReply& reply) { setAnswer(sid, {}, reply); }
    void setAnswer(quint8 sid, const QByteArray& dataPrefix, const TachoReply& reply);
    void queueAnswer(quint8 sid, const TachoReply& reply) { queueAnswer(sid, {}, reply); }
    void queueAnswer(quint8 sid, const QByteArray& dataPrefix, const TachoReply& reply);
    void clearAnswers();
    int addHandler(Handler handler); // returns an id for removeHandler()
    void removeHandler(int id);
    void setDefaultHandler(Handler handler);
    void setStandardServices(bool on);
    // The values ReadDataByIdentifier gives and WriteDataByIdentifier stores.
    void setDataIdentifier(quint16 did, const QByteArray& value);
    QByteArray dataIdentifier(quint16 did) const;

    // --- faults and timing ------------------------------------------------
    void setSilent(bool on);
    // Send every request's own bytes back before the answer, as the K-line does.
    void setEcho(bool on);
    // Pause between the end of a request and the first byte of its answer.
    void setResponseDelay(int ms);
    // Nominal line speed for byte pacing (see SimulatorLine); 0 = unpaced.
    void setPacingBaud(int baud, int bitsPerByte = 10) { line().setPacingBaud(baud, bitsPerByte); }
    // Puts bytes on the wire now, unasked (after any queued output).
    void send(const TachoReply& reply);
    bool waitOutputDrained(int timeoutMs) { return line().waitOutputDrained(timeoutMs); }

    // --- behind an adapter ------------------------------------------------
    // Serves the requests that arrive on another simulator's line (an adapter
    // that passes the line through): answers go out on that line, whose
    // settings the request log records. Null returns to the simulator's own
    // pseudo-terminal. Call receive() from that line's thread.
    void attach(SimulatorLine* line) { m_attached.store(line); }
    void receive(const QByteArray& bytes, qint64 nowUs) { onInput(bytes, nowUs); }

    // --- request log ------------------------------------------------------
    QList<TachoRequest> requests() const;
    void clearRequests();
    // Waits until at least count requests have been recorded.
    bool waitForRequests(int count, int timeoutMs) const;

    // The simulator's frame encoder: written apart from the program's codec,
    // checksum = sum of every byte before it.
    static QByteArray encode(const TachoFrame& frame);

private:
    struct Scripted {
        quint8 sid;
        QByteArray prefix;
        TachoReply reply;
    };
    void onInput(const QByteArray& bytes, qint64 nowUs);
    void parseBuffer(qint64 nowUs);
    void answer(const TachoRequest& request);
    TachoReply replyFor(const TachoRequest& request);
    std::optional<TachoReply> standardReply(const TachoRequest& request);

    SimulatorLine& line()
    {
        SimulatorLine* attached = m_attached.load();
        return attached ? *attached : m_line;
    }

    SimulatorLine m_line;
    std::atomic<SimulatorLine*> m_attached{nullptr};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestAdded;
    QList<TachoRequest> m_requests;
    QList<Scripted> m_standing;
    QList<Scripted> m_queued;
    QList<std::pair<int, Handler>> m_handlers;
    int m_nextHandlerId = 1;
    Handler m_defaultHandler;
    QMap<quint16, QByteArray> m_dids;
    bool m_standard = true;
    bool m_silent = false;
    bool m_echo = false;
    int m_responseDelayMs = 0;

    // Simulator thread only.
    QByteArray m_buffer;
    qint64 m_lastInputUs = 0;
};

} // namespace ovrant::test
