/*
 * Plays the tachograph's side of a download from a script that the setters fill in. The simulator
 * passes each request to handle, which picks the answer by service id, or returns nullopt to leave
 * the request to the simulator. A block goes through answerBlock, which splits it, returns the
 * first part and leaves the rest in m_parts, to be fetched one by one with 0x83. A block counts as
 * served once its last part is handed out. One mutex guards the script and the transfer state.
 */
#include "download_sim.h"

namespace ovrant::test {
namespace {

// The cast matters where char is signed: 0x84 would otherwise read as a negative number and match
// no TREP. The index must be in range, so callers check the size first.
quint8 at(const QByteArray& bytes, qsizetype index)
{
    return static_cast<quint8>(bytes.at(index));
}

quint32 be32(const QByteArray& bytes, qsizetype offset)
{
    return (quint32(at(bytes, offset)) << 24) | (quint32(at(bytes, offset + 1)) << 16) |
           (quint32(at(bytes, offset + 2)) << 8) | quint32(at(bytes, offset + 3));
}

// The counter goes high byte first: 258 becomes 01 02.
QByteArray partHeader(quint8 trep, int counter)
{
    QByteArray out;
    out.append(static_cast<char>(trep));
    out.append(static_cast<char>((counter >> 8) & 0xFF));
    out.append(static_cast<char>(counter & 0xFF));
    return out;
}

// The code for a block or day that was never set.
constexpr quint8 refused = 0x31;

} // namespace

// The handler captures this, so the object must stay in place until the destructor removes it, and
// the simulator must outlive it.
DownloadSim::DownloadSim(TachoSimulator& tacho) : m_tacho(tacho)
{
    m_handler = m_tacho.addHandler([this](const TachoRequest& r) { return handle(r); });
}

DownloadSim::~DownloadSim()
{
    m_tacho.removeHandler(m_handler);
}

void DownloadSim::setStartRates(const QList<int>& rates)
{
    std::lock_guard lock(m_mutex);
    m_startRates = rates;
}

void DownloadSim::refuseRateIndex(int index, quint8 nrc)
{
    std::lock_guard lock(m_mutex);
    m_refusedRates.insert(index, nrc);
}

// Setting a block lifts an earlier refusal of the same TREP.
void DownloadSim::setBlock(quint8 trep, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    m_blocks.insert(trep, data);
    m_refusedBlocks.remove(trep);
}

// The block's data stays stored; handle checks the refusal first.
void DownloadSim::refuseBlock(quint8 trep, quint8 nrc)
{
    std::lock_guard lock(m_mutex);
    m_refusedBlocks.insert(trep, nrc);
}

void DownloadSim::setDay(quint32 unixDate, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    m_days.insert(unixDate, data);
    m_refusedDays.remove(unixDate);
}

// The data has to go as well, because handle looks in m_days first and reads the refusal code only
// when the day is absent.
void DownloadSim::refuseDay(quint32 unixDate, quint8 nrc)
{
    std::lock_guard lock(m_mutex);
    m_days.remove(unixDate);
    m_refusedDays.insert(unixDate, nrc);
}

// Also rewinds to the first answer, so a script can be replaced midway.
void DownloadSim::setArchive(const QList<QByteArray>& answers, quint8 endCode)
{
    std::lock_guard lock(m_mutex);
    m_archive = answers;
    m_archiveNext = 0;
    m_archiveEnd = endCode;
}

// The entry is not used up: every block answer to this TREP gets the chain, but only ahead of its
// first part.
void DownloadSim::setPending(quint8 trep, int count, int intervalMs)
{
    std::lock_guard lock(m_mutex);
    m_pending.insert(trep, {count, intervalMs});
}

// 251 data bytes plus SID, TREP and two counter bytes make 255, the least length that announces a
// further part. A smaller part would look like the last one.
void DownloadSim::setPartSize(int bytes)
{
    std::lock_guard lock(m_mutex);
    m_partSize = qMax(251, bytes);
}

void DownloadSim::corruptPartCounter(quint8 trep, int part)
{
    std::lock_guard lock(m_mutex);
    m_corrupt.insert(trep, part);
}

void DownloadSim::setCounterReply(const TachoReply& reply)
{
    std::lock_guard lock(m_mutex);
    m_counterReply = reply;
}

void DownloadSim::setInterceptor(std::function<bool(const TachoRequest&)> interceptor)
{
    std::lock_guard lock(m_mutex);
    m_interceptor = std::move(interceptor);
}

QList<DownloadSim::Served> DownloadSim::served() const
{
    std::lock_guard lock(m_mutex);
    return m_served;
}

QList<int> DownloadSim::acknowledgements() const
{
    std::lock_guard lock(m_mutex);
    return m_acks;
}

// With partSize 251, 600 bytes become parts of 251, 251 and 98 with counters 1, 2 and 3. 502 bytes
// also give three parts, the last a bare header, because a full part must be followed by a shorter
// one. partSize must be positive, since the loop advances by it.
QList<QByteArray> DownloadSim::partsOf(quint8 trep, const QByteArray& data, int partSize,
                                       int corruptPart)
{
    // One frame holds SID, TREP and at most 252 bytes in a length of 254.
    if (data.size() <= 252)
        return {QByteArray(1, static_cast<char>(trep)) + data};
    QList<QByteArray> parts;
    qsizetype offset = 0;
    int counter = 1;
    // Only the header is altered: a corrupt part 2 carries 7, and part 3 still carries 3. A
    // corruptPart of 0 matches nothing, as counting starts at 1.
    auto header = [&](int n) { return partHeader(trep, n == corruptPart ? n + 5 : n); };
    // Parts of length 255 or more announce a further part; the last is shorter.
    while (data.size() - offset > 250) {
        const qsizetype take = qMin<qsizetype>(partSize, data.size() - offset);
        parts.append(header(counter) + data.mid(offset, take));
        offset += take;
        ++counter;
    }
    parts.append(header(counter) + data.mid(offset));
    return parts;
}

// The caller holds m_mutex. partsOf returns at least one part, so takeFirst has something to take.
TachoReply DownloadSim::answerBlock(quint8 trep, quint32 day, const QByteArray& data)
{
    const int corrupt = m_corrupt.value(trep, 0);
    m_parts = partsOf(trep, data, m_partSize, corrupt);
    m_current = Served{trep, day, data};
    const QByteArray first = m_parts.takeFirst();
    if (m_parts.isEmpty())
        m_served.append(m_current);
    TachoReply reply = TachoReply::positive(0x76, first);
    if (m_pending.contains(trep)) {
        const auto [count, interval] = m_pending.value(trep);
        reply = TachoReply::pending(0x36, count, interval, reply);
    }
    return reply;
}

std::optional<TachoReply> DownloadSim::handle(const TachoRequest& request)
{
    // The interceptor is copied under the lock and called without it, so it may use the setters or
    // served(); the mutex is not recursive and would deadlock.
    std::function<bool(const TachoRequest&)> interceptor;
    {
        std::lock_guard lock(m_mutex);
        interceptor = m_interceptor;
    }
    if (interceptor && interceptor(request))
        return TachoReply::silence();

    std::lock_guard lock(m_mutex);
    const QByteArray& data = request.data;
    switch (request.sid) {
    case 0x81:
        if (!m_startRates.isEmpty() && !m_startRates.contains(request.lineBaud))
            return TachoReply::silence();
        return std::nullopt;
    case 0x87:
        if (data.size() == 2 && at(data, 0) == 0x02 && at(data, 1) == 0x03)
            return TachoReply::silence(); // the transition: the rate changes now
        if (data.size() == 3 && at(data, 0) == 0x01 && at(data, 1) == 0x01) {
            const int index = at(data, 2);
            if (m_refusedRates.contains(index))
                return TachoReply::negative(0x87, m_refusedRates.value(index));
            return TachoReply::positive(0xC7, data.left(1));
        }
        return TachoReply::negative(0x87, 0x12);
    case 0x35:
        return TachoReply::positive(0x75, QByteArray::fromHex("FF"));
    case 0x37:
        return TachoReply::positive(0x77);
    case 0xC7:
        if (data == QByteArray::fromHex("1051"))
            return m_counterReply ? *m_counterReply : TachoReply::negative(0xC7, 0x11);
        return std::nullopt;
    case 0x83: {
        if (data.size() != 3 || at(data, 0) != 0x76)
            return TachoReply::negative(0x83, 0x12);
        // The counter is noted before anything else and not compared with the part sent, so a test
        // checks it through acknowledgements().
        m_acks.append((at(data, 1) << 8) | at(data, 2));
        if (m_parts.isEmpty())
            return TachoReply::negative(0x83, 0x22);
        const QByteArray part = m_parts.takeFirst();
        if (m_parts.isEmpty())
            m_served.append(m_current);
        return TachoReply::positive(0x76, part);
    }
    case 0x36: {
        if (data.isEmpty())
            return TachoReply::negative(0x36, 0x12);
        // A new transfer request drops the unfetched parts of the previous answer, which then
        // never appears in served().
        m_parts.clear();
        const quint8 trep = at(data, 0);
        if (trep == 0x02) {
            if (data.size() != 5)
                return TachoReply::negative(0x36, 0x12);
            // Five bytes: the TREP, then the date as four.
            const quint32 day = be32(data, 1);
            if (!m_days.contains(day))
                return TachoReply::negative(0x36, m_refusedDays.value(day, refused));
            return answerBlock(trep, day, m_days.value(day));
        }
        if (trep == 0x84 && data.size() != 9)
            return TachoReply::negative(0x36, 0x12);
        if (trep == 0x85) {
            if (m_archiveNext >= m_archive.size())
                return TachoReply::negative(0x36, m_archiveEnd);
            // The position moves on at the request, not at the last acknowledgement, so asking
            // again midway yields the next answer.
            return answerBlock(trep, 0, m_archive.at(m_archiveNext++));
        }
        // TREPs 0x02 and 0x85 have returned by now, so setBlock and refuseBlock have no effect on
        // them.
        if (m_refusedBlocks.contains(trep))
            return TachoReply::negative(0x36, m_refusedBlocks.value(trep));
        if (!m_blocks.contains(trep))
            return TachoReply::negative(0x36, refused);
        return answerBlock(trep, 0, m_blocks.value(trep));
    }
    default:
        return std::nullopt;
    }
}

} // namespace ovrant::test
