#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ovrant::storage {

// The certificate archive: one XML file per issued calibration certificate in
// the data folder's "XML", and the ledger "checksums.txt" beside them with one
// line "checksum|file name" per saved certificate. The ledger is only ever
// appended to.
class CertificateXmlStorage {
public:
    // An empty folder means AppPaths::data() + "/XML". An empty salt means the
    // setting "Program"/"CertificateChecksumSalt", whose default is the salt
    // every archive so far was written with.
    explicit CertificateXmlStorage(const QString& folderPath = QString(),
                                   const QString& salt = QString());

    static QStringList fieldNames();
    static QString sanitizeFileName(QString text);
    static QString defaultSalt();
    // The longest serial or date part of a file name, in UTF-8 bytes.
    static constexpr int maxNamePartLength = 100;

    QString fileNameFor(const QVariantMap& fields) const;
    QString checksum(const QVariantMap& fields) const;
    QString checksumsPath() const;
    bool appendChecksum(const QString& fileName, const QString& checksum, QString* error) const;
    QString saveCertificate(const QVariantMap& fields, QString* checksumOut, QString* error) const;
    // The same under a file name of the caller's choosing (a bare name in the
    // archive's folder, as fileNameFor gives it).
    QString saveCertificate(const QVariantMap& fields, const QString& fileName,
                            QString* checksumOut, QString* error) const;
    QVariantMap loadCertificate(const QString& path, QString* error) const;
    QMap<QString, QString> allChecksums() const;
    bool isCertificateExists(const QString& checksum) const;
    bool verifyCertificateIntegrity(const QString& path, QString* error) const;
    QString folderPath() const { return m_folderPath; }

private:
    QString m_folderPath;
    QString m_salt;
};

} // namespace ovrant::storage
