/*
 * Merges the tables of an incoming database into the local one. Settings are overwritten by the
 * newer edit; named lists, manufacturers, models and vehicle configurations only gain the rows the
 * local side lacks. Where rows refer to a parent by id, the parents go first and yield a map from
 * incoming to local ids, through which the child rows are then rewritten. A table missing on
 * either side is skipped and counts as success. A failed statement ends the merge at once with its
 * text in error; rows written before it stay, so undoing them is up to the caller.
 */
#include "sync/sync_merge.h"

#include "logging/clock.h"
#include "storage/failure_texts.h"
#include "storage/settings_repository.h"

#include <algorithm>

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ovrant::sync {
namespace {

// The result is false in every case, so a caller can set the text and leave in one statement. A
// null error just drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The value of a row of selectRowsSql(table), by the column's exact name.
QVariant valueOf(const QSqlRecord& row, const TableInfo& table, const QString& column)
{
    return rowValues(row, {column}, table.columns, {}).first();
}

// The value of column found without regard to letter case.
QVariant valueOfAnyCase(const QSqlRecord& row, const TableInfo& table, const QString& column)
{
    return valueOf(row, table, findColumn(table.columns, column));
}

// One report parent table into its local twin; the map takes every incoming
// id to the local report it is equal to or was inserted as.
ReportIdMap mergeReportParents(const QSqlDatabase& incoming, const QSqlDatabase& local,
                               const QString& table, int* records, QString* error)
{
    ReportIdMap map;
    const TableInfo incomingTable = tableInfo(incoming, table);
    const TableInfo localTable = tableInfo(local, table);
    // The map holds one integer per report, so both tables need a key of exactly one column.
    // Otherwise the map stays empty with no error set, and the caller goes on as if no report had
    // come in.
    if (!incomingTable.exists() || !localTable.exists() || !incomingTable.hasSingleKey() ||
        !localTable.hasSingleKey()) {
        return map;
    }
    const QStringList columns = insertColumns(incomingTable, localTable);
    QSqlQuery rows(incoming);
    if (!rows.exec(selectRowsSql(incomingTable))) {
        fail(error, storage::queryFailureText(rows));
        return {};
    }
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        // The id is only the left side of the map. With incoming report 5 equal to local report 12
        // the map gets 5 to 12; had it been inserted as 13, it would get 5 to 13.
        const qint64 oldId =
            valueOf(row, incomingTable, incomingTable.primaryKey.first()).toLongLong();
        const QVariantList values = rowValues(row, columns, incomingTable.columns, {});
        bool found = false;
        qint64 localId = 0;
        // Reports are matched by their content, since the same id may stand for different reports
        // in the two databases. A report brought in by an earlier import is found here and not
        // inserted again.
        if (!findEqualRow(local, localTable, columns, values, &found, &localId, error))
            return {};
        if (!found) {
            if (!insertRow(local, localTable.name, columns, values, false, nullptr, &localId,
                           error)) {
                return {};
            }
            // Only real insertions are counted; a report that was already here adds nothing.
            addRecords(records, 1);
        }
        // Reports that were found are mapped as well as inserted ones, so child rows still missing
        // here can join a report that already exists.
        map.insert(oldId, localId);
    }
    return map;
}

// A "Ddd" table holds rows of both report kinds: each row is re-keyed through
// the map of its own kind.
bool mergeDddTable(const QSqlDatabase& incoming, const QSqlDatabase& local,
                   const TableInfo& incomingTable, const TableInfo& localTable,
                   const ReportIdMap& cardIds, const ReportIdMap& tachographIds, int* records,
                   QString* error)
{
    // Both columns are needed to tell which report a row belongs to. Without them the table is
    // passed over as a success, because its rows could not be re-keyed.
    const QString typeColumn = findColumn(incomingTable.columns, QStringLiteral("ReportType"));
    const QString idColumn = findColumn(incomingTable.columns, QStringLiteral("ReportId"));
    if (typeColumn.isEmpty() || idColumn.isEmpty())
        return true;
    const QStringList columns = insertColumns(incomingTable, localTable);
    if (columns.isEmpty())
        return true;
    // Looked up again among the columns to be written: the replacement is stored under the name
    // used there, which need not be spelled like the incoming one.
    const QString reportColumn = findColumn(columns, QStringLiteral("ReportId"));
    // A table keyed by two or more columns drops a clashing row; one without
    // a key takes it.
    const bool ignoreClashes = localTable.primaryKey.size() >= 2;

    QSqlQuery rows(incoming);
    if (!rows.exec(selectRowsSql(incomingTable)))
        return fail(error, storage::queryFailureText(rows));
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        // ReportType 2 selects the tachograph map. Any other value, including null, which toInt()
        // turns into 0, selects the card map.
        const ReportIdMap& map =
            valueOf(row, incomingTable, typeColumn).toInt() == 2 ? tachographIds : cardIds;
        const auto mapped = map.constFind(valueOf(row, incomingTable, idColumn).toLongLong());
        // A row whose report is not in the map has no local parent to hang on and is left out.
        if (mapped == map.constEnd())
            continue;
        // For example, a row with ReportType 2 and ReportId 5 is written with ReportId 12 when the
        // tachograph map takes 5 to 12.
        QHash<QString, QVariant> replacements;
        if (!reportColumn.isEmpty())
            replacements.insert(reportColumn, *mapped);
        const QVariantList values = rowValues(row, columns, incomingTable.columns, replacements);
        // The values are passed on already re-keyed, so they are compared with local rows by local
        // report ids.
        if (!addUnlessPresent(local, localTable, columns, values, ignoreClashes, records, error))
            return false;
    }
    return true;
}

// Settings stamps are SQLite's CURRENT_TIMESTAMP text, UTC; they compare as
// text.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The fields run from year down to second and are padded with zeros, which is why the order of the
// texts is the order of the times.
QString settingsStampNow()
{
    return logging::Clock::now().toUTC().toString(kStampFormat);
}

// A stamp beyond this comes from a clock that runs ahead and counts as now.
QString latestAcceptedStamp()
{
    // The day of tolerance lets small clock differences between two machines pass. If it is noon
    // now, a stamp 23 hours ahead is kept and one 25 hours ahead is too late.
    return logging::Clock::now().toUTC().addDays(1).toString(kStampFormat);
}

} // namespace

// Goes through the incoming rows one at a time and leaves the choice between the two sides to a
// single upsert, so no local value is read here first.
bool mergeSettings(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                   QString* error)
{
    if (!tableInfo(incoming, QStringLiteral("Settings")).exists() ||
        !tableInfo(local, QStringLiteral("Settings")).exists()) {
        return true;
    }
    QSet<std::pair<QString, QString>> machineLocal;
    for (const auto& key : storage::SettingsRepository::machineLocalKeys())
        machineLocal.insert(key);
    QSet<std::pair<QString, QString>> required;
    for (const auto& key : storage::SettingsRepository::requiredWorkshopKeys())
        required.insert(key);
    // Both stamps are taken once before the loop, so that all rows are judged against the same
    // moment.
    const QString now = settingsStampNow();
    const QString latest = latestAcceptedStamp();

    QSqlQuery rows(incoming);
    if (!rows.exec(QStringLiteral(
            "SELECT Section, Key, Value, ValueType, Description, LastModified FROM Settings")))
        return fail(error, storage::queryFailureText(rows));
    while (rows.next()) {
        const std::pair<QString, QString> key{rows.value(0).toString(), rows.value(1).toString()};
        // Settings that belong to one machine are neither overwritten nor added from the other
        // side.
        if (machineLocal.contains(key))
            continue;
        // A stamp too far ahead would beat every later edit made here until the clock caught up
        // with it, so it is brought back to now.
        QVariant stamp = rows.value(5);
        if (stamp.toString() > latest)
            stamp = now;
        // A blank from the other side is no edit of a field the workshop must
        // fill in: it never replaces what this side has.
        const bool blank = rows.value(2).toString().trimmed().isEmpty();
        QSqlQuery upsert(local);
        // A missing setting is inserted. An existing one is replaced only if the incoming stamp is
        // not older and something besides the stamp differs; IS NOT also compares nulls. With a
        // local stamp of 10:00:00, a different value stamped 10:00:00 wins, while one stamped
        // 09:59:59 is ignored. When all three fields agree, the local stamp stays as it is. The
        // conflict clause relies on Section and Key being unique together.
        if (!upsert.prepare(QStringLiteral(
                "INSERT INTO Settings(Section,Key,Value,ValueType,Description,LastModified) "
                "VALUES(?,?,?,?,?,?) ON CONFLICT(Section,Key) DO UPDATE SET "
                "Value=excluded.Value,ValueType=excluded.ValueType,Description=excluded."
                "Description,LastModified=excluded.LastModified WHERE excluded.LastModified >= "
                "Settings.LastModified AND (Settings.Value IS NOT excluded.Value OR "
                "Settings.ValueType IS NOT excluded.ValueType OR Settings.Description IS NOT "
                "excluded.Description) AND NOT (? AND trim(coalesce(Settings.Value, '')) <> "
                "'')"))) {
            return fail(error, storage::queryFailureText(upsert));
        }
        // The first five columns are bound in the order of the SELECT. The stamp follows on its
        // own, because it may have been corrected above.
        for (int i = 0; i < 5; ++i)
            upsert.addBindValue(rows.value(i));
        upsert.addBindValue(stamp);
        // The last placeholder is the guard for required fields. It blocks the update only when
        // the local value is not blank; a setting missing here is still inserted, even with a
        // blank value.
        upsert.addBindValue(blank && required.contains(key) ? 1 : 0);
        if (!upsert.exec())
            return fail(error, storage::queryFailureText(upsert));
        // A row refused by the WHERE clause affects nothing and so adds nothing to the count.
        addRecords(records, upsert.numRowsAffected());
    }
    return true;
}

// Applies two rules of mergeSettings in place to a single database: settings bound to a machine
// are removed, and stamps too far ahead become now. No other values are touched.
bool adoptInstalledSettings(const QSqlDatabase& installed, QString* error)
{
    if (!tableInfo(installed, QStringLiteral("Settings")).exists())
        return true;
    // Deleting a setting that is not there affects no row and is no error, so the keys need no
    // check beforehand.
    for (const auto& [section, key] : storage::SettingsRepository::machineLocalKeys()) {
        QSqlQuery remove(installed);
        if (!remove.prepare(QStringLiteral("DELETE FROM Settings WHERE Section = ? AND Key = ?")))
            return fail(error, storage::queryFailureText(remove));
        remove.addBindValue(section);
        remove.addBindValue(key);
        if (!remove.exec())
            return fail(error, storage::queryFailureText(remove));
    }
    // A stamp left in the future would make mergeSettings turn down newer incoming edits as older.
    // Rows with a null stamp do not satisfy the comparison and stay as they are.
    QSqlQuery stamps(installed);
    if (!stamps.prepare(
            QStringLiteral("UPDATE Settings SET LastModified = ? WHERE LastModified > ?")))
        return fail(error, storage::queryFailureText(stamps));
    stamps.addBindValue(settingsStampNow());
    stamps.addBindValue(latestAcceptedStamp());
    if (!stamps.exec())
        return fail(error, storage::queryFailureText(stamps));
    return true;
}

// Adds the incoming rows whose keyColumn value is unknown here. A row already present is left
// untouched even if its other columns differ, so local changes to the list survive.
bool mergeNamedList(const QSqlDatabase& incoming, const QSqlDatabase& local, const QString& table,
                    const QString& keyColumn, int* records, QString* error)
{
    const TableInfo incomingTable = tableInfo(incoming, table);
    const TableInfo localTable = tableInfo(local, table);
    if (!incomingTable.exists() || !localTable.exists())
        return true;
    // The key column must exist on both sides, as it is read from the incoming row and searched
    // for in the local table. Its spelling is resolved for each side separately.
    const QString sharedKey = findColumn(commonColumns(incomingTable, localTable), keyColumn);
    if (sharedKey.isEmpty())
        return true;
    const QString localKey = findColumn(localTable.columns, keyColumn);
    // A table without a single-column key is addressed by SQLite's built-in rowid.
    const QString localId =
        localTable.hasSingleKey() ? localTable.primaryKey.first() : QStringLiteral("rowid");
    const QStringList columns = insertColumns(incomingTable, localTable);

    QSqlQuery rows(incoming);
    if (!rows.exec(selectRowsSql(incomingTable)))
        return fail(error, storage::queryFailureText(rows));
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        bool found = false;
        // The local table is asked afresh for each row, so rows inserted earlier in this loop take
        // part in the search.
        if (!findSameRow(local, localTable.name, {localKey},
                         {valueOf(row, incomingTable, sharedKey)}, localId, &found, nullptr,
                         error)) {
            return false;
        }
        if (found)
            continue;
        if (!insertRow(local, localTable.name, columns,
                       rowValues(row, columns, incomingTable.columns, {}), false, nullptr, nullptr,
                       error)) {
            return false;
        }
        addRecords(records, 1);
    }
    return true;
}

// Works in two passes: the first matches or inserts the manufacturers and records their local ids,
// the second adds the missing models under those ids.
bool mergeVehicles(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                   QString* error)
{
    if (!tableInfo(incoming, QStringLiteral("Manufacturers")).exists() ||
        !tableInfo(local, QStringLiteral("Manufacturers")).exists()) {
        return true;
    }
    // From incoming to local manufacturer id. If incoming id 3 has the same name as local id 8, it
    // holds 3 to 8.
    QHash<qint64, qint64> manufacturers;
    {
        QSqlQuery rows(incoming);
        if (!rows.exec(QStringLiteral("SELECT Id, Name, CreatedAt FROM Manufacturers")))
            return fail(error, storage::queryFailureText(rows));
        while (rows.next()) {
            const qint64 oldId = rows.value(0).toLongLong();
            QSqlQuery lookup(local);
            // IS also matches a null name with a null name, which = would never do.
            lookup.prepare(QStringLiteral("SELECT Id FROM Manufacturers WHERE Name IS ? LIMIT 1"));
            lookup.addBindValue(rows.value(1));
            if (!lookup.exec())
                return fail(error, storage::queryFailureText(lookup));
            if (lookup.next()) {
                manufacturers.insert(oldId, lookup.value(0).toLongLong());
                continue;
            }
            qint64 newId = 0;
            if (!insertRow(local, QStringLiteral("Manufacturers"),
                           {QStringLiteral("Name"), QStringLiteral("CreatedAt")},
                           {rows.value(1), rows.value(2)}, false, nullptr, &newId, error)) {
                return false;
            }
            manufacturers.insert(oldId, newId);
            addRecords(records, 1);
        }
    }

    const TableInfo incomingModels = tableInfo(incoming, QStringLiteral("Models"));
    const TableInfo localModels = tableInfo(local, QStringLiteral("Models"));
    // Leaving here keeps the manufacturers merged so far; they are of use without models.
    if (!incomingModels.exists() || !localModels.exists())
        return true;
    const QString manufacturerColumn =
        findColumn(incomingModels.columns, QStringLiteral("ManufacturerId"));
    const QString nameColumn = findColumn(incomingModels.columns, QStringLiteral("Name"));
    if (manufacturerColumn.isEmpty() || nameColumn.isEmpty())
        return true;
    const QStringList columns = insertColumns(incomingModels, localModels);
    const QString mappedColumn = findColumn(columns, QStringLiteral("ManufacturerId"));

    QSqlQuery rows(incoming);
    if (!rows.exec(selectRowsSql(incomingModels)))
        return fail(error, storage::queryFailureText(rows));
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        const auto mapped =
            manufacturers.constFind(valueOf(row, incomingModels, manufacturerColumn).toLongLong());
        // A model that refers to a manufacturer absent from the incoming list cannot be placed and
        // is skipped.
        if (mapped == manufacturers.constEnd())
            continue;
        QSqlQuery lookup(local);
        // A model is known by its local manufacturer and its name together, so the same name under
        // two manufacturers makes two models. The mapped id must be used here, as the incoming one
        // may belong to a different manufacturer in this database.
        lookup.prepare(
            QStringLiteral("SELECT Id FROM Models WHERE ManufacturerId=? AND Name=? LIMIT 1"));
        lookup.addBindValue(*mapped);
        lookup.addBindValue(valueOf(row, incomingModels, nameColumn));
        if (!lookup.exec())
            return fail(error, storage::queryFailureText(lookup));
        if (lookup.next())
            continue;
        // With the map taking 3 to 8, a model that came with ManufacturerId 3 is written with 8.
        QHash<QString, QVariant> replacements;
        if (!mappedColumn.isEmpty())
            replacements.insert(mappedColumn, *mapped);
        if (!insertRow(local, localModels.name, columns,
                       rowValues(row, columns, incomingModels.columns, replacements), false,
                       nullptr, nullptr, error)) {
            return false;
        }
        addRecords(records, 1);
    }
    return true;
}

// Adds the vehicle profiles whose manufacturer and model are not yet here as a pair. An existing
// profile is kept as it is, whatever the incoming one contains.
bool mergeVehicleConfigurations(const QSqlDatabase& incoming, const QSqlDatabase& local,
                                int* records, QString* error)
{
    const TableInfo incomingTable = tableInfo(incoming, QStringLiteral("VehicleConfigurations"));
    const TableInfo localTable = tableInfo(local, QStringLiteral("VehicleConfigurations"));
    if (!incomingTable.exists() || !localTable.exists())
        return true;
    const QStringList shared = commonColumns(incomingTable, localTable);
    // Both columns are needed on each side, since the pair is the only thing that identifies a
    // profile.
    if (!containsColumn(incomingTable.columns, QStringLiteral("Manufacturer")) ||
        !containsColumn(incomingTable.columns, QStringLiteral("Model")) ||
        !containsColumn(shared, QStringLiteral("Manufacturer")) ||
        !containsColumn(shared, QStringLiteral("Model"))) {
        return true;
    }
    const QStringList columns = insertColumns(incomingTable, localTable);
    const QString lookupSql =
        // Both sides trimmed: a profile stored untrimmed by another installation
        // is found again on the next import instead of clashing with the
        // table's uniqueness.
        QStringLiteral("SELECT 1 FROM %1 WHERE trim(%2) = ? COLLATE NOCASE AND trim(%3) = ? "
                       "COLLATE NOCASE LIMIT 1")
            .arg(quoteIdentifier(localTable.name),
                 quoteIdentifier(findColumn(localTable.columns, QStringLiteral("Manufacturer"))),
                 quoteIdentifier(findColumn(localTable.columns, QStringLiteral("Model"))));

    QSqlQuery rows(incoming);
    if (!rows.exec(selectRowsSql(incomingTable)))
        return fail(error, storage::queryFailureText(rows));
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        QSqlQuery lookup(local);
        if (!lookup.prepare(lookupSql))
            return fail(error, storage::queryFailureText(lookup));
        // The incoming names are trimmed to match the trimmed columns of the query: " Alpha "
        // finds a stored "ALPHA". NOCASE ignores case for ASCII letters only.
        lookup.addBindValue(valueOfAnyCase(row, incomingTable, QStringLiteral("Manufacturer"))
                                .toString()
                                .trimmed());
        lookup.addBindValue(
            valueOfAnyCase(row, incomingTable, QStringLiteral("Model")).toString().trimmed());
        if (!lookup.exec())
            return fail(error, storage::queryFailureText(lookup));
        if (lookup.next())
            continue;
        // The values are stored as they came, spaces included; trimming serves only the
        // comparison. Each one is looked up without regard to case, as the two tables may spell a
        // column differently.
        QVariantList values;
        for (const QString& column : columns)
            values << valueOfAnyCase(row, incomingTable, column);
        if (!insertRow(local, localTable.name, columns, values, false, nullptr, nullptr, error))
            return false;
        addRecords(records, 1);
    }
    return true;
}

// Merges both parent tables first, then walks through the remaining incoming tables and picks the
// id map by the columns and the name of each. There is no fixed list of child tables, so a new one
// has to follow the same naming to get the right map.
bool mergeDriverCards(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                      QString* error)
{
    const QString cardParent = QStringLiteral("DriverCardReports");
    const QString tachographParent = QStringLiteral("TachographReports");
    // An empty map is a valid result, so only a text tells a failure. It is collected in a string
    // of its own because error may be null or may already hold something.
    QString parentError;
    const ReportIdMap cardIds =
        mergeReportParents(incoming, local, cardParent, records, &parentError);
    if (!parentError.isEmpty())
        return fail(error, parentError);
    const ReportIdMap tachographIds =
        mergeReportParents(incoming, local, tachographParent, records, &parentError);
    if (!parentError.isEmpty())
        return fail(error, parentError);

    const QList<TableInfo> localTables = tables(local);
    for (const TableInfo& incomingTable : tables(incoming)) {
        // The parents were merged above, and their maps must stay as they are while the children
        // are re-keyed.
        if (incomingTable.name.compare(cardParent, Qt::CaseInsensitive) == 0 ||
            incomingTable.name.compare(tachographParent, Qt::CaseInsensitive) == 0) {
            continue;
        }
        const auto localTable =
            std::find_if(localTables.cbegin(), localTables.cend(), [&](const TableInfo& info) {
                return info.name.compare(incomingTable.name, Qt::CaseInsensitive) == 0;
            });
        // A table unknown to the local database has nowhere to go and is skipped.
        if (localTable == localTables.cend())
            continue;
        bool merged = true;
        // Without a ReportId there is nothing to re-key, so no map is passed.
        if (!containsColumn(incomingTable.columns, QStringLiteral("ReportId"))) {
            merged = mergeSimpleTable(incoming, local, incomingTable, *localTable, nullptr, records,
                                      error);
        } else if (!incomingTable.name.startsWith(QLatin1String("Ddd"), Qt::CaseInsensitive)) {
            // The prefix decides for the whole table: a name such as "TachoEvents" takes the
            // tachograph map, and any other name outside the "Ddd" group takes the card map.
            const bool tachograph =
                incomingTable.name.startsWith(QLatin1String("Tacho"), Qt::CaseInsensitive);
            merged = mergeSimpleTable(incoming, local, incomingTable, *localTable,
                                      tachograph ? &tachographIds : &cardIds, records, error);
        } else {
            // Here the name does not settle the kind of report, so both maps go along and each row
            // chooses.
            merged = mergeDddTable(incoming, local, incomingTable, *localTable, cardIds,
                                   tachographIds, records, error);
        }
        if (!merged)
            return false;
    }
    return true;
}

} // namespace ovrant::sync
