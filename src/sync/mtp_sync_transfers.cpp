/*
 * Moves files between local paths and the exchange folders of an opened phone, and lists, finds
 * and removes them there. The methods work on the device and folder ids kept in the transport's
 * Impl, so open() has to succeed first. Names are resolved by listing the folders afresh on each
 * call, not from a cache. An upload picks its folder, streams the data under a temporary name and
 * renames it at the end; a download checks the stream against the size in the phone's listing.
 */
#include "storage/failure_texts.h"
#include "sync/mtp_sync_transport.h"
#include "sync/mtp_transport_internal.h"

#include <QFile>
#include <QUuid>
#include <cerrno>

namespace ovrant::sync {

using namespace mtp_detail;

namespace {

const QString kNotOpen = QStringLiteral("MTP-папка синхронизации не открыта");

// Where an upload of `name` goes: the active folder or the first one, unless
// it answers a request that lies in an exchange folder, which it joins.
MtpObjectId uploadTarget(const MtpSyncTransport::Impl& impl, const QString& name)
{
    // first() is evaluated even when activeFolderId is set, so folderIds must not be empty; upload
    // and uploadToAllFolders check that before calling.
    MtpObjectId target = impl.activeFolderId.value_or(impl.folderIds.first());
    const QString request = MtpSyncTransport::requestFileForExchangeFile(name);
    if (!request.isEmpty()) {
        FoundFile found;
        // For "Response_7.osync" this looks for "Request_7.osync" and takes the folder holding it,
        // even if another one is active. The lookup gets no error pointer: when it fails or finds
        // nothing, the default folder stands.
        if (findChildFile(impl, request, &found, nullptr) && found.found)
            target = found.folder;
    }
    return target;
}

} // namespace

namespace mtp_detail {

bool listFolderFiles(MtpDevice& device, MtpObjectId folder, QList<MtpObjectEntry>* files,
                     QString* error)
{
    // Cleared before the listing, so a failed call leaves no entries from an earlier one.
    files->clear();
    QList<MtpObjectEntry> children;
    const MtpResult listed = device.children(folder, &children);
    if (!listed.ok())
        return fail(error,
                    withReason(QStringLiteral("Не удалось просмотреть папку на телефоне"), listed));
    for (const MtpObjectEntry& child : children) {
        if (!child.folder)
            files->append(child);
    }
    return true;
}

// A true return means the search ran to its end, not that the file is there: found->found tells
// that. Folders are tried in the order of folderIds and the first exact, case-sensitive match
// wins. One folder that can't be listed ends the search with false, as the file might have been in
// it.
bool findChildFile(const MtpSyncTransport::Impl& impl, const QString& name, FoundFile* found,
                   QString* error)
{
    *found = {};
    for (const MtpObjectId folder : impl.folderIds) {
        QList<MtpObjectEntry> files;
        if (!listFolderFiles(*impl.device, folder, &files, error))
            return false;
        for (const MtpObjectEntry& file : files) {
            if (file.name == name) {
                *found = {true, folder, file};
                return true;
            }
        }
    }
    return true;
}

} // namespace mtp_detail

// Joins the names of all exchange folders, so a name present in two of them appears twice. If a
// later folder fails, the names already gathered stay in the list, which is then incomplete.
bool MtpSyncTransport::listFiles(QStringList* names, QString* error)
{
    if (!m_impl->isOpen || !names)
        return fail(error, kNotOpen);
    names->clear();
    for (const MtpObjectId folder : m_impl->folderIds) {
        QList<MtpObjectEntry> files;
        if (!listFolderFiles(*m_impl->device, folder, &files, error))
            return false;
        for (const MtpObjectEntry& file : files)
            names->append(file.name);
    }
    return true;
}

// Writes *exists on success alone; after a false return it still holds the caller's old value.
bool MtpSyncTransport::fileExists(const QString& name, bool* exists, QString* error)
{
    if (!exists)
        return false;
    QStringList names;
    if (!listFiles(&names, error))
        return false;
    *exists = names.contains(name, Qt::CaseSensitive);
    return true;
}

// Finds the remote file before touching the disk, so an unknown name leaves an existing local file
// as it was. From the open on, the old content is gone, and localPath holds a complete file only
// if true is returned.
bool MtpSyncTransport::download(const QString& name, const QString& localPath, QString* error)
{
    if (!m_impl->isOpen)
        return fail(error, kNotOpen);
    FoundFile found;
    if (!findChildFile(*m_impl, name, &found, error))
        return false;
    if (!found.found)
        return fail(error, QStringLiteral("Файл %1 не найден в OvrantSyncMTP").arg(name));

    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // errno is saved at once, since building the message may make calls that overwrite it.
        const int systemError = errno;
        return fail(error, storage::fileFailureText(
                               QStringLiteral("Не удалось создать локальный файл для MTP-передачи"),
                               localPath, file.error(), systemError, file.errorString()));
    }
    const quint64 size = found.entry.size;
    quint64 received = 0;
    // The phone's stream is bounded by the size it announced: more bytes than
    // that is a fault, not data.
    const MtpSink sink = [&](const char* data, qint64 length, QString* sinkError) {
        // The sink keeps received at or below size, so the subtraction can't wrap. With size 10
        // and 8 received, a block of 2 passes and a block of 3 is refused before anything of it is
        // written.
        if (quint64(length) > size - received) {
            *sinkError = QStringLiteral("Ошибка чтения MTP-потока (данных больше, чем размер "
                                        "файла %1 байт)")
                             .arg(size);
            return false;
        }
        if (file.write(data, length) != length) {
            const int systemError = errno;
            *sinkError = storage::fileFailureText(
                QStringLiteral("Не удалось записать полученные данные на диск"), localPath,
                file.error(), systemError, file.errorString());
            return false;
        }
        received += quint64(length);
        return true;
    };
    const MtpResult read = m_impl->device->read(found.entry.id, sink);
    file.close();
    // A LocalFailure carries the program's own text, so it is passed on without a sentence that
    // blames the phone.
    if (read.kind == MtpFailure::LocalFailure)
        return fail(error, read.text);
    if (!read.ok())
        return fail(error, withReason(QStringLiteral("Не удалось скачать файл с телефона"), read));
    // Tested after close() because closing flushes QFile's buffer, and a full disk may show up
    // only then. The errno of that write may be stale by now, hence the 0.
    if (file.error() != QFileDevice::NoError)
        return fail(error, storage::fileFailureText(
                               QStringLiteral("Не удалось записать полученные данные на диск"),
                               localPath, file.error(), 0, file.errorString()));
    // Tested without regard to size, so a file of zero bytes on the phone ends here too.
    if (received == 0)
        return fail(error,
                    QStringLiteral("MTP вернул пустой поток для %1 (размер %2, буфер %3 байт).")
                        .arg(name)
                        .arg(size)
                        .arg(kTransferBlock));
    if (received < size)
        return fail(error, QStringLiteral("Ошибка чтения MTP-потока (получено %1 из %2 байт)")
                               .arg(received)
                               .arg(size));
    return true;
}

bool MtpSyncTransport::upload(const QString& localPath, const QString& name, QString* error)
{
    if (!m_impl->isOpen || m_impl->folderIds.isEmpty())
        return fail(error, kNotOpen);
    return uploadInto(uploadTarget(*m_impl, name), localPath, name, error);
}

// Sends the data under a unique temporary name and renames it once the phone has accepted the
// whole, so a partial transfer does not appear under `name`. The caller has checked that the
// transport is open and chosen the target.
bool MtpSyncTransport::uploadInto(MtpObjectId target, const QString& localPath, const QString& name,
                                  QString* error)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        const int systemError = errno;
        return fail(error, storage::fileReadFailureText(
                               QStringLiteral("Не удалось открыть файл для передачи"), localPath,
                               file.error(), systemError, file.errorString()));
    }
    // The length announced to the phone is fixed here. The source stops at it even if the local
    // file grows meanwhile.
    const quint64 total = quint64(file.size());
    const QString temporaryName =
        QStringLiteral("%1.%2.uploading")
            .arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces));

    quint64 supplied = 0;
    QString localError;
    const MtpSource source = [&](char* buffer, qint64 capacity, QString* sourceError) -> qint64 {
        // With 950 of 1000 bytes supplied and room for 100, this asks for 50; the next call gets
        // 0, which marks the end.
        const qint64 wanted = qint64(qMin<quint64>(quint64(capacity), total - supplied));
        if (wanted <= 0)
            return 0;
        const qint64 got = file.read(buffer, wanted);
        if (got <= 0) {
            // A file cut short reads as an end, with no system error.
            const int systemError = file.error() == QFileDevice::NoError ? 0 : errno;
            // Kept outside the lambda as well, so that after create() returns a local read failure
            // can be told from one of the phone.
            localError = storage::fileReadFailureText(
                QStringLiteral("Не удалось прочитать локальный пакет"), localPath, file.error(),
                systemError, file.errorString());
            *sourceError = localError;
            return -1;
        }
        supplied += quint64(got);
        return got;
    };
    MtpCreated created;
    const MtpResult written =
        m_impl->device->create(target, temporaryName, total, source, &created);

    const auto stageFailure = [&](const QString& stage, quint64 bytes, const MtpResult& reason) {
        return withReason(
            QStringLiteral("Не удалось передать файл %1 на телефон: этап %2, записано "
                           "%3 из %4 байт")
                .arg(name, stage)
                .arg(bytes)
                .arg(total),
            reason);
    };
    QString failure;
    // The local cause is tested first, because a source that gives up also makes the transfer fail
    // and the phone would get the blame.
    if (!localError.isEmpty()) {
        failure =
            QStringLiteral("Не удалось передать файл %1 на телефон: %2").arg(name, localError);
    } else if (!created.exists) {
        // Nothing was created on the phone, so this returns past the cleanup below.
        return fail(
            error,
            withReason(QStringLiteral("Не удалось создать временный файл %1 на телефоне").arg(name),
                       written));
    } else if (!written.ok()) {
        failure = stageFailure(QStringLiteral("запись"), created.written, written);
    } else {
        const MtpResult renamed = m_impl->device->rename(created.id, name);
        if (renamed.ok())
            return true;
        failure = stageFailure(QStringLiteral("фиксация записи"), created.written, renamed);
    }
    // The removal goes by name through all exchange folders, which is why the temporary name has
    // to be unique. Its own failure is dropped so that the message reports the original one.
    remove(temporaryName, nullptr);
    return fail(error, failure);
}

// Makes each folder active in turn and lets uploadTarget decide. With folders A and B and the
// request in B, the pass for A already writes to B and the pass for B is skipped. The first
// failure ends the loop; copies made in earlier folders stay.
bool MtpSyncTransport::uploadToAllFolders(const QString& localPath, const QString& name,
                                          QString* error)
{
    if (!m_impl->isOpen || m_impl->folderIds.isEmpty())
        return fail(error, kNotOpen);
    const QList<MtpObjectId> folders = m_impl->folderIds;
    // An answer placed beside its request goes there once, not once for
    // every exchange folder.
    QList<MtpObjectId> written;
    for (const MtpObjectId folder : folders) {
        m_impl->activeFolderId = folder;
        const MtpObjectId target = uploadTarget(*m_impl, name);
        if (written.contains(target))
            continue;
        written << target;
        if (!uploadInto(target, localPath, name, error)) {
            // Reset on this exit as on the normal one, or a later upload() would still go to the
            // folder of this pass.
            m_impl->activeFolderId.reset();
            return false;
        }
    }
    m_impl->activeFolderId.reset();
    return true;
}

// Deletes each file of that name in all the folders, duplicates included. Finding none is a
// success, so cleanup may be repeated. A folder that can't be listed stops the work, with earlier
// deletions already done.
bool MtpSyncTransport::remove(const QString& name, QString* error)
{
    if (!m_impl->isOpen)
        return false;
    for (const MtpObjectId folder : m_impl->folderIds) {
        QList<MtpObjectEntry> files;
        if (!listFolderFiles(*m_impl->device, folder, &files, error))
            return false;
        for (const MtpObjectEntry& file : files) {
            if (file.name != name)
                continue;
            const MtpResult removed = m_impl->device->remove(file.id);
            // Gone already: nothing left to remove.
            if (!removed.ok() && removed.kind != MtpFailure::ObjectNotFound)
                return fail(
                    error,
                    withReason(QStringLiteral("Не удалось удалить временный MTP-файл"), removed));
        }
    }
    return true;
}

} // namespace ovrant::sync
