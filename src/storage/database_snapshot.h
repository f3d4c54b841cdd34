#pragma once

#include <QString>

namespace ovrant::storage {

// Consistent copies of SQLite files. A plain file copy would miss committed
// transactions that still sit in a write-ahead log beside the file and could
// catch a writer half-way; VACUUM INTO on a read-only connection writes one
// consistent snapshot as SQLite sees the database, without changing it.

enum class DatabaseCheck { Passed, Failed, CouldNotRun };

// "PRAGMA quick_check" on a read-only connection. Failed when SQLite found
// damage or the file is no database; `detail` (may be null) receives what
// SQLite found (its first lines) or why the check could not run.
DatabaseCheck quickCheckDatabase(const QString& path, QString* detail);

// NoSpace: the copy did not fit on the disk (`detail` says so); CopyFailed:
// any other reason the copy was not made.
enum class SnapshotOutcome { Written, CopyFailed, CheckFailed, RenameFailed, NoSpace };

// Writes a snapshot of sourcePath beside targetPath under a temporary name,
// checks the copy with quickCheckDatabase and renames it to targetPath, which
// must not exist yet. On any outcome but Written nothing is left at the
// temporary name and targetPath is untouched; `detail` (may be null) says why.
// CheckFailed also covers a source that is no SQLite database.
SnapshotOutcome writeCheckedSnapshot(const QString& sourcePath, const QString& targetPath,
                                     QString* detail);

} // namespace ovrant::storage
