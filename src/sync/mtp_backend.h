#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace ovrant::sync {

// Why a call on an MTP device failed, so that the transport decides by kind,
// never by comparing texts.
enum class MtpFailure {
    None,
    ObjectNotFound, // the object (or the device) is no longer there
    Busy,           // another program holds the phone (a file manager's MTP service)
    NoAccess,       // the USB device node may not be opened (udev rules)
    Failed,         // any other refusal or transfer error of the device
    LocalFailure,   // the caller's sink or source stopped the transfer
};

// The outcome of one backend call: the kind and the text written where the
// failure happened (the library's own error text for a device failure).
struct MtpResult {
    MtpFailure kind = MtpFailure::None;
    QString text;

    bool ok() const { return kind == MtpFailure::None; }

    static MtpResult success() { return {}; }
    static MtpResult failure(MtpFailure kind, const QString& text) { return {kind, text}; }
};

// An object on a phone: the storage's id in the upper 32 bits, the object's
// handle within the storage in the lower. A storage itself is the handle
// kMtpStorageRootHandle of its storage id; 0 stands for the device.
using MtpObjectId = quint64;
inline constexpr quint32 kMtpStorageRootHandle = 0xFFFFFFFFu;
inline constexpr MtpObjectId kMtpDeviceObject = 0;

constexpr MtpObjectId packMtpObjectId(quint32 storage, quint32 handle)
{
    return (MtpObjectId(storage) << 32) | handle;
}
constexpr quint32 mtpStorageOf(MtpObjectId id)
{
    return quint32(id >> 32);
}
constexpr quint32 mtpHandleOf(MtpObjectId id)
{
    return quint32(id & 0xFFFFFFFFu);
}

// Who a phone says it is.
struct MtpIdentity {
    QString manufacturer;
    QString model;
    QString serial;
};

// A phone present on the bus. `key` names it for MtpBackend::open; the
// identity may lack what can only be read from the opened phone (libmtp
// gives the serial only then).
struct MtpDeviceEntry {
    QString key;
    MtpIdentity identity;
};

// One child of a device, storage or folder. A storage counts as a folder.
struct MtpObjectEntry {
    MtpObjectId id = 0;
    QString name;
    bool folder = false;
    quint64 size = 0;
};

// Receives the bytes of a download block by block; false (with a text) stops
// the transfer.
using MtpSink = std::function<bool(const char* data, qint64 size, QString* error)>;
// Gives at most `capacity` bytes of an upload into `buffer`: their number, or
// -1 (with a text) to stop the transfer.
using MtpSource = std::function<qint64(char* buffer, qint64 capacity, QString* error)>;

// What a create call left behind: whether the object exists (so that a failed
// transfer knows to remove it), its id and how many bytes the device took.
struct MtpCreated {
    bool exists = false;
    MtpObjectId id = 0;
    quint64 written = 0;
};

// An opened phone. Every call asks the phone afresh; an object that vanishes
// while its parent is listed is left out of the listing, not an error.
class MtpDevice {
public:
    virtual ~MtpDevice() = default;

    // The identity read from the opened phone.
    virtual MtpIdentity identity() const = 0;
    // The device's top level: its storages (folders) and, on some devices,
    // other objects (files).
    virtual MtpResult storages(QList<MtpObjectEntry>* entries) = 0;
    // The direct children of a storage or folder, in the device's order.
    virtual MtpResult children(MtpObjectId parent, QList<MtpObjectEntry>* entries) = 0;
    virtual MtpResult read(MtpObjectId id, const MtpSink& sink) = 0;
    // Creates the file `name` of `size` bytes under `parent` with the data of
    // `source`.
    virtual MtpResult create(MtpObjectId parent, const QString& name, quint64 size,
                             const MtpSource& source, MtpCreated* created) = 0;
    virtual MtpResult rename(MtpObjectId id, const QString& name) = 0;
    virtual MtpResult remove(MtpObjectId id) = 0;
};

// The phones reachable over MTP. A backend and its devices are used on one
// thread only (the synchronisation session's).
class MtpBackend {
public:
    virtual ~MtpBackend() = default;

    // The present phones; none present is an empty list, not a failure.
    virtual MtpResult listDevices(QList<MtpDeviceEntry>* devices) = 0;
    virtual MtpResult open(const MtpDeviceEntry& device, std::unique_ptr<MtpDevice>* opened) = 0;
};

// The backend for real phones (libmtp).
std::unique_ptr<MtpBackend> makeLibmtpBackend();

} // namespace ovrant::sync
