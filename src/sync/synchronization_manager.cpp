/*
 * Exports the local databases and data files into one package and merges such a package into the
 * local data. An export copies the databases as snapshots into a scratch folder, gathers
 * everything in memory and only then writes the package. An import reads the package, plans a
 * target for each entry, checks plan, databases and disk space, backs up the local databases,
 * merges the databases and at last writes the files. The plan points into the list of entries
 * read, so that list must stay unchanged until the import ends. SyncResult is filled along the way
 * and is returned on failure too.
 */
#include "sync/synchronization_manager.h"

#include "sync/import_seams.h"
#include "sync/sync_files.h"
#include "sync/sync_import_plan.h"
#include "sync/sync_merge.h"
#include "sync/sync_package.h"

#include "logging/application_logger.h"
#include "storage/app_paths.h"
#include "storage/database_catalog.h"
#include "storage/database_snapshot.h"
#include "storage/safe_save.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>

namespace ovrant::sync {
namespace {

// Takes the result as filled so far and keeps its counts and localChanged, so a failure halfway
// through an import still tells the caller that local data was altered.
SyncResult failed(SyncResult result, const QString& message)
{
    result.ok = false;
    result.message = message;
    return result;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString corruptPathText()
{
    return QStringLiteral("Пакет содержит повреждённый путь.");
}

// The random suffix gives each operation its own folder; this matters because ScratchFolder
// deletes the whole folder at its end.
QString temporaryName(const QString& name)
{
    return storage::AppPaths::data() +
           QStringLiteral("/Sync/%1_%2")
               .arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Removes a scratch folder whatever way the operation ends.
class ScratchFolder {
public:
    // Only chooses the name; nothing is on disk until create() is called.
    explicit ScratchFolder(const QString& name) : m_path(temporaryName(name)) {}
    ~ScratchFolder() { QDir(m_path).removeRecursively(); }
    // A copy would share the path, and the first of the two to be destroyed would delete the
    // folder under the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool create() const { return QDir().mkpath(m_path); }
    // Joins the path without looking at the disk. The import relies on this: whether the file
    // exists tells whether the package carried that database.
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

// The reports travel from and into the reports database: a legacy file not yet
// migrated is migrated first, so that its reports are neither left out of an
// export nor hidden behind a reports database an import installs.
bool prepareReports(QString* error)
{
    QString detail;
    if (storage::DatabaseCatalog::prepareReportsDatabase(&detail))
        return true;
    return fail(error, detail);
}

// Fills the list with the databases first, then the data files, all held in memory. A database
// with no local file is left out without an error. On failure the list is left empty.
bool collectPackageEntries(QList<PackageEntry>* entries, QString* error)
{
    entries->clear();
    QString reportsError;
    if (!prepareReports(&reportsError)) {
        return fail(error, QStringLiteral("Не удалось прочитать базу %1: %2")
                               .arg(storage::DatabaseCatalog::fileName(storage::DriverCardsDb),
                                    reportsError));
    }
    // Declared outside the loop so that the snapshots live until the function ends; each QFile
    // below is closed by then, before the folder is removed.
    ScratchFolder scratch(QStringLiteral("export"));
    bool scratchReady = false;
    for (const PackedDatabase& database : packedDatabases()) {
        if (!QFileInfo::exists(database.localPath))
            continue;
        // The folder is made at the first database found, and the assignment inside the condition
        // is intended. No entry has been added when this fails, so the list needs no clearing
        // here.
        if (!scratchReady && !(scratchReady = scratch.create()))
            return fail(error, QStringLiteral("Не удалось подготовить экспорт."));
        // A snapshot, not the live file's bytes: a write in progress on another
        // connection must not reach the package half-done.
        const QString copy = scratch.file(database.packageName);
        QString detail;
        const storage::SnapshotOutcome snapshot =
            storage::writeCheckedSnapshot(database.localPath, copy, &detail);
        if (snapshot != storage::SnapshotOutcome::Written) {
            entries->clear();
            // A copy that could not be written (a full disk) is not a base
            // that could not be read.
            return fail(error,
                        snapshot == storage::SnapshotOutcome::NoSpace
                            ? QStringLiteral("Не удалось подготовить экспорт: %1").arg(detail)
                            : QStringLiteral("Не удалось прочитать базу %1: %2")
                                  .arg(database.packageName, detail));
        }
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly)) {
            entries->clear();
            return fail(error, QStringLiteral("Не удалось прочитать базу %1: %2")
                                   .arg(database.packageName, file.errorString()));
        }
        // The entry carries the package name, not the local path, which may differ between
        // installations.
        entries->append({QStringLiteral("db/") + database.packageName, file.readAll()});
    }
    const QString data = storage::AppPaths::data();
    // collectFiles hands nothing back that is looked at here, so from this point the function
    // cannot fail.
    collectFiles(storage::AppPaths::downloadDirectory(), QStringLiteral("files/DATA/"), true,
                 entries);
    collectFiles(data + QStringLiteral("/XML"), QStringLiteral("files/XML/"), false, entries);
    collectFiles(data + QStringLiteral("/Documents"), QStringLiteral("files/Documents/"), false,
                 entries);
    return true;
}

// A new folder for every import: an earlier backup of the same second is
// never replaced, as it may be the only undo of that import.
QString backupRoot()
{
    const QString base = storage::AppPaths::data() + QStringLiteral("/Backups/Sync_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // Tries the plain name, then _2, _3 and so on. exists() follows links and is false for a
    // dangling one, hence the separate test for a link.
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    return candidate;
}

// Snapshots each local database that exists into a new folder; only databases go into it.
// importPackage calls it after all checks and before the first merge, so a failure here ends the
// import with the databases unmerged.
bool createBackup(QString* error)
{
    const QString root = backupRoot();
    if (!QDir().mkpath(root + QStringLiteral("/db")))
        return fail(error, QStringLiteral("Не удалось создать каталог резервной копии."));
    for (const PackedDatabase& database : packedDatabases()) {
        if (!QFileInfo::exists(database.localPath))
            continue;
        QString detail;
        // Every outcome but Written counts as failure, since the merges must not start without a
        // full set of copies.
        if (storage::writeCheckedSnapshot(database.localPath,
                                          root + QStringLiteral("/db/") + database.backupName,
                                          &detail) != storage::SnapshotOutcome::Written) {
            // The snapshot's own text says why (a full disk, a damaged base).
            return fail(error, QStringLiteral("Не удалось создать резервную копию: %1. %2")
                                   .arg(database.localPath, detail));
        }
    }
    return true;
}

// Checked again right before the write, before and after its folders are
// made: a link made since the check of the whole package is not followed.
bool prepareDestination(const EntryTarget& target, QString* error)
{
    if (!isSafeDestination(target))
        return fail(error, corruptPathText());
    if (!ensureParent(target.destination, error))
        return false;
    if (!isSafeDestination(target))
        return fail(error, corruptPathText());
    return true;
}

// A missing ledger is an empty one and counts as readable. Only a file that exists but cannot be
// opened clears the flag; without that difference mergeLedger would take it for empty and save
// over its lines.
QByteArray readLocalLedger(const QString& path, bool* readable)
{
    *readable = true;
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *readable = false;
        return {};
    }
    return file.readAll();
}

// The certificate ledger is merged, never replaced: the local lines stay as
// they are and in their order; only the lines of the certificates written by
// this import are added (ledgerAdditions).
bool mergeLedger(const EntryTarget& target, const QByteArray& incoming,
                 const QList<PlannedEntry>& planned, int* files, QString* error)
{
    bool readable = true;
    const QByteArray local = readLocalLedger(target.destination, &readable);
    if (!readable)
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(target.destination));
    const QByteArray added = ledgerAdditions(local, incoming, planned);
    // With nothing to add, the file is neither rewritten nor counted.
    if (added.isEmpty())
        return true;
    QByteArray merged = local;
    // A last line without its line break would run together with the first added one: "a" and "b"
    // must become two lines, not "ab".
    if (!merged.isEmpty() && !merged.endsWith('\n'))
        merged.append('\n');
    merged.append(added);
    if (!prepareDestination(target, error))
        return false;
    QString detail;
    // The merged text is saved as a whole rather than appended to the file in place.
    if (!storage::saveFileContents(target.destination, merged, &detail))
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(target.destination));
    ++*files;
    return true;
}

// The data files first, the ledger last: its lines name the files as they
// were written.
bool writeFiles(const QList<PlannedEntry>& planned, int* files, QString* error)
{
    for (const PlannedEntry& item : planned) {
        // An empty writeTo means that no destination was set for the entry, so it is passed over.
        if (item.target.role != EntryRole::DataFile || item.writeTo.isEmpty())
            continue;
        // Works on a copy whose destination is the name chosen in the plan, so that
        // prepareDestination checks the path really written and the plan keeps the original.
        EntryTarget target = item.target;
        target.destination = item.writeTo;
        // The one added skips the separator: with the root "/d/XML" and the file "/d/XML/a/b.xml",
        // mid(7) gives "a/b.xml". The chosen path must therefore lie under areaRoot.
        target.relative = item.writeTo.mid(target.areaRoot.size() + 1);
        if (!prepareDestination(target, error))
            return false;
        QString detail;
        if (!storage::saveFileContents(target.destination, item.entry->data, &detail))
            return fail(error,
                        QStringLiteral("Не удалось записать файл: %1").arg(target.destination));
        // Raised only after a successful save. When a later file fails, the count still says how
        // many were written, and importPackage derives localChanged from it.
        ++*files;
    }
    for (const PlannedEntry& item : planned) {
        if (item.target.role == EntryRole::Ledger &&
            !mergeLedger(item.target, item.entry->data, planned, files, error)) {
            return false;
        }
    }
    return true;
}

// Writes the bytes of a packed database to a file in the scratch folder, where it can be checked
// and merged; the local database is not touched.
bool unpackDatabase(const QString& path, const QByteArray& data, const QString& name,
                    QString* error)
{
    if (!ensureParent(path, error))
        return false;
    QFile file(path);
    // QFile buffers its writes, so a full count from write() does not yet mean that the system
    // took the bytes; flush() brings such an error out while it can still be reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush()) {
        return fail(error, QStringLiteral("Не удалось подготовить базу %1.").arg(name));
    }
    return true;
}

// Zero for a missing path or a folder, so that absent files simply add nothing to the sums of
// checkFreeSpace.
qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// The bytes an import may still write, by volume: the data files and the
// ledger in their areas; the backups and the merges beside the databases.
bool checkFreeSpace(const QList<PlannedEntry>& planned, const ScratchFolder& scratch,
                    QString* error)
{
    // Added once per volume, on top of the summed need.
    constexpr qint64 kMargin = qint64(4) << 20;
    // Both tables are keyed by the root of the volume, so that areas and databases sharing a disk
    // are added up instead of each being compared alone with the same free space.
    QHash<QString, qint64> needed;
    QHash<QString, qint64> available;
    const auto need = [&](const QString& folder, qint64 bytes) {
        // A folder not made yet lies on the data folder's volume.
        QStorageInfo volume(folder);
        if (!volume.isValid())
            volume = QStorageInfo(storage::AppPaths::data());
        // Without a known volume there is nothing to compare with, so this need is left out rather
        // than refusing the import.
        if (!volume.isValid())
            return;
        const QString root = volume.rootPath();
        needed[root] += bytes;
        if (!available.contains(root))
            available.insert(root, ImportSeams::freeSpace(root));
    };
    for (const PlannedEntry& item : planned) {
        // The ledger is counted whatever its writeTo says, because mergeLedger saves to the
        // target's own destination. Since it writes old and new lines together, the existing size
        // is added to the incoming one.
        if (!item.writeTo.isEmpty() || item.target.role == EntryRole::Ledger)
            need(item.target.areaRoot, item.entry->data.size() + fileSize(item.target.destination));
    }
    for (const PackedDatabase& database : packedDatabases()) {
        // The incoming size is read from the unpacked file, so this check must run after the
        // databases were unpacked. A local base of 40 MiB and an incoming one of 10 MiB ask for 50
        // MiB.
        const qint64 incoming = fileSize(scratch.file(database.packageName));
        const qint64 local = fileSize(database.localPath);
        if (incoming > 0 || local > 0)
            need(QFileInfo(database.localPath).absolutePath(), local + incoming);
    }
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
        const qint64 free = available.value(it.key());
        // A negative value for the free space never refuses the import. Otherwise need and margin
        // must fit: 50 MiB needed pass with 54 MiB free, but not with one byte less.
        if (free >= 0 && it.value() + kMargin > free) {
            return fail(error,
                        QStringLiteral("Недостаточно места на диске для импорта: нужно %1 МиБ, "
                                       "свободно %2 МиБ.")
                            .arg((it.value() + kMargin) >> 20)
                            .arg(free >> 20));
        }
    }
    return true;
}

void logPassedOver(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const qsizetype shown = std::min<qsizetype>(paths.size(), 10);
    // The two texts go into one arg call, which fills both places in a single pass; a "%3" inside
    // a file name is thus not taken for a placeholder. Of twelve paths ten are named, followed by
    // the ellipsis.
    logging::ApplicationLogger::write(
        logging::Level::Warning, QStringLiteral("sync"),
        QStringLiteral("Пакет синхронизации: пропущено файлов вне известных разделов: %1 (%2%3)")
            .arg(paths.size())
            .arg(paths.first(shown).join(QStringLiteral(", ")),
                 paths.size() > shown ? QStringLiteral(", …") : QString()));
}

} // namespace

QString SynchronizationManager::syncDirectory()
{
    return storage::AppPaths::data() + QStringLiteral("/Sync");
}

// Lists the readable packages in the sync folder as absolute paths, the most recently modified
// first; a missing folder gives an empty list.
QStringList SynchronizationManager::packageFiles()
{
    const QDir dir(syncDirectory());
    if (!dir.exists())
        return {};
    QDir listing(dir);
    listing.setNameFilters({QStringLiteral("*.osync")});
    listing.setFilter(QDir::Files | QDir::Readable);
    listing.setSorting(QDir::Time);
    QStringList paths;
    for (const QFileInfo& info : listing.entryInfoList()) {
        if (info.isFile() && info.isReadable())
            paths << info.absoluteFilePath();
    }
    return paths;
}

// An empty path means a new file in the sync folder, named after the local time. All content is
// collected before the target is opened, so a failed collection leaves an earlier package at that
// path as it was.
SyncResult SynchronizationManager::exportPackage(const QString& path)
{
    SyncResult result;
    storage::AppPaths::ensureDirectories();
    const QString target = path.isEmpty()
                               ? syncDirectory() + QStringLiteral("/OvrantSync_%1.osync")
                                                       .arg(QDateTime::currentDateTime().toString(
                                                           QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
                               : path;
    QList<PackageEntry> entries;
    QString error;
    if (!collectPackageEntries(&entries, &error))
        return failed(result, error);
    if (!writePackage(target, entries, &error))
        return failed(result, error);
    result.ok = true;
    result.packagePath = QFileInfo(target).absoluteFilePath();
    // Counts every entry of the package, databases as well as data files.
    result.files = int(entries.size());
    result.message = QStringLiteral("Пакет создан: %1").arg(result.packagePath);
    return result;
}

// Runs in two halves parted by checksPassed(). Before it, only the scratch folder and the log are
// written, so any refusal leaves the local databases and files alone. After it come the backup,
// the merges and the files, and a failure there returns with what was already done noted in the
// result.
SyncResult SynchronizationManager::importPackage(const QString& path)
{
    SyncResult result;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return failed(result, QStringLiteral("Пакет синхронизации не найден."));
    QList<PackageEntry> entries;
    QString error;
    if (!readPackage(path, &entries, &error))
        return failed(result, error);

    // Everything that can refuse the package is looked at before the first
    // local change: the paths, the entries together, the names, the
    // databases and the room on disk.
    QList<PlannedEntry> planned;
    QStringList passedOver;
    for (const PackageEntry& entry : entries) {
        const EntryTarget target = entryTarget(entry.path);
        // An entry outside the known areas does not fail the import; it is skipped and named in
        // the log.
        if (target.role == EntryRole::PassedOver) {
            passedOver << entry.path;
            continue;
        }
        // Database entries are exempt, as they are unpacked into the scratch folder and merged
        // into the local path from packedDatabases().
        if (target.role != EntryRole::Database && !isSafeDestination(target))
            return failed(result, corruptPathText());
        // Stores the address of the entry, so entries must not be appended to or cleared from here
        // on. The destination stays empty until chooseDestinations has run.
        planned.append({target, &entry, QString(), false});
    }
    // The order matters: destinations are chosen only for a set of entries that has passed the
    // joint check.
    if (!checkEntriesTogether(planned, &error) || !chooseDestinations(&planned, &error))
        return failed(result, error);
    logPassedOver(passedOver);

    ScratchFolder scratch(QStringLiteral("incoming"));
    if (!scratch.create())
        return failed(result, QStringLiteral("Не удалось подготовить импорт."));
    for (const PlannedEntry& item : planned) {
        if (item.target.role == EntryRole::Database &&
            !unpackDatabase(scratch.file(item.target.relative), item.entry->data,
                            item.target.relative, &error)) {
            return failed(result, error);
        }
    }
    // All incoming databases are checked before any is merged, so a bad second one cannot leave
    // the first already merged. The second argument is true when there is no local file to merge
    // with.
    for (const PackedDatabase& database : packedDatabases()) {
        const QString incoming = scratch.file(database.packageName);
        if (QFileInfo::exists(incoming) &&
            !checkIncomingDatabase(incoming, !QFileInfo::exists(database.localPath), &error)) {
            return failed(
                result,
                QStringLiteral("Ошибка объединения %1: %2").arg(database.packageName, error));
        }
    }
    if (!checkFreeSpace(planned, scratch, &error))
        return failed(result, error);
    ImportSeams::checksPassed();

    if (!createBackup(&error))
        return failed(result, error);
    // Goes by the list of known databases rather than by the plan, so the merge order does not
    // depend on the order inside the package.
    for (const PackedDatabase& database : packedDatabases()) {
        const QString incoming = scratch.file(database.packageName);
        if (!QFileInfo::exists(incoming))
            continue;
        // The reports are migrated only when the package brings a base with that rule, after the
        // backup and right before its merge; a failed migration keeps mergeDatabase from being
        // called.
        if ((ruleForFileName(database.packageName) == MergeRule::Reports &&
             !prepareReports(&error)) ||
            !mergeDatabase(incoming, database.localPath, ruleForFileName(database.packageName),
                           &result.records, &error)) {
            return failed(
                result,
                QStringLiteral("Ошибка объединения %1: %2").arg(database.packageName, error));
        }
        // Set after each merge, even one that added no records, so that a failure at the next
        // database still reports the change.
        result.localChanged = true;
    }
    const bool written = writeFiles(planned, &result.files, &error);
    // Evaluated before the outcome is looked at, because writeFiles may have saved some files and
    // then failed.
    result.localChanged = result.localChanged || result.files > 0;
    // Taken from the flags in the plan, not from the writes themselves.
    for (const PlannedEntry& item : planned)
        result.keptBeside += item.besideLocal ? 1 : 0;
    if (!written)
        return failed(result, error);
    result.ok = true;
    result.message = QStringLiteral("Синхронизация завершена. Добавлено записей: %1, файлов: %2.")
                         .arg(result.records)
                         .arg(result.files);
    if (result.keptBeside > 0) {
        result.message += QStringLiteral(" Сохранено рядом с местными файлами того же имени: %1.")
                              .arg(result.keptBeside);
    }
    return result;
}

} // namespace ovrant::sync
