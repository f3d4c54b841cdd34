#pragma once

#include "ddd/ddd_report.h"
#include "storage/sqlite_connection.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QSqlError;
class QSqlQuery;

namespace ovrant::reports {

using ddd::DddFileType;
using ddd::DddReport;

// The store of decoded reports in "ReportsDB.db": typed parent and child
// tables, a JSON copy of every dataset row (DddRows), the block inventory
// (DddSections) and the scalar members (DddReportMeta). Driver-card and
// vehicle-unit reports are numbered independently, so a saved report is
// identified by its number together with its kind.
//
// One object owns one named connection, used only on the thread that made it.
class DddRepository {
public:
    // An empty path opens the reports database of the catalogue, migrating a
    // legacy file first when there is one.
    explicit DddRepository(QString path = QString());
    DddRepository(const DddRepository&) = delete;
    DddRepository& operator=(const DddRepository&) = delete;

    bool isOpen() const;
    QString lastError() const;
    void setError(const QString& text) const;
    bool exec(const QString& sql) const;

    // -1 on error, 0 when nothing matches, else the number of the newest saved
    // report of the same kind with the same fingerprint (else the same path).
    qint64 findDuplicateReport(const DddReport& report) const;

    // The new report number, or -1 with lastError() set; nothing of a failed
    // save stays in the database.
    qint64 save(const DddReport& report);

    bool saveRows(qint64 reportId, DddFileType type, const QString& dataset,
                  const QVariantList& rows) const;
    bool saveSections(qint64 reportId, DddFileType type, const DddReport& report) const;

    DddReport loadReport(qint64 reportId, DddFileType type) const;
    QVariantList loadRows(qint64 reportId, DddFileType type, const QString& dataset) const;
    QVariantList loadLegacyRows(qint64 reportId, const QString& table) const;
    static void appendRows(DddReport& report, const QString& dataset, const QVariantList& rows);

    QVariantList listReports() const;
    bool remove(qint64 reportId, DddFileType type);
    QVariantMap load(qint64 reportId, DddFileType type) const;

    // The typed tables a saved report may be rebuilt from, by kind.
    static const QList<std::pair<QString, QString>>& fallbackTables(DddFileType type);

private:
    bool initialize() const;
    bool ensureColumn(const QString& table, const QString& column, const QString& type) const;
    // A schema step that a busy or locked database stopped is tried again;
    // every operation calls it first.
    void retrySchema() const;
    qint64 saveDriverCard(const DddReport& report);
    qint64 saveTachograph(const DddReport& report);
    bool saveTachographChildren(qint64 reportId, const DddReport& report) const;
    qint64 runSaveFrame(const DddReport& report, DddFileType kind, const QString& parentSql,
                        const QVariantList& parentValues,
                        const std::function<bool(qint64)>& writeChildren);
    bool saveDriverCardChildren(qint64 reportId, const DddReport& report) const;
    // True when the schema is in place (tried again first when needed).
    bool writable() const;
    void setSqlError(const QSqlError& error) const;
    // Starts a transaction; the driver's transaction() would drop SQLite's
    // code of a failure (a busy database).
    bool begin() const;
    // Ends the open transaction; on failure the error is SQLite's own (the
    // driver's commit() drops its code) and the transaction is rolled back.
    bool commit() const;

    // Before the connection: it receives the preparation's failure while the
    // connection is built.
    mutable QString m_schemaError;
    // The schema step failed only because another connection held the
    // database: the next operation tries it again.
    mutable bool m_schemaRetry = false;
    mutable bool m_lastErrorBusy = false;
    // Mutable: const operations record their failure as the last error.
    mutable storage::SqliteConnection m_connection;
};

} // namespace ovrant::reports
