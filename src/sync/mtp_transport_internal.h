#pragma once

#include "sync/mtp_sync_transport.h"

#include <QList>

#include <optional>

namespace ovrant::sync {

struct MtpSyncTransport::Impl {
    std::unique_ptr<MtpBackend> backend;
    MtpOpenTiming timing;
    std::unique_ptr<MtpDevice> device;
    // Every exchange folder found at opening, in the order of the search.
    QList<MtpObjectId> folderIds;
    // The folder the next uploads go to, set only during uploadToAllFolders.
    std::optional<MtpObjectId> activeFolderId;
    bool isOpen = false;
    MtpIdentity identity;
};

namespace mtp_detail {

// A file found by name in the exchange folders.
struct FoundFile {
    bool found = false;
    MtpObjectId folder = 0;
    MtpObjectEntry entry;
};

// The files (not folders) of one exchange folder, in the device's order.
bool listFolderFiles(MtpDevice& device, MtpObjectId folder, QList<MtpObjectEntry>* files,
                     QString* error);
// The first file called `name`, folder after folder; false when a listing fails.
bool findChildFile(const MtpSyncTransport::Impl& impl, const QString& name, FoundFile* found,
                   QString* error);

bool fail(QString* error, const QString& text);
// "%1 (%2)": a text with the failure's reason in words, by its kind; the
// library's own text (English) goes to the log entry of the same failure.
QString withReason(const QString& text, const MtpResult& result);

} // namespace mtp_detail

} // namespace ovrant::sync
