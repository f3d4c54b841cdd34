/*
 * Plays MTP devices out of local folders, so that code written against the MTP backend interface
 * can run without a phone. The backend lists and opens device folders and owns all shared state:
 * call counters, scripted faults and the two maps between handles and paths. A device object keeps
 * only its folder and identity and works through the backend that opened it, so the backend must
 * outlive it. Calls that reach the folder pass through enter() first, which counts them and may
 * return a scripted failure before any file is touched. Object ids come from listings or from
 * create, and pathOf() turns them back into paths.
 */
#include "folder_mtp_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace ovrant::test {

using sync::MtpFailure;
using sync::MtpObjectEntry;
using sync::MtpObjectId;
using sync::MtpResult;

namespace {

// Hidden entries are included. The explicit sort compares UTF-16 code units, so the order doesn't
// depend on the locale or file system, and "B" comes before "a".
QStringList sortedEntries(const QString& path, QDir::Filters filters)
{
    QStringList names = QDir(path).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end());
    return names;
}

MtpResult notFound(const QString& what)
{
    return MtpResult::failure(MtpFailure::ObjectNotFound,
                              QStringLiteral("объект %1 не найден").arg(what));
}

// QFile::remove doesn't delete folders, so a folder takes the recursive way and goes with all its
// contents. A path that doesn't exist gives false.
bool removePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

class FolderMtpDevice : public sync::MtpDevice {
public:
    FolderMtpDevice(FolderMtpBackend* backend, const QString& path,
                    const sync::MtpIdentity& identity)
        : m_backend(backend), m_path(path), m_identity(identity)
    {
    }

    sync::MtpIdentity identity() const override { return m_identity; }

    MtpResult storages(QList<MtpObjectEntry>* entries) override
    {
        // Cleared before the fault check, so a failed call never leaves entries of an earlier
        // listing behind.
        entries->clear();
        if (const MtpResult entered = m_backend->enter(FolderMtpCall::Storages); !entered.ok())
            return entered;
        m_backend->delayListing();
        // Without this check a device folder deleted after opening would list as an empty device,
        // because entryList() gives no names for a missing folder.
        if (!QFileInfo(m_path).isDir())
            return notFound(m_path);
        for (const QString& name : sortedEntries(m_path, QDir::Dirs | QDir::Files)) {
            const QFileInfo info(m_path + QLatin1Char('/') + name);
            if (info.isFile() && name == FolderMtpBackend::kIdentityFile)
                continue;
            const quint32 handle = m_backend->handleFor(info.filePath());
            MtpObjectEntry entry;
            entry.name = name;
            entry.folder = info.isDir();
            // A folder here is a storage: its handle goes into the storage part of the id, next to
            // the root handle. A top-level file has no storage, so it gets storage 0 and its
            // handle in the object part. pathOf() relies on this difference.
            entry.id = entry.folder ? sync::packMtpObjectId(handle, sync::kMtpStorageRootHandle)
                                    : sync::packMtpObjectId(0, handle);
            entry.size = entry.folder ? 0 : quint64(info.size());
            entries->append(entry);
        }
        return MtpResult::success();
    }

    MtpResult children(MtpObjectId parent, QList<MtpObjectEntry>* entries) override
    {
        // The device object's children are its storages. Handing over before enter() means the
        // call counts as Storages and not as Children, which matters for faults set by number.
        if (parent == sync::kMtpDeviceObject)
            return storages(entries);
        entries->clear();
        if (const MtpResult entered = m_backend->enter(FolderMtpCall::Children); !entered.ok())
            return entered;
        m_backend->delayListing();
        const QString path = m_backend->pathOf(parent);
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return notFound(QString::number(parent, 16));
        const QStringList names = sortedEntries(path, QDir::Dirs | QDir::Files);
        // The names are already read at this point, so the removed entry is still in the list and
        // the loop below meets a name without a file. Clearing the name makes this happen once; a
        // folder that doesn't hold it leaves it armed for a later listing.
        if (!m_backend->m_vanishing.isEmpty() && names.contains(m_backend->m_vanishing)) {
            removePath(path + QLatin1Char('/') + m_backend->m_vanishing);
            m_backend->m_vanishing.clear();
        }
        for (const QString& name : names) {
            const QFileInfo info(path + QLatin1Char('/') + name);
            if (!info.exists())
                continue; // removed since the folder was read
            MtpObjectEntry entry;
            // Children inherit the storage part of their parent's id, so it stays the same at any
            // depth below one storage.
            entry.id = sync::packMtpObjectId(sync::mtpStorageOf(parent),
                                             m_backend->handleFor(info.filePath()));
            entry.name = name;
            entry.folder = info.isDir();
            entry.size = entry.folder ? 0 : quint64(info.size());
            entries->append(entry);
        }
        return MtpResult::success();
    }

    MtpResult read(MtpObjectId id, const sync::MtpSink& sink) override
    {
        if (const MtpResult entered = m_backend->enter(FolderMtpCall::Read); !entered.ok())
            return entered;
        QFile file(m_backend->pathOf(id));
        // An unknown id gives an empty path, which is no file either, so this check covers unknown
        // ids, folders and deleted files.
        if (!QFileInfo(file.fileName()).isFile())
            return notFound(QString::number(id, 16));
        if (!file.open(QIODevice::ReadOnly))
            return MtpResult::failure(MtpFailure::Failed, file.errorString());
        QByteArray data = file.readAll();
        // A negative delta cuts at most the whole content: -5 on a 3-byte file leaves nothing. The
        // listed size stays that of the real file, so the reader sees a length that disagrees with
        // the listing.
        if (m_backend->m_readDelta < 0)
            data.chop(std::min<qint64>(-m_backend->m_readDelta, data.size()));
        else
            data.append(QByteArray(m_backend->m_readDelta, 'x'));
        // The last block may be short: 100000 bytes go out as 65536 and 34464. With no data the
        // sink isn't called and the read still succeeds.
        for (qint64 offset = 0; offset < data.size(); offset += FolderMtpBackend::kBlock) {
            const qint64 length = std::min<qint64>(FolderMtpBackend::kBlock, data.size() - offset);
            QString error;
            if (!sink(data.constData() + offset, length, &error))
                return MtpResult::failure(MtpFailure::LocalFailure, error);
        }
        return MtpResult::success();
    }

    MtpResult create(MtpObjectId parent, const QString& name, quint64 size,
                     const sync::MtpSource& source, sync::MtpCreated* created) override
    {
        *created = {};
        if (const MtpResult entered = m_backend->enter(FolderMtpCall::Create); !entered.ok())
            return entered;
        const QString folder = m_backend->pathOf(parent);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return notFound(QString::number(parent, 16));
        QFile file(folder + QLatin1Char('/') + name);
        // Opening with WriteOnly would truncate an existing file, so a taken name is refused
        // first.
        if (file.exists())
            return MtpResult::failure(MtpFailure::Failed, QStringLiteral("объект уже существует"));
        if (!file.open(QIODevice::WriteOnly))
            return MtpResult::failure(MtpFailure::Failed, file.errorString());
        // Set as soon as the file exists, before any data moves. When a later step fails, the
        // partial file stays on disk, and the caller learns from these fields that there is an
        // object and which id it has.
        created->exists = true;
        created->id = sync::packMtpObjectId(sync::mtpStorageOf(parent),
                                            m_backend->handleFor(file.fileName()));
        QByteArray buffer(FolderMtpBackend::kBlock, Qt::Uninitialized);
        // A size of 0 skips the loop and leaves an empty file.
        while (created->written < size) {
            const qint64 wanted =
                qint64(std::min<quint64>(FolderMtpBackend::kBlock, size - created->written));
            QString error;
            const qint64 got = source(buffer.data(), wanted, &error);
            // A negative count is the source's own error and is reported as a local failure. Zero
            // means the data ended before the announced size, which counts as a failed transfer;
            // going on would loop forever.
            if (got < 0)
                return MtpResult::failure(MtpFailure::LocalFailure, error);
            if (got == 0)
                return MtpResult::failure(MtpFailure::Failed,
                                          QStringLiteral("данные кончились раньше"));
            qint64 accepted = got;
            const qint64 limit = m_backend->m_writeLimit;
            // A limit of -1 means no cut. With a limit of 100000 and 200000 bytes to send, the
            // first block of 65536 passes, and of the second only 34464 bytes are accepted, so the
            // call fails with written at exactly 100000. A limit equal to the size never cuts.
            if (limit >= 0 && qint64(created->written) + got > limit)
                accepted = std::max<qint64>(0, limit - qint64(created->written));
            if (file.write(buffer.constData(), accepted) != accepted)
                return MtpResult::failure(MtpFailure::Failed, file.errorString());
            created->written += quint64(accepted);
            if (accepted < got)
                return MtpResult::failure(MtpFailure::Failed, QStringLiteral("запись оборвалась"));
            if (m_backend->m_transferHook)
                m_backend->m_transferHook();
        }
        // Closing flushes the file's buffer, so the last hook call finds the complete file on
        // disk. An upload of 100000 bytes runs the hook three times: after each of its two blocks
        // and once here.
        file.close();
        if (m_backend->m_transferHook)
            m_backend->m_transferHook();
        return MtpResult::success();
    }

    MtpResult rename(MtpObjectId id, const QString& name) override
    {
        if (const MtpResult entered = m_backend->enter(FolderMtpCall::Rename); !entered.ok())
            return entered;
        const QString path = m_backend->pathOf(id);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return notFound(QString::number(id, 16));
        const QString target = QFileInfo(path).dir().filePath(name);
        // The target is checked first so that a taken name is refused and both files stay as they
        // were.
        if (QFileInfo::exists(target) || !QFile::rename(path, target))
            return MtpResult::failure(MtpFailure::Failed,
                                      QStringLiteral("переименование отклонено"));
        // The handle moves along to the new path, so an id that carries it still finds the object
        // after the rename. The old path is dropped from the map and would get a fresh handle if
        // it were used again.
        m_backend->m_paths.insert(sync::mtpHandleOf(id), target);
        m_backend->m_handles.remove(path);
        m_backend->m_handles.insert(target, sync::mtpHandleOf(id));
        return MtpResult::success();
    }

    MtpResult remove(MtpObjectId id) override
    {
        if (const MtpResult entered = m_backend->enter(FolderMtpCall::Remove); !entered.ok())
            return entered;
        const QString path = m_backend->pathOf(id);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return notFound(QString::number(id, 16));
        if (!removePath(path))
            return MtpResult::failure(MtpFailure::Failed, QStringLiteral("удаление отклонено"));
        // Runs only after a successful deletion, and once for a folder, whatever it contained.
        if (m_backend->m_removalHook)
            m_backend->m_removalHook(QFileInfo(path).fileName());
        return MtpResult::success();
    }

private:
    FolderMtpBackend* m_backend;
    QString m_path;
    sync::MtpIdentity m_identity;
};

FolderMtpBackend::FolderMtpBackend(const QString& root) : m_root(root) {}

FolderMtpBackend::~FolderMtpBackend() = default;

QString FolderMtpBackend::addDevice(const QString& root, const QString& name,
                                    const sync::MtpIdentity& identity)
{
    const QString path = root + QLatin1Char('/') + name;
    QDir().mkpath(path);
    QFile file(path + QLatin1Char('/') + kIdentityFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("%1\n%2\n%3\n")
                       .arg(identity.manufacturer, identity.model, identity.serial)
                       .toUtf8());
    }
    return path;
}

void FolderMtpBackend::failCalls(FolderMtpCall call, int first, int count, MtpFailure kind,
                                 const QString& text)
{
    m_faults.append({call, first, count, kind, text});
}

MtpResult FolderMtpBackend::enter(FolderMtpCall call)
{
    // The number goes up even when the call then fails, so faults count attempts. With first 2 and
    // count 3, calls 2, 3 and 4 fail and call 5 goes through. If several faults match, the one
    // added first decides.
    const int number = ++m_calls[call];
    for (const Fault& fault : m_faults) {
        if (fault.call == call && number >= fault.first && number < fault.first + fault.count)
            return MtpResult::failure(fault.kind, fault.text);
    }
    return MtpResult::success();
}

// Gives a path the same handle every time it is asked for, so ids stay equal between listings.
// Paths are compared as plain strings. Numbering starts at 1, which keeps 0 free as the storage
// part of top-level files.
quint32 FolderMtpBackend::handleFor(const QString& path)
{
    const auto found = m_handles.constFind(path);
    if (found != m_handles.constEnd())
        return *found;
    const quint32 handle = m_nextHandle++;
    m_handles.insert(path, handle);
    m_paths.insert(handle, path);
    return handle;
}

QString FolderMtpBackend::pathOf(MtpObjectId id) const
{
    const quint32 handle = sync::mtpHandleOf(id);
    // An id with the root handle stands for a storage itself, so the path is looked up by its
    // storage part; otherwise the object's own handle decides.
    return m_paths.value(handle == sync::kMtpStorageRootHandle ? sync::mtpStorageOf(id) : handle);
}

void FolderMtpBackend::delayListing() const
{
    if (m_listingDelay > 0)
        QThread::msleep(ulong(m_listingDelay));
}

MtpResult FolderMtpBackend::listDevices(QList<sync::MtpDeviceEntry>* devices)
{
    devices->clear();
    if (const MtpResult entered = enter(FolderMtpCall::ListDevices); !entered.ok())
        return entered;
    for (const QString& name : sortedEntries(m_root, QDir::Dirs)) {
        sync::MtpDeviceEntry entry;
        entry.key = name;
        QFile file(m_root + QLatin1Char('/') + name + QLatin1Char('/') + kIdentityFile);
        if (file.open(QIODevice::ReadOnly)) {
            // value() gives an empty string for a missing line, so a short identity file leaves
            // the remaining fields empty. A folder without the file is still listed, with an empty
            // identity.
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            entry.identity = {lines.value(0), lines.value(1), lines.value(2)};
        }
        devices->append(entry);
    }
    return MtpResult::success();
}

MtpResult FolderMtpBackend::open(const sync::MtpDeviceEntry& device,
                                 std::unique_ptr<sync::MtpDevice>* opened)
{
    opened->reset();
    if (const MtpResult entered = enter(FolderMtpCall::Open); !entered.ok())
        return entered;
    const QString path = m_root + QLatin1Char('/') + device.key;
    // An empty key would otherwise open the root itself, and a key with a slash a folder deeper
    // down, neither of which is a device.
    if (device.key.isEmpty() || device.key.contains(QLatin1Char('/')) || !QFileInfo(path).isDir())
        return notFound(device.key);
    *opened = std::make_unique<FolderMtpDevice>(this, path, device.identity);
    return MtpResult::success();
}

} // namespace ovrant::test
