/*
 * Maps the known databases to file names and paths, and carries a legacy reports file over to
 * where reports are kept now. Preparation returns at once if the target exists; otherwise it walks
 * a list of legacy locations and hands the first hit to the migration. The migration checks the
 * legacy file, leaves copying and renaming to the snapshot code and turns the outcome into a
 * message. No state is kept between calls: the target's presence on disk decides whether work
 * remains, so a failed attempt is repeated on the next call.
 */
#include "storage/database_catalog.h"

#include "storage/app_paths.h"
#include "storage/database_snapshot.h"

#include "logging/application_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovrant::storage {
namespace {

const QString legacyFileName = QStringLiteral("driver_cards.db");

// Returns false in every case, so that a caller can set the message and leave in one statement. A
// null error drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString cleaned(QString path)
{
    // QDir::cleanPath treats backslashes as separators only on Windows, so they are converted
    // first: C:\Data\..\DB becomes C:/DB.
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
        // An unset and an empty variable both give an empty string; the reports database then goes
        // where the default branch puts the others.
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
    // List order is precedence. The first regular file decides the result: if its migration fails,
    // the later candidates are not tried.
    for (const QString& candidate : candidates) {
        if (candidate == cleanTarget)
            continue;
        if (isRegularFile(candidate))
            return migrateReportsDatabase(candidate, target, error);
    }

    // SQLite creates a missing database file on opening but not a missing folder, so the folder
    // has to exist beforehand.
    if (!createTargetFolder(target))
        return fail(error, folderError(target));
    return true;
}

bool DatabaseCatalog::migrateReportsDatabase(const QString& legacyPath, const QString& targetPath,
                                             QString* error)
{
    // An existing target wins over the legacy file and is not replaced, so a repeated call copies
    // nothing.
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
    // Only Failed stops here. After CouldNotRun the snapshot is still attempted, and its own
    // outcome decides what the caller is told.
    if (quickCheckDatabase(legacyPath, &detail) == DatabaseCheck::Failed) {
        logging::ApplicationLogger::write(
            logging::Level::Error, QStringLiteral("storage"),
            QStringLiteral("Прежняя база отчётов %1 повреждена и не перенесена: %2")
                .arg(legacyPath, detail));
        return fail(error, failedCheck);
    }

    switch (writeCheckedSnapshot(legacyPath, targetPath, &detail)) {
    case SnapshotOutcome::Written:
        return true;
    case SnapshotOutcome::CopyFailed:
        return fail(
            error,
            QStringLiteral("Не удалось скопировать прежнюю базу отчётов: %1").arg(legacyPath));
    case SnapshotOutcome::CheckFailed:
        return fail(error, failedCheck);
    case SnapshotOutcome::NoSpace:
        return fail(error,
                    QStringLiteral("Не удалось скопировать прежнюю базу отчётов: %1").arg(detail));
    case SnapshotOutcome::RenameFailed:
        break;
    }
    // QFile::rename does not overwrite, so it also fails when another process has created the
    // target since the test above. The target is then present and the call succeeds.
    if (QFileInfo::exists(targetPath))
        return true;
    return fail(error, QStringLiteral("Не удалось сохранить базу отчётов: %1").arg(targetPath));
}

} // namespace ovrant::storage
