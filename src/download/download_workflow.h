#pragma once

#include "download/download_types.h"
#include "protocol/link_result.h"
#include "protocol/service_frame.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>

namespace ovrant::protocol {
class PelrinClient;
class TachographClient;
} // namespace ovrant::protocol

namespace ovrant::cards {
class CardReader;
class ExternalCardAuth;
} // namespace ovrant::cards

namespace ovrant::download {

struct DownloadSession;

// The devices one download talks to, handed in by the caller (a test hands in
// simulators and a card held in memory).
struct DownloadDevices {
    protocol::TachographClient& tachograph;
    protocol::PelrinClient& adapter;
    cards::CardReader& cardReader;
};

// One whole download of vehicle-unit, crypto-module and card data into a
// ".ddd" file in the download folder. No state of its own: create one on the
// stack per download. Every operation blocks on the caller's thread.
class DownloadWorkflow {
public:
    using LogCallback = std::function<void(const QString&)>;
    using ProgressCallback = std::function<void(int)>;
    // has-payload, first-positive
    using FrameCallback = std::function<void(bool, bool)>;

    // Outcome of one request with its attempts.
    struct RequestResult {
        bool ok = false; // an answer arrived, positive or negative
        int code = 0;    // the answer's SID; the response code of a negative answer
        protocol::ServiceFrame frame;
        QString error;
        protocol::LinkFailure failure = protocol::LinkFailure::None;
    };

    // Result codes of transferData and transferRequest.
    static constexpr int kTransferOk = 0;
    static constexpr int kTransferNoAnswer = -1;
    static constexpr int kTransferStoreFailed = -2;
    static constexpr int kTransferNoAckAnswer = -3;
    // A part of a long answer carried another counter than the one asked for.
    static constexpr int kTransferPartOutOfOrder = -4;
    static constexpr int kTransferNegative = 0x7F;
    static constexpr int kTransferNoMoreData = 0xFA;
    static constexpr int kTransferUnexpected = 0x12345678;

    // The link's rates; a rate's position is its LinkControl identifier.
    static const QList<int>& baudTable();

    // With devices of its own: the serial ports and the PC/SC reader.
    DownloadResult run(const DownloadSettings& settings, const DownloadOptions& options,
                       const std::atomic<bool>& stop, LogCallback log, ProgressCallback progress);
    DownloadResult run(const DownloadDevices& devices, const DownloadSettings& settings,
                       const DownloadOptions& options, const std::atomic<bool>& stop,
                       LogCallback log, ProgressCallback progress);

    // --- transfer services ----------------------------------------------
    RequestResult sendService(protocol::TachographClient& client, quint8 sid,
                              const QByteArray& data, const std::atomic<bool>& stop, int attempts,
                              int timeoutMs, bool longPending);
    int transferData(protocol::TachographClient& client, quint8 trep, quint32 first, quint32 second,
                     QByteArray& out, const std::atomic<bool>& stop, LogCallback log,
                     FrameCallback onFrame);
    int transferRequest(protocol::TachographClient& client, quint8 trep, const QString& name,
                        quint32 first, quint32 second, QByteArray& total,
                        const std::atomic<bool>& stop, LogCallback log, QString* error = nullptr);
    bool appendTemp(const QString& name, const QByteArray& bytes, QString& error);
    static bool parseNkmDownloadCount(const QByteArray& data, quint32& count);
    static int nkmDownloadPercent(quint32 done, quint32 total);

    // --- dates and names --------------------------------------------------
    static quint32 unixDate(const QDate& date);
    static std::pair<QDate, QDate> resolveDateRange(const DownloadOptions& options,
                                                    const QDate& today);
    static QString asciiWithQuestionMarks(const QByteArray& bytes);
    static QString hexSafeName(const QString& text);
    // The file name (without folder) for the identity fields found so far.
    static QString outputFileName(const DownloadSettings& settings, const DownloadOptions& options,
                                  const DownloadResult& result);
    // Names of the temporary block files ("REQUEST_OVERVIEW.tmp" and so on).
    static QStringList temporaryFileNames();
    // Updates vehicle, nkm or card of the result from a block as stored.
    static void updateIdentity(quint8 trep, const QByteArray& stored, DownloadResult& result);

private:
    // The steps of run(), in order.
    protocol::LinkResult prepare(DownloadSession& session, cards::ExternalCardAuth& card,
                                 protocol::PelrinClient& adapter);
    protocol::LinkResult startAtFirstRate(DownloadSession& session, cards::ExternalCardAuth& card,
                                          int& rate);
    protocol::LinkResult raiseRate(DownloadSession& session, int rate);
    protocol::LinkResult transfer(DownloadSession& session, cards::ExternalCardAuth& card);
    protocol::LinkResult finish(DownloadSession& session, QString& path, bool& keepBlocks);
    DownloadResult closeSession(DownloadSession& session, cards::ExternalCardAuth& card,
                                const protocol::LinkResult& outcome, bool keepBlocks,
                                const QString& path);

    bool blockPhase(DownloadSession& session);
    int fetchSingle(DownloadSession& session, quint8 trep, const QString& name);
    int fetchPerDay(DownloadSession& session, const QString& name);
    bool storeBlock(DownloadSession& session, quint8 trep, const QString& name,
                    const QByteArray& data);
    void reportNkmFrame(DownloadSession& session, bool hasPayload, bool firstPositive);
    // `keepBlocks` is set when the data file itself could not be saved: the
    // blocks are then kept for another attempt.
    bool writeFile(DownloadSession& session, QString& path, QString& error, bool& keepBlocks);
};

} // namespace ovrant::download
