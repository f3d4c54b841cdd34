#pragma once

// What an import will do with the entries of a package, worked out before
// anything local changes: the checks of the entries against each other and
// against the file system's limits, the name each incoming data file is
// written under, and the lines the certificate ledger takes.

#include "sync/sync_files.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ovrant::sync {

struct PackageEntry;

// One entry the import acts on, with where it comes from and goes to.
struct PlannedEntry {
    EntryTarget target;
    const PackageEntry* entry = nullptr;
    // Data file: the file it is written to; empty when a local file of its
    // name (or one written beside it before) already holds the same bytes.
    QString writeTo;
    // Data file: written beside a local file of its name with other bytes.
    bool besideLocal = false;
};

// The longest name of a file and of a whole path an import writes, in bytes
// of the file system's encoding: the system's limits less the room for a
// "_N" name and the temporary name of the save.
inline constexpr qsizetype kMaxWrittenNameBytes = 255 - 16;
inline constexpr qsizetype kMaxWrittenPathBytes = 4095 - 16;

// Refuses entries that cannot all be written as they are: two entries of one
// destination, an entry whose destination is a folder of another, and a
// destination over the name or path limits. The texts are the user's.
bool checkEntriesTogether(const QList<PlannedEntry>& planned, QString* error);

// Fills writeTo and besideLocal of every data file: its destination when
// that is free; nothing when the destination or one of its "_2", "_3"…
// names holds the same bytes; else the first of those names that neither
// exists nor is the destination (or a folder of one) of another entry. Never
// a name that replaces a local file. False with the user's text when no name
// is left within the limits.
bool chooseDestinations(QList<PlannedEntry>* planned, QString* error);

// The lines the local ledger takes from an incoming one: for each incoming
// certificate file that is written (writeTo set), the newest incoming line
// for its name, renamed to the name it is written under, unless the local
// ledger holds that line already. A line for any other name is left out: a
// local file's line is never overridden by another installation's.
QByteArray ledgerAdditions(const QByteArray& local, const QByteArray& incoming,
                           const QList<PlannedEntry>& planned);

// The non-empty lines of a ledger, without their line ends.
QList<QByteArray> ledgerLines(const QByteArray& bytes);

} // namespace ovrant::sync
