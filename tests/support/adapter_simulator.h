#pragma once

// A simulated Pelrin calibration adapter on a pseudo-terminal of its own.
//
// Usage:
//     ovrant::test::AdapterSimulator adapter;
//     QVERIFY(adapter.start());
//     client.configure(adapter.portName(), 10400);
//     QVERIFY(client.probe(100, &error));
//     QCOMPARE(adapter.route(), AdapterSimulator::Route::None);
//
// Commands are 55 AA code [data] checksum (checksum = ~code XOR data bytes);
// answers are 55 AA (code | 0x80) d0 d1 d2 d3 checksum, built by the
// simulator's own encoder. How a command is answered (first that applies):
//   1. silent mode or a command with a bad checksum: nothing;
//   2. a one-shot answer queued with queueAnswer() for the code;
//   3. a standing answer from setAnswer() for the code;
//   4. handlers from addHandler(), newest first (std::nullopt passes on);
//   5. the adapter's own behaviour:
//        0x07 probe          -> 87 "Yes!"
//        0x02 K-line         -> 82 00 00 00 00, route() becomes KLine
//        0x03 RS-232         -> 83 00 00 00 00, route() becomes Rs232
//        0x01 calibration    -> no answer, calibrationStarted() becomes true
//        0x04 counter start  -> 84 00 00 00 00, counterRunning() true
//        0x05 counter stop   -> 85 00 00 00 00, counterRunning() false
//        0x06 counter read   -> 86 and counter() as 4 bytes, big-endian
//        anything else       -> no answer.
// Side effects of 5 (route, calibration, counter) happen only there: a
// scripted answer replaces the behaviour as a whole.
// Every command is recorded with the arrival time of each of its bytes.
//
// Pass-through (setPassThrough): the adapter hands its line to a simulated
// tachograph once it has switched the line, that is after the RS-232 switch
// (0x03), or after the K-line switch (0x02) and the start of calibration
// (0x01); from then on every byte goes to the tachograph, which answers on
// the adapter's pseudo-terminal, as the real adapter's port carries the link.

#include "simulator_line.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace ovrant::test {

class TachoSimulator;

struct AdapterCommand {
    quint8 code = 0;
    QByteArray data;
    QByteArray wire;
    bool checksumOk = true;
    QList<qint64> byteTimesUs; // arrival of each byte, since start()
};

struct AdapterReply {
    QList<WireChunk> chunks;

    static AdapterReply silence() { return {}; }
    // 55 AA code data checksum (+ checksumDelta); data is sent as given.
    static AdapterReply answer(quint8 code, const QByteArray& data = QByteArray(4, '\0'),
                               int checksumDelta = 0, int delayMs = 0);
    static AdapterReply raw(const QByteArray& bytes, int delayMs = 0);
    AdapterReply& withGap(int afterByte, int gapMs);
    AdapterReply& delayed(int delayMs);
};

class AdapterSimulator {
public:
    enum class Route { None, KLine, Rs232 };
    using Handler = std::function<std::optional<AdapterReply>(const AdapterCommand&)>;

    AdapterSimulator();
    ~AdapterSimulator();
    AdapterSimulator(const AdapterSimulator&) = delete;
    AdapterSimulator& operator=(const AdapterSimulator&) = delete;

    bool start(QString* error = nullptr);
    void stop();
    QString portName() const { return m_line.portName(); }
    PtyPair::LineSettings lineSettings() const { return m_line.lineSettings(); }

    void setAnswer(quint8 code, const AdapterReply& reply);
    void queueAnswer(quint8 code, const AdapterReply& reply);
    void clearAnswers();
    int addHandler(Handler handler);
    void removeHandler(int id);

    void setSilent(bool on);
    void setResponseDelay(int ms);
    void setPacingBaud(int baud, int bitsPerByte = 10) { m_line.setPacingBaud(baud, bitsPerByte); }
    void send(const AdapterReply& reply) { m_line.schedule(reply.chunks); }
    bool waitOutputDrained(int timeoutMs) { return m_line.waitOutputDrained(timeoutMs); }

    void setCounter(quint32 value);
    quint32 counter() const;
    bool counterRunning() const;
    Route route() const;
    bool calibrationStarted() const;
    // The tachograph behind the adapter (null: none, the default).
    void setPassThrough(TachoSimulator* tacho);
    // The line has been handed to the tachograph.
    bool passingThrough() const;
    // Called on the simulator thread whenever a command changes the route.
    void setRouteListener(std::function<void(Route)> listener);

    QList<AdapterCommand> commands() const;
    void clearCommands();
    bool waitForCommands(int count, int timeoutMs) const;

    static QByteArray encode(quint8 code, const QByteArray& data, int checksumDelta = 0);

private:
    void onInput(const QByteArray& bytes, qint64 nowUs);
    void parseBuffer();
    std::optional<AdapterReply> ownBehaviour(const AdapterCommand& command);

    SimulatorLine m_line;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_commandAdded;
    QList<AdapterCommand> m_commands;
    QList<std::pair<quint8, AdapterReply>> m_standing;
    QList<std::pair<quint8, AdapterReply>> m_queued;
    QList<std::pair<int, Handler>> m_handlers;
    int m_nextHandlerId = 1;
    bool m_silent = false;
    int m_responseDelayMs = 0;
    quint32 m_counter = 0;
    bool m_counterRunning = false;
    bool m_calibrationStarted = false;
    Route m_route = Route::None;
    std::function<void(Route)> m_routeListener;
    TachoSimulator* m_passThrough = nullptr;

    // Simulator thread only.
    QByteArray m_buffer;
    QList<qint64> m_bufferTimes;
};

} // namespace ovrant::test
