/*
 * Runs a thread that serves the master end of a pseudo-terminal: it hands incoming bytes to a
 * callback and writes queued output when it falls due. schedule() turns chunks into single bytes,
 * each with its own due time, and run() writes them out in order. Due times count in microseconds
 * from start(), as do the times given to the callback. m_outMutex guards the queue, and m_drained
 * signals both that the thread is up and that output has been written or dropped.
 */
#include "simulator_line.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace ovrant::test {
namespace {

qint64 monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

SimulatorLine::SimulatorLine() = default;

SimulatorLine::~SimulatorLine()
{
    stop();
}

qint64 SimulatorLine::nowUs() const
{
    return (monotonicNs() - m_startNs) / 1000;
}

bool SimulatorLine::start(InputCallback onInput, QString* error)
{
    if (!m_pty.isValid()) {
        if (error)
            *error = QStringLiteral("openpty: ") + m_pty.errorString();
        return false;
    }
    if (m_thread.joinable())
        return true;
    m_onInput = std::move(onInput);
    m_startNs = monotonicNs();
    m_quit = false;
    m_running = false;
    m_thread = std::thread([this] { run(); });
    // Return only once the thread reads the line, so that no test's first
    // bytes meet a thread that has not been scheduled yet.
    std::unique_lock lock(m_outMutex);
    m_drained.wait(lock, [this] { return m_running; });
    return true;
}

// Must not be called from the input callback: the thread would then try to join itself.
void SimulatorLine::stop()
{
    if (!m_thread.joinable())
        return;
    m_quit = true;
    m_thread.join();
}

void SimulatorLine::schedule(const QList<WireChunk>& chunks)
{
    std::lock_guard lock(m_outMutex);
    const int baud =
        m_pacingBaud == pacingFollowsLine ? m_pty.lineSettings().baud : m_pacingBaud.load();
    const int bits = m_pacingBits;
    // Rounded up, so the pacing is not faster than nominal: 10 bits at 9600 baud give 1042 us.
    const qint64 byteUs = baud > 0 ? (qint64(bits) * 1000000 + baud - 1) / baud : 0;
    qint64 t = qMax(nowUs(), m_out.empty() ? 0 : m_lastDueUs);
    for (const WireChunk& chunk : chunks) {
        t += qint64(chunk.delayMs) * 1000;
        for (qsizetype i = 0; i < chunk.bytes.size(); ++i) {
            // A gap counts from the byte before it and absorbs the byte time: at 9600 baud a 5 ms
            // gap puts the next byte 5000 us later, not 6042.
            t = qMax(t, m_lastDueUs + byteUs);
            m_out.push_back({t, chunk.bytes.at(i)});
            m_lastDueUs = t;
            if (i == chunk.gapAfter)
                t += qint64(chunk.gapMs) * 1000;
        }
    }
}

void SimulatorLine::discardOutput()
{
    std::lock_guard lock(m_outMutex);
    m_out.clear();
    m_drained.notify_all();
}

bool SimulatorLine::waitOutputDrained(int timeoutMs)
{
    std::unique_lock lock(m_outMutex);
    return m_drained.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_out.empty() && m_inFlight == 0; });
}

void SimulatorLine::run()
{
    const int fd = m_pty.masterFd();
    {
        std::lock_guard lock(m_outMutex);
        m_running = true;
    }
    m_drained.notify_all();
    while (!m_quit) {
        // Nothing wakes ppoll() for new output or a stop, so 5 ms is the longest the poll leaves
        // either unnoticed.
        qint64 waitUs = 5000;
        {
            std::lock_guard lock(m_outMutex);
            if (!m_out.empty())
                waitUs = qBound(qint64(0), m_out.front().dueUs - nowUs(), qint64(5000));
        }
        pollfd pfd{fd, POLLIN, 0};
        const timespec timeout{0, long(waitUs * 1000)};
        const int ready = ::ppoll(&pfd, 1, &timeout, nullptr);
        if (ready > 0 && (pfd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // Called without m_outMutex held, so the callback may call schedule().
            if (n > 0 && m_onInput)
                m_onInput(QByteArray(buffer, int(n)), nowUs());
        } else if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
            // Nobody holds the line; wait a little instead of spinning.
            const timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
        }

        QByteArray due;
        {
            std::lock_guard lock(m_outMutex);
            const qint64 now = nowUs();
            while (!m_out.empty() && m_out.front().dueUs <= now) {
                due.append(m_out.front().byte);
                m_out.pop_front();
            }
            // Bytes taken off the queue but not yet written still count for waitOutputDrained().
            m_inFlight = due.size();
        }
        qsizetype written = 0;
        while (written < due.size() && !m_quit) {
            const ssize_t n = ::write(fd, due.constData() + written, size_t(due.size() - written));
            if (n > 0) {
                written += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            } else {
                // The master end is non-blocking, so a full buffer shows as EAGAIN; try again
                // shortly.
                const timespec pause{0, 200000};
                ::nanosleep(&pause, nullptr);
            }
        }
        std::lock_guard lock(m_outMutex);
        m_inFlight = 0;
        if (m_out.empty())
            m_drained.notify_all();
    }
}

} // namespace ovrant::test
