/*
 * Waits for a phone, opens it and finds its exchange folders, then holds the device, the folder
 * ids and the identity for the transfer methods until close(). open() polls the backend in passes
 * until a phone with a matching folder turns up, the time limit ends or the caller cancels. In a
 * pass, openOneDevice handles one phone and FolderSearch walks its storages; the state in Impl is
 * filled once both succeed. The helpers fail and withReason shape the error texts here and in the
 * transfers.
 */
#include "sync/mtp_sync_transport.h"

#include "logging/application_logger.h"
#include "sync/mtp_transport_internal.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace ovrant::sync {

using namespace mtp_detail;

namespace {

const QString kFolderName = QStringLiteral("OvrantSyncMTP");
const QString kNoFolderStatus =
    QStringLiteral("MTP-устройство открыто, но папка OvrantSyncMTP не найдена");
// In milliseconds: about the longest a cancel goes unnoticed during a wait.
constexpr qint64 kSleepSlice = 50;

void sleepUnlessCancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel)
{
    const QDeadlineTimer until(duration.count());
    // The last slice shrinks to what is left, so a wait of 120 ms sleeps 50, 50 and 20 instead of
    // running over.
    while (!cancel.load() && !until.hasExpired())
        QThread::msleep(ulong(std::min(kSleepSlice, until.remainingTime())));
}

// The walk over a phone's folders in search of the exchange folders: depth
// first, at most kSearchBudget folders and kSearchDepth levels, not entering
// a matching folder. Stops between listings when cancelled or out of time.
struct FolderSearch {
    MtpDevice* device = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    QDeadlineTimer deadline;
    // One budget for the whole walk over a phone, not one per folder or storage.
    int budget = MtpSyncTransport::kSearchBudget;
    QList<MtpObjectId> matches;
    QStringList seen;
    QString error;
    bool interrupted = false;

    // Keeps the first kSeenEntries paths, which bounds the message shown when no exchange folder
    // is found.
    void note(const QString& entry)
    {
        if (seen.size() < MtpSyncTransport::kSeenEntries)
            seen << entry;
    }

    // False stops the whole walk, on an error or an interruption; true lets the caller go on.
    // Calls searchFolder for each folder that doesn't match, which calls back here with that
    // folder's children.
    bool searchChildren(const QList<MtpObjectEntry>& children, int depth, const QString& parentPath)
    {
        for (const MtpObjectEntry& child : children) {
            if (!child.folder)
                continue;
            // Running out of budget ends the walk quietly with true, so matches found so far still
            // count. With a budget of 2, two folders are examined and the third ends it. A
            // matching folder uses up budget too.
            if (--budget < 0)
                return true;
            if (child.name.compare(kFolderName, Qt::CaseInsensitive) == 0) {
                matches << child.id;
                // The siblings are still searched: a phone may have several exchange folders, for
                // instance one per storage.
                continue;
            }
            const QString path =
                parentPath.isEmpty() ? child.name : parentPath + QLatin1Char('/') + child.name;
            note(path);
            if (!searchFolder(child.id, depth + 1, path))
                return false;
        }
        return true;
    }

    bool searchFolder(MtpObjectId folder, int depth, const QString& path)
    {
        // The storages are handed in at depth 0, so listing a storage is depth 1. With the budget
        // at 0 a listing would be wasted, since its first subfolder would already be refused.
        if (depth > MtpSyncTransport::kSearchDepth || budget < 1)
            return true;
        // Checked before each listing, the slow step of the walk. A listing under way is not
        // broken off.
        if (cancel->load() || deadline.hasExpired()) {
            interrupted = true;
            return false;
        }
        QList<MtpObjectEntry> children;
        const MtpResult listed = device->children(folder, &children);
        // A folder removed since its parent was listed holds nothing to find.
        if (listed.kind == MtpFailure::ObjectNotFound)
            return true;
        if (!listed.ok()) {
            error = withReason(QStringLiteral("Не удалось просмотреть папку на телефоне"), listed);
            return false;
        }
        return searchChildren(children, depth, path);
    }
};

// Busy and NoAccess get advice the user can act on and bypass withReason, so they add no log entry
// here. The other kinds go through it.
QString openFailureStatus(const MtpResult& result)
{
    switch (result.kind) {
    case MtpFailure::Busy:
        return QStringLiteral("Телефон занят другой программой (файловым менеджером). Закройте "
                              "его там — ожидание продолжается.");
    case MtpFailure::NoAccess:
        return QStringLiteral("Нет доступа к USB-устройству телефона (правила udev).");
    default:
        return withReason(QStringLiteral("Не удалось открыть телефон через MTP"), result);
    }
}

// FolderMissing comes from a walk that neither the cancel nor the deadline stopped, and open()
// remembers its text. CutShort says nothing about whether a folder exists.
enum class DeviceOutcome { Opened, Failed, FolderMissing, CutShort };

// Opens one phone and searches it; on success the device and its exchange
// folders are handed back. A search cut short by the cancel or the time limit
// ends without a text.
DeviceOutcome openOneDevice(MtpSyncTransport::Impl& impl, const MtpDeviceEntry& entry,
                            const std::atomic<bool>& cancel, const QDeadlineTimer& deadline,
                            const MtpSyncTransport::Progress& progress,
                            std::unique_ptr<MtpDevice>* device, QList<MtpObjectId>* folders,
                            QString* error)
{
    if (progress)
        progress(QStringLiteral("Подключение к телефону через MTP…"));
    // Owned locally until the search succeeds, so each early return destroys the device object and
    // a later pass can open the phone afresh.
    std::unique_ptr<MtpDevice> opened;
    const MtpResult result = impl.backend->open(entry, &opened);
    if (!result.ok() || !opened) {
        fail(error, openFailureStatus(result));
        return DeviceOutcome::Failed;
    }

    QList<MtpObjectEntry> top;
    const MtpResult listed = opened->storages(&top);
    if (!listed.ok()) {
        fail(error, withReason(QStringLiteral("Не удалось просмотреть папку на телефоне"), listed));
        return DeviceOutcome::Failed;
    }
    FolderSearch search;
    search.device = opened.get();
    search.cancel = &cancel;
    search.deadline = deadline;
    // Top-level objects that are not folders can't be searched, but are noted so that the message
    // shows what the phone offered.
    for (const MtpObjectEntry& object : top) {
        if (!object.folder)
            search.note(QStringLiteral("[объект] %1").arg(object.name));
    }
    // An interruption outranks matches already found: they are dropped and the phone is not taken
    // with a partial folder list.
    if (!search.searchChildren(top, 0, QString())) {
        if (search.interrupted)
            return DeviceOutcome::CutShort;
        fail(error, search.error);
        return DeviceOutcome::Failed;
    }
    if (search.matches.isEmpty()) {
        const QString seen = search.seen.isEmpty() ? QStringLiteral("нет папок")
                                                   : search.seen.join(QStringLiteral("; "));
        fail(error, QStringLiteral("Папка OvrantSyncMTP не найдена. Просмотренные MTP-папки: %1")
                        .arg(seen));
        return DeviceOutcome::FolderMissing;
    }
    *device = std::move(opened);
    *folders = search.matches;
    return DeviceOutcome::Opened;
}

} // namespace

namespace mtp_detail {

// Returns false so that a caller can set the text and leave in one statement. A null error is
// allowed and drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Adds a reason in plain words to the text. For phone failures the raw result.text goes to the log
// and the user sees a fixed phrase; a LocalFailure shows its own text and is not logged here. Kind
// None returns the text as it is.
QString withReason(const QString& text, const MtpResult& result)
{
    QString reason;
    switch (result.kind) {
    case MtpFailure::None:
        return text;
    case MtpFailure::LocalFailure:
        reason = result.text; // the program's own words
        break;
    case MtpFailure::ObjectNotFound:
        reason = QStringLiteral("телефон отключён или файл на нём удалён");
        break;
    case MtpFailure::Busy:
        reason = QStringLiteral("телефон занят другой программой");
        break;
    case MtpFailure::NoAccess:
        reason = QStringLiteral("нет доступа к USB-устройству телефона");
        break;
    case MtpFailure::Failed:
        reason = QStringLiteral("телефон отклонил операцию");
        break;
    }
    // A LocalFailure may have an empty text; this avoids ending the message with empty brackets.
    const QString shown = reason.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, reason);
    if (result.kind != MtpFailure::LocalFailure)
        logging::ApplicationLogger::write(
            logging::Level::Warning, QStringLiteral("mtp"), shown,
            QStringLiteral("mtp; kind=%1; text=%2").arg(int(result.kind)).arg(result.text));
    return shown;
}

} // namespace mtp_detail

MtpSyncTransport::MtpSyncTransport() : MtpSyncTransport(makeLibmtpBackend()) {}

MtpSyncTransport::MtpSyncTransport(std::unique_ptr<MtpBackend> backend, MtpOpenTiming timing)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->backend = std::move(backend);
    m_impl->timing = std::move(timing);
    // open() calls the sleeper without testing it, so a timing that brings none gets the default
    // wait.
    if (!m_impl->timing.sleeper)
        m_impl->timing.sleeper = sleepUnlessCancelled;
}

MtpSyncTransport::~MtpSyncTransport()
{
    close();
}

// Blocks until a phone is ready, the limit passes or cancel is set. The first phone with an
// exchange folder wins. On failure the transport is left closed.
bool MtpSyncTransport::open(std::atomic<bool>& cancel, const Progress& progress, QString* error)
{
    // An earlier device is released before the backend lists and opens phones again.
    close();
    Impl& impl = *m_impl;
    if (progress)
        progress(QStringLiteral("Ожидание телефона в режиме «Передача файлов (MTP)»…"));
    // Survives from pass to pass and ends up in the final error. This first value is shown if the
    // limit passes before any pass has run.
    QString status = QStringLiteral("Система пока не перечислила MTP-устройства");
    // A wall-time limit, not a count of sleeps: each pass opens the phone
    // afresh and may walk up to kSearchBudget folders.
    const QDeadlineTimer deadline(impl.timing.limit.count());
    QDeadlineTimer nextProgress(impl.timing.progressEvery.count());
    QString lastMissingFolder;
    while (!cancel.load() && !deadline.hasExpired()) {
        QList<MtpDeviceEntry> devices;
        const MtpResult listed = impl.backend->listDevices(&devices);
        QString passStatus;
        if (!listed.ok())
            passStatus = listed.text;
        else if (devices.isEmpty())
            passStatus = QStringLiteral("Система пока не сообщает подключённых MTP-устройств");
        else
            passStatus =
                QStringLiteral("Найдено MTP-устройств: %1; открываю файловую систему телефона…")
                    .arg(devices.size());
        bool tried = false;
        for (const MtpDeviceEntry& entry : devices) {
            if (cancel.load() || deadline.hasExpired())
                break;
            tried = true;
            QString failure;
            std::unique_ptr<MtpDevice> device;
            QList<MtpObjectId> folders;
            const DeviceOutcome outcome =
                openOneDevice(impl, entry, cancel, deadline, progress, &device, &folders, &failure);
            if (outcome == DeviceOutcome::Opened) {
                impl.device = std::move(device);
                impl.folderIds = folders;
                // Read once while the phone is at hand, so deviceIdentity() later answers from the
                // stored copy.
                impl.identity = impl.device->identity();
                impl.isOpen = true;
                if (progress)
                    progress(QStringLiteral("Телефон найден, папка OvrantSyncMTP готова"));
                return true;
            }
            if (outcome == DeviceOutcome::FolderMissing)
                lastMissingFolder = failure;
            // A walk cut short by the limit says less than the last complete
            // one, which names the folders it saw.
            if (outcome == DeviceOutcome::CutShort)
                passStatus = lastMissingFolder.isEmpty() ? kNoFolderStatus : lastMissingFolder;
            else
                passStatus = failure;
        }
        // When the limit came between the listing and the first phone, the
        // previous pass's status still says most.
        if (tried || devices.isEmpty())
            status = passStatus;
        if (cancel.load() || deadline.hasExpired())
            break;
        // Cut to the time left: with a sleep of 1000 ms and 300 ms to go, it waits 300.
        impl.timing.sleeper(
            std::min(impl.timing.sleep, std::chrono::milliseconds(deadline.remainingTime())),
            cancel);
        if (nextProgress.hasExpired() && progress && !cancel.load()) {
            // A status that ends its own sentence does not get a second stop.
            QString sentence = status;
            if (sentence.endsWith(QLatin1Char('.')))
                sentence.chop(1);
            progress(QStringLiteral("MTP: %1. Разблокируйте телефон и оставьте USB в режиме "
                                    "«Передача файлов».")
                         .arg(sentence));
        }
        // Rearmed even without a progress callback. As the timer is looked at once per pass,
        // messages may come further apart than progressEvery, not closer.
        if (nextProgress.hasExpired())
            nextProgress.setRemainingTime(impl.timing.progressEvery.count());
    }
    close();
    // The cancel is tested first, so if the limit passed as well the user still reads that the
    // synchronisation was cancelled.
    if (cancel.load())
        return fail(error, QStringLiteral("Синхронизация отменена"));
    return fail(error, QStringLiteral("Не удалось открыть телефон через MTP: %1").arg(status));
}

// Doesn't ask whether the transport is open, and repeating it changes nothing; open() and the
// destructor rely on that.
void MtpSyncTransport::close()
{
    m_impl->device.reset();
    m_impl->folderIds.clear();
    m_impl->activeFolderId.reset();
    m_impl->identity = {};
    m_impl->isOpen = false;
}

bool MtpSyncTransport::isOpen() const
{
    return m_impl->isOpen;
}

// The raw strings stay in Impl and are cleaned on each call. After close() all three are empty.
MtpIdentity MtpSyncTransport::deviceIdentity() const
{
    return {identityText(m_impl->identity.manufacturer), identityText(m_impl->identity.model),
            identityText(m_impl->identity.serial)};
}

QString MtpSyncTransport::identityText(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        // Control characters go before the trim, so that blanks they shielded at the ends are
        // trimmed too: a tab, a space and "Phone" become "Phone".
        if (c.category() != QChar::Other_Control)
            cleaned += c;
    }
    cleaned = cleaned.trimmed();
    if (cleaned.size() > kIdentityLength) {
        // The limit counts UTF-16 units. If the last unit kept is the first half of a surrogate
        // pair, the cut moves back by one so that no half character remains.
        qsizetype cut = kIdentityLength;
        if (cleaned.at(cut - 1).isHighSurrogate())
            --cut;
        cleaned.truncate(cut);
    }
    return cleaned;
}

// Maps an answer's name to that of its request, or to an empty string if the name is no answer.
// uploadTarget uses it to place answers beside their requests.
QString MtpSyncTransport::requestFileForExchangeFile(const QString& name)
{
    static const QString kPrefixes[] = {QStringLiteral("Response_"), QStringLiteral("Result_"),
                                        QStringLiteral("Ack_")};
    for (const QString& prefix : kPrefixes) {
        if (!name.startsWith(prefix))
            continue;
        // The id runs from the prefix to the first dot after it: "Ack_42.a.osync" has its dot at 6
        // and gives "Request_42.osync". Without a dot the index is -1, and "Ack_.osync" has it at
        // 4, the prefix length; both give an empty result.
        const qsizetype dot = name.indexOf(QLatin1Char('.'), prefix.size());
        if (dot <= prefix.size())
            return {};
        return QStringLiteral("Request_%1.osync").arg(name.mid(prefix.size(), dot - prefix.size()));
    }
    return {};
}

} // namespace ovrant::sync
