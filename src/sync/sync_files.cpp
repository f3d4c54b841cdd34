/*
 * Maps between package entry paths and local files in both directions. For packing, collectFiles
 * walks a folder tree into entries and packedDatabases names the database files; for an import,
 * entryTarget turns an entry path into a role and a destination. isSafeDestination then tests such
 * a target against the file system as it is at that moment. The area table and the left-out rule
 * serve packing and import alike.
 */
#include "sync/sync_files.h"
#include "sync/sync_package.h"

#include "storage/app_paths.h"
#include "storage/database_catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovrant::sync {
namespace {

const QString kDatabasePrefix = QStringLiteral("db/");
const QString kLedgerPath = QStringLiteral("files/XML/checksums.txt");

struct Area {
    QString prefix;
    QString root;
};

// Each prefix ends in a slash and none is the start of another, so the first match in entryTarget
// is the only possible one.
QList<Area> areas()
{
    const QString data = storage::AppPaths::data();
    return {
        {QStringLiteral("files/DATA/"), storage::AppPaths::downloadDirectory()},
        {QStringLiteral("files/XML/"), data + QStringLiteral("/XML")},
        {QStringLiteral("files/Documents/"), data + QStringLiteral("/Documents")},
    };
}

// The second-character test catches "C:/x" and also a plain name such as "a:b", on every platform.
bool isDriveOrNetworkName(const QString& relative)
{
    return (relative.size() >= 2 && relative.at(1) == QLatin1Char(':')) ||
           relative.startsWith(QLatin1String("//")) || relative.startsWith(QLatin1String("\\\\"));
}

// relativeBase is empty at the top and ends in a slash below it, so names are simply joined. A
// folder's files come before those of its subfolders, both sorted by name, which gives the same
// tree the same entry order.
void collectTree(const QString& folder, const QString& prefix, bool dataArea,
                 const QString& relativeBase, QList<PackageEntry>* entries)
{
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Readable | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.isSymLink() || !file.isFile())
            continue;
        const QString relative = relativeBase + file.fileName();
        // The test sees the path below the area: the reports file is left out at the top level
        // only, the SQLite side files at any depth.
        if (dataArea && isLeftOutOfDataArea(relative))
            continue;
        QFile input(file.filePath());
        // A file that cannot be opened is dropped without a report, so the caller cannot tell it
        // from a missing one.
        if (!input.open(QIODevice::ReadOnly))
            continue;
        entries->append({prefix + relative, input.readAll()});
    }
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& sub : folders) {
        if (sub.isSymLink())
            continue;
        collectTree(sub.filePath(), prefix, dataArea, relativeBase + sub.fileName() + '/', entries);
    }
}

} // namespace

QList<PackedDatabase> packedDatabases()
{
    using storage::DatabaseCatalog;
    QList<PackedDatabase> list;
    for (const storage::KnownDatabase known :
         {storage::SettingsDb, storage::MasterDb, storage::CustomersDb, storage::VehicleDb,
          storage::CalibrationDb, storage::CertificateDb}) {
        const QString name = DatabaseCatalog::fileName(known);
        list.append({name, DatabaseCatalog::path(known), name});
    }
    list.append({DatabaseCatalog::fileName(storage::DriverCardsDb),
                 DatabaseCatalog::path(storage::ReportsDb),
                 DatabaseCatalog::fileName(storage::ReportsDb)});
    const QString profiles = QStringLiteral("VehicleConfigurations.db");
    list.append({profiles, storage::AppPaths::database(profiles), profiles});
    return list;
}

bool isLeftOutOfDataArea(const QString& relative)
{
    return relative == storage::DatabaseCatalog::fileName(storage::DriverCardsDb) ||
           relative.endsWith(QLatin1String("-journal")) ||
           relative.endsWith(QLatin1String("-wal")) || relative.endsWith(QLatin1String("-shm"));
}

EntryTarget entryTarget(const QString& path)
{
    EntryTarget target;
    if (path.startsWith(kDatabasePrefix)) {
        const QString name = path.mid(kDatabasePrefix.size());
        for (const PackedDatabase& database : packedDatabases()) {
            if (database.packageName == name) {
                target.role = EntryRole::Database;
                target.relative = name;
                return target;
            }
        }
        // An unknown name below "db/" keeps the default role PassedOver and empty paths.
        return target;
    }
    for (const Area& area : areas()) {
        if (!path.startsWith(area.prefix))
            continue;
        target.relative = path.mid(area.prefix.size());
        // cleanPath removes a trailing slash, so the join below yields exactly one;
        // isSafeDestination and destinationAndFolders rely on a root without it.
        target.areaRoot = QDir::cleanPath(area.root);
        target.destination = target.areaRoot + QLatin1Char('/') + target.relative;
        // The paths are filled in by now, but the role stays PassedOver, so callers must go by the
        // role and not by a non-empty destination.
        if (area.prefix == QLatin1String("files/DATA/") && isLeftOutOfDataArea(target.relative))
            return target;
        target.role = path == kLedgerPath ? EntryRole::Ledger : EntryRole::DataFile;
        return target;
    }
    return target;
}

bool isSafeDestination(const EntryTarget& target)
{
    const QString& relative = target.relative;
    // These tests work on the text alone, before the disk is touched. Two dots are refused
    // anywhere, so "a..b.xml" fails as well as "../b.xml".
    if (relative.isEmpty() || relative.endsWith(QLatin1Char('/')) ||
        relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')) ||
        relative.contains(QLatin1String("..")) || isDriveOrNetworkName(relative)) {
        return false;
    }
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral(".")))
        return false;

    QString current = target.areaRoot;
    QString deepestExisting = QFileInfo(current).exists() ? current : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const QFileInfo info(current);
        // This has to precede exists(), which follows links: a link to a missing target would look
        // like a free name.
        if (info.isSymLink())
            return false;
        if (!info.exists())
            break;
        const bool last = i + 1 == parts.size();
        if (last ? !info.isFile() : !info.isDir())
            return false;
        deepestExisting = current;
    }
    // Neither the area folder nor anything below it exists yet, so there is no link to resolve.
    if (deepestExisting.isEmpty())
        return true;
    const QString root = QFileInfo(target.areaRoot).canonicalFilePath();
    const QString resolved = QFileInfo(deepestExisting).canonicalFilePath();
    // Both sides are resolved, so a link at or above the area folder does no harm. The added slash
    // keeps "/d/XML2" from passing as part of "/d/XML".
    return !root.isEmpty() && (resolved == root || resolved.startsWith(root + QLatin1Char('/')));
}

void collectFiles(const QString& folder, const QString& prefix, bool dataArea,
                  QList<PackageEntry>* entries)
{
    const QFileInfo info(folder);
    // A missing folder is no error; it adds no entries.
    if (!info.isDir())
        return;
    collectTree(folder, prefix, dataArea, QString(), entries);
}

} // namespace ovrant::sync
