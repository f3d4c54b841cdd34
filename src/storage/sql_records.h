#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QSqlQuery;

namespace ovrant::storage {

// A connection name of its own for every repository object: prefix, "_" and a
// fresh UUID without braces.
QString uniqueConnectionName(const QString& prefix);

// Binds the values positionally, in list order.
void bindValues(QSqlQuery& query, const QVariantList& values);

// The query's current row, keyed by the column names as the table spells them.
QVariantMap readRecord(const QSqlQuery& query);

// The file a store opens: the given path, or the file of that name in the
// database folder when the path is empty. Makes sure the program's folders
// exist first.
QString repositoryPath(const QString& givenPath, const QString& defaultFileName);

// The driver's text for a connection that did not open, or a plain one when
// the driver gave none.
QString notOpenText(const QSqlDatabase& database);

// Runs one changing statement. On failure stores the driver's text in *error.
bool executeUpdate(const QSqlDatabase& database, const QString& sql, const QVariantList& values,
                   int* rowsAffected, QString* error);

// executeUpdate() that counts it a failure too when the statement changed no
// row (the row to change or delete is not there); *error is then left as is.
bool updateRows(const QSqlDatabase& database, const QString& sql, const QVariantList& values,
                QString* error);

// Runs one query and returns its rows; on failure an empty list and *error set.
QList<QVariantMap> selectRecords(const QSqlDatabase& database, const QString& sql,
                                 const QVariantList& values, QString* error);

// A QDateTime as the ISO text SQLite's datetime() reads, in UTC whenever the
// value knows its zone, so that it compares with CURRENT_TIMESTAMP columns.
QString sqlUtcText(const QDateTime& when);

// A time stored by SQLite's CURRENT_TIMESTAMP ("YYYY-MM-DD HH:MM:SS", also
// with a "T" or fractional seconds) read as the UTC instant it is; invalid for
// any other text. Call toLocalTime() on it to show it: a stored time near
// midnight UTC belongs to another calendar day in the workshop's zone.
QDateTime storedUtcDateTime(const QString& text);

} // namespace ovrant::storage
