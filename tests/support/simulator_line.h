#pragma once

#include "pty_pair.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ovrant::test {

// A piece of simulated device output: bytes, a pause before the first one and
// optionally one pause inside (after byte number gapAfter, counted from 0).
struct WireChunk {
    QByteArray bytes;
    int delayMs = 0;
    int gapAfter = -1;
    int gapMs = 0;
};

// The thread and the pseudo-terminal under a device simulator. Incoming bytes
// are handed to a callback on the simulator thread as they arrive; outgoing
// chunks are scheduled and written at their time, paced at a nominal baud rate
// when one is set.
class SimulatorLine {
public:
    static constexpr int pacingFollowsLine = -1;

    // Called on the simulator thread with the bytes just read and the time in
    // microseconds since start().
    using InputCallback = std::function<void(const QByteArray& bytes, qint64 nowUs)>;

    SimulatorLine();
    ~SimulatorLine();
    SimulatorLine(const SimulatorLine&) = delete;
    SimulatorLine& operator=(const SimulatorLine&) = delete;

    bool start(InputCallback onInput, QString* error);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    QString portName() const { return m_pty.slavePath(); }
    PtyPair::LineSettings lineSettings() const { return m_pty.lineSettings(); }
    qint64 nowUs() const;

    // Nominal line speed for pacing: a byte every bitsPerByte/baud seconds
    // (10 bits: start, 8 data, stop; 11 with a parity bit). 0 = unpaced;
    // pacingFollowsLine = the baud rate the program has set on the line at the
    // time the output is scheduled (follows a LinkControl rate change).
    void setPacingBaud(int baud, int bitsPerByte = 10)
    {
        m_pacingBaud = baud;
        m_pacingBits = bitsPerByte;
    }
    int pacingBaud() const { return m_pacingBaud; }

    // Queues output after whatever is already queued; thread-safe.
    void schedule(const QList<WireChunk>& chunks);
    // Drops queued output that has not been written yet.
    void discardOutput();
    // Waits until every queued byte is written.
    bool waitOutputDrained(int timeoutMs);

private:
    struct TimedByte {
        qint64 dueUs;
        char byte;
    };
    void run();

    PtyPair m_pty;
    InputCallback m_onInput;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_pacingBaud{0};
    std::atomic<int> m_pacingBits{10};
    bool m_running = false;
    qint64 m_startNs = 0;

    mutable std::mutex m_outMutex;
    std::condition_variable m_drained;
    std::deque<TimedByte> m_out;
    qint64 m_lastDueUs = 0;
    qsizetype m_inFlight = 0;
};

} // namespace ovrant::test
