/*
 * Keeps the CertificateData table: creates it and its indexes once the connection is open, then
 * inserts, updates, searches and deletes rows. The field columns come from
 * CertificateXmlStorage::fieldNames(), so the XML archive and the table share one list of names;
 * SQL text is built from that list, while values go in as bound parameters. Changes to existing
 * rows pass through updateOneRow, which looks at the number of rows touched, and lookups pass
 * through selectRecords. Both hand the connection's error slot on for the failure text.
 */
#include "storage/certificate_repository.h"

#include "storage/app_paths.h"
#include "storage/certificate_xml_storage.h"
#include "storage/sql_records.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ovrant::storage {
namespace {

// A name added to fields() becomes a column only in a database created afterwards, because IF NOT
// EXISTS leaves an existing table as it is. The INSERT and UPDATE built from the same list would
// then fail on the older table.
QString createTableStatement()
{
    QStringList columns = {QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT"),
                           QStringLiteral("RecordDateTime DATETIME DEFAULT CURRENT_TIMESTAMP")};
    for (const QString& field : CertificateRepository::fields())
        columns << field + QStringLiteral(" TEXT");
    // SQLite fills CreationTimestamp at insert, in UTC. Its text form, year first, sorts in time
    // order, which the listings rely on.
    columns << QStringLiteral("DocumentPath TEXT") << QStringLiteral("PdfPath TEXT")
            << QStringLiteral("IsSuccess INTEGER DEFAULT 1") << QStringLiteral("ErrorMessage TEXT")
            << QStringLiteral("CreationTimestamp DATETIME DEFAULT CURRENT_TIMESTAMP");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS CertificateData (%1)")
        .arg(columns.join(QStringLiteral(", ")));
}

const char* const indexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_order_number ON CertificateData(OrderNumber)",
    "CREATE INDEX IF NOT EXISTS idx_serial_number ON CertificateData(TachographSerialNumber)",
    "CREATE INDEX IF NOT EXISTS idx_creation_date ON CertificateData(CreationTimestamp)",
};

} // namespace

QStringList CertificateRepository::fields()
{
    return CertificateXmlStorage::fieldNames();
}

CertificateRepository::CertificateRepository(const QString& databasePath)
    : m_connection(QStringLiteral("OvrantCertificates"),
                   repositoryPath(databasePath, QStringLiteral("CertificateDB.db")))
{
    if (m_connection.isOpen())
        initialize();
}

// The table comes before the indexes that refer to it, and the first failure ends the run.
bool CertificateRepository::initialize()
{
    if (!executeUpdate(m_connection.database(), createTableStatement(), {}, nullptr,
                       m_connection.errorSlot()))
        return false;
    for (const char* statement : indexes) {
        if (!executeUpdate(m_connection.database(), QString::fromLatin1(statement), {}, nullptr,
                           m_connection.errorSlot()))
            return false;
    }
    return true;
}

// False has two meanings: the statement failed, or it ran and no row has that Id. SQLite counts
// matched rows, so writing the values a row already holds still gives true.
bool CertificateRepository::updateOneRow(const QString& sql, const QVariantList& values)
{
    int changed = 0;
    return executeUpdate(m_connection.database(), sql, values, &changed,
                         m_connection.errorSlot()) &&
           changed > 0;
}

QList<QVariantMap> CertificateRepository::selectRecords(const QString& sql,
                                                        const QVariantList& values) const
{
    // Without the storage:: prefix, name lookup would stop at this member, whose parameters
    // differ.
    return storage::selectRecords(m_connection.database(), sql, values, m_connection.errorSlot());
}

// Returns the new row's Id, or -1 with the reason as the last error. Columns and values are built
// side by side in one order, because binding goes by position. ErrorMessage and both timestamps
// are left to their defaults.
int CertificateRepository::saveCertificate(const QVariantMap& fieldMap, const QString& documentPath,
                                           const QString& pdfPath, bool isSuccess)
{
    QStringList columns = fields();
    QVariantList values;
    // A field missing from the map is stored as NULL; keys outside fields() are ignored.
    for (const QString& name : columns)
        values << (fieldMap.contains(name) ? fieldMap.value(name) : QVariant());
    columns << QStringLiteral("DocumentPath") << QStringLiteral("PdfPath")
            << QStringLiteral("IsSuccess");
    values << documentPath << pdfPath << (isSuccess ? 1 : 0);
    // One question mark per column: 30 fields and the three added above make 33.
    QStringList placeholders;
    for (int i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");

    if (!m_connection.isOpen()) {
        m_connection.setLastError(notOpenText(m_connection.database()));
        return -1;
    }
    QSqlQuery query(m_connection.database());
    // A column the table lacks shows up here, before any value is bound.
    if (!query.prepare(
            QStringLiteral("INSERT INTO CertificateData(%1) VALUES(%2)")
                .arg(columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))))) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    bindValues(query, values);
    if (!query.exec()) {
        m_connection.setFailure(query.lastError());
        return -1;
    }
    return query.lastInsertId().toInt();
}

bool CertificateRepository::saveCertificateWithError(int id, const QString& errorMessage)
{
    return updateOneRow(
        QStringLiteral("UPDATE CertificateData SET IsSuccess = 0, ErrorMessage = ? WHERE Id = ?"),
        {errorMessage, id});
}

// Both paths are replaced, so a caller changing one passes the present value of the other too.
bool CertificateRepository::updateCertificateFilePaths(int id, const QString& documentPath,
                                                       const QString& pdfPath)
{
    return updateOneRow(
        QStringLiteral("UPDATE CertificateData SET DocumentPath = ?, PdfPath = ? WHERE Id = ?"),
        {documentPath, pdfPath, id});
}

// Rewrites every field column, not just those in the map: a field left out becomes NULL. To change
// one field, pass the whole set with that one altered. The paths, the success flag and the
// timestamps stay.
bool CertificateRepository::updateCertificate(int id, const QVariantMap& fieldMap)
{
    QStringList assignments;
    QVariantList values;
    for (const QString& name : fields()) {
        assignments << name + QStringLiteral(" = ?");
        values << (fieldMap.contains(name) ? fieldMap.value(name) : QVariant());
    }
    values << id;
    return updateOneRow(QStringLiteral("UPDATE CertificateData SET %1 WHERE Id = ?")
                            .arg(assignments.join(QLatin1Char(','))),
                        values);
}

QVariantMap CertificateRepository::certificate(int id) const
{
    const QList<QVariantMap> rows =
        selectRecords(QStringLiteral("SELECT * FROM CertificateData WHERE Id = ?"), {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QList<QVariantMap> CertificateRepository::allCertificates() const
{
    return selectRecords(
        QStringLiteral("SELECT * FROM CertificateData ORDER BY CreationTimestamp DESC"), {});
}

QList<QVariantMap> CertificateRepository::certificatesBySerialNumber(const QString& serial) const
{
    return selectRecords(
        QStringLiteral("SELECT * FROM CertificateData WHERE TachographSerialNumber = ? "
                       "ORDER BY CreationTimestamp DESC"),
        {serial});
}

QList<QVariantMap> CertificateRepository::searchCertificates(const QString& text) const
{
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    return selectRecords(QStringLiteral("SELECT * FROM CertificateData WHERE OrderNumber LIKE ? OR "
                                        "CustomerName LIKE ? OR TachographSerialNumber LIKE ? "
                                        "ORDER BY CreationTimestamp DESC"),
                         {pattern, pattern, pattern});
}

// Both ends are included. The limits are turned into UTC text to match the stored timestamps, and
// datetime() brings both sides to one form, so comparing them as text follows time.
QList<QVariantMap> CertificateRepository::certificatesByDateRange(const QDateTime& from,
                                                                  const QDateTime& to) const
{
    return selectRecords(
        QStringLiteral("SELECT * FROM CertificateData WHERE datetime(CreationTimestamp) "
                       "BETWEEN datetime(?) AND datetime(?) "
                       "ORDER BY CreationTimestamp DESC"),
        {sqlUtcText(from), sqlUtcText(to)});
}

// Removes only the row; the documents its paths name stay on disk.
bool CertificateRepository::deleteCertificate(int id)
{
    return updateOneRow(QStringLiteral("DELETE FROM CertificateData WHERE Id = ?"), {id});
}

// Says only that the connection is open; the table may still be missing if initialize() failed.
bool CertificateRepository::testConnection() const
{
    return m_connection.isOpen();
}

} // namespace ovrant::storage
