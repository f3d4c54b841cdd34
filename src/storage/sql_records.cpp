/*
 * Runs SQL statements with positional values and turns rows, failures and stored times into Qt
 * values. executeUpdate() and selectRecords() share one order of steps: check that the connection
 * is open, prepare, bind, execute; the first step that fails ends the call and writes its text to
 * *error when a slot was given. Success never clears *error, so a caller that must tell "no rows"
 * from a failed select has to start with an empty text. The two time functions keep the rule that
 * stored text means UTC.
 */
#include "storage/sql_records.h"

#include "storage/app_paths.h"
#include "storage/failure_texts.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QUuid>

namespace ovrant::storage {

QString uniqueConnectionName(const QString& prefix)
{
    return QStringLiteral("%1_%2").arg(prefix, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void bindValues(QSqlQuery& query, const QVariantList& values)
{
    // Positions count from 0, so value 0 fills the first "?" of the statement.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
}

QVariantMap readRecord(const QSqlQuery& query)
{
    QVariantMap row;
    const QSqlRecord record = query.record();
    // The map holds one entry per name: of two result columns with the same name the later one
    // wins, so joins need aliases.
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}

QString repositoryPath(const QString& givenPath, const QString& defaultFileName)
{
    AppPaths::ensureDirectories();
    return givenPath.isEmpty() ? AppPaths::database(defaultFileName) : givenPath;
}

QString notOpenText(const QSqlDatabase& database)
{
    // The open's own failure was logged when it happened.
    const DatabaseFailure kind = databaseFailureKind(database.lastError());
    // A handle that was never opened carries no driver error; that case is reported as CannotOpen.
    return databaseFailureText(kind == DatabaseFailure::None ? DatabaseFailure::CannotOpen : kind,
                               database.databaseName());
}

bool executeUpdate(const QSqlDatabase& database, const QString& sql, const QVariantList& values,
                   int* rowsAffected, QString* error)
{
    if (!database.isOpen()) {
        if (error)
            *error = notOpenText(database);
        return false;
    }
    QSqlQuery query(database);
    if (!query.prepare(sql)) {
        if (error)
            *error = databaseFailureText(query.lastError(), database);
        return false;
    }
    bindValues(query, values);
    if (!query.exec()) {
        if (error)
            *error = databaseFailureText(query.lastError(), database);
        return false;
    }
    // Set on success only; after a failure the caller's variable keeps its old value.
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return true;
}

bool updateRows(const QSqlDatabase& database, const QString& sql, const QVariantList& values,
                QString* error)
{
    int affected = 0;
    return executeUpdate(database, sql, values, &affected, error) && affected > 0;
}

QList<QVariantMap> selectRecords(const QSqlDatabase& database, const QString& sql,
                                 const QVariantList& values, QString* error)
{
    QList<QVariantMap> rows;
    if (!database.isOpen()) {
        if (error)
            *error = notOpenText(database);
        return rows;
    }
    QSqlQuery query(database);
    // Rows are read once from first to last, so Qt need not cache them for stepping back.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        if (error)
            *error = databaseFailureText(query.lastError(), database);
        return rows;
    }
    bindValues(query, values);
    if (!query.exec()) {
        if (error)
            *error = databaseFailureText(query.lastError(), database);
        return rows;
    }
    while (query.next())
        rows.append(readRecord(query));
    return rows;
}

QDateTime storedUtcDateTime(const QString& text)
{
    QString normalized = text.trimmed();
    // Ten date characters put the separator at index 10, and a full time ends at 19 characters.
    if (normalized.size() >= 19 && normalized.at(10) == QLatin1Char(' '))
        normalized[10] = QLatin1Char('T');
    if (normalized.endsWith(QLatin1Char('Z')))
        normalized.chop(1);
    QDateTime when = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(normalized, Qt::ISODate);
    // ISODate also accepts a bare date as midnight; its 10 characters fail the length test here.
    if (!when.isValid() || normalized.size() < 19)
        return {};
    if (when.timeSpec() == Qt::OffsetFromUTC)
        return when.toUTC(); // the text names its own offset
    // Relabels without converting: 22:30 parsed as local time becomes 22:30 UTC.
    when.setTimeSpec(Qt::UTC);
    return when;
}

// The result has a "T" and a final "Z", for example 12:00 at UTC+3 gives "T09:00:00Z", so SQL must
// pass it through datetime() before comparing it with CURRENT_TIMESTAMP text. Milliseconds are
// dropped.
QString sqlUtcText(const QDateTime& when)
{
    // A value in local time would otherwise be compared as if it were UTC and
    // shift every match by the zone's offset.
    return when.toUTC().toString(Qt::ISODate);
}

} // namespace ovrant::storage
