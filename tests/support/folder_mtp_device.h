#pragma once

#include "sync/mtp_backend.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace ovrant::test {

// The calls of a folder-backed MTP device, counted one by one for the faults.
enum class FolderMtpCall { ListDevices, Open, Storages, Children, Read, Create, Rename, Remove };

// Phones held in a folder: each subfolder of the root is a device (its
// identity in "identity.txt": manufacturer, model and serial on three lines),
// each subfolder of a device is a storage, and below that are the storage's
// folders and files. Other files in a device folder are top-level objects.
// Data moves in blocks of 65536 bytes.
//
// Fault hooks: fail calls by number, remove an object while its folder is
// being listed, cut a write short, change the length of what a read gives,
// slow every listing down, and run code between the blocks of an upload.
class FolderMtpBackend : public sync::MtpBackend {
public:
    static constexpr qint64 kBlock = 65536;
    static inline const QString kIdentityFile = QStringLiteral("identity.txt");

    explicit FolderMtpBackend(const QString& root);
    ~FolderMtpBackend() override;

    // Makes the device folder `name` with its identity; its path.
    static QString addDevice(const QString& root, const QString& name,
                             const sync::MtpIdentity& identity);

    // Calls number `first` to `first + count - 1` (counted from 1, over the
    // backend's whole life) of `call` fail with `kind` and `text`.
    void failCalls(FolderMtpCall call, int first, int count, sync::MtpFailure kind,
                   const QString& text);
    // The next listing of a folder that holds `name` removes it after reading
    // the folder and before looking at its entries.
    void vanishDuringListing(const QString& name) { m_vanishing = name; }
    // A create takes only this many bytes in all, then fails.
    void cutWritesAfter(quint64 bytes) { m_writeLimit = qint64(bytes); }
    // A read gives the object's size plus `delta` bytes (extra bytes are 'x').
    void changeReadLength(qint64 delta) { m_readDelta = delta; }
    void setListingDelay(int milliseconds) { m_listingDelay = milliseconds; }
    // Runs after each block a create writes, and once more when the data is
    // complete.
    void setTransferHook(std::function<void()> hook) { m_transferHook = std::move(hook); }
    // Runs with the file name of each object a remove call took away.
    void setRemovalHook(std::function<void(const QString&)> hook)
    {
        m_removalHook = std::move(hook);
    }

    int calls(FolderMtpCall call) const { return m_calls.value(call); }
    // The path behind an object id, empty for an unknown one.
    QString pathOf(sync::MtpObjectId id) const;

    sync::MtpResult listDevices(QList<sync::MtpDeviceEntry>* devices) override;
    sync::MtpResult open(const sync::MtpDeviceEntry& device,
                         std::unique_ptr<sync::MtpDevice>* opened) override;

private:
    friend class FolderMtpDevice;

    struct Fault {
        FolderMtpCall call;
        int first;
        int count;
        sync::MtpFailure kind;
        QString text;
    };

    sync::MtpResult enter(FolderMtpCall call);
    quint32 handleFor(const QString& path);
    void delayListing() const;

    QString m_root;
    QHash<FolderMtpCall, int> m_calls;
    QList<Fault> m_faults;
    QString m_vanishing;
    qint64 m_writeLimit = -1;
    qint64 m_readDelta = 0;
    int m_listingDelay = 0;
    std::function<void()> m_transferHook;
    std::function<void(const QString&)> m_removalHook;
    QHash<QString, quint32> m_handles;
    QHash<quint32, QString> m_paths;
    quint32 m_nextHandle = 1;
};

} // namespace ovrant::test
