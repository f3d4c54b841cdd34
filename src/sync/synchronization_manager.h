#pragma once

#include <QString>
#include <QStringList>

namespace ovrant::sync {

// Outcome of an export or an import.
struct SyncResult {
    bool ok = false;
    // The success or failure text for the user.
    QString message;
    // Export: the absolute path of the package written.
    QString packagePath;
    // Import: rows added or changed by the database merges.
    int records = 0;
    // Export: entries put into the package; import: data files written.
    int files = 0;
    // Import: incoming data files written beside a local file of their name
    // that holds other bytes (under the next free "_2", "_3"… name).
    int keptBeside = 0;
    // Import: true once a database merge has committed or a file was
    // written, also when the import failed afterwards.
    bool localChanged = false;

    // What the job host hands on when the operation threw.
    static SyncResult jobFailure(const QString& text)
    {
        SyncResult result;
        result.message = text;
        return result;
    }
};

// The synchronisation package of this installation: the package list of the
// synchronisation folder, the export of the databases and data files, and
// the import with a backup of every local database and a merge of each packed
// one. An import checks the whole package before its first change, and a
// refusal changes nothing; it never replaces a local data file or
// certificate (one with other bytes is kept beside it). Every operation runs
// to its end on the caller's thread.
class SynchronizationManager {
public:
    SynchronizationManager() = delete;

    // The data folder's "Sync".
    static QString syncDirectory();
    // Readable "*.osync" files (any letter case) directly in syncDirectory(),
    // newest modification first, as absolute paths.
    static QStringList packageFiles();
    // An empty path writes "OvrantSync_yyyy-MM-dd_HH-mm-ss.osync" (local
    // time) in syncDirectory(), replacing one of the same second.
    static SyncResult exportPackage(const QString& path = QString());
    static SyncResult importPackage(const QString& path);
};

} // namespace ovrant::sync
