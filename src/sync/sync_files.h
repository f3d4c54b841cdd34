#pragma once

// Where the entries of a package come from and go to.

#include <QList>
#include <QString>

namespace ovrant::sync {

// One database the package carries: its name in the package ("db/" + name),
// the local file it is taken from and merged into, and its name in a backup.
struct PackedDatabase {
    QString packageName;
    QString localPath;
    QString backupName;
};

// The package's databases in merge order. "driver_cards.db" carries the
// reports database the program uses ("ReportsDB.db"): the legacy file of the
// download folder is left where it is.
QList<PackedDatabase> packedDatabases();

// What an import does with one entry.
enum class EntryRole {
    Database,  // "db/" + a packed database's name: merged
    DataFile,  // a file of the download folder, "XML" or "Documents": written
    Ledger,    // "files/XML/checksums.txt": its new lines appended
    PassedOver // anything else: neither unpacked nor written
};

struct EntryTarget {
    EntryRole role = EntryRole::PassedOver;
    QString areaRoot;    // the destination folder of the area
    QString relative;    // the path below it
    QString destination; // areaRoot + "/" + relative
};

EntryTarget entryTarget(const QString& path);

// The download folder's own files that never travel as data files: the
// legacy reports file and every SQLite side file.
bool isLeftOutOfDataArea(const QString& relative);

// True when the destination stays inside its area once the links on the way
// are resolved: no part of it below the area folder is a symbolic link, the
// parts that exist are folders, and an existing destination is a regular file.
bool isSafeDestination(const EntryTarget& target);

// The files of one folder tree as package entries (prefix + relative path),
// regular files only, no symbolic link followed, hidden files left out.
struct PackageEntry;
void collectFiles(const QString& folder, const QString& prefix, bool dataArea,
                  QList<PackageEntry>* entries);

} // namespace ovrant::sync
