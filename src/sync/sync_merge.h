#pragma once

// The database merge: adds to a local SQLite file what an incoming file of the
// same role has and the local one lacks. It never deletes a local row and,
// except for the settings, never changes one. Every table and column name
// comes from the two files and goes into a statement quoted; every value is
// bound. One merge is one transaction on the local file.

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ovrant::sync {

// The layout of one table; an empty name means there is no such table.
struct TableInfo {
    QString name;
    QStringList columns;
    QStringList primaryKey;

    bool exists() const { return !name.isEmpty(); }
    bool hasSingleKey() const { return primaryKey.size() == 1; }
};

// Incoming report id to local report id.
using ReportIdMap = QHash<qint64, qint64>;

enum class MergeRule {
    Generic,
    Settings,
    Masters,
    Customers,
    Vehicles,
    VehicleConfigurations,
    Reports,
};

// Adds to the records counter (may be null).
inline void addRecords(int* records, int count)
{
    if (records)
        *records += count;
}

// The rule of a packed database, by its file name in the package (exact).
MergeRule ruleForFileName(const QString& fileName);

// Merges incomingPath into localPath by the rule. The incoming file is opened
// read-only and must pass "PRAGMA quick_check". A missing local file receives
// a checked copy of the incoming one, which may hold tables and indexes only.
// records (may be null) is increased by the rows added or changed.
bool mergeDatabase(const QString& incomingPath, const QString& localPath, MergeRule rule,
                   int* records, QString* error);

// What mergeDatabase asks of an incoming file before it changes anything:
// "PRAGMA quick_check" and, when it is to be installed for a missing local
// file, tables and indexes only. An import asks it of every incoming file
// before the first merge.
bool checkIncomingDatabase(const QString& incomingPath, bool installed, QString* error);

// Building blocks shared by the rules.
QString quoteIdentifier(const QString& name);
// Every row of the table with its columns named in the table's order, so that
// a value's position in the row is the column's position in table.columns.
QString selectRowsSql(const TableInfo& table);
QList<TableInfo> tables(const QSqlDatabase& database);
TableInfo tableInfo(const QSqlDatabase& database, const QString& name);
QStringList commonColumns(const TableInfo& a, const TableInfo& b);
bool isGeneratedColumn(const QString& column);
bool containsColumn(const QStringList& columns, const QString& column);
// The spelling of column in columns (compared without regard to letter case),
// or an empty text.
QString findColumn(const QStringList& columns, const QString& column);
// The shared columns without the local single-column key.
QStringList insertColumns(const TableInfo& incoming, const TableInfo& local);
// The row's values of the wanted columns, found by exact name in rowColumns,
// the row's own column names in its order (the driver's record drops double
// quotes from names, so they are not read from it); a replacement wins.
QVariantList rowValues(const QSqlRecord& row, const QStringList& wanted,
                       const QStringList& rowColumns, const QHash<QString, QVariant>& replacements);
// Looks for a local row whose columns are each IS their value. *found tells
// the answer and *key (may be null) receives the row's keyColumn. False with
// the driver's text when the statement does not run.
bool findSameRow(const QSqlDatabase& local, const QString& table, const QStringList& columns,
                 const QVariantList& values, const QString& keyColumn, bool* found, qint64* key,
                 QString* error);
// Inserts one row; *changed (may be null) receives the rows the statement
// changed (0 for a row an OR IGNORE insert dropped), *newKey (may be null) the
// new row's id.
bool insertRow(const QSqlDatabase& database, const QString& table, const QStringList& columns,
               const QVariantList& values, bool orIgnore, int* changed, qint64* newKey,
               QString* error);
// findSameRow on the local table's single-column key over the columns that are
// not generated, with their values.
bool findEqualRow(const QSqlDatabase& local, const TableInfo& localTable,
                  const QStringList& columns, const QVariantList& values, bool* found, qint64* key,
                  QString* error);
// Inserts one incoming row and counts it, unless the local table has a
// single-column key and an equal row (findEqualRow). Without a single-column
// key the insert carries OR IGNORE when ignoreClashes is set and counts only
// when it changed a row.
bool addUnlessPresent(const QSqlDatabase& local, const TableInfo& localTable,
                      const QStringList& columns, const QVariantList& values, bool ignoreClashes,
                      int* records, QString* error);
bool mergeSimpleTable(const QSqlDatabase& incoming, const QSqlDatabase& local,
                      const TableInfo& incomingTable, const TableInfo& localTable,
                      const ReportIdMap* reportIds, int* records, QString* error);

// The rules of the program's own databases. The settings: a row is taken
// when its stamp is not older than the local one and its value differs; a
// stamp later than now plus one day counts as now; an empty value never
// replaces a filled-in required workshop field; this machine's own keys
// stay as they are.
bool mergeSettings(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                   QString* error);
// A settings store installed for a missing local one: without the incoming
// machine-local keys, its stamps no later than now plus one day.
bool adoptInstalledSettings(const QSqlDatabase& installed, QString* error);
bool mergeNamedList(const QSqlDatabase& incoming, const QSqlDatabase& local, const QString& table,
                    const QString& keyColumn, int* records, QString* error);
bool mergeVehicles(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                   QString* error);
bool mergeVehicleConfigurations(const QSqlDatabase& incoming, const QSqlDatabase& local,
                                int* records, QString* error);
bool mergeDriverCards(const QSqlDatabase& incoming, const QSqlDatabase& local, int* records,
                      QString* error);

} // namespace ovrant::sync
