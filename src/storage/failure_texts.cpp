/*
 * Turns a failed database or file operation into Russian text for the user and, in the functions
 * that take the error itself, a log entry with the technical detail. Both halves work in two
 * steps: error codes are mapped to a kind, then the kind to words. The overloads taking a
 * connection or a query gather the path and the system's error number and end in the one that
 * classifies, logs and returns the text; the overload taking a kind only formats. The system's
 * number belongs to the connection's latest failure, so these functions must be called before that
 * connection is used again.
 */
#include "storage/failure_texts.h"

#include "logging/application_logger.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cerrno>

namespace ovrant::storage {
namespace {

using logging::ApplicationLogger;
using logging::Level;

// SQLite's primary result codes (the low byte of an extended code).
constexpr int kSqlitePerm = 3;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteConstraint = 19;
constexpr int kSqliteNotADatabase = 26;
// These two are extended codes, which keep the primary code in the low byte: 1555 is 6 * 256 + 19
// and 2067 is 8 * 256 + 19, so both are constraint failures.
constexpr int kSqliteConstraintPrimaryKey = 1555;
constexpr int kSqliteConstraintUnique = 2067;

// A path that ends in a slash has no last part, so the whole path is returned rather than a gap in
// the user's sentence. An empty path stays empty.
QString fileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Why a database file could not be opened, from what the file system shows.
QString cannotOpenReason(const QString& path)
{
    // The checks run from the folder down to the file, and the order matters: the later ones take
    // for granted that the folder exists. They look at the disk after the failure, so they
    // describe its state now, not at the moment of opening.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists()) {
        // The folder could not be made: the nearest one that is there tells why.
        QFileInfo above(folder.absolutePath());
        // Climbs to the nearest existing ancestor and stops at the root, whose parent is itself.
        // For /srv/a/b/c.db with only /srv present, the search starts at /srv/a and ends at /srv.
        while (!above.exists() && !above.isRoot())
            above = QFileInfo(above.absolutePath());
        if (above.exists() && !above.isDir())
            return QStringLiteral("на месте папки %1 лежит файл").arg(above.absoluteFilePath());
        if (above.exists() && !above.isWritable())
            return QStringLiteral("нет прав на запись в папку %1").arg(above.absoluteFilePath());
        return QStringLiteral("папка %1 не найдена").arg(folder.absoluteFilePath());
    }
    if (!folder.isDir())
        return QStringLiteral("на месте папки %1 лежит файл").arg(folder.fileName());
    if (file.isDir())
        return QStringLiteral("на месте файла лежит папка");
    // Creating a file needs write access to its folder, so this is tested before a missing file is
    // reported simply as not found.
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("нет прав на запись в папку %1").arg(folder.absoluteFilePath());
    if (!file.exists())
        return QStringLiteral("файл не найден"); // a read-only open makes none
    if (file.exists() && !file.isReadable())
        return QStringLiteral("нет прав на чтение файла");
    // Reached when the file exists and can be read, yet the open still failed.
    return QStringLiteral("файл недоступен");
}

// SQLite's own handle behind a Qt driver; null for another driver.
sqlite3* sqliteHandle(const QSqlDriver* driver)
{
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The type name is compared before the cast below because constData() is an untyped pointer:
    // another driver's handle would be read as a sqlite3*. The connection remains the driver's
    // own; callers must not close it.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

int databaseSystemError(const QSqlDatabase& database)
{
    sqlite3* connection = sqliteHandle(database.driver());
    return connection ? sqlite3_system_errno(connection) : 0;
}

DatabaseFailure databaseFailureKind(const QSqlError& error, int systemError)
{
    // Tested before the code is parsed: an error object without an error has no number either and
    // would otherwise end up as Other.
    if (error.type() == QSqlError::NoError)
        return DatabaseFailure::None;
    bool numeric = false;
    const int extended = error.nativeErrorCode().toInt(&numeric);
    if (!numeric)
        return DatabaseFailure::Other;
    // The mask reduces an extended code to its primary one, so 2067 becomes 19 and 778 becomes 10.
    // The constraint case goes back to the full code, since only that tells a duplicate from
    // another broken rule; a bare 19 counts as Refused.
    switch (extended & 0xFF) {
    case kSqliteConstraint:
        return extended == kSqliteConstraintUnique || extended == kSqliteConstraintPrimaryKey
                   ? DatabaseFailure::Duplicate
                   : DatabaseFailure::Refused;
    case kSqliteFull:
        return DatabaseFailure::Full;
    case kSqliteReadOnly:
    case kSqlitePerm:
        return DatabaseFailure::ReadOnly;
    case kSqliteCantOpen:
        return DatabaseFailure::CannotOpen;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return DatabaseFailure::Corrupt;
    case kSqliteBusy:
    case kSqliteLocked:
        return DatabaseFailure::Busy;
    case kSqliteIoError:
        // SQLite calls a write the disk took only in part "full", one the
        // system refused outright an I/O error: the system's number tells.
        switch (systemError) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return DatabaseFailure::Full;
        case EACCES:
        case EPERM:
        case EROFS:
            return DatabaseFailure::ReadOnly;
        // Also taken for 0, when the caller has no system number to give.
        default:
            return DatabaseFailure::Io;
        }
    default:
        return DatabaseFailure::Other;
    }
}

QString databaseFailureText(DatabaseFailure kind, const QString& path, const QString& reason)
{
    const QString name = fileName(path);
    switch (kind) {
    case DatabaseFailure::None:
        return QString();
    case DatabaseFailure::Full:
        return QStringLiteral("Недостаточно места на диске для %1").arg(name);
    case DatabaseFailure::ReadOnly:
        return QStringLiteral("Нет прав на запись: %1").arg(name);
    case DatabaseFailure::CannotOpen:
        // Both values go into one arg() call, so a file name that itself contains %2 is not taken
        // for the second placeholder. The disk is examined only when the caller gave no reason.
        return QStringLiteral("Не удалось открыть базу %1: %2")
            .arg(name, reason.isEmpty() ? cannotOpenReason(path) : reason);
    case DatabaseFailure::Corrupt:
        return QStringLiteral("База %1 повреждена").arg(name);
    case DatabaseFailure::Busy:
        return QStringLiteral("База %1 занята другой программой; повторите позже").arg(name);
    case DatabaseFailure::Io:
        return QStringLiteral("Ошибка чтения или записи базы %1").arg(name);
    case DatabaseFailure::Duplicate:
        return QStringLiteral("Такая запись уже есть в базе %1").arg(name);
    case DatabaseFailure::Refused:
        return QStringLiteral("База %1 отклонила изменение").arg(name);
    case DatabaseFailure::Other:
        break;
    }
    return QStringLiteral("Ошибка базы данных %1").arg(name);
}

QString databaseFailureText(const QSqlError& error, const QString& path, int systemError)
{
    const DatabaseFailure kind = databaseFailureKind(error, systemError);
    // The caller is already handling a failure, so None is replaced by Other; otherwise the user
    // would get an empty text.
    const QString text =
        databaseFailureText(kind == DatabaseFailure::None ? DatabaseFailure::Other : kind, path);
    ApplicationLogger::write(Level::Error, QStringLiteral("storage"), text,
                             QStringLiteral("sqlite; database=%1; code=%2; errno=%3; text=%4")
                                 .arg(path, error.nativeErrorCode())
                                 .arg(systemError)
                                 .arg(error.text()));
    return text;
}

QString databaseFailureText(const QSqlError& error, const QSqlDatabase& database)
{
    return databaseFailureText(error, database.databaseName(), databaseSystemError(database));
}

QString queryFailureText(const QSqlQuery& query)
{
    sqlite3* connection = sqliteHandle(query.driver());
    // SQLite reports the file it has open as main, in UTF-8, so an attached database is never the
    // one named. Without an SQLite handle the path is empty and the text carries no file name.
    const char* file = connection ? sqlite3_db_filename(connection, "main") : nullptr;
    return databaseFailureText(query.lastError(), file ? QString::fromUtf8(file) : QString(),
                               connection ? sqlite3_system_errno(connection) : 0);
}

FileFailure fileFailureKind(QFileDevice::FileError error, int systemError)
{
    // The system's number outranks Qt's kind, which is often too general: a plain write error with
    // ENOSPC becomes NoSpace. Callers must pass the number of the failed call itself, because a
    // leftover one would decide the result. With 0 or an unlisted number the second switch
    // decides.
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileFailure::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFailure::NoRights;
    case ENOTDIR:
        return FileFailure::NotAFolder;
    case ENAMETOOLONG:
        return FileFailure::NameTooLong;
    case ENOENT:
        return FileFailure::MissingFolder;
    default:
        break;
    }
    switch (error) {
    case QFileDevice::NoError:
        return FileFailure::None;
    case QFileDevice::PermissionsError:
        return FileFailure::NoRights;
    case QFileDevice::ResourceError:
        return FileFailure::NoSpace; // Qt's kind for a full disk
    default:
        return FileFailure::Other;
    }
}

QString fileFailureReason(FileFailure kind)
{
    switch (kind) {
    case FileFailure::NoSpace:
        return QStringLiteral("недостаточно места на диске");
    case FileFailure::NoRights:
        return QStringLiteral("нет прав на запись");
    case FileFailure::NotAFolder:
        return QStringLiteral("на месте папки лежит файл");
    case FileFailure::NameTooLong:
        return QStringLiteral("слишком длинное имя файла");
    case FileFailure::MissingFolder:
        return QStringLiteral("папка не найдена");
    // Both share the general wording below, so the text after the colon is not left blank.
    case FileFailure::None:
    case FileFailure::Other:
        break;
    }
    return QStringLiteral("ошибка чтения или записи");
}

namespace {

// Shared by the write and read variants, so their log entries have the same fields. Qt's error
// kind is logged as its enum number.
void logFileFailure(const QString& text, const QString& path, QFileDevice::FileError error,
                    int systemError, const QString& detail)
{
    ApplicationLogger::write(Level::Error, QStringLiteral("storage"), text,
                             QStringLiteral("file; path=%1; error=%2; errno=%3; text=%4")
                                 .arg(path)
                                 .arg(int(error))
                                 .arg(systemError)
                                 .arg(detail));
}

} // namespace

QString fileFailureText(const QString& what, const QString& path, QFileDevice::FileError error,
                        int systemError, const QString& detail)
{
    // The caller chooses the words before the colon; saveFileContents passes the file name, which
    // gives a text such as "report.xml: недостаточно места на диске".
    const QString text =
        QStringLiteral("%1: %2").arg(what, fileFailureReason(fileFailureKind(error, systemError)));
    logFileFailure(text, path, error, systemError, detail);
    return text;
}

QString fileReadFailureText(const QString& what, const QString& path, QFileDevice::FileError error,
                            int systemError, const QString& detail)
{
    const FileFailure kind = fileFailureKind(error, systemError);
    // Two kinds are reworded because they mean something else for a read: EACCES then concerns
    // reading rights, and ENOENT is told as the file missing rather than its folder. The other
    // kinds keep the shared wording.
    const QString reason = kind == FileFailure::NoRights ? QStringLiteral("нет прав на чтение")
                           : kind == FileFailure::MissingFolder ? QStringLiteral("файл не найден")
                                                                : fileFailureReason(kind);
    const QString text = QStringLiteral("%1: %2").arg(what, reason);
    logFileFailure(text, path, error, systemError, detail);
    return text;
}

} // namespace ovrant::storage
