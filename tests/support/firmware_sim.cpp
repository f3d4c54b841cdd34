/*
 * Plays a tachograph that takes a firmware update. Under one lock, handle answers identification,
 * memory writes and the manufacturer service, and returns nullopt for other services. The client
 * must keep an order: erase first, since writes before it are refused, then write the blocks, then
 * reset in two stages, where the second must prove knowledge of both words exchanged in the first.
 * The setters script refusals, lost or late acknowledgements and replacement replies, and the
 * getters report what arrived.
 */
#include "firmware_sim.h"

#include "calibration/firmware_handshake.h"
#include "identification_answer.h"

#include <QRandomGenerator>

#include <array>

namespace ovrant::test {
namespace {

namespace fw = ovrant::calibration;

// The quint8 cast stops a byte of 0x80 or more from sign-extending over the higher bytes. Four
// bytes must exist from at onwards.
quint32 be32(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

void appendBe32(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// Table for a CRC taken most significant bit first, built once on first use. Entry 0 is 0; entry 1
// is the polynomial itself, since its single bit reaches the top after seven shifts and drops out
// on the eighth.
const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ fw::kHandshakeCrcPolynomial : c << 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// The byte order differs from the messages, which carry the words most significant byte first:
// 0x11223344 enters the CRC as 44 33 22 11. The result gets no final XOR.
quint32 FirmwareSim::handshakeCrc(quint32 word1, quint32 word2)
{
    // The eight bytes: each word least significant byte first.
    quint8 bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = quint8(word1 >> (8 * i));
        bytes[4 + i] = quint8(word2 >> (8 * i));
    }
    quint32 crc = fw::kHandshakeCrcInitial;
    for (const quint8 byte : bytes)
        crc = (crc << 8) ^ crcTable()[((crc >> 24) ^ byte) & 0xFF];
    return crc;
}

FirmwareSim::FirmwareSim(TachoSimulator& tacho)
    : m_tacho(tacho), m_flash(fw::kImageSize, char(0x5A)) // not erased: old firmware
{
    for (int sector = 0; sector < fw::kSpiSectors; sector += fw::kSpiAckStep)
        m_eraseAcks.append(sector); // 0, 5, ..., 255
    // Registered last, so the acknowledgement list is filled before a request can arrive.
    m_handler = m_tacho.addHandler([this](const TachoRequest& request) { return handle(request); });
}

FirmwareSim::~FirmwareSim()
{
    m_tacho.removeHandler(m_handler);
}

void FirmwareSim::setPartNumber(const QByteArray& partNumber)
{
    std::lock_guard lock(m_mutex);
    m_partNumber = partNumber;
}

// Shapes only the replies; the erase clears the whole flash whatever the list holds.
void FirmwareSim::setEraseAcks(const QList<int>& sectors)
{
    std::lock_guard lock(m_mutex);
    m_eraseAcks = sectors;
}

// The refusal lasts: each later write to this block gets it too, and the flash keeps its old bytes
// there.
void FirmwareSim::refuseBlock(int index, quint8 nrc)
{
    std::lock_guard lock(m_mutex);
    m_refusals.insert(index, nrc);
}

// The data is still stored; only the answer is missing. With a count of 2 the first two accepted
// writes go unanswered and the third is acknowledged.
void FirmwareSim::dropBlockAcks(int index, int count)
{
    std::lock_guard lock(m_mutex);
    m_drops.insert(index, count);
}

void FirmwareSim::delayBlockAck(int index, int delayMs)
{
    std::lock_guard lock(m_mutex);
    m_delays.insert(index, delayMs);
}

void FirmwareSim::setBlockAckEcho(bool on)
{
    std::lock_guard lock(m_mutex);
    m_ackEcho = on;
}

void FirmwareSim::setStageOneReply(const TachoReply& reply)
{
    std::lock_guard lock(m_mutex);
    m_stageOneReply = reply;
}

void FirmwareSim::setStageTwoReply(const TachoReply& reply)
{
    std::lock_guard lock(m_mutex);
    m_stageTwoReply = reply;
}

// Flips the lowest bit of the second word in the expected checksum, so a correct stage two is
// refused with 0x35.
void FirmwareSim::setChecksumMismatch(bool on)
{
    std::lock_guard lock(m_mutex);
    m_checksumMismatch = on;
}

QByteArray FirmwareSim::flash() const
{
    std::lock_guard lock(m_mutex);
    return m_flash;
}

bool FirmwareSim::erased() const
{
    std::lock_guard lock(m_mutex);
    return m_erased;
}

// Counts attempts, refused ones included; 0 for a block never addressed.
int FirmwareSim::blockWrites(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_writes.value(index);
}

int FirmwareSim::totalBlockWrites() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const int count : m_writes)
        total += count;
    return total;
}

bool FirmwareSim::resetConfirmed() const
{
    std::lock_guard lock(m_mutex);
    return m_resetConfirmed;
}

std::optional<TachoReply> FirmwareSim::handle(const TachoRequest& request)
{
    std::lock_guard lock(m_mutex);
    switch (request.sid) {
    case 0x16: {
        // The line rate picks the identification layout: 9600 and 10400 baud get the short one.
        const bool shortLayout = request.lineBaud == 9600 || request.lineBaud == 10400;
        return TachoReply::positive(0x56,
                                    identificationAnswer(request.lineBaud, shortLayout ? 107 : 1333,
                                                         0x01, 2, 0, 0, m_partNumber));
    }
    case 0x3D:
        return memoryWrite(request.data);
    case fw::kSidDk:
        return manufacturer(request.data);
    default:
        return std::nullopt;
    }
}

// The request is 0x24, four address bytes, two size bytes and the payload, hence the minimum of 7.
// 0x24 states those widths: 2 for the size, 4 for the address.
std::optional<TachoReply> FirmwareSim::memoryWrite(const QByteArray& data)
{
    if (data.size() < 7 || quint8(data.at(0)) != 0x24)
        return TachoReply::negative(0x3D, 0x13);
    const quint32 address = be32(data, 1);
    const int size = (quint8(data.at(5)) << 8) | quint8(data.at(6));
    const QByteArray payload = data.mid(7);
    if (payload.size() != size)
        return TachoReply::negative(0x3D, 0x13);
    // Signed 64-bit, so an address below the flash base turns negative instead of wrapping to a
    // large offset.
    const qint64 offset = qint64(address) - fw::kFlashBase;
    // Only the start must lie on a block boundary; the size may be less than a block.
    if (offset < 0 || offset + size > fw::kImageSize || offset % fw::kBlockSize != 0)
        return TachoReply::negative(0x3D, 0x31);
    const int index = int(offset / fw::kBlockSize);
    // Counted before the erase and refusal checks, so retries after a refusal show in
    // blockWrites().
    ++m_writes[index];
    if (!m_erased)
        return TachoReply::negative(0x3D, 0x22);
    if (m_refusals.contains(index))
        return TachoReply::negative(0x3D, m_refusals.value(index));
    // payload.size() equals size here, so the replacement leaves the image length unchanged.
    m_flash.replace(offset, size, payload);
    if (m_drops.value(index) > 0) {
        --m_drops[index];
        return TachoReply::silence();
    }
    return TachoReply::positive(0x7D, m_ackEcho ? data.mid(1, 4) : QByteArray(),
                                m_delays.value(index));
}

std::optional<TachoReply> FirmwareSim::manufacturer(const QByteArray& data)
{
    if (data.size() < 2)
        return TachoReply::negative(fw::kSidDk, 0x13);
    const quint8 high = quint8(data.at(0));
    const quint8 low = quint8(data.at(1));
    if (high == fw::kStartEraseSpiCommandHigh && low == fw::kStartEraseSpiCommandLow &&
        data.size() == 2) {
        // Every byte becomes 0xFF, and memoryWrite accepts data from here on.
        m_flash.fill(char(0xFF));
        m_erased = true;
        TachoReply reply;
        // One positive answer per listed sector, each repeating the two command bytes and adding
        // the sector as one byte, which 255 still fits.
        for (const int sector : std::as_const(m_eraseAcks))
            reply.then(TachoReply::positive(fw::kSidDkPositive, data + QByteArray(1, char(sector))),
                       1);
        return reply;
    }
    if (high != fw::kResetTachoCommandHigh || low != fw::kResetTachoCommandLow || data.size() < 3)
        return TachoReply::negative(fw::kSidDk, 0x12);
    const quint8 stage = quint8(data.at(2));
    if (stage == fw::kResetStageOne && data.size() == 7) {
        // Seven bytes are two of command, one of stage and the client's word. The second word is
        // drawn anew each time, so repeating stage one voids a checksum computed from the earlier
        // answer.
        m_word1 = be32(data, 3);
        m_word2 = QRandomGenerator::global()->generate();
        if (m_stageOneReply)
            return *m_stageOneReply;
        QByteArray answer(1, char(fw::kResetStageOne));
        appendBe32(answer, m_word2);
        return TachoReply::positive(fw::kResetTachoPositive, answer);
    }
    // m_word1 is empty until stage one has run; a stage two before that falls through to 0x31.
    if (stage == fw::kResetStageTwo && data.size() == 14 && m_word1) {
        const quint32 word2 = m_checksumMismatch ? m_word2 ^ 1u : m_word2;
        QByteArray expected;
        expected.append(char(fw::kResetTimeoutSeconds));
        appendBe32(expected, handshakeCrc(*m_word1, word2));
        for (const quint8 byte : fw::kSilentUpdateFlag)
            expected.append(char(byte));
        expected.append(QByteArray(2, '\0'));
        // Everything after the stage byte must match: timeout, checksum, flag bytes and two zeros.
        if (data.mid(3) != expected)
            return TachoReply::negative(fw::kSidDk, 0x35);
        // Set before the scripted reply is considered, so resetConfirmed() is true even if that
        // reply is negative.
        m_resetConfirmed = true;
        if (m_stageTwoReply)
            return *m_stageTwoReply;
        return TachoReply::positive(fw::kResetTachoPositive,
                                    QByteArray(1, char(fw::kResetStageTwo)));
    }
    return TachoReply::negative(fw::kSidDk, 0x31);
}

} // namespace ovrant::test
