#pragma once

#include "tacho_simulator.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <mutex>
#include <optional>

namespace ovrant::test {

// The firmware loader of a simulated tachograph, attached to a TachoSimulator
// through one handler (the manufacturer service 0xC7 and WriteMemoryByAddress
// 0x3D are not among the simulator's standard services):
//   - identification 0x16: the answer of identificationAnswer() for the
//     line's baud rate, with the part number set here;
//   - C7 10 53 erases the flash image (every byte FF) and answers 67 10 53 s
//     for each scripted sector (0, 5, ..., 255 unless set);
//   - 3D 24 address size data writes into the flash image from 0x600000 once
//     it has been erased (before that: 7F 3D 22), answering 7D with the
//     block's four address bytes;
//   - C7 10 52 01 word1 answers 67 01 word2 (a fresh word2 every time);
//     C7 10 52 02 timeout checksum flag 00 00 answers 67 02 when the checksum
//     over word1 and word2 is right, else 7F C7 35.
// The handshake checksum is computed here by a table of its own, apart from
// the program's.
class FirmwareSim {
public:
    explicit FirmwareSim(TachoSimulator& tacho);
    ~FirmwareSim();
    FirmwareSim(const FirmwareSim&) = delete;
    FirmwareSim& operator=(const FirmwareSim&) = delete;

    void setPartNumber(const QByteArray& partNumber);
    void setEraseAcks(const QList<int>& sectors);
    // Block `index` (from 0) is refused with 7F 3D nrc.
    void refuseBlock(int index, quint8 nrc);
    // The first `count` writes of block `index` go unanswered.
    void dropBlockAcks(int index, int count);
    // The acknowledgement of block `index` comes delayMs late.
    void delayBlockAck(int index, int delayMs);
    // Off: a block's acknowledgement is a bare 7D, without the address the
    // loader echoes by default.
    void setBlockAckEcho(bool on);
    // The answer to the first reset stage, instead of the loader's own.
    void setStageOneReply(const TachoReply& reply);
    // The answer to a correct second reset stage, instead of 67 02.
    void setStageTwoReply(const TachoReply& reply);
    // The loader checks the second stage against another word2 than it sent,
    // as a tachograph with a different handshake would.
    void setChecksumMismatch(bool on);

    QByteArray flash() const;
    bool erased() const;
    // Writes received per block index (retries included).
    int blockWrites(int index) const;
    int totalBlockWrites() const;
    bool resetConfirmed() const;

    // The handshake checksum as the tachograph computes it.
    static quint32 handshakeCrc(quint32 word1, quint32 word2);

private:
    std::optional<TachoReply> handle(const TachoRequest& request);
    std::optional<TachoReply> memoryWrite(const QByteArray& data);
    std::optional<TachoReply> manufacturer(const QByteArray& data);

    TachoSimulator& m_tacho;
    int m_handler = 0;
    mutable std::mutex m_mutex;
    QByteArray m_partNumber = "47.5190000-1    ";
    QList<int> m_eraseAcks;
    QByteArray m_flash;
    bool m_erased = false;
    QMap<int, quint8> m_refusals;
    QMap<int, int> m_drops;
    QMap<int, int> m_delays;
    QMap<int, int> m_writes;
    bool m_ackEcho = true;
    std::optional<TachoReply> m_stageOneReply;
    std::optional<TachoReply> m_stageTwoReply;
    bool m_checksumMismatch = false;
    std::optional<quint32> m_word1;
    quint32 m_word2 = 0;
    bool m_resetConfirmed = false;
};

} // namespace ovrant::test
