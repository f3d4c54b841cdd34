/*
 * Brings a received SQLite database into the local one. mergeDatabase checks the received file and
 * opens it read-only; without a local file it installs a copy, otherwise it runs the rule chosen
 * for that database inside one local transaction. The generic rule pairs tables by name and hands
 * them to mergeSimpleTable, which reads the incoming rows and lets addUnlessPresent insert those
 * not yet there. Steps report failure by returning false, and mergeDatabase then rolls the local
 * changes back.
 */
#include "sync/sync_merge.h"
#include "sync/sync_package.h"

#include "logging/application_logger.h"
#include "storage/database_snapshot.h"
#include "storage/failure_texts.h"
#include "storage/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace ovrant::sync {
namespace {

// A null error is allowed, and false is returned so that a caller can report and leave in one
// statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A database installed for a missing local file becomes one of the program's
// own: it may bring tables and indexes, nothing that runs code on a later
// write (a trigger) or hides a query (a view).
bool holdsTablesAndIndexesOnly(const QSqlDatabase& database, QString* error)
{
    QSqlQuery query(database);
    // The condition names what is allowed, so any other kind of object is refused. The first one
    // found is named in the error.
    if (!query.exec(QStringLiteral(
            "SELECT type, name FROM sqlite_master WHERE type NOT IN ('table', 'index')"))) {
        return fail(error, storage::queryFailureText(query));
    }
    if (query.next()) {
        return fail(error, QStringLiteral("новая база содержит недопустимый объект %1 «%2»")
                               .arg(query.value(0).toString(), query.value(1).toString()));
    }
    return true;
}

// The copy becomes this machine's: what belongs to the other machine alone
// leaves it before it takes the local name.
bool adoptCopy(const QString& copyPath, MergeRule rule, QString* error)
{
    // Only a settings database is changed before it is installed; the others are taken over as
    // received.
    if (rule != MergeRule::Settings)
        return true;
    // This connection ends with the function, before the caller renames the file it has open.
    storage::SqliteConnection copy(QStringLiteral("OvrantSyncAdopt"), copyPath);
    if (!copy.isOpen())
        return fail(error, copy.lastError());
    return adoptInstalledSettings(copy.database(), error);
}

// Refuses an unsuitable database before anything is written. Later changes are made to the copy,
// so the received file stays as it came.
bool installNewDatabase(const storage::SqliteConnection& incoming, const QString& localPath,
                        MergeRule rule, QString* error)
{
    if (!holdsTablesAndIndexesOnly(incoming.database(), error))
        return false;
    if (!ensureParent(localPath, error))
        return false;
    // Copied beside the target and renamed, so no half-copied file is ever
    // taken for the local database.
    const QString copyPath = localPath + QStringLiteral(".%1.tmp").arg(
                                             QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The copy's name carries a fresh UUID, so two runs do not share a temporary file. A failed
    // copy may leave part of a file behind, hence the removal.
    if (!QFile::copy(incoming.path(), copyPath)) {
        QFile::remove(copyPath);
        return fail(error, QStringLiteral("Не удалось перенести новую базу: %1").arg(localPath));
    }
    QString detail;
    if (!adoptCopy(copyPath, rule, &detail)) {
        QFile::remove(copyPath);
        return fail(error, detail);
    }
    // QFile::rename does not overwrite: if a local database has appeared in the meantime, the step
    // fails and that database is kept.
    if (!QFile::rename(copyPath, localPath)) {
        QFile::remove(copyPath);
        return fail(error, QStringLiteral("Не удалось перенести новую базу: %1").arg(localPath));
    }
    return true;
}

// Only tables present on both sides are merged. A table the local database lacks is passed over,
// not created. The local structure is read once, which is enough because the merge adds rows and
// does not alter tables.
bool mergeGeneric(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                  QString* error)
{
    const QList<TableInfo> localTables = tables(local);
    for (const TableInfo& incomingTable : tables(incoming)) {
        for (const TableInfo& localTable : localTables) {
            if (localTable.name.compare(incomingTable.name, Qt::CaseInsensitive) != 0)
                continue;
            if (!mergeSimpleTable(incoming, local, incomingTable, localTable, nullptr, records,
                                  error)) {
                return false;
            }
            // SQLite table names are unique regardless of case, so there is no second match to
            // look for.
            break;
        }
    }
    return true;
}

// Generic leaves the switch and reaches the call at the end. Without a default label, a compiler
// can warn about a new rule that has no case here.
bool runRule(MergeRule rule, const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
             QString* error)
{
    switch (rule) {
    case MergeRule::Settings:
        return mergeSettings(incoming, local, records, error);
    case MergeRule::Masters:
        return mergeNamedList(incoming, local, QStringLiteral("Masters"),
                              QStringLiteral("FullName"), records, error);
    case MergeRule::Customers:
        return mergeNamedList(incoming, local, QStringLiteral("Customers"),
                              QStringLiteral("CustomerName"), records, error);
    case MergeRule::Vehicles:
        return mergeVehicles(incoming, local, records, error);
    case MergeRule::VehicleConfigurations:
        return mergeVehicleConfigurations(incoming, local, records, error);
    case MergeRule::Reports:
        return mergeDriverCards(incoming, local, records, error);
    case MergeRule::Generic:
        break;
    }
    return mergeGeneric(incoming, local, records, error);
}

// Values are bound by position, so their number and order must match the question marks in sql. A
// null QVariant is bound as NULL.
bool runBound(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error)
{
    if (!query.prepare(sql))
        return fail(error, storage::queryFailureText(query));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    return fail(error, storage::queryFailureText(query));
}

// For statements without values, here the ones that begin and end the transaction.
bool execute(const QSqlDatabase& database, const QString& statement, QString* error)
{
    QSqlQuery query(database);
    if (query.exec(statement))
        return true;
    return fail(error, storage::queryFailureText(query));
}

// SQLite's check of a received file: damage is said in words, what SQLite
// found goes to the log.
bool incomingCheckPassed(const QString& incomingPath, QString* error)
{
    QString detail;
    switch (storage::quickCheckDatabase(incomingPath, &detail)) {
    case storage::DatabaseCheck::Passed:
        return true;
    case storage::DatabaseCheck::Failed:
        logging::ApplicationLogger::write(
            logging::Level::Error, QStringLiteral("sync"),
            QStringLiteral("Полученная база повреждена"),
            QStringLiteral("quick_check; file=%1; found=%2").arg(incomingPath, detail));
        return fail(error, QStringLiteral("полученная база повреждена"));
    // The check itself did not run, so the file is refused as well but not called damaged.
    case storage::DatabaseCheck::CouldNotRun:
        break;
    }
    return fail(error, QStringLiteral("полученную базу не удалось проверить: %1").arg(detail));
}

} // namespace

// Expects a bare file name in exactly this spelling: "MasterDB.db" gives Masters, while
// "masterdb.db" or a name with a folder gives Generic.
MergeRule ruleForFileName(const QString& fileName)
{
    static const QHash<QString, MergeRule> rules{
        {QStringLiteral("VehicleConfigurations.db"), MergeRule::VehicleConfigurations},
        {QStringLiteral("SettingsDB.db"), MergeRule::Settings},
        {QStringLiteral("MasterDB.db"), MergeRule::Masters},
        {QStringLiteral("CustomersDB.db"), MergeRule::Customers},
        {QStringLiteral("VehicleDB.db"), MergeRule::Vehicles},
        {QStringLiteral("driver_cards.db"), MergeRule::Reports},
    };
    return rules.value(fileName, MergeRule::Generic);
}

// Makes the checks of mergeDatabase without changing anything. The object check applies only to a
// file that is to be installed whole; a merge takes rows from the received database, so its
// triggers and views do not come along.
bool checkIncomingDatabase(const QString& incomingPath, bool installed, QString* error)
{
    if (!incomingCheckPassed(incomingPath, error))
        return false;
    if (!installed)
        return true;
    storage::SqliteConnection incoming(QStringLiteral("OvrantSyncChecked"), incomingPath,
                                       storage::SqliteConnection::Access::ReadOnly);
    if (!incoming.isOpen())
        return fail(error, incoming.lastError());
    return holdsTablesAndIndexesOnly(incoming.database(), error);
}

bool mergeDatabase(const QString& incomingPath, const QString& localPath, MergeRule rule,
                   int* records, QString* error)
{
    // A database that was not received is no error: there is nothing to merge.
    if (!QFileInfo::exists(incomingPath))
        return true;
    if (!incomingCheckPassed(incomingPath, error))
        return false;
    storage::SqliteConnection incoming(QStringLiteral("OvrantSyncIncoming"), incomingPath,
                                       storage::SqliteConnection::Access::ReadOnly);
    if (!incoming.isOpen())
        return fail(error, incoming.lastError());
    // Without a local file there is nothing to compare with, so the whole database is taken over
    // and the records counter is left alone.
    if (!QFileInfo::exists(localPath))
        return installNewDatabase(incoming, localPath, rule, error);

    storage::SqliteConnection local(QStringLiteral("OvrantSyncLocal"), localPath);
    if (!local.isOpen())
        return fail(error, local.lastError());
    // The write lock is taken at once: a merge reads before it writes and
    // must not fail half-way on a lock upgrade.
    if (!execute(local.database(), QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    if (!runRule(rule, incoming.database(), local.database(), records, error)) {
        // The null pointer keeps a failing ROLLBACK from replacing the text of the error that
        // caused it.
        execute(local.database(), QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    // A COMMIT that fails, for instance because the database is busy, can leave the transaction
    // open, so it is rolled back explicitly.
    if (!execute(local.database(), QStringLiteral("COMMIT"), error)) {
        execute(local.database(), QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    return true;
}

// Table and column names cannot be bound as values, so they go into the SQL text in quotes. Inner
// quotes are doubled: a"b becomes "a""b", which keeps the name from ending early.
QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The columns are listed in the order of table.columns, so a column's index there is also its
// index in the record; rowValues depends on this. Both texts go into one arg() call, so a column
// name containing %2 is not taken for a placeholder.
QString selectRowsSql(const TableInfo& table)
{
    QStringList quoted;
    for (const QString& column : table.columns)
        quoted << quoteIdentifier(column);
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(quoted.join(QLatin1Char(',')), quoteIdentifier(table.name));
}

QList<TableInfo> tables(const QSqlDatabase& database)
{
    QList<TableInfo> result;
    QStringList names;
    {
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                       "name NOT LIKE 'sqlite_%' ORDER BY name")))
            return result;
        while (query.next())
            names << query.value(0).toString();
    }
    for (const QString& name : names) {
        QSqlQuery pragma(database);
        if (!pragma.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(name))))
            continue;
        TableInfo info;
        info.name = name;
        while (pragma.next()) {
            const QString column = pragma.value(1).toString();
            info.columns << column;
            // In table_info, field 1 is the column name and field 5 its position in the primary
            // key, counted from 1, or 0 outside the key. For a key of several columns, primaryKey
            // therefore follows the order of the table, not that of the key.
            if (pragma.value(5).toInt() >= 1)
                info.primaryKey << column;
        }
        if (!info.columns.isEmpty())
            result << info;
    }
    return result;
}

// An unknown table gives a TableInfo with no columns. Each call reads the structure of the whole
// database again, so keep the result when it is needed more than once.
TableInfo tableInfo(const QSqlDatabase& database, const QString& name)
{
    for (const TableInfo& info : tables(database)) {
        if (info.name.compare(name, Qt::CaseInsensitive) == 0)
            return info;
    }
    return TableInfo();
}

// Returns the spelling used in the list, not the one asked for, and an empty string when the
// column is absent.
QString findColumn(const QStringList& columns, const QString& column)
{
    for (const QString& candidate : columns) {
        if (candidate.compare(column, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

bool containsColumn(const QStringList& columns, const QString& column)
{
    return !findColumn(columns, column).isEmpty();
}

// Order and spelling come from a: {Id, Name, Note} and {NAME, id} give {Id, Name}.
QStringList commonColumns(const TableInfo& a, const TableInfo& b)
{
    QStringList shared;
    for (const QString& column : a.columns) {
        if (containsColumn(b.columns, column))
            shared << column;
    }
    return shared;
}

// A single local key is left out so that the local database numbers the row itself; the same
// number may already belong to another row here. {Id, FullName} on both sides gives {FullName}.
// The columns of a composite key stay, as they are part of the data.
QStringList insertColumns(const TableInfo& incoming, const TableInfo& local)
{
    QStringList columns = commonColumns(incoming, local);
    if (local.hasSingleKey()) {
        columns.removeIf([&](const QString& column) {
            return column.compare(local.primaryKey.first(), Qt::CaseInsensitive) == 0;
        });
    }
    return columns;
}

// findEqualRow leaves these columns out, so two rows that differ only in them count as the same.
// They are still written when a row is inserted.
bool isGeneratedColumn(const QString& column)
{
    return column.compare(QLatin1String("ImportDate"), Qt::CaseInsensitive) == 0 ||
           column.compare(QLatin1String("CreationTimestamp"), Qt::CaseInsensitive) == 0;
}

// Returns one value per wanted column, in that order, ready for binding. A replacement goes before
// the row's own value, and a column the row does not have gives NULL.
QVariantList rowValues(const QSqlRecord& row, const QStringList& wanted,
                       const QStringList& rowColumns, const QHash<QString, QVariant>& replacements)
{
    QVariantList values;
    values.reserve(wanted.size());
    for (const QString& column : wanted) {
        const auto replacement = replacements.constFind(column);
        if (replacement != replacements.constEnd()) {
            values << *replacement;
            continue;
        }
        // Both lookups are by exact spelling, so wanted has to use the incoming table's names, as
        // the result of insertColumns does.
        const qsizetype index = rowColumns.indexOf(column);
        values << (index >= 0 && index < row.count() ? row.value(int(index)) : QVariant());
    }
    return values;
}

// The return value tells whether the search could run; whether a row matched is in found. key is
// set only on a match.
bool findSameRow(const QSqlDatabase& local, const QString& table, const QStringList& columns,
                 const QVariantList& values, const QString& keyColumn, bool* found, qint64* key,
                 QString* error)
{
    *found = false;
    // With no column to compare, the WHERE clause would be empty and the SQL invalid, so this
    // counts as not found.
    if (columns.isEmpty())
        return true;
    QStringList conditions;
    // IS also matches NULL with NULL. With =, a row holding a NULL would never be found and would
    // be added again at each merge.
    for (const QString& column : columns)
        conditions << QStringLiteral("%1 IS ?").arg(quoteIdentifier(column));
    QSqlQuery query(local);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 1")
                            .arg(quoteIdentifier(keyColumn), quoteIdentifier(table),
                                 conditions.join(QLatin1String(" AND ")));
    if (!runBound(query, sql, values, error))
        return false;
    if (query.next()) {
        *found = true;
        if (key)
            *key = query.value(0).toLongLong();
    }
    return true;
}

bool insertRow(const QSqlDatabase& database, const QString& table, const QStringList& columns,
               const QVariantList& values, bool orIgnore, int* changed, qint64* newKey,
               QString* error)
{
    if (changed)
        *changed = 0;
    if (columns.isEmpty())
        return false;
    QStringList quoted;
    for (const QString& column : columns)
        quoted << quoteIdentifier(column);
    QStringList marks(columns.size(), QStringLiteral("?"));
    // Columns A and B of table T give INSERT INTO "T"("A","B") VALUES(?,?).
    const QString sql =
        QStringLiteral("INSERT %1INTO %2(%3) VALUES(%4)")
            .arg(orIgnore ? QStringLiteral("OR IGNORE ") : QString(), quoteIdentifier(table),
                 quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QSqlQuery query(database);
    if (!runBound(query, sql, values, error))
        return false;
    if (changed)
        *changed = query.numRowsAffected();
    // An insert dropped by OR IGNORE leaves SQLite's last row number as it was, so with orIgnore
    // the key belongs to this row only if changed is not 0.
    if (newKey)
        *newKey = query.lastInsertId().toLongLong();
    return true;
}

// columns and values run in parallel. The local table must have a primary key, since its first
// column is read; addUnlessPresent calls this only for a single key. If every column is a
// generated one, nothing is left to compare and the row counts as new.
bool findEqualRow(const QSqlDatabase& local, const TableInfo& localTable,
                  const QStringList& columns, const QVariantList& values, bool* found, qint64* key,
                  QString* error)
{
    QStringList compared;
    QVariantList comparedValues;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (isGeneratedColumn(columns.at(i)))
            continue;
        compared << columns.at(i);
        comparedValues << values.at(i);
    }
    return findSameRow(local, localTable.name, compared, comparedValues,
                       localTable.primaryKey.first(), found, key, error);
}

// With a single key the row gets a new number and cannot clash on it, so its contents are compared
// first. Otherwise the table's own keys decide, and ignoreClashes lets OR IGNORE drop a row that
// is already there.
bool addUnlessPresent(const QSqlDatabase& local, const TableInfo& localTable,
                      const QStringList& columns, const QVariantList& values, bool ignoreClashes,
                      int* records, QString* error)
{
    const bool singleKey = localTable.hasSingleKey();
    if (singleKey) {
        bool found = false;
        if (!findEqualRow(local, localTable, columns, values, &found, nullptr, error))
            return false;
        if (found)
            return true;
    }
    int changed = 0;
    // For a single-key table the insert is a plain one: a row that differs from the existing ones
    // but breaks a UNIQUE constraint fails, and the merge is rolled back with it.
    if (!insertRow(local, localTable.name, columns, values, !singleKey && ignoreClashes, &changed,
                   nullptr, error)) {
        return false;
    }
    // A row an OR IGNORE insert dropped is no record added.
    addRecords(records, changed);
    return true;
}

// Copies the rows of one table. reportIds, when given, translates the other database's report
// numbers: if it maps 7 to 31, a row with ReportId 7 is stored with 31.
bool mergeSimpleTable(const QSqlDatabase& incoming, const QSqlDatabase& local,
                      const TableInfo& incomingTable, const TableInfo& localTable,
                      const ReportIdMap* reportIds, int* records, QString* error)
{
    const QStringList columns = insertColumns(incomingTable, localTable);
    // The tables share nothing but perhaps the key, so there is nothing to carry over.
    if (columns.isEmpty())
        return true;
    // Empty without a map or when either table lacks the column; the rows then go over
    // untranslated. The name keeps the incoming spelling, under which rowValues looks for
    // replacements.
    const QString reportColumn =
        reportIds ? findColumn(commonColumns(incomingTable, localTable), QStringLiteral("ReportId"))
                  : QString();

    // The rows are read on the incoming connection while the inserts go to the local one, so
    // writing does not disturb this open SELECT.
    QSqlQuery rows(incoming);
    if (!rows.exec(selectRowsSql(incomingTable)))
        return fail(error, storage::queryFailureText(rows));
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        QHash<QString, QVariant> replacements;
        if (!reportColumn.isEmpty()) {
            const qint64 oldId =
                rowValues(row, {QStringLiteral("ReportId")}, incomingTable.columns, {})
                    .first()
                    .toLongLong();
            // A row whose report has no local number is left out, as it would otherwise attach to
            // whichever local report has the old number.
            const auto mapped = reportIds->constFind(oldId);
            if (mapped == reportIds->constEnd())
                continue;
            replacements.insert(reportColumn, *mapped);
        }
        const QVariantList values = rowValues(row, columns, incomingTable.columns, replacements);
        if (!addUnlessPresent(local, localTable, columns, values, true, records, error))
            return false;
    }
    return true;
}

} // namespace ovrant::sync
