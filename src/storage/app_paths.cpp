#include "storage/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace ovrant::storage {
namespace {

QString cleaned(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}

QString joined(const QString& folder, const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return cleaned(folder + QLatin1Char('/') + name);
}

} // namespace

QString AppPaths::programDirectory()
{
    const QString overridden = qEnvironmentVariable("OVRANT_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return cleaned(overridden);
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return cleaned(dir);
}

QString AppPaths::root()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return cleaned(local + QStringLiteral("/Ovrant"));
    return cleaned(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString AppPaths::data()
{
    return joined(root(), QStringLiteral("Data"));
}

QString AppPaths::databaseDirectory()
{
    return joined(data(), QStringLiteral("DB"));
}

QString AppPaths::database(const QString& name)
{
    return joined(databaseDirectory(), name);
}

QString AppPaths::logDirectory()
{
    return programDirectory();
}

QString AppPaths::runtimeData()
{
    // "Data" and "DATA" are one folder on the original, case-blind file system.
    return downloadDirectory();
}

QString AppPaths::downloadDirectory()
{
    return joined(programDirectory(), QStringLiteral("DATA"));
}

QString AppPaths::documentsDirectory()
{
    return joined(data(), QStringLiteral("Documents"));
}

QString AppPaths::certificateDirectory()
{
    return joined(data(), QStringLiteral("Сертификаты"));
}

QString AppPaths::stickerDirectory()
{
    return joined(data(), QStringLiteral("Наклейки"));
}

void AppPaths::ensureDirectories()
{
    QDir dir;
    dir.mkpath(databaseDirectory());
    dir.mkpath(logDirectory());
    dir.mkpath(downloadDirectory());
    dir.mkpath(runtimeData());
    dir.mkpath(joined(data(), QStringLiteral("Backups")));
}

} // namespace ovrant::storage
