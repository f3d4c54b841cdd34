#pragma once

#include "sync/mtp_backend.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ovrant::sync {

// How long opening waits for a phone, and how it sleeps between attempts.
// The sleeper returns early once `cancel` is set; the default one sleeps in
// slices of 50 ms.
struct MtpOpenTiming {
    std::chrono::milliseconds limit{180000};
    std::chrono::milliseconds sleep{500};
    std::chrono::milliseconds progressEvery{5000};
    std::function<void(std::chrono::milliseconds, const std::atomic<bool>& cancel)> sleeper;
};

// File access to the exchange folders "OvrantSyncMTP" of a phone connected
// in MTP mode: waits for the phone, finds every such folder on its storages,
// and lists, tests, reads, writes and removes files there by name. A file is
// written under a temporary name and renamed once complete, so that the peer
// never sees a partial file under its final name.
//
// Every operation runs on the caller's thread (the transport and its backend
// are used only on the session's thread) and reports failure by false and a
// Russian text through `error`, which may be null.
class MtpSyncTransport {
public:
    using Progress = std::function<void(const QString&)>;

    static constexpr int kSearchDepth = 6;
    static constexpr int kSearchBudget = 2000;
    static constexpr int kSeenEntries = 40;
    static constexpr qint64 kTransferBlock = 65536;
    static constexpr int kIdentityLength = 64;

    // Real phones through libmtp, with the default waits.
    MtpSyncTransport();
    explicit MtpSyncTransport(std::unique_ptr<MtpBackend> backend, MtpOpenTiming timing = {});
    ~MtpSyncTransport();
    MtpSyncTransport(const MtpSyncTransport&) = delete;
    MtpSyncTransport& operator=(const MtpSyncTransport&) = delete;

    // Waits until a phone with at least one exchange folder can be opened,
    // until the time limit ends or `cancel` is set.
    bool open(std::atomic<bool>& cancel, const Progress& progress, QString* error);
    void close();
    bool isOpen() const;

    // The names of all files of every exchange folder, folder after folder;
    // a name present in two folders is listed twice.
    bool listFiles(QStringList* names, QString* error);
    // Exact, case-sensitive comparison.
    bool fileExists(const QString& name, bool* exists, QString* error);
    bool download(const QString& name, const QString& localPath, QString* error);
    bool upload(const QString& localPath, const QString& name, QString* error);
    bool uploadToAllFolders(const QString& localPath, const QString& name, QString* error);
    // Every file called `name` in every exchange folder; true when there is none.
    bool remove(const QString& name, QString* error);

    // Who the open phone says it is, fit for a dialog and the log.
    MtpIdentity deviceIdentity() const;

    // The request an answer file belongs to: "Response_x.osync",
    // "Result_x.txt" and "Ack_x.txt" give "Request_x.osync"; anything else "".
    static QString requestFileForExchangeFile(const QString& name);
    // A text from the phone without control characters, cut to 64 characters.
    static QString identityText(const QString& text);

    struct Impl;

private:
    bool uploadInto(MtpObjectId target, const QString& localPath, const QString& name,
                    QString* error);

    std::unique_ptr<Impl> m_impl;
};

} // namespace ovrant::sync
