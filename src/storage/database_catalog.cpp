#include "storage/database_catalog.h"

#include "storage/app_paths.h"

#include "logging/application_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace ovrant::storage {
namespace {

const QString legacyFileName = QStringLiteral("driver_cards.db");

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString freshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString cleaned(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString folderError(const QString& targetPath)
{
    return QStringLiteral("Не удалось создать каталог базы отчётов: %1")
        .arg(QFileInfo(targetPath).absolutePath());
}

bool createTargetFolder(const QString& targetPath)
{
    return QDir().mkpath(QFileInfo(targetPath).absolutePath());
}

void removeCopy(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

enum class SnapshotResult { Written, CopyFailed, NotADatabase };

// A plain file copy would miss committed transactions that still sit in a
// write-ahead log beside the legacy file, and could catch a writer half-way.
// VACUUM INTO on a read-only connection writes one consistent snapshot of the
// database as the log makes it, without changing the legacy file.
SnapshotResult writeSnapshot(const QString& legacyPath, const QString& copyPath)
{
    const QString name = QStringLiteral("ReportSnapshot_%1").arg(freshUuid());
    SnapshotResult result = SnapshotResult::CopyFailed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(legacyPath);
        if (db.open()) {
            {
                QSqlQuery query(db);
                if (query.prepare(QStringLiteral("VACUUM INTO ?"))) {
                    query.addBindValue(copyPath);
                    if (query.exec()) {
                        result = SnapshotResult::Written;
                    } else {
                        // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26): the file's
                        // content is at fault, not the copying.
                        const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
                        if (code == 11 || code == 26)
                            result = SnapshotResult::NotADatabase;
                    }
                } else {
                    const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
                    if (code == 11 || code == 26)
                        result = SnapshotResult::NotADatabase;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

enum class CheckResult { Passed, Failed, CouldNotRun };

// "PRAGMA quick_check" on a read-only connection. `detail` receives what SQLite
// found (its first lines) or why the check could not run.
CheckResult quickCheck(const QString& path, QString* detail)
{
    const QString name = QStringLiteral("ReportCheck_%1").arg(freshUuid());
    CheckResult result = CheckResult::CouldNotRun;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(path);
        if (db.open()) {
            {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("PRAGMA quick_check"))) {
                    QStringList lines;
                    while (query.next() && lines.size() < 5)
                        lines << query.value(0).toString();
                    result = lines == QStringList{QStringLiteral("ok")} ? CheckResult::Passed
                                                                        : CheckResult::Failed;
                    *detail = lines.join(QStringLiteral("; "));
                } else {
                    const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
                    if (code == 11 || code == 26)
                        result = CheckResult::Failed;
                    *detail = query.lastError().text();
                }
            }
            db.close();
        } else {
            *detail = db.lastError().text();
        }
    }
    // No handle may keep the file open when it is renamed or removed.
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

QString DatabaseCatalog::fileName(KnownDatabase database)
{
    switch (database) {
    case SettingsDb:
        return QStringLiteral("SettingsDB.db");
    case MasterDb:
        return QStringLiteral("MasterDB.db");
    case CustomersDb:
        return QStringLiteral("CustomersDB.db");
    case VehicleDb:
        return QStringLiteral("VehicleDB.db");
    case CalibrationDb:
        return QStringLiteral("CalibrationDB.db");
    case CertificateDb:
        return QStringLiteral("CertificateDB.db");
    case DriverCardsDb:
        return legacyFileName;
    case ReportsDb:
        return QStringLiteral("ReportsDB.db");
    }
    return QString();
}

QString DatabaseCatalog::path(KnownDatabase database)
{
    switch (database) {
    case ReportsDb: {
        const QString local = qEnvironmentVariable("LOCALAPPDATA");
        if (!local.isEmpty())
            return cleaned(local + QStringLiteral("/Ovrant/Data/DB/") + fileName(ReportsDb));
        return AppPaths::database(fileName(ReportsDb));
    }
    case DriverCardsDb:
        return cleaned(AppPaths::runtimeData() + QLatin1Char('/') + legacyFileName);
    default:
        return AppPaths::database(fileName(database));
    }
}

bool DatabaseCatalog::prepareReportsDatabase(QString* error)
{
    const QString target = path(ReportsDb);
    if (QFileInfo::exists(target))
        return true;

    const QString programFolder = AppPaths::programDirectory();
    QStringList candidates;
    candidates << cleaned(AppPaths::runtimeData() + QLatin1Char('/') + legacyFileName);
    // The original file system ignores case, so "Data" and "DATA" were one
    // folder there; here a folder spelled "Data" is looked at as well.
    const QString spelledData = cleaned(programFolder + QStringLiteral("/Data"));
    if (QFileInfo(spelledData).isDir())
        candidates << cleaned(spelledData + QLatin1Char('/') + legacyFileName);
    candidates << cleaned(AppPaths::database(legacyFileName));
    candidates << cleaned(programFolder + QLatin1Char('/') + legacyFileName);

    const QString cleanTarget = cleaned(target);
    for (const QString& candidate : candidates) {
        if (candidate == cleanTarget)
            continue;
        if (isRegularFile(candidate))
            return migrateReportsDatabase(candidate, target, error);
    }

    if (!createTargetFolder(target))
        return fail(error, folderError(target));
    return true;
}

bool DatabaseCatalog::migrateReportsDatabase(const QString& legacyPath, const QString& targetPath,
                                             QString* error)
{
    if (QFileInfo::exists(targetPath))
        return true;
    if (!isRegularFile(legacyPath))
        return true;
    if (!createTargetFolder(targetPath))
        return fail(error, folderError(targetPath));

    const QString failedCheck =
        QStringLiteral("Копия прежней базы отчётов не прошла проверку SQLite: %1").arg(legacyPath);
    // The legacy file itself is checked first: rebuilding it into a copy would
    // drop a damaged index and hide the damage from the check of the copy.
    QString detail;
    if (quickCheck(legacyPath, &detail) == CheckResult::Failed) {
        logging::ApplicationLogger::write(
            logging::Level::Error, QStringLiteral("storage"),
            QStringLiteral("Прежняя база отчётов %1 повреждена и не перенесена: %2")
                .arg(legacyPath, detail));
        return fail(error, failedCheck);
    }

    const QString copyPath = targetPath + QStringLiteral(".%1.tmp").arg(freshUuid());
    const SnapshotResult snapshot = writeSnapshot(legacyPath, copyPath);
    if (snapshot == SnapshotResult::CopyFailed) {
        removeCopy(copyPath);
        return fail(
            error,
            QStringLiteral("Не удалось скопировать прежнюю базу отчётов: %1").arg(legacyPath));
    }
    if (snapshot != SnapshotResult::Written ||
        quickCheck(copyPath, &detail) != CheckResult::Passed) {
        removeCopy(copyPath);
        return fail(error, failedCheck);
    }

    if (QFile::rename(copyPath, targetPath)) {
        removeCopy(copyPath);
        return true;
    }
    removeCopy(copyPath);
    if (QFileInfo::exists(targetPath))
        return true;
    return fail(error, QStringLiteral("Не удалось сохранить базу отчётов: %1").arg(targetPath));
}

} // namespace ovrant::storage
