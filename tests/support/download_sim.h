#pragma once

#include "tacho_simulator.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <functional>
#include <mutex>
#include <optional>

namespace ovrant::test {

// The download side of a simulated tachograph, attached to a TachoSimulator
// through its handler API: StartCommunication at chosen line rates,
// LinkControl 87 01 01 index (C7, or a refusal per index; the transition
// frame 87 02 03 is not answered), RequestUpload 35 -> 75, TransferData 36
// TREP [params] with the scripted blocks, per-day activities, long answers
// in parts (76 TREP counter-hi counter-lo data) fetched with 83 76 hi lo,
// pending chains (7F 36 78) before an answer, the crypto-module archive
// (one answer per request, then a negative code), the crypto-module block
// counter C7 10 51, and RequestTransferExit 37 -> 77.
//
// Requests it does not know pass on to the simulator's standard services
// (StartDiagnosticSession, StopCommunication and so on).
class DownloadSim {
public:
    // One answer as put on the wire: the TREP and the data of the block
    // (the protocol bytes of the parts removed).
    struct Served {
        quint8 trep = 0;
        quint32 day = 0; // activities only
        QByteArray data;
    };

    explicit DownloadSim(TachoSimulator& tacho);
    ~DownloadSim();
    DownloadSim(const DownloadSim&) = delete;
    DownloadSim& operator=(const DownloadSim&) = delete;

    // StartCommunication is answered only at these line rates; empty: at all.
    void setStartRates(const QList<int>& rates);
    // LinkControl to this rate index is refused with 7F 87 nrc.
    void refuseRateIndex(int index, quint8 nrc);

    void setBlock(quint8 trep, const QByteArray& data);
    void refuseBlock(quint8 trep, quint8 nrc);
    void setDay(quint32 unixDate, const QByteArray& data);
    void refuseDay(quint32 unixDate, quint8 nrc); // days not set are refused with 0x31 too
    // Archive answers in turn, then 7F 36 endCode on every later request.
    void setArchive(const QList<QByteArray>& answers, quint8 endCode = 0xFA);
    // count answers 7F 36 78, intervalMs apart, before the (first part of the) answer.
    void setPending(quint8 trep, int count, int intervalMs);
    // Data bytes per part of a long answer (at least 251); 251 gives frames of
    // length 255 in the one-byte-length format.
    void setPartSize(int bytes);
    // This part (counted from 1) of every long answer to the TREP carries a
    // wrong counter.
    void corruptPartCounter(quint8 trep, int part);
    // The answer to the block counter C7 10 51; unset: 7F C7 11.
    void setCounterReply(const TachoReply& reply);
    // Called with every request before it is answered; returning true keeps
    // the simulator silent for that request.
    void setInterceptor(std::function<bool(const TachoRequest&)> interceptor);

    QList<Served> served() const;
    // Counters of the acknowledgements 83 76 hi lo received, in order.
    QList<int> acknowledgements() const;

    // A positive block answer split the way this simulator sends it.
    static QList<QByteArray> partsOf(quint8 trep, const QByteArray& data, int partSize,
                                     int corruptPart = 0);

private:
    std::optional<TachoReply> handle(const TachoRequest& request);
    TachoReply answerBlock(quint8 trep, quint32 day, const QByteArray& data);

    TachoSimulator& m_tacho;
    int m_handler = 0;
    mutable std::mutex m_mutex;
    QList<int> m_startRates;
    QMap<int, quint8> m_refusedRates;
    QMap<quint8, QByteArray> m_blocks;
    QMap<quint8, quint8> m_refusedBlocks;
    QMap<quint32, QByteArray> m_days;
    QMap<quint32, quint8> m_refusedDays;
    QList<QByteArray> m_archive;
    int m_archiveNext = 0;
    quint8 m_archiveEnd = 0xFA;
    QMap<quint8, QPair<int, int>> m_pending;
    int m_partSize = 251;
    QMap<quint8, int> m_corrupt;
    std::optional<TachoReply> m_counterReply;
    std::function<bool(const TachoRequest&)> m_interceptor;
    QList<Served> m_served;
    QList<int> m_acks;
    // The long answer being fetched: its parts and the TREP.
    QList<QByteArray> m_parts;
    Served m_current;
};

} // namespace ovrant::test
