/*
 * Works out what an import would write, reading local files but changing none.
 * checkEntriesTogether compares the entries with each other, chooseDestinations compares them with
 * the disk and fills in writeTo, and ledgerAdditions turns those choices into ledger lines. They
 * share the list of planned entries and are meant to run in that order, since the later steps
 * build on unique destinations and on writeTo.
 */
#include "sync/sync_import_plan.h"
#include "sync/sync_package.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace ovrant::sync {
namespace {

// Enough for a name whose every "_N" sibling up to it is taken by a local
// file with other bytes; beyond it the package is refused rather than
// searched on.
constexpr int kMaxSiblingNumber = 1000;

// Returns false so that a check can set its text and leave in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString corruptPathText()
{
    return QStringLiteral("Пакет содержит повреждённый путь.");
}

QString shownPath(const QString& path)
{
    constexpr qsizetype kShown = 80;
    return path.size() <= kShown ? path : path.left(kShown) + QStringLiteral("…");
}

// Database entries are left out because entryTarget gives them no destination.
bool writesAFile(const EntryTarget& target)
{
    return target.role == EntryRole::DataFile || target.role == EntryRole::Ledger;
}

// The destination and every folder above it inside its area.
QStringList destinationAndFolders(const EntryTarget& target)
{
    QStringList paths{target.destination};
    QString folder = target.destination;
    // Cuts one part at a time and stops at the slash after the area root. With root "/d/XML" (6
    // characters), "/d/XML/a/b.xml" is cut at 8 to "/d/XML/a"; the next slash is at 6, so the root
    // itself is not listed.
    for (;;) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash <= target.areaRoot.size())
            break;
        folder.truncate(slash);
        paths << folder;
    }
    return paths;
}

bool withinLimits(const QString& destination, const QString& relative)
{
    // Limits count encoded bytes, not characters: in UTF-8 a name of 120 Cyrillic letters takes
    // 240 bytes and exceeds the 239 allowed.
    if (QFile::encodeName(destination).size() > kMaxWrittenPathBytes)
        return false;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (QFile::encodeName(part).size() > kMaxWrittenNameBytes)
            return false;
    }
    return true;
}

// name.ext -> name_N.ext; a name without a dot (or a hidden one) -> name_N.
QString siblingName(const QString& destination, int number)
{
    const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = destination.lastIndexOf(QLatin1Char('.'));
    const QString tag = QStringLiteral("_%1").arg(number);
    // Covers a dot in a folder name, no dot at all, and a leading dot: "/d/.abc" has its slash at
    // 2 and dot at 3 and becomes "/d/.abc_2". Otherwise the last dot counts, so "x.tar.gz" becomes
    // "x.tar_2.gz".
    if (dot <= slash + 1)
        return destination + tag;
    return destination.left(dot) + tag + destination.mid(dot);
}

enum class Existing { None, SameBytes, OtherBytes, NotAFile };

// An existing file that cannot be read counts as OtherBytes, so the incoming one goes beside it
// and never over it.
Existing existingFile(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    // Asked first because exists() follows links and would report a dangling one as None, a free
    // name.
    if (info.isSymLink())
        return Existing::NotAFile;
    if (!info.exists())
        return Existing::None;
    if (!info.isFile())
        return Existing::NotAFile;
    // Different sizes settle the answer without reading the file.
    if (info.size() != data.size())
        return Existing::OtherBytes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Existing::OtherBytes;
    return file.readAll() == data ? Existing::SameBytes : Existing::OtherBytes;
}

// A ledger line "checksum|file name" split at its last "|".
bool splitLedgerLine(const QByteArray& line, QByteArray* checksum, QString* name)
{
    const qsizetype bar = line.lastIndexOf('|');
    // Both sides must be non-empty: "|x.xml" and "x.xml|" are refused.
    if (bar <= 0 || bar + 1 >= line.size())
        return false;
    *checksum = line.left(bar);
    *name = QString::fromUtf8(line.mid(bar + 1));
    return true;
}

} // namespace

QList<QByteArray> ledgerLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        // Accepts ledgers with either "\n" or "\r\n" line ends, so the same line compares equal
        // whichever way it was stored.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

bool checkEntriesTogether(const QList<PlannedEntry>& planned, QString* error)
{
    QSet<QString> destinations;
    QSet<QString> databases;
    for (const PlannedEntry& item : planned) {
        if (item.target.role == EntryRole::Database) {
            // Databases are told apart by package name, as they have no destination to compare.
            if (databases.contains(item.target.relative))
                return fail(error, corruptPathText());
            databases.insert(item.target.relative);
            continue;
        }
        if (!writesAFile(item.target))
            continue;
        if (!withinLimits(item.target.destination, item.target.relative)) {
            return fail(error, QStringLiteral("Пакет содержит слишком длинное имя файла: %1")
                                   .arg(shownPath(item.entry->path)));
        }
        if (destinations.contains(item.target.destination))
            return fail(error, corruptPathText());
        destinations.insert(item.target.destination);
    }
    // A destination that is a folder on the way to another one: whichever
    // comes first, the other cannot be written.
    for (const PlannedEntry& item : planned) {
        if (!writesAFile(item.target))
            continue;
        // mid(1) drops the destination itself, which is in the set and would make every entry
        // clash with itself. The second pass needs the complete set, because "a/b.xml" may come
        // before "a" in the package.
        const QStringList folders = destinationAndFolders(item.target).mid(1);
        for (const QString& folder : folders) {
            if (destinations.contains(folder))
                return fail(error, corruptPathText());
        }
    }
    return true;
}

bool chooseDestinations(QList<PlannedEntry>* planned, QString* error)
{
    // Every destination and folder is reserved before any sibling is chosen. If local "x.xml" has
    // other bytes and the package also brings "x_2.xml", then "x.xml" goes to "x_3.xml" when that
    // is free.
    QSet<QString> taken;
    for (const PlannedEntry& item : *planned) {
        if (!writesAFile(item.target))
            continue;
        for (const QString& path : destinationAndFolders(item.target))
            taken.insert(path);
    }
    for (PlannedEntry& item : *planned) {
        // The ledger keeps its name reserved above but gets no writeTo, since it is extended and
        // not replaced.
        if (item.target.role != EntryRole::DataFile)
            continue;
        const QByteArray& data = item.entry->data;
        const QString& destination = item.target.destination;
        item.writeTo.clear();
        item.besideLocal = false;
        // In this switch, continue moves on to the next entry; only OtherBytes breaks out to the
        // search for a sibling. SameBytes leaves writeTo empty, which means nothing is to be
        // written.
        switch (existingFile(destination, data)) {
        case Existing::None:
            item.writeTo = destination;
            continue;
        case Existing::SameBytes:
            continue;
        case Existing::NotAFile:
            return fail(error, corruptPathText());
        case Existing::OtherBytes:
            break;
        }
        // The first sibling with the same bytes means an earlier import wrote
        // it there: nothing to write again.
        bool settled = false;
        // The search ends at the first sibling that is free or holds the same bytes. Names that
        // are reserved, hold other bytes, or are a link or folder are passed over.
        for (int number = 2; number <= kMaxSiblingNumber && !settled; ++number) {
            const QString candidate = siblingName(destination, number);
            // Higher numbers are never shorter, so the search stops here. A name that passed
            // checkEntriesTogether has at most 239 bytes, and "_1000" makes 244, within these 247.
            // The path limit is the same 4079 as there, so a path already at it has no room for
            // "_2" and the package is refused.
            if (QFile::encodeName(candidate).size() > kMaxWrittenPathBytes ||
                QFile::encodeName(QFileInfo(candidate).fileName()).size() > 255 - 8) {
                break;
            }
            const Existing existing = existingFile(candidate, data);
            if (existing == Existing::SameBytes) {
                settled = true;
            } else if (existing == Existing::None && !taken.contains(candidate)) {
                item.writeTo = candidate;
                item.besideLocal = true;
                taken.insert(candidate);
                settled = true;
            }
        }
        if (!settled) {
            return fail(error, QStringLiteral("Не удалось подобрать свободное имя для файла: %1")
                                   .arg(shownPath(item.entry->path)));
        }
    }
    return true;
}

QByteArray ledgerAdditions(const QByteArray& local, const QByteArray& incoming,
                           const QList<PlannedEntry>& planned)
{
    // The newest incoming line of each name, as the other installation's
    // own check of that file reads it.
    QHash<QString, QByteArray> incomingSums;
    for (const QByteArray& line : ledgerLines(incoming)) {
        QByteArray sum;
        QString name;
        // insert replaces an earlier value, so the last line for a name wins; lines that do not
        // split are ignored.
        if (splitLedgerLine(line, &sum, &name))
            incomingSums.insert(name, sum);
    }
    // Stays empty when the package has no ledger entry; no data file then matches it and nothing
    // is added.
    QString archive;
    for (const PlannedEntry& item : planned) {
        if (item.target.role == EntryRole::Ledger)
            archive = item.target.areaRoot;
    }
    const QList<QByteArray> present = ledgerLines(local);
    QList<QByteArray> added;
    for (const PlannedEntry& item : planned) {
        // Only files directly in the ledger's folder qualify, as ledger lines are matched by bare
        // file name. An empty writeTo means the bytes are already here, so chooseDestinations must
        // have run first.
        if (item.target.role != EntryRole::DataFile || item.target.areaRoot != archive ||
            item.writeTo.isEmpty() || item.target.relative.contains(QLatin1Char('/'))) {
            continue;
        }
        const auto sum = incomingSums.constFind(item.target.relative);
        if (sum == incomingSums.constEnd())
            continue;
        // The sum is looked up under the package name but recorded under the written one:
        // "9f|c.xml" becomes "9f|c_2.xml" when the file went to "c_2.xml".
        const QByteArray line = *sum + '|' + QFileInfo(item.writeTo).fileName().toUtf8();
        // Whole lines are compared, so a local line with the same name but another checksum does
        // not hold the new one back.
        if (!present.contains(line) && !added.contains(line))
            added.append(line);
    }
    // Each added line ends in "\n" and nothing precedes the first; with no additions the result is
    // empty.
    QByteArray bytes;
    for (const QByteArray& line : added)
        bytes.append(line).append('\n');
    return bytes;
}

} // namespace ovrant::sync
