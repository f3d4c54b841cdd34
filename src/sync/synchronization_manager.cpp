#include "sync/synchronization_manager.h"

#include "sync/sync_files.h"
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
#include <QUuid>

#include <algorithm>

namespace ovrant::sync {
namespace {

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

QString temporaryName(const QString& name)
{
    return storage::AppPaths::data() +
           QStringLiteral("/Sync/%1_%2")
               .arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Removes a scratch folder whatever way the operation ends.
class ScratchFolder {
public:
    explicit ScratchFolder(const QString& name) : m_path(temporaryName(name)) {}
    ~ScratchFolder() { QDir(m_path).removeRecursively(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool create() const { return QDir().mkpath(m_path); }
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

bool collectPackageEntries(QList<PackageEntry>* entries, QString* error)
{
    entries->clear();
    QString reportsError;
    if (!prepareReports(&reportsError)) {
        return fail(error, QStringLiteral("Не удалось прочитать базу %1: %2")
                               .arg(storage::DatabaseCatalog::fileName(storage::DriverCardsDb),
                                    reportsError));
    }
    ScratchFolder scratch(QStringLiteral("export"));
    bool scratchReady = false;
    for (const PackedDatabase& database : packedDatabases()) {
        if (!QFileInfo::exists(database.localPath))
            continue;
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
        entries->append({QStringLiteral("db/") + database.packageName, file.readAll()});
    }
    const QString data = storage::AppPaths::data();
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
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    return candidate;
}

bool createBackup(QString* error)
{
    const QString root = backupRoot();
    if (!QDir().mkpath(root + QStringLiteral("/db")))
        return fail(error, QStringLiteral("Не удалось создать каталог резервной копии."));
    for (const PackedDatabase& database : packedDatabases()) {
        if (!QFileInfo::exists(database.localPath))
            continue;
        QString detail;
        if (storage::writeCheckedSnapshot(database.localPath,
                                          root + QStringLiteral("/db/") + database.backupName,
                                          &detail) != storage::SnapshotOutcome::Written) {
            return fail(
                error,
                QStringLiteral("Не удалось создать резервную копию: %1").arg(database.localPath));
        }
    }
    return true;
}

QList<QByteArray> ledgerLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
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

// The certificate ledger is merged, never replaced: the local lines stay as
// they are and in their order, each incoming line the ledger lacks is added.
bool mergeLedger(const EntryTarget& target, const QByteArray& incoming, int* files, QString* error)
{
    QByteArray local;
    if (QFileInfo::exists(target.destination)) {
        QFile file(target.destination);
        if (!file.open(QIODevice::ReadOnly))
            return fail(error,
                        QStringLiteral("Не удалось записать файл: %1").arg(target.destination));
        local = file.readAll();
    }
    const QList<QByteArray> present = ledgerLines(local);
    QList<QByteArray> added;
    for (const QByteArray& line : ledgerLines(incoming)) {
        if (!present.contains(line) && !added.contains(line))
            added.append(line);
    }
    if (added.isEmpty())
        return true;
    QByteArray merged = local;
    if (!merged.isEmpty() && !merged.endsWith('\n'))
        merged.append('\n');
    for (const QByteArray& line : added)
        merged.append(line).append('\n');
    if (!prepareDestination(target, error))
        return false;
    QString detail;
    if (!storage::saveFileContents(target.destination, merged, &detail))
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(target.destination));
    ++*files;
    return true;
}

bool writeFiles(const QList<std::pair<EntryTarget, const PackageEntry*>>& targets, int* files,
                QString* error)
{
    for (const auto& [target, entry] : targets) {
        if (target.role == EntryRole::Ledger) {
            if (!mergeLedger(target, entry->data, files, error))
                return false;
            continue;
        }
        if (target.role != EntryRole::DataFile)
            continue;
        if (!prepareDestination(target, error))
            return false;
        QString detail;
        if (!storage::saveFileContents(target.destination, entry->data, &detail))
            return fail(error,
                        QStringLiteral("Не удалось записать файл: %1").arg(target.destination));
        ++*files;
    }
    return true;
}

bool unpackDatabase(const QString& path, const QByteArray& data, const QString& name,
                    QString* error)
{
    if (!ensureParent(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush()) {
        return fail(error, QStringLiteral("Не удалось подготовить базу %1.").arg(name));
    }
    return true;
}

void logPassedOver(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const qsizetype shown = std::min<qsizetype>(paths.size(), 10);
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
    result.files = int(entries.size());
    result.message = QStringLiteral("Пакет создан: %1").arg(result.packagePath);
    return result;
}

SyncResult SynchronizationManager::importPackage(const QString& path)
{
    SyncResult result;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return failed(result, QStringLiteral("Пакет синхронизации не найден."));
    QList<PackageEntry> entries;
    QString error;
    if (!readPackage(path, &entries, &error))
        return failed(result, error);

    QList<std::pair<EntryTarget, const PackageEntry*>> targets;
    QStringList passedOver;
    for (const PackageEntry& entry : entries) {
        const EntryTarget target = entryTarget(entry.path);
        if (target.role == EntryRole::PassedOver) {
            passedOver << entry.path;
            continue;
        }
        if (target.role != EntryRole::Database && !isSafeDestination(target))
            return failed(result, corruptPathText());
        targets.append({target, &entry});
    }
    logPassedOver(passedOver);

    if (!createBackup(&error))
        return failed(result, error);
    ScratchFolder scratch(QStringLiteral("incoming"));
    if (!scratch.create())
        return failed(result, QStringLiteral("Не удалось подготовить импорт."));
    for (const auto& [target, entry] : targets) {
        if (target.role == EntryRole::Database &&
            !unpackDatabase(scratch.file(target.relative), entry->data, target.relative, &error)) {
            return failed(result, error);
        }
    }
    for (const PackedDatabase& database : packedDatabases()) {
        const QString incoming = scratch.file(database.packageName);
        if (!QFileInfo::exists(incoming))
            continue;
        if ((ruleForFileName(database.packageName) == MergeRule::Reports &&
             !prepareReports(&error)) ||
            !mergeDatabase(incoming, database.localPath, ruleForFileName(database.packageName),
                           &result.records, &error)) {
            return failed(
                result,
                QStringLiteral("Ошибка объединения %1: %2").arg(database.packageName, error));
        }
        result.localChanged = true;
    }
    const bool written = writeFiles(targets, &result.files, &error);
    result.localChanged = result.localChanged || result.files > 0;
    if (!written)
        return failed(result, error);
    result.ok = true;
    result.message = QStringLiteral("Синхронизация завершена. Добавлено записей: %1, файлов: %2.")
                         .arg(result.records)
                         .arg(result.files);
    return result;
}

} // namespace ovrant::sync
