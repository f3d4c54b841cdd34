/*
 * Produces a checked copy of an SQLite database in two stages: a temporary file is written and
 * verified next to the target, and only then takes the target's name. A half-written or unchecked
 * copy therefore does not appear under that name. Copying and checking each open their own
 * short-lived read-only connection, which is closed before the copy is removed or renamed. SQLite
 * errors are sorted into damaged content, full disk and the rest, so that callers can word their
 * messages accordingly.
 */
#include "storage/database_snapshot.h"

#include "logging/application_logger.h"
#include "storage/failure_texts.h"
#include "storage/sqlite_connection.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace ovrant::storage {
namespace {

// SQLITE_CORRUPT (11) and SQLITE_NOTADB (26): the file's content is at fault.
bool isContentFault(const QSqlError& error)
{
    // Extended result codes keep the primary code in the low byte: 779 (a corrupt index) & 0xff
    // gives 11. An empty or non-numeric code becomes 0 and is no content fault.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

void setDetail(QString* detail, const QString& text)
{
    if (detail)
        *detail = text;
}

// SQLite can leave side files next to the copy, so they go with it. Results are ignored because
// often none of them exists.
void removeCopy(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

enum class VacuumResult { Written, CopyFailed, NotADatabase, NoSpace };

VacuumResult vacuumInto(const QString& sourcePath, const QString& copyPath, QString* detail)
{
    SqliteConnection source(QStringLiteral("OvrantSnapshot"), sourcePath,
                            SqliteConnection::Access::ReadOnly);
    if (!source.isOpen()) {
        setDetail(detail, source.lastError());
        return VacuumResult::CopyFailed;
    }
    QSqlQuery query(source.database());
    // The path is bound as a value, so quotes in it need no escaping. SQLite refuses to write into
    // an existing file that is not empty, which the unique copy name avoids.
    if (query.prepare(QStringLiteral("VACUUM INTO ?"))) {
        query.addBindValue(copyPath);
        if (query.exec())
            return VacuumResult::Written;
    }
    // The copy is what is written: a full disk is the copy's, named by the
    // database it copies.
    const int systemError = databaseSystemError(source.database());
    setDetail(detail, databaseFailureText(query.lastError(), sourcePath, systemError));
    if (databaseFailureKind(query.lastError(), systemError) == DatabaseFailure::Full)
        return VacuumResult::NoSpace;
    return isContentFault(query.lastError()) ? VacuumResult::NotADatabase
                                             : VacuumResult::CopyFailed;
}

} // namespace

DatabaseCheck quickCheckDatabase(const QString& path, QString* detail)
{
    // The connection is gone when this returns: no handle keeps the file open
    // when the caller renames or removes it.
    SqliteConnection connection(QStringLiteral("OvrantCheck"), path,
                                SqliteConnection::Access::ReadOnly);
    if (!connection.isOpen()) {
        setDetail(detail, connection.lastError());
        return DatabaseCheck::CouldNotRun;
    }
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        setDetail(detail, databaseFailureText(query.lastError(), connection.database()));
        return isContentFault(query.lastError()) ? DatabaseCheck::Failed
                                                 : DatabaseCheck::CouldNotRun;
    }
    QStringList lines;
    // At most five lines are kept. A sound database yields the single row "ok"; any other text, or
    // no row at all, compares unequal below and counts as Failed.
    while (query.next() && lines.size() < 5)
        lines << query.value(0).toString();
    setDetail(detail, lines.join(QStringLiteral("; ")));
    return lines == QStringList{QStringLiteral("ok")} ? DatabaseCheck::Passed
                                                      : DatabaseCheck::Failed;
}

SnapshotOutcome writeCheckedSnapshot(const QString& sourcePath, const QString& targetPath,
                                     QString* detail)
{
    // The copy lies in the target's own folder, so the rename needs no move to another disk. The
    // UUID keeps the names of parallel runs apart.
    const QString copyPath = targetPath + QStringLiteral(".%1.tmp").arg(
                                              QUuid::createUuid().toString(QUuid::WithoutBraces));
    const VacuumResult vacuum = vacuumInto(sourcePath, copyPath, detail);
    if (vacuum != VacuumResult::Written) {
        removeCopy(copyPath);
        switch (vacuum) {
        case VacuumResult::NotADatabase:
            return SnapshotOutcome::CheckFailed;
        case VacuumResult::NoSpace:
            return SnapshotOutcome::NoSpace;
        default:
            return SnapshotOutcome::CopyFailed;
        }
    }
    QString found;
    const DatabaseCheck check = quickCheckDatabase(copyPath, &found);
    // A check that could not run rejects the copy too; found then already holds the reason and is
    // passed on unchanged.
    if (check != DatabaseCheck::Passed) {
        removeCopy(copyPath);
        // What SQLite found is the log's; the user reads that the base is damaged.
        if (check == DatabaseCheck::Failed) {
            logging::ApplicationLogger::write(
                logging::Level::Error, QStringLiteral("storage"),
                QStringLiteral("Копия базы не прошла проверку"),
                QStringLiteral("quick_check; source=%1; found=%2").arg(sourcePath, found));
            found = databaseFailureText(DatabaseFailure::Corrupt, sourcePath);
        }
        setDetail(detail, found);
        return SnapshotOutcome::CheckFailed;
    }
    const bool renamed = QFile::rename(copyPath, targetPath);
    // After a successful rename nothing is left at copyPath itself, so this only clears side
    // files; after a failed one it removes the copy as well.
    removeCopy(copyPath);
    if (!renamed) {
        setDetail(detail, QStringLiteral("Не удалось переименовать копию в %1").arg(targetPath));
        return SnapshotOutcome::RenameFailed;
    }
    return SnapshotOutcome::Written;
}

} // namespace ovrant::storage
