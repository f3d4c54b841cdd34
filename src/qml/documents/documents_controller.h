#pragma once

#include "documents/document_renderer.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace ovrant::storage {
class CalibrationRepository;
class CertificateRepository;
class CustomerRepository;
} // namespace ovrant::storage

namespace ovrant::qml {

// What the documents controller reaches outside itself: the renderer, the
// printer, the desktop's folder opener and today's date. The defaults are the
// real ones; tests hand in their own.
struct DocumentServices {
    using DocumentType = documents::DocumentType;
    using PrintFailure = documents::DocumentRenderer::PrintFailure;

    std::function<bool(const QString&, DocumentType, const QVariantMap&, QString*)> writePdf;
    std::function<QString(QString*)> createPreviewFile;
    std::function<bool(const QString&, DocumentType, const QVariantMap&, QString*)> writePreview;
    std::function<bool(DocumentType, const QVariantMap&, const QVariantMap&, QString*,
                       PrintFailure*)>
        print;
    std::function<bool(const QUrl&)> openFolder;
    std::function<QDate()> today;

    static DocumentServices system();
};

// Behind the documents page (app.documents): lists the successful calibrations
// of the journal, holds the selected one with the order data the user adds,
// and makes its certificate (PDF, preview, XML archive copy, certificate row,
// customer and order written back to the journal) or sticker (PDF and
// preview), and prints the last document made. Everything runs on the
// interface thread.
class QmlDocumentsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList records READ records NOTIFY recordsChanged)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY selectedChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString previewSource READ previewSource NOTIFY previewChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewChanged)
    Q_PROPERTY(bool previewIsSticker READ previewIsSticker NOTIFY previewChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedChanged)
    // Something was typed or chosen for the selection since it was selected.
    Q_PROPERTY(bool hasEdits READ hasEdits NOTIFY selectedChanged)

public:
    explicit QmlDocumentsController(QObject* parent);
    QmlDocumentsController(DocumentServices services, QObject* parent);
    ~QmlDocumentsController() override;

    QVariantList records() const { return m_records; }
    QVariantMap selected() const { return m_selected; }
    QString lastError() const { return m_lastError; }
    QString statusText() const { return m_statusText; }
    QString previewSource() const { return m_previewSource; }
    QString previewTitle() const { return m_previewTitle; }
    bool previewIsSticker() const { return m_previewIsSticker; }
    bool hasSelection() const { return !m_selected.isEmpty(); }
    bool hasEdits() const { return m_hasEdits; }

    Q_INVOKABLE void refresh(const QString& tachoFilter = QString(),
                             const QString& customerFilter = QString());
    Q_INVOKABLE void select(int id);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE bool removeSelected();
    Q_INVOKABLE void openDataFolder(const QString& folder);
    // The user's change of one value of the selection.
    Q_INVOKABLE void updateSelectedValue(const QString& key, const QVariant& value);
    // A value the page fills in by itself (the default master and customer):
    // no edit of the user's.
    Q_INVOKABLE void applyDefaultValue(const QString& key, const QVariant& value);
    // True when the document and its preview were made (the preview and the
    // print form can open), even when a later step of a certificate (its
    // XML, its row, the journal's write-back) failed: the status says which.
    Q_INVOKABLE bool createCertificate();
    Q_INVOKABLE bool createSticker();
    Q_INVOKABLE bool printPreview(const QVariantMap& options);

    // The 30 fields of the certificate archive for the selection.
    QVariantMap certificateData() const;

signals:
    void recordsChanged();
    void selectedChanged();
    void statusChanged();
    void previewChanged();

private:
    void ensureRepositories();
    bool createDocument(bool sticker);
    bool fail(const QString& error, const QString& status);
    // The archive copy of a certificate: the path of its XML (written now or
    // named by the ledger); empty with the error set when it could not be made.
    QString archiveCertificate(const QVariantMap& fields, QString* error) const;

    // The certificate made last when its XML could not be written: made again
    // for the same journal row on the same day, it keeps its PDF and its row.
    struct UnarchivedCertificate {
        int journalId = 0;
        QDate day;
        int certificateId = -1;
        QString pdfPath;
    };

    DocumentServices m_services;
    std::unique_ptr<storage::CalibrationRepository> m_journal;
    std::unique_ptr<storage::CertificateRepository> m_certificates;
    std::unique_ptr<storage::CustomerRepository> m_customers;
    QVariantList m_records;
    QVariantMap m_selected;
    QString m_lastError;
    QString m_statusText;
    QString m_previewSource;
    QString m_previewTitle;
    QVariantMap m_documentData;
    bool m_previewIsSticker = false;
    bool m_hasEdits = false;
    UnarchivedCertificate m_unarchived;
};

} // namespace ovrant::qml
