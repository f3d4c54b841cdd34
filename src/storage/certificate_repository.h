#pragma once

#include "storage/sqlite_connection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ovrant::storage {

// The certificate table: one row in CertificateData of "CertificateDB.db" for
// every calibration certificate made, with its 30 fields and the paths of its
// documents. Table and column names are shared with the companion device's
// merge and do not change.
class CertificateRepository {
public:
    // An empty path opens AppPaths::database("CertificateDB.db").
    explicit CertificateRepository(const QString& databasePath = QString());
    CertificateRepository(const CertificateRepository&) = delete;
    CertificateRepository& operator=(const CertificateRepository&) = delete;

    static QStringList fields();

    int saveCertificate(const QVariantMap& fields, const QString& documentPath,
                        const QString& pdfPath, bool isSuccess);
    bool saveCertificateWithError(int id, const QString& errorMessage);
    bool updateCertificateFilePaths(int id, const QString& documentPath, const QString& pdfPath);
    bool updateCertificate(int id, const QVariantMap& fields);

    QVariantMap certificate(int id) const;
    QList<QVariantMap> allCertificates() const;
    QList<QVariantMap> certificatesBySerialNumber(const QString& serial) const;
    QList<QVariantMap> searchCertificates(const QString& text) const;
    QList<QVariantMap> certificatesByDateRange(const QDateTime& from, const QDateTime& to) const;
    bool deleteCertificate(int id);

    bool testConnection() const;
    QString databasePath() const { return m_connection.path(); }
    QString lastError() const { return m_connection.lastError(); }

private:
    bool initialize();
    bool updateOneRow(const QString& sql, const QVariantList& values);
    QList<QVariantMap> selectRecords(const QString& sql, const QVariantList& values) const;

    // Mutable: const lookups record their failure as the last error.
    mutable SqliteConnection m_connection;
};

} // namespace ovrant::storage
