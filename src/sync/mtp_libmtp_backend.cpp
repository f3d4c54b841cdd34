/*
 * Implements the MTP device and backend interfaces on top of libmtp. The backend detects phones on
 * the USB bus, names each by a key and later finds it again by that key to open it; the opened
 * device owns the libmtp handle until it is destroyed. Transfers run through two C callbacks that
 * pass blocks between libmtp and the caller's sink or source. libmtp collects error texts on a
 * stack in the device, so the stack is emptied after each operation and the text is turned into an
 * MtpResult.
 */
#include "sync/mtp_backend.h"
#include "sync/mtp_libmtp_internal.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace ovrant::sync {

using namespace libmtp_detail;

namespace {

// libmtp is to be initialised once per process, while more than one backend may be created.
void initialiseLibmtp()
{
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
}

// Reads and clears the device's error stack, so that the next call starts
// from an empty one.
QString takeErrors(LIBMTP_mtpdevice_t* device)
{
    const QString text = errorStackText(LIBMTP_Get_Errorstack(device));
    LIBMTP_Clear_Errorstack(device);
    return text;
}

// Keeps a failure from carrying an empty text when libmtp left nothing on its error stack.
QString orUnknown(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("libmtp не сообщил причину") : text;
}

// What putToSink needs, handed through libmtp's untyped pointer. It lives on the stack of read(),
// and the sink is only borrowed for the length of that call.
struct ReadContext {
    const MtpSink* sink = nullptr;
    QString error;
    bool stopped = false;
};

uint16_t putToSink(void*, void* priv, uint32_t sendlen, unsigned char* data, uint32_t* putlen)
{
    auto* context = static_cast<ReadContext*>(priv);
    if (!(*context->sink)(reinterpret_cast<const char*>(data), sendlen, &context->error)) {
        // The flag lets read() tell a stop by the caller from a device error, since libmtp reports
        // both as a failed transfer.
        context->stopped = true;
        *putlen = 0;
        return LIBMTP_HANDLER_RETURN_CANCEL;
    }
    *putlen = sendlen;
    return LIBMTP_HANDLER_RETURN_OK;
}

// The counterpart for uploads, living on the stack of create() while the source is borrowed.
struct WriteContext {
    const MtpSource* source = nullptr;
    QString error;
    bool stopped = false;
    // Bytes the source has given so far, counted before libmtp sends them on.
    quint64 handed = 0;
};

uint16_t getFromSource(void*, void* priv, uint32_t wantlen, unsigned char* data, uint32_t* gotlen)
{
    auto* context = static_cast<WriteContext*>(priv);
    const qint64 got = (*context->source)(reinterpret_cast<char*>(data), wantlen, &context->error);
    // -1 is the source's request to stop. More than was asked for cannot be right either: with
    // 4096 wanted, 1000 is accepted as a short block, while 5000 ends the transfer.
    if (got < 0 || got > qint64(wantlen)) {
        context->stopped = true;
        *gotlen = 0;
        return LIBMTP_HANDLER_RETURN_CANCEL;
    }
    *gotlen = uint32_t(got);
    context->handed += quint64(got);
    return LIBMTP_HANDLER_RETURN_OK;
}

class LibmtpDevice final : public MtpDevice {
public:
    // Takes over the handle. The identity is read once here, so identity() needs no further
    // exchange with the phone.
    explicit LibmtpDevice(LIBMTP_mtpdevice_t* device) : m_device(device)
    {
        m_identity.manufacturer = takeLibmtpString(LIBMTP_Get_Manufacturername(m_device));
        m_identity.model = takeLibmtpString(LIBMTP_Get_Modelname(m_device));
        m_identity.serial = takeLibmtpString(LIBMTP_Get_Serialnumber(m_device));
        // Drops whatever these reads left on the stack; children() judges a null listing by it and
        // must not see old errors.
        takeErrors(m_device);
    }
    ~LibmtpDevice() override { LIBMTP_Release_Device(m_device); }
    // A copy would release the same handle a second time.
    LibmtpDevice(const LibmtpDevice&) = delete;
    LibmtpDevice& operator=(const LibmtpDevice&) = delete;

    MtpIdentity identity() const override { return m_identity; }

    MtpResult storages(QList<MtpObjectEntry>* entries) override
    {
        entries->clear();
        // 1 is a success too: the storages are known, some of their
        // properties are not.
        if (LIBMTP_Get_Storage(m_device, LIBMTP_STORAGE_SORTBY_NOTSORTED) < 0)
            return MtpResult::failure(MtpFailure::Failed, orUnknown(takeErrors(m_device)));
        takeErrors(m_device);
        // The list belongs to the device and is replaced by the next LIBMTP_Get_Storage, so it is
        // copied and not freed here.
        for (LIBMTP_devicestorage_t* storage = m_device->storage; storage;
             storage = storage->next) {
            MtpObjectEntry entry;
            entry.id = packMtpObjectId(storage->id, kMtpStorageRootHandle);
            entry.folder = true;
            entry.name = QString::fromUtf8(storage->StorageDescription).trimmed();
            if (entry.name.isEmpty())
                entry.name = QString::fromUtf8(storage->VolumeIdentifier).trimmed();
            // The last resort is the storage id as eight hexadecimal digits: id 0x10001 is shown
            // as "00010001". An entry thus never goes out without a name.
            if (entry.name.isEmpty())
                entry.name = QStringLiteral("%1").arg(storage->id, 8, 16, QLatin1Char('0'));
            entries->append(entry);
        }
        return MtpResult::success();
    }

    MtpResult children(MtpObjectId parent, QList<MtpObjectEntry>* entries) override
    {
        if (parent == kMtpDeviceObject)
            return storages(entries);
        entries->clear();
        const quint32 storage = mtpStorageOf(parent);
        // For a storage the handle is 0xFFFFFFFF, which is also libmtp's own mark for the root in
        // this call, so it goes through unchanged.
        LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(m_device, storage, mtpHandleOf(parent));
        const QString errors = takeErrors(m_device);
        // An empty folder and a failed listing both come back as null; only
        // the error stack tells them apart.
        if (!files && !errors.isEmpty())
            return failureFor(parent, errors);
        // The caller owns the list and frees it entry by entry, so next has to be read before the
        // entry is destroyed. Once there are entries, errors on the stack no longer matter: an
        // object that vanished meanwhile is simply missing.
        while (files) {
            LIBMTP_file_t* next = files->next;
            MtpObjectEntry entry;
            entry.id = packMtpObjectId(files->storage_id, files->item_id);
            entry.name = QString::fromUtf8(files->filename);
            entry.folder = files->filetype == LIBMTP_FILETYPE_FOLDER;
            entry.size = entry.folder ? 0 : files->filesize;
            entries->append(entry);
            LIBMTP_destroy_file_t(files);
            files = next;
        }
        return MtpResult::success();
    }

    MtpResult read(MtpObjectId id, const MtpSink& sink) override
    {
        ReadContext context;
        context.sink = &sink;
        const int result = LIBMTP_Get_File_To_Handler(m_device, mtpHandleOf(id), putToSink,
                                                      &context, nullptr, nullptr);
        const QString errors = takeErrors(m_device);
        // Checked before the result, because a cancelled transfer fails as well and would
        // otherwise be blamed on the device.
        if (context.stopped)
            return MtpResult::failure(MtpFailure::LocalFailure, context.error);
        if (result != 0)
            return failureFor(id, errors);
        return MtpResult::success();
    }

    MtpResult create(MtpObjectId parent, const QString& name, quint64 size, const MtpSource& source,
                     MtpCreated* created) override
    {
        *created = {};
        LIBMTP_file_t* file = LIBMTP_new_file_t();
        // The name is allocated with strdup because LIBMTP_destroy_file_t releases it with free().
        file->filename = strdup(name.toUtf8().constData());
        file->filesize = size;
        file->filetype = LIBMTP_FILETYPE_UNKNOWN;
        file->storage_id = mtpStorageOf(parent);
        // A storage's root is parent 0 for libmtp.
        file->parent_id = mtpHandleOf(parent) == kMtpStorageRootHandle ? 0 : mtpHandleOf(parent);
        // Zero means no object yet; after the call any other value shows that the phone has
        // created one.
        file->item_id = 0;
        WriteContext context;
        context.source = &source;
        const int result = LIBMTP_Send_File_From_Handler(m_device, getFromSource, &context, file,
                                                         nullptr, nullptr);
        const QString errors = takeErrors(m_device);
        // libmtp sets the new object's id once the phone has accepted its
        // description, before the data goes out.
        created->exists = file->item_id != 0;
        created->id = packMtpObjectId(file->storage_id, file->item_id);
        // After a failure this is what the source handed over, which may exceed what reached the
        // phone by the block under way. If a transfer breaks off after three blocks of 16384
        // bytes, it is 49152.
        created->written = result == 0 ? size : context.handed;
        // Freed only after the id has been copied out, and before the returns below, so every
        // outcome releases it.
        LIBMTP_destroy_file_t(file);
        if (context.stopped)
            return MtpResult::failure(MtpFailure::LocalFailure, context.error);
        if (result != 0)
            return MtpResult::failure(MtpFailure::Failed, orUnknown(errors));
        return MtpResult::success();
    }

    MtpResult rename(MtpObjectId id, const QString& name) override
    {
        // libmtp renames through a file description, so the object is looked up first. If there is
        // none, the object counts as gone.
        LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(m_device, mtpHandleOf(id));
        const QString lookupErrors = takeErrors(m_device);
        if (!file)
            return MtpResult::failure(MtpFailure::ObjectNotFound, orUnknown(lookupErrors));
        const int result = LIBMTP_Set_File_Name(m_device, file, name.toUtf8().constData());
        // Freed before the result is examined, so that success and failure both release it.
        LIBMTP_destroy_file_t(file);
        const QString errors = takeErrors(m_device);
        if (result != 0)
            return failureFor(id, errors);
        return MtpResult::success();
    }

    MtpResult remove(MtpObjectId id) override
    {
        const int result = LIBMTP_Delete_Object(m_device, mtpHandleOf(id));
        const QString errors = takeErrors(m_device);
        if (result != 0)
            return failureFor(id, errors);
        return MtpResult::success();
    }

private:
    // A failed call on an object that no longer exists is "not found".
    MtpResult failureFor(MtpObjectId id, const QString& errors)
    {
        // Asks the phone whether the object still exists. A storage root is no object with
        // metadata of its own, so its failure is reported as Failed without asking.
        if (mtpHandleOf(id) != kMtpStorageRootHandle) {
            LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(m_device, mtpHandleOf(id));
            // The errors of this check are thrown away; the text reported is that of the call that
            // failed, which the caller must have taken off the stack beforehand.
            takeErrors(m_device);
            if (!file)
                return MtpResult::failure(MtpFailure::ObjectNotFound, orUnknown(errors));
            LIBMTP_destroy_file_t(file);
        }
        return MtpResult::failure(MtpFailure::Failed, orUnknown(errors));
    }

    // Owned, and released in the destructor.
    LIBMTP_mtpdevice_t* m_device;
    MtpIdentity m_identity;
};

class LibmtpBackend final : public MtpBackend {
public:
    LibmtpBackend() { initialiseLibmtp(); }

    MtpResult listDevices(QList<MtpDeviceEntry>* devices) override
    {
        devices->clear();
        QList<LIBMTP_raw_device_t> raw;
        const MtpResult detected = detect(&raw);
        if (!detected.ok())
            return detected;
        for (const LIBMTP_raw_device_t& device : raw) {
            MtpDeviceEntry entry;
            // The key consists of the bus and the device number, which open() takes apart again. A
            // phone plugged in anew usually gets another number, so a key is good only while the
            // phone stays connected.
            entry.key = deviceKey(device.bus_location, device.devnum);
            // These names come from detection, without opening the phone; the serial stays empty
            // here.
            entry.identity.manufacturer = QString::fromUtf8(device.device_entry.vendor);
            entry.identity.model = QString::fromUtf8(device.device_entry.product);
            devices->append(entry);
        }
        return MtpResult::success();
    }

    MtpResult open(const MtpDeviceEntry& device, std::unique_ptr<MtpDevice>* opened) override
    {
        opened->reset();
        quint32 bus = 0;
        quint8 number = 0;
        if (!parseDeviceKey(device.key, &bus, &number))
            return MtpResult::failure(MtpFailure::ObjectNotFound,
                                      QStringLiteral("неизвестное устройство %1").arg(device.key));
        // The bus is searched again, because libmtp opens a raw device entry and the key holds
        // only its position. The phone may also have gone since it was listed.
        QList<LIBMTP_raw_device_t> raw;
        const MtpResult detected = detect(&raw);
        if (!detected.ok())
            return detected;
        for (LIBMTP_raw_device_t& candidate : raw) {
            if (candidate.bus_location != bus || candidate.devnum != number)
                continue;
            // The uncached mode does not read the whole object tree on opening, and
            // LIBMTP_Get_Files_And_Folders, used by children(), works only on a device opened this
            // way.
            LIBMTP_mtpdevice_t* handle = LIBMTP_Open_Raw_Device_Uncached(&candidate);
            if (!handle) {
                const QString node = usbDeviceNode(bus, number);
                // libmtp gives no reason for a failed open, so it is worked out from the device
                // node: first whether this process may read and write it, and only then whether
                // another process holds it.
                const bool accessible = ::access(node.toLocal8Bit().constData(), R_OK | W_OK) == 0;
                const MtpFailure kind =
                    classifyOpenFailure(accessible, accessible && nodeHeldByOtherProcess(node));
                return MtpResult::failure(
                    kind, QStringLiteral("libmtp не открыл устройство %1").arg(node));
            }
            *opened = std::make_unique<LibmtpDevice>(handle);
            return MtpResult::success();
        }
        return MtpResult::failure(MtpFailure::ObjectNotFound,
                                  QStringLiteral("устройство %1 отключено").arg(device.key));
    }

private:
    // Shared by listing and opening. The entries are copied, so the array allocated by libmtp can
    // be freed at once whatever the result; free() accepts null.
    static MtpResult detect(QList<LIBMTP_raw_device_t>* devices)
    {
        LIBMTP_raw_device_t* list = nullptr;
        int count = 0;
        const LIBMTP_error_number_t result = LIBMTP_Detect_Raw_Devices(&list, &count);
        if (result == LIBMTP_ERROR_NONE) {
            for (int i = 0; i < count; ++i)
                devices->append(list[i]);
        }
        std::free(list);
        // libmtp reports an empty bus as an error of its own, but to the callers it is a success
        // with an empty list.
        if (result == LIBMTP_ERROR_NONE || result == LIBMTP_ERROR_NO_DEVICE_ATTACHED)
            return MtpResult::success();
        return MtpResult::failure(MtpFailure::Failed,
                                  QStringLiteral("Не удалось получить список MTP-устройств (%1)")
                                      .arg(errorNumberText(result)));
    }
};

} // namespace

std::unique_ptr<MtpBackend> makeLibmtpBackend()
{
    return std::make_unique<LibmtpBackend>();
}

} // namespace ovrant::sync
