#pragma once

#include <QFileDevice>
#include <QString>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace ovrant::storage {

// What went wrong with a database, decided by SQLite's result code (never by
// its text, which is English and changes between versions).
enum class DatabaseFailure {
    None,
    Full,       // SQLITE_FULL: the disk (or the file's page limit) is full
    ReadOnly,   // SQLITE_READONLY, SQLITE_PERM: the file or its folder takes no writes
    CannotOpen, // SQLITE_CANTOPEN: the file could not be opened or made
    Corrupt,    // SQLITE_CORRUPT, SQLITE_NOTADB: the file is not a sound database
    Busy,       // SQLITE_BUSY, SQLITE_LOCKED: another connection holds it
    Io,         // SQLITE_IOERR: the system failed a read or a write
    Duplicate,  // SQLITE_CONSTRAINT_UNIQUE, _PRIMARYKEY: such a row is there already
    Refused,    // any other SQLITE_CONSTRAINT: a rule of the database refused the change
    Other,      // any other code: a statement the program got wrong
};

// `systemError`, the system's number behind SQLite's I/O error when known,
// tells a full disk (ENOSPC, EFBIG, EDQUOT) or a refused write from other I/O
// errors.
DatabaseFailure databaseFailureKind(const QSqlError& error, int systemError = 0);

// The system's error number of the connection's last failed call (0 when
// there is none or the connection is not SQLite's).
int databaseSystemError(const QSqlDatabase& database);

// The user's text for a failed open or statement on the database file at
// `path`, named by its file name: "Недостаточно места на диске для %1",
// "Нет прав на запись: %1", "Не удалось открыть базу %1: %2", "База %1
// повреждена" ... Writes the detail (SQLite's text and code, the system's
// number, the full path) to the log entry of the same failure.
QString databaseFailureText(const QSqlError& error, const QString& path, int systemError = 0);
// The same for a failure of `database`'s own connection, read at once.
QString databaseFailureText(const QSqlError& error, const QSqlDatabase& database);

// The same for the last failure of `query`, the file named from the query's
// own connection (the one of the two a merge reads or writes).
QString queryFailureText(const QSqlQuery& query);

// The text for a kind alone; `reason` fills "Не удалось открыть базу %1: %2".
QString databaseFailureText(DatabaseFailure kind, const QString& path, const QString& reason = {});

// What went wrong with a file, decided by Qt's error kind and the system's
// error number of the failed call.
enum class FileFailure {
    None,
    NoSpace,       // ENOSPC, EDQUOT, EFBIG
    NoRights,      // EACCES, EPERM, EROFS
    NotAFolder,    // ENOTDIR: a plain file stands where a folder should be
    NameTooLong,   // ENAMETOOLONG
    MissingFolder, // ENOENT
    Other,
};

FileFailure fileFailureKind(QFileDevice::FileError error, int systemError);

// The cause in words that follow a colon ("недостаточно места на диске").
QString fileFailureReason(FileFailure kind);

// "<what>: <reason>" for a failed operation on the file at path; the detail
// (the path, Qt's text, the system's number) goes to the log.
QString fileFailureText(const QString& what, const QString& path, QFileDevice::FileError error,
                        int systemError, const QString& detail = {});

// The same for a failed read: no rights to read, a file that is not there.
QString fileReadFailureText(const QString& what, const QString& path, QFileDevice::FileError error,
                            int systemError, const QString& detail = {});

} // namespace ovrant::storage
