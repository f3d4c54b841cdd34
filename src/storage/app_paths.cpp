/*
 * Works out the folders the program reads and writes, and moves what lies beside the executable
 * into the program folder. The paths hang on two bases: programDirectory for the log and
 * downloads, root for the databases and calibration documents. The path methods only build strings
 * and create nothing. Folders are made by ensureDirectories, and by adoptProgramFolder for the
 * target of its move.
 */
#include "storage/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ovrant::storage {
namespace {

// Gives a path one spelling, so that adoptProgramFolder can compare two of them as text:
// "C:\a\..\b" becomes "C:/b".
QString cleaned(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}

QString joined(const QString& folder, const QString& name)
{
    // An absolute name replaces the folder altogether, so database() given a full path returns it
    // unchanged.
    if (QDir::isAbsolutePath(name))
        return name;
    return cleaned(folder + QLatin1Char('/') + name);
}

QString movedLine(const QString& from, const QString& to)
{
    return QStringLiteral("Перенесено из папки рядом с программой: %1 -> %2").arg(from, to);
}

bool isPlainDir(const QFileInfo& info)
{
    // isDir() is also true for a link to a folder. Links are excluded so that moveEntry does not
    // walk into one and move files that live elsewhere.
    return info.isDir() && !info.isSymLink();
}

// Moves one file or folder; a folder whose name the target already has is
// merged entry by entry (so is one that cannot be renamed onto another file
// system). What cannot be moved without overwriting stays where it is.
void moveEntry(const QString& from, const QString& to, QStringList* lines)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    // exists() follows a link and is false when its target is gone; isSymLink() still finds the
    // name taken.
    const bool targetExists = target.exists() || target.isSymLink();
    if (!targetExists) {
        if (QFile::rename(from, to)) {
            lines->append(movedLine(from, to));
            return;
        }
        // The source is removed only after a complete copy, so a failed copy loses nothing. A link
        // is left out, because copying it would copy the file it points to.
        if (source.isFile() && !source.isSymLink() && QFile::copy(from, to)) {
            QFile::remove(from);
            lines->append(movedLine(from, to));
            return;
        }
        // Only a plain folder goes on from here: its empty target is made, and the merge below
        // fills it.
        if (!isPlainDir(source) || !QDir().mkpath(to)) {
            lines->append(QStringLiteral("Не удалось перенести %1 в %2").arg(from, to));
            return;
        }
    }
    // The target is looked up afresh, since mkpath may have created it after the first look.
    if (isPlainDir(source) && isPlainDir(QFileInfo(to))) {
        const QDir folder(from);
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : names)
            moveEntry(folder.filePath(name), QDir(to).filePath(name), lines);
        QDir().rmdir(from); // only once it is empty
        return;
    }
    lines->append(
        QStringLiteral("Оставлено на месте: %1 (в папке программы уже есть %2)").arg(from, to));
}

} // namespace

QString AppPaths::programDirectory()
{
    const QString overridden = qEnvironmentVariable("OVRANT_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return cleaned(overridden);
    // Not the application's own data location: that follows the identity
    // set at start-up, which the probe modes do not all set.
    return joined(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                  QStringLiteral("Quorvent/Ovrant/Program"));
}

QString AppPaths::installDirectory()
{
    // Qt gives an empty path while no application object exists; the current folder then stands
    // in.
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return cleaned(dir);
}

QStringList AppPaths::adoptProgramFolder(const QString& earlierFolder)
{
    QStringList lines;
    if (!qEnvironmentVariableIsEmpty("OVRANT_PROGRAM_DIR") || earlierFolder.isEmpty())
        return lines;
    const QString from = cleaned(earlierFolder);
    const QString to = programDirectory();
    // Without this check each entry would meet itself as a name already taken.
    if (from == to)
        return lines;
    const QDir source(from);
    // On a case-sensitive file system both "DATA" and "Data" can be found; the second one moved is
    // then merged into the first.
    const QStringList entries = source.entryList(
        {QStringLiteral("Settings.ini"), QStringLiteral("Ovrant.log"),
         QStringLiteral("Ovrant.log.*"), QStringLiteral("DATA"), QStringLiteral("Data"),
         QStringLiteral("PreviewProfile"),
         // the legacy reports file, with its write-ahead log
         QStringLiteral("driver_cards.db*")},
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    if (entries.isEmpty())
        return lines;
    QDir().mkpath(to);
    for (const QString& name : entries) {
        // "Data" and "DATA" are one folder here.
        const QString targetName = name == QLatin1String("Data") ? QStringLiteral("DATA") : name;
        moveEntry(source.filePath(name), QDir(to).filePath(targetName), &lines);
    }
    return lines;
}

QString AppPaths::root()
{
    // With LOCALAPPDATA set, the folder does not depend on the application's identity. The
    // fallback does: Qt builds it from the organization and application names set by then.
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
    // mkpath makes missing parents too and accepts a folder that already exists, so this can be
    // called again at any time.
    QDir dir;
    dir.mkpath(databaseDirectory());
    dir.mkpath(logDirectory());
    dir.mkpath(downloadDirectory());
    dir.mkpath(runtimeData());
    dir.mkpath(joined(data(), QStringLiteral("Backups")));
}

} // namespace ovrant::storage
