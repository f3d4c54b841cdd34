/*
 * Plays the device side of a framed request and response protocol on a SimulatorLine. Bytes arrive
 * in onInput() on the simulator thread, parseBuffer() cuts them into requests, answer() applies
 * silence, echo and delay, and replyFor() picks the reply, which goes back to the line as timed
 * chunks. Tests script replies and read the recorded requests from their own threads, so the state
 * shared with them is kept under m_mutex; the input buffer belongs to the simulator thread alone.
 */
#include "tacho_simulator.h"

#include <chrono>

namespace ovrant::test {
namespace {

quint8 at(const QByteArray& bytes, qsizetype index)
{
    return static_cast<quint8>(bytes.at(index));
}

QByteArray be16(quint16 value)
{
    QByteArray out;
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
    return out;
}

// A request byte gap longer than this drops a partial request.
constexpr qint64 staleInputUs = 100000;

} // namespace

// --- TachoReply ---------------------------------------------------------

TachoReply TachoReply::frame(const TachoFrame& frame, int delayMs)
{
    return raw(TachoSimulator::encode(frame), delayMs);
}

TachoReply TachoReply::positive(quint8 sid, const QByteArray& data, int delayMs)
{
    TachoFrame f;
    f.sid = sid;
    f.data = data;
    return frame(f, delayMs);
}

TachoReply TachoReply::negative(quint8 requestSid, quint8 nrc, int delayMs)
{
    QByteArray data;
    data.append(static_cast<char>(requestSid));
    data.append(static_cast<char>(nrc));
    return positive(0x7F, data, delayMs);
}

// With count 2 and an interval of 50 ms, an unpaced line carries a 0x78 answer after 50 and after
// 100 ms and the final reply after 150, plus any delay those replies carry themselves.
TachoReply TachoReply::pending(quint8 requestSid, int count, int intervalMs,
                               const TachoReply& final)
{
    TachoReply reply;
    for (int i = 0; i < count; ++i)
        reply.then(negative(requestSid, 0x78), intervalMs);
    reply.then(final, intervalMs);
    return reply;
}

TachoReply TachoReply::raw(const QByteArray& bytes, int delayMs)
{
    TachoReply reply;
    WireChunk chunk;
    chunk.bytes = bytes;
    chunk.delayMs = delayMs;
    reply.chunks.append(chunk);
    return reply;
}

// The delay runs from the last byte already in this reply and is added to the first delay of next.
// An empty next adds nothing, not even the delay.
TachoReply& TachoReply::then(const TachoReply& next, int delayMs)
{
    QList<WireChunk> more = next.chunks;
    if (!more.isEmpty())
        more.first().delayMs += delayMs;
    chunks.append(more);
    return *this;
}

TachoReply& TachoReply::withGap(int afterByte, int gapMs)
{
    if (!chunks.isEmpty()) {
        chunks.last().gapAfter = afterByte;
        chunks.last().gapMs = gapMs;
    }
    return *this;
}

TachoReply& TachoReply::delayed(int delayMs)
{
    if (!chunks.isEmpty())
        chunks.first().delayMs += delayMs;
    return *this;
}

// --- TachoSimulator -----------------------------------------------------

TachoSimulator::TachoSimulator() = default;

TachoSimulator::~TachoSimulator()
{
    stop();
}

bool TachoSimulator::start(QString* error)
{
    return m_line.start([this](const QByteArray& bytes, qint64 nowUs) { onInput(bytes, nowUs); },
                        error);
}

void TachoSimulator::stop()
{
    m_line.stop();
}

// A format of 0 picks the header by length: 0x80 with one length byte for a body of up to 255
// bytes, SID included, and 0xF0 with two length bytes above that. Another format is used as given,
// even when it does not suit the length.
QByteArray TachoSimulator::encode(const TachoFrame& frame)
{
    const qsizetype body = frame.data.size() + 1;
    const quint8 format = frame.format ? frame.format : (body <= 255 ? 0x80 : 0xF0);
    QByteArray out;
    out.append(static_cast<char>(format));
    out.append(static_cast<char>(frame.target));
    out.append(static_cast<char>(frame.source));
    // These two headers have no length field and carry the SID alone; frame.data is left out.
    if (format == 0x81 || format == 0xF1) {
        out.append(static_cast<char>(frame.sid));
    } else {
        if (format == 0xF0)
            out.append(be16(static_cast<quint16>(body)));
        else
            out.append(static_cast<char>(body & 0xFF));
        out.append(static_cast<char>(frame.sid));
        out.append(frame.data);
    }
    // A delta of 0 gives the plain sum modulo 256; a delta of 1 gives a frame whose checksum is
    // wrong by one.
    int sum = frame.checksumDelta;
    for (const char c : out)
        sum += static_cast<quint8>(c);
    out.append(static_cast<char>(sum & 0xFF));
    return out;
}

void TachoSimulator::setAnswer(quint8 sid, const QByteArray& dataPrefix, const TachoReply& reply)
{
    std::lock_guard lock(m_mutex);
    // One standing answer per SID and prefix: a second call replaces the reply, which is why
    // replyFor() never has to settle a tie.
    for (Scripted& s : m_standing) {
        if (s.sid == sid && s.prefix == dataPrefix) {
            s.reply = reply;
            return;
        }
    }
    m_standing.append({sid, dataPrefix, reply});
}

// Each entry is used once. Equal entries are kept side by side and used in the order they were
// queued.
void TachoSimulator::queueAnswer(quint8 sid, const QByteArray& dataPrefix, const TachoReply& reply)
{
    std::lock_guard lock(m_mutex);
    m_queued.append({sid, dataPrefix, reply});
}

void TachoSimulator::clearAnswers()
{
    std::lock_guard lock(m_mutex);
    m_standing.clear();
    m_queued.clear();
}

int TachoSimulator::addHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextHandlerId++;
    m_handlers.append({id, std::move(handler)});
    return id;
}

// A request already being answered works on its own copy of the list, so the handler can still run
// after this returns.
void TachoSimulator::removeHandler(int id)
{
    std::lock_guard lock(m_mutex);
    m_handlers.removeIf([id](const auto& entry) { return entry.first == id; });
}

void TachoSimulator::setDefaultHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_defaultHandler = std::move(handler);
}

void TachoSimulator::setStandardServices(bool on)
{
    std::lock_guard lock(m_mutex);
    m_standard = on;
}

void TachoSimulator::setDataIdentifier(quint16 did, const QByteArray& value)
{
    std::lock_guard lock(m_mutex);
    m_dids.insert(did, value);
}

QByteArray TachoSimulator::dataIdentifier(quint16 did) const
{
    std::lock_guard lock(m_mutex);
    return m_dids.value(did);
}

void TachoSimulator::setSilent(bool on)
{
    std::lock_guard lock(m_mutex);
    m_silent = on;
}

void TachoSimulator::setEcho(bool on)
{
    std::lock_guard lock(m_mutex);
    m_echo = on;
}

void TachoSimulator::setResponseDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_responseDelayMs = ms;
}

void TachoSimulator::send(const TachoReply& reply)
{
    line().schedule(reply.chunks);
}

QList<TachoRequest> TachoSimulator::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TachoSimulator::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool TachoSimulator::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_requestAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m_requests.size() >= count; });
}

void TachoSimulator::onInput(const QByteArray& bytes, qint64 nowUs)
{
    if (!m_buffer.isEmpty() && nowUs - m_lastInputUs > staleInputUs)
        m_buffer.clear();
    m_lastInputUs = nowUs;
    m_buffer.append(bytes);
    parseBuffer(nowUs);
}

// Takes complete requests off the front of the buffer and leaves a partial one for the next call.
// For 80 EE 01 02 10 81 02 the length 2 gives a size of 7, the SID 10 at index 4, the data 81 and
// the checksum 02, the low byte of the sum 0x202.
void TachoSimulator::parseBuffer(qint64 nowUs)
{
    while (!m_buffer.isEmpty()) {
        const quint8 format = at(m_buffer, 0);
        qsizetype size = 0;
        qsizetype sidIndex = 0;
        if (format == 0x81 || format == 0xF1) {
            size = 5;
            sidIndex = 3;
        } else if (format == 0x80) {
            if (m_buffer.size() < 4)
                return;
            size = qsizetype(at(m_buffer, 3)) + 5;
            sidIndex = 4;
        } else if (format == 0xF0) {
            if (m_buffer.size() < 5)
                return;
            size = ((qsizetype(at(m_buffer, 3)) << 8) | at(m_buffer, 4)) + 6;
            sidIndex = 5;
        } else {
            // Not a known header: drop one byte and look for a frame at the next, so stray bytes
            // do not block the requests behind them.
            m_buffer.remove(0, 1);
            continue;
        }
        if (size == sidIndex + 1) { // a length field of 0: not a frame
            m_buffer.remove(0, 1);
            continue;
        }
        if (m_buffer.size() < size)
            return;

        TachoRequest request;
        request.wire = m_buffer.left(size);
        m_buffer.remove(0, size);
        request.format = format;
        request.target = at(request.wire, 1);
        request.source = at(request.wire, 2);
        request.sid = at(request.wire, sidIndex);
        if (sidIndex > 3)
            request.data = request.wire.mid(sidIndex + 1, size - sidIndex - 2);
        quint8 sum = 0;
        for (qsizetype i = 0; i + 1 < size; ++i)
            sum += at(request.wire, i);
        request.checksumOk = sum == at(request.wire, size - 1);
        request.lineBaud = line().lineSettings().baud;
        request.atUs = nowUs;
        // A request that gets no reply, for its checksum, its target or the silent setting, is
        // still recorded below.
        answer(request);
        // Recorded once its effects are in place, so a waiting test sees them.
        {
            std::lock_guard lock(m_mutex);
            m_requests.append(request);
        }
        m_requestAdded.notify_all();
    }
}

void TachoSimulator::answer(const TachoRequest& request)
{
    bool silent = false;
    bool echo = false;
    int delayMs = 0;
    {
        std::lock_guard lock(m_mutex);
        silent = m_silent;
        echo = m_echo;
        delayMs = m_responseDelayMs;
    }
    QList<WireChunk> out;
    if (echo)
        out.append(WireChunk{request.wire});
    // replyFor() is not called for a request that stays unanswered, so such a request does not use
    // up a queued answer. The echo above is sent in any case.
    if (!silent && request.target == 0xEE && request.checksumOk) {
        TachoReply reply = replyFor(request);
        reply.delayed(delayMs);
        out.append(reply.chunks);
    }
    if (!out.isEmpty())
        line().schedule(out);
}

// Sources are tried in a fixed order and the first that answers wins: queued answers, standing
// answers, added handlers, the default handler, the standard services, and last a negative reply
// with code 0x11.
TachoReply TachoSimulator::replyFor(const TachoRequest& request)
{
    QList<std::pair<int, Handler>> handlers;
    Handler fallback;
    bool standard = true;
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_queued.size(); ++i) {
            if (m_queued[i].sid == request.sid && request.data.startsWith(m_queued[i].prefix))
                return m_queued.takeAt(i).reply;
        }
        const Scripted* best = nullptr;
        // The longest matching prefix wins: for data F1 90, an answer for F1 90 beats one for F1
        // or for an empty prefix.
        for (const Scripted& s : m_standing) {
            if (s.sid == request.sid && request.data.startsWith(s.prefix) &&
                (!best || s.prefix.size() > best->prefix.size()))
                best = &s;
        }
        if (best)
            return best->reply;
        // Copied so that the handlers run without the lock: they may call setters that take
        // m_mutex, and standardReply() takes it too.
        handlers = m_handlers;
        fallback = m_defaultHandler;
        standard = m_standard;
    }
    // Newest first, so a handler added later can override earlier ones; one that returns nothing
    // passes the request on.
    for (auto it = handlers.crbegin(); it != handlers.crend(); ++it) {
        if (auto reply = it->second(request))
            return *reply;
    }
    if (fallback) {
        if (auto reply = fallback(request))
            return *reply;
    }
    if (standard) {
        if (auto reply = standardReply(request))
            return *reply;
    }
    return TachoReply::negative(request.sid, 0x11);
}

// Positive replies carry the request's SID plus 0x40, as in 0x22 to 0x62. An SID not listed gives
// no reply, which leaves the refusal to replyFor().
std::optional<TachoReply> TachoSimulator::standardReply(const TachoRequest& request)
{
    const QByteArray& data = request.data;
    switch (request.sid) {
    case 0x81:
        return TachoReply::positive(0xC1, QByteArray::fromHex("EA8F"));
    case 0x82:
        return TachoReply::positive(0xC2);
    case 0x10:
        return TachoReply::positive(0x50, data.left(1));
    case 0x3E:
        return TachoReply::positive(0x7E);
    case 0x27:
        return TachoReply::positive(0x67, data.left(1));
    case 0x22: {
        if (data.size() != 2)
            return TachoReply::negative(0x22, 0x13);
        const quint16 did = quint16((at(data, 0) << 8) | at(data, 1));
        std::lock_guard lock(m_mutex);
        if (!m_dids.contains(did))
            return TachoReply::negative(0x22, 0x31);
        return TachoReply::positive(0x62, data + m_dids.value(did));
    }
    case 0x2E: {
        if (data.size() < 2)
            return TachoReply::negative(0x2E, 0x13);
        const quint16 did = quint16((at(data, 0) << 8) | at(data, 1));
        std::lock_guard lock(m_mutex);
        // An unknown identifier is created, so a later 0x22 request reads back what was written; a
        // request with only the two identifier bytes stores an empty value.
        m_dids.insert(did, data.mid(2));
        return TachoReply::positive(0x6E, data.left(2));
    }
    default:
        return std::nullopt;
    }
}

} // namespace ovrant::test
