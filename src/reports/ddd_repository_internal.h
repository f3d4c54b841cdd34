#pragma once

// Helpers of the report store shared by its save and load sources; visible
// to the tests.

#include "ddd/ddd_report.h"
#include "reports/compact_json.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ovrant::reports::store {

using ddd::DddFileType;
using ddd::DddReport;

int reportTypeCode(DddFileType type);
QString reportTypeName(DddFileType type);
QString reportTable(DddFileType type);

// A stored date and time read leniently. Texts in the forms SQLite's
// CURRENT_TIMESTAMP writes ("yyyy-MM-dd HH:mm:ss", with "T" or milliseconds)
// are UTC; the dotted forms ("dd.MM.yyyy HH:mm") are local time.
QDateTime storedDateTime(const QVariant& value);

// The row under its column names and, where not there yet, under the names
// with their first letter in lower case ("EventType" also as "eventType").
QVariantMap normalizeLegacyRow(const QSqlRecord& record, const QSqlQuery& query);

// The report's 37 scalar members under their own names.
QVariantMap scalarMap(const DddReport& report);
QVariantList rowsFor(const DddReport& report, const QString& dataset);

// The value under exactly `key`, else under the first key equal to it in
// lower case, as text; a null text when neither exists.
QString textValue(const QVariantMap& row, const QString& key);
// The first of `keys` found exactly or, failing that, without regard to case.
QVariant rowValue(const QVariantMap& row, const QStringList& keys);

// A number stored as an integer or a decimal text, e.g. an odometer reading.
bool numberValue(const QVariant& value, qint64* number);

} // namespace ovrant::reports::store
