/*
 * Turns bytes from the simulated line into commands, picks an answer for each and schedules it
 * back on the line. Input arrives in onInput(), which either passes it to an attached tachograph
 * or buffers it for parseBuffer(). The mutex guards the script, the state and the command log,
 * which tests use from their own thread, while the input buffer belongs to the simulator thread
 * and has no lock. Handlers, the route listener and the tachograph are called with the mutex
 * released, so they can call back into the simulator.
 */
#include "adapter_simulator.h"

#include "tacho_simulator.h"

#include <chrono>

namespace ovrant::test {
namespace {

// Microseconds, so 0.1 s. An unfinished command is thrown away after a longer pause.
constexpr qint64 staleInputUs = 100000;
// Limits the search for a checksum, which makes the longest command 4 + 8 = 12 bytes.
constexpr int maxCommandData = 8;

// Plain char may be signed, and 0xAA would then read as -86 and never equal 0xAA.
quint8 at(const QByteArray& bytes, qsizetype index)
{
    return static_cast<quint8>(bytes.at(index));
}

} // namespace

AdapterReply AdapterReply::answer(quint8 code, const QByteArray& data, int checksumDelta,
                                  int delayMs)
{
    return raw(AdapterSimulator::encode(code, data, checksumDelta), delayMs);
}

AdapterReply AdapterReply::raw(const QByteArray& bytes, int delayMs)
{
    AdapterReply reply;
    WireChunk chunk;
    chunk.bytes = bytes;
    chunk.delayMs = delayMs;
    reply.chunks.append(chunk);
    return reply;
}

// Applies to the last chunk and does nothing on a silent reply, which has none.
AdapterReply& AdapterReply::withGap(int afterByte, int gapMs)
{
    if (!chunks.isEmpty()) {
        chunks.last().gapAfter = afterByte;
        chunks.last().gapMs = gapMs;
    }
    return *this;
}

// Adds to the delay already set, so the general response delay comes on top of a reply's own.
AdapterReply& AdapterReply::delayed(int delayMs)
{
    if (!chunks.isEmpty())
        chunks.first().delayMs += delayMs;
    return *this;
}

AdapterSimulator::AdapterSimulator() = default;

// The line calls back into this object and, as the first member, is destroyed last. It has to be
// stopped before the mutex and buffers go.
AdapterSimulator::~AdapterSimulator()
{
    stop();
}

bool AdapterSimulator::start(QString* error)
{
    return m_line.start([this](const QByteArray& bytes, qint64 nowUs) { onInput(bytes, nowUs); },
                        error);
}

void AdapterSimulator::stop()
{
    m_line.stop();
}

// For code 87 and "Yes!" the check starts at FF ^ 87 = 78 and passes through 21, 44 and 37 to 16,
// giving 55 AA 87 59 65 73 21 16. A nonzero checksumDelta makes a wrong checksum on purpose,
// wrapped to one byte.
QByteArray AdapterSimulator::encode(quint8 code, const QByteArray& data, int checksumDelta)
{
    QByteArray out = QByteArray::fromHex("55AA");
    out.append(static_cast<char>(code));
    out.append(data);
    quint8 check = 0xFF ^ code;
    for (const char c : data)
        check ^= static_cast<quint8>(c);
    out.append(static_cast<char>((check + checksumDelta) & 0xFF));
    return out;
}

void AdapterSimulator::setAnswer(quint8 code, const AdapterReply& reply)
{
    std::lock_guard lock(m_mutex);
    // Removing the old entry first keeps at most one standing answer per code.
    m_standing.removeIf([code](const auto& entry) { return entry.first == code; });
    m_standing.append({code, reply});
}

void AdapterSimulator::queueAnswer(quint8 code, const AdapterReply& reply)
{
    std::lock_guard lock(m_mutex);
    // Several answers may wait for the same code; they are used in the order they were added.
    m_queued.append({code, reply});
}

void AdapterSimulator::clearAnswers()
{
    std::lock_guard lock(m_mutex);
    m_standing.clear();
    m_queued.clear();
}

int AdapterSimulator::addHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextHandlerId++;
    m_handlers.append({id, std::move(handler)});
    return id;
}

void AdapterSimulator::removeHandler(int id)
{
    std::lock_guard lock(m_mutex);
    // A command being answered works on a copy of the handler list, so a handler removed meanwhile
    // may still run once.
    m_handlers.removeIf([id](const auto& entry) { return entry.first == id; });
}

void AdapterSimulator::setSilent(bool on)
{
    std::lock_guard lock(m_mutex);
    m_silent = on;
}

void AdapterSimulator::setResponseDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_responseDelayMs = ms;
}

void AdapterSimulator::setCounter(quint32 value)
{
    std::lock_guard lock(m_mutex);
    m_counter = value;
}

quint32 AdapterSimulator::counter() const
{
    std::lock_guard lock(m_mutex);
    return m_counter;
}

bool AdapterSimulator::counterRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_counterRunning;
}

AdapterSimulator::Route AdapterSimulator::route() const
{
    std::lock_guard lock(m_mutex);
    return m_route;
}

bool AdapterSimulator::calibrationStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_calibrationStarted;
}

void AdapterSimulator::setRouteListener(std::function<void(Route)> listener)
{
    std::lock_guard lock(m_mutex);
    m_routeListener = std::move(listener);
}

QList<AdapterCommand> AdapterSimulator::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void AdapterSimulator::clearCommands()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

bool AdapterSimulator::waitForCommands(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Counts everything recorded since the last clear, bad checksums included, and returns at once
    // if enough is already there. False means the time ran out.
    return m_commandAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m_commands.size() >= count; });
}

void AdapterSimulator::setPassThrough(TachoSimulator* tacho)
{
    TachoSimulator* previous = nullptr;
    {
        std::lock_guard lock(m_mutex);
        previous = m_passThrough;
        m_passThrough = tacho;
    }
    // The old tachograph lets go of the line before the new one gets it. Setting the same one
    // again does not detach it.
    if (previous && previous != tacho)
        previous->attach(nullptr);
    if (tacho)
        tacho->attach(&m_line);
}

bool AdapterSimulator::passingThrough() const
{
    std::lock_guard lock(m_mutex);
    return m_passThrough &&
           (m_route == Route::Rs232 || (m_route == Route::KLine && m_calibrationStarted));
}

void AdapterSimulator::onInput(const QByteArray& bytes, qint64 nowUs)
{
    if (passingThrough()) {
        TachoSimulator* tacho = nullptr;
        {
            std::lock_guard lock(m_mutex);
            tacho = m_passThrough;
        }
        tacho->receive(bytes, nowUs);
        return;
    }
    // Measured from the last byte received, so a slow sender is fine as long as no single pause
    // exceeds the limit.
    if (!m_bufferTimes.isEmpty() && nowUs - m_bufferTimes.last() > staleInputUs) {
        m_buffer.clear();
        m_bufferTimes.clear();
    }
    m_buffer.append(bytes);
    // One time per byte keeps both lists the same length, which the parser relies on when it cuts
    // them together. Bytes delivered together share a time.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        m_bufferTimes.append(nowUs);
    parseBuffer();
}

void AdapterSimulator::parseBuffer()
{
    auto drop = [this](qsizetype count) {
        m_buffer.remove(0, count);
        m_bufferTimes.remove(0, count);
    };
    while (!m_buffer.isEmpty()) {
        // Skips noise one byte at a time until a 55 AA header stands at the front.
        if (at(m_buffer, 0) != 0x55) {
            drop(1);
            continue;
        }
        if (m_buffer.size() < 2)
            return;
        if (at(m_buffer, 1) != 0xAA) {
            drop(1);
            continue;
        }
        if (m_buffer.size() < 4)
            return;
        // The command ends at the first byte that checks as its checksum.
        const quint8 code = at(m_buffer, 2);
        quint8 check = 0xFF ^ code;
        qsizetype size = 0;
        // Commands carry no length, so each byte is compared with the checksum of those before it.
        // In 55 AA 10 01 EE the check starts at EF; 01 differs and turns it into EE, which the
        // next byte matches, giving size 5.
        for (qsizetype n = 0; n <= maxCommandData && 3 + n < m_buffer.size(); ++n) {
            if (at(m_buffer, 3 + n) == check) {
                size = 4 + n;
                break;
            }
            check ^= at(m_buffer, 3 + n);
        }
        if (size == 0) {
            if (m_buffer.size() < 4 + maxCommandData)
                return; // maybe more data bytes to come
            AdapterCommand bad;
            bad.code = code;
            // The true length is unknown here, so the shortest possible command is recorded.
            bad.wire = m_buffer.left(4);
            bad.checksumOk = false;
            bad.byteTimesUs = m_bufferTimes.mid(0, 4);
            {
                std::lock_guard lock(m_mutex);
                m_commands.append(bad);
            }
            m_commandAdded.notify_all();
            // Drops just the 55, so a good command that begins within the following bytes is still
            // found.
            drop(1);
            continue;
        }

        AdapterCommand command;
        command.code = code;
        command.wire = m_buffer.left(size);
        command.data = command.wire.mid(3, size - 4);
        command.byteTimesUs = m_bufferTimes.mid(0, size);
        drop(size);

        std::optional<AdapterReply> reply;
        QList<std::pair<int, Handler>> handlers;
        bool silent = false;
        int delayMs = 0;
        {
            std::lock_guard lock(m_mutex);
            silent = m_silent;
            delayMs = m_responseDelayMs;
            // Taking the entry out makes it one-shot. This comes before the silence check, so a
            // silent adapter uses up queued answers too.
            for (qsizetype i = 0; i < m_queued.size() && !reply; ++i) {
                if (m_queued[i].first == code)
                    reply = m_queued.takeAt(i).second;
            }
            for (const auto& entry : m_standing) {
                if (!reply && entry.first == code)
                    reply = entry.second;
            }
            handlers = m_handlers;
        }
        if (!silent) {
            // A handler that returns a reply without chunks ends the search and nothing is sent,
            // while std::nullopt lets the next one try.
            for (auto it = handlers.crbegin(); it != handlers.crend() && !reply; ++it)
                reply = it->second(command);
            if (!reply)
                reply = ownBehaviour(command);
            if (reply && !reply->chunks.isEmpty()) {
                reply->delayed(delayMs);
                m_line.schedule(reply->chunks);
            }
        }
        // Recorded once its effects are in place, so a waiting test sees them.
        {
            std::lock_guard lock(m_mutex);
            m_commands.append(command);
        }
        m_commandAdded.notify_all();
    }
}

std::optional<AdapterReply> AdapterSimulator::ownBehaviour(const AdapterCommand& command)
{
    std::function<void(Route)> listener;
    std::optional<Route> newRoute;
    std::optional<AdapterReply> reply;
    {
        std::lock_guard lock(m_mutex);
        switch (command.code) {
        case 0x07:
            reply = AdapterReply::answer(0x87, QByteArray("Yes!"));
            break;
        case 0x02:
            newRoute = m_route = Route::KLine;
            reply = AdapterReply::answer(0x82);
            break;
        case 0x03:
            newRoute = m_route = Route::Rs232;
            reply = AdapterReply::answer(0x83);
            break;
        case 0x01:
            m_calibrationStarted = true;
            // No reply is set, so the command takes effect without an answer.
            break;
        case 0x04:
            m_counterRunning = true;
            reply = AdapterReply::answer(0x84);
            break;
        case 0x05:
            m_counterRunning = false;
            reply = AdapterReply::answer(0x85);
            break;
        case 0x06: {
            QByteArray value;
            // Highest byte first: a counter of 300 is sent as 00 00 01 2C.
            for (int shift = 24; shift >= 0; shift -= 8)
                value.append(static_cast<char>((m_counter >> shift) & 0xFF));
            reply = AdapterReply::answer(0x86, value);
            break;
        }
        default:
            break;
        }
        listener = m_routeListener;
    }
    // Runs after the lock is released, since a listener that calls route() would otherwise block
    // on the same mutex. It comes before the answer is scheduled, and also when the route was
    // already the requested one.
    if (newRoute && listener)
        listener(*newRoute);
    return reply;
}

} // namespace ovrant::test
