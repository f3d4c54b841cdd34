/*
 * Opens the reports database, brings its schema up to date, looks for duplicates and writes what
 * both kinds of report share: dataset rows, sections and scalar members. The constructor runs the
 * schema step and keeps its failure in m_schemaError; writable() and findDuplicateReport() repeat
 * the step first when a busy database had stopped it. saveRows() and saveSections() open no
 * transaction, so a caller that needs them to succeed or fail together brackets them with begin()
 * and commit().
 */
#include "reports/ddd_repository.h"
#include "ddd/ddd_keys.h"

#include "reports/ddd_repository_internal.h"
#include "reports/report_schema.h"
#include "storage/database_catalog.h"
#include "storage/failure_texts.h"
#include "storage/sql_records.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ovrant::reports {

using namespace store;
using ddd::DddFileType;
using ddd::DddReport;

namespace {

const QString notOpenText = QStringLiteral("DDD report database is not open");

// Another connection held the database, nothing is wrong with it.
bool isBusy(const QSqlError& error)
{
    return storage::databaseFailureKind(error) == storage::DatabaseFailure::Busy;
}

// The given path, or the reports database's own once it can be opened; empty
// with *error set when its folder or the migration of the legacy file failed.
QString reportsPath(QString path, QString* error)
{
    if (!path.isEmpty())
        return path;
    if (!storage::DatabaseCatalog::prepareReportsDatabase(error))
        return QString();
    return storage::DatabaseCatalog::path(storage::ReportsDb);
}

} // namespace

DddRepository::DddRepository(QString path)
    : m_connection(QStringLiteral("OvrantDdd"), reportsPath(std::move(path), &m_schemaError))
{
    // An empty path here means that the preparation failed; its text is handed to the connection
    // so that lastError() gives the reason.
    if (m_connection.path().isEmpty()) {
        m_connection.setLastError(m_schemaError);
        return;
    }
    if (!m_connection.isOpen()) {
        m_schemaError = m_connection.lastError();
        return;
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!initialize()) {
        m_schemaError = m_connection.lastError();
        // Only a busy database earns another attempt; after any other failure the flag stays false
        // and retrySchema() does nothing.
        m_schemaRetry = m_lastErrorBusy;
    }
}

bool DddRepository::isOpen() const
{
    return m_connection.isOpen();
}

QString DddRepository::lastError() const
{
    return m_connection.lastError();
}

void DddRepository::setError(const QString& text) const
{
    m_connection.setLastError(text);
}

// Keeps the busy flag in step with the recorded failure: the constructor and retrySchema() read it
// after a failed initialize(). setError() leaves the flag alone.
void DddRepository::setSqlError(const QSqlError& error) const
{
    m_connection.setFailure(error);
    m_lastErrorBusy = isBusy(error);
}

bool DddRepository::begin() const
{
    return exec(QStringLiteral("BEGIN"));
}

bool DddRepository::commit() const
{
    QSqlQuery query(m_connection.database());
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    // The error is taken while the query still holds it. SQLite can leave the transaction open
    // when COMMIT fails as busy, and without the rollback the next BEGIN on this connection would
    // fail.
    setSqlError(query.lastError());
    query.finish();
    m_connection.database().rollback();
    return false;
}

bool DddRepository::exec(const QString& sql) const
{
    QSqlQuery query(m_connection.database());
    if (!query.exec(sql)) {
        setSqlError(query.lastError());
        return false;
    }
    return true;
}

bool DddRepository::initialize() const
{
    m_lastErrorBusy = false;
    const QStringList statements = schema::statements();
    // No transaction is opened around the list, and both a retry and a later opening start again
    // from the first statement, so each one must bear being run on a database that already has its
    // result.
    for (const QString& sql : statements) {
        if (!exec(sql))
            return false;
    }
    for (const schema::ColumnStep& step : schema::columnSteps()) {
        if (!ensureColumn(QLatin1String(step.table), QLatin1String(step.column),
                          QLatin1String(step.type)))
            return false;
    }
    return true;
}

bool DddRepository::ensureColumn(const QString& table, const QString& column,
                                 const QString& type) const
{
    QSqlQuery query(m_connection.database());
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        setSqlError(query.lastError());
        return false;
    }
    bool present = false;
    while (query.next()) {
        if (query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            present = true;
    }
    if (present)
        return true;
    return exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
}

// Success clears the stored error and the flag, another busy failure keeps the flag for the next
// call, and any other failure clears the flag but keeps the error.
void DddRepository::retrySchema() const
{
    if (!m_schemaRetry || !m_connection.isOpen())
        return;
    const bool done = initialize();
    m_schemaError = done ? QString() : m_connection.lastError();
    m_schemaRetry = !done && m_lastErrorBusy;
    if (done)
        m_connection.clearLastError();
}

bool DddRepository::writable() const
{
    if (!m_connection.isOpen()) {
        setError(m_schemaError.isEmpty() ? notOpenText : m_schemaError);
        return false;
    }
    retrySchema();
    // A schema failure stops writing only; findDuplicateReport() and loadReport() go on after the
    // retry as long as the connection is open.
    if (!m_schemaError.isEmpty()) {
        setError(QStringLiteral("Не удалось создать таблицы базы отчётов: %1").arg(m_schemaError));
        return false;
    }
    return true;
}

qint64 DddRepository::findDuplicateReport(const DddReport& report) const
{
    retrySchema();
    if (!m_connection.isOpen()) {
        setError(notOpenText);
        return -1;
    }
    if (report.fileType == DddFileType::Unknown) {
        setError(QStringLiteral("DDD report of unknown format is not searched for duplicates"));
        return -1;
    }
    // The stored fingerprint counts only when it is a non-empty JSON string;
    // rows whose JSON cannot be read are passed over, never an error.
    const QString storedFingerprint = QStringLiteral(
        "CASE WHEN json_valid(Json) AND json_type(Json, '$.sourceFingerprint') = 'text' "
        "THEN json_extract(Json, '$.sourceFingerprint') ELSE '' END");
    // NULL instead of an empty text, because NULL = ? is never true and a row without a readable
    // path then cannot match. The fingerprint falls to '' since a later condition looks for
    // exactly that.
    const QString storedPath =
        QStringLiteral("CASE WHEN json_valid(Json) AND json_type(Json, '$.filePath') = 'text' "
                       "THEN json_extract(Json, '$.filePath') ELSE NULL END");
    const int typeCode = reportTypeCode(report.fileType);

    auto firstMatch = [&](const QString& condition, const QVariantList& values) -> qint64 {
        QSqlQuery query(m_connection.database());
        query.setForwardOnly(true);
        query.prepare(
            QStringLiteral("SELECT ReportId FROM DddReportMeta WHERE ReportType = ? AND (%1) "
                           "ORDER BY ReportId DESC LIMIT 1")
                .arg(condition));
        query.addBindValue(typeCode);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            setSqlError(query.lastError());
            return -1;
        }
        return query.next() ? query.value(0).toLongLong() : 0;
    };

    // A fingerprint that matches nothing leaves the path to be compared only with rows stored
    // without one. So a report with fingerprint "B" does not match a saved one with fingerprint
    // "A", even under the same path.
    if (!report.sourceFingerprint.isEmpty()) {
        const qint64 byFingerprint =
            firstMatch(storedFingerprint + QStringLiteral(" = ?"), {report.sourceFingerprint});
        // A -1 from a failed query leaves here too, so that the path search cannot turn an error
        // into "no match".
        if (byFingerprint != 0)
            return byFingerprint;
        if (report.filePath.isEmpty())
            return 0;
        // A report saved without a fingerprint is recognised by its path.
        return firstMatch(storedFingerprint + QStringLiteral(" = '' AND ") + storedPath +
                              QStringLiteral(" = ?"),
                          {report.filePath});
    }
    if (report.filePath.isEmpty())
        return 0;
    return firstMatch(storedPath + QStringLiteral(" = ?"), {report.filePath});
}

bool DddRepository::saveRows(qint64 reportId, DddFileType type, const QString& dataset,
                             const QVariantList& rows) const
{
    // An empty dataset leaves no trace in DddRows, so loadReport() goes on to the typed table for
    // it where there is one.
    if (rows.isEmpty())
        return true;
    QSqlQuery query(m_connection.database());
    query.prepare(QStringLiteral("INSERT INTO DddRows (ReportId, ReportType, Dataset, RowIndex, "
                                 "Json) VALUES (?, ?, ?, ?, ?)"));
    // Bound values stay with the statement between executions, so only the
    // row's own two change.
    query.bindValue(0, reportId);
    query.bindValue(1, reportTypeCode(type));
    query.bindValue(2, dataset);
    for (int i = 0; i < rows.size(); ++i) {
        query.bindValue(3, i);
        query.bindValue(4, compactJson(rows.at(i).toMap()));
        if (!query.exec()) {
            setSqlError(query.lastError());
            return false;
        }
    }
    return true;
}

// Deletion, inserts and the DddReportMeta row are separate statements: without an open transaction
// a failure half way would lose the old inventory.
bool DddRepository::saveSections(qint64 reportId, DddFileType type, const DddReport& report) const
{
    const int typeCode = reportTypeCode(type);
    // A statement that cannot be prepared fails with the database's own text,
    // not with the bind step's "Parameter count mismatch".
    QSqlQuery remove(m_connection.database());
    if (!remove.prepare(
            QStringLiteral("DELETE FROM DddSections WHERE ReportId = ? AND ReportType = ?"))) {
        setSqlError(remove.lastError());
        return false;
    }
    remove.addBindValue(reportId);
    remove.addBindValue(typeCode);
    if (!remove.exec()) {
        setSqlError(remove.lastError());
        return false;
    }
    QSqlQuery insert(m_connection.database());
    insert.prepare(QStringLiteral(
        "INSERT INTO DddSections (ReportId, ReportType, FileNumber, Name, Occurrence, Offset, "
        "Length, RecordCount, RecordLength, PayloadHex, RecordsJson) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The order must follow the column list above: the eight keys fill placeholders 2 to 9,
    // FileNumber to PayloadHex, and RecordsJson takes 10. A key missing from the row is bound as
    // NULL.
    static const char* const keys[] = {"fileNumber", "name",        "occurrence",   "offset",
                                       "length",     "recordCount", "recordLength", "payloadHex"};
    for (const QVariant& item : report.sections) {
        const QVariantMap row = item.toMap();
        insert.bindValue(0, reportId);
        insert.bindValue(1, typeCode);
        int position = 2;
        for (const char* key : keys)
            insert.bindValue(position++, row.value(QLatin1String(key)));
        const QVariant records = row.value(ddd::keys::records);
        const int recordsType = records.metaType().id();
        insert.bindValue(10, recordsType == QMetaType::QVariantList ||
                                     recordsType == QMetaType::QVariantMap
                                 ? QVariant(jsonText(records))
                                 : QVariant(QMetaType::fromType<QString>()));
        if (!insert.exec()) {
            setSqlError(insert.lastError());
            return false;
        }
    }
    QSqlQuery meta(m_connection.database());
    meta.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO DddReportMeta (ReportId, ReportType, Json) VALUES (?, ?, ?)"));
    meta.addBindValue(reportId);
    meta.addBindValue(typeCode);
    // applyMeta() reads this JSON back, and findDuplicateReport() searches it for
    // sourceFingerprint and filePath, so renaming those keys would break both.
    meta.addBindValue(compactJson(scalarMap(report)));
    if (!meta.exec()) {
        setSqlError(meta.lastError());
        return false;
    }
    return true;
}

} // namespace ovrant::reports
