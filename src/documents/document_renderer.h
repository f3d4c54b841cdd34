#pragma once

#include "documents/document_type.h"

#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

class QPainter;
class QPrinter;

namespace ovrant::documents {

// Draws the certificate or the sticker from the field map into a PDF, a PNG
// preview or a printer. No state; every call makes its own writer, image and
// printer. Runs on the interface thread (the print dialogs are modal).
class DocumentRenderer {
public:
    DocumentRenderer() = delete;

    // The PDF must lie inside the documents folders of the data folder
    // (AppPaths: documents, certificates, stickers); it is written whole or not
    // at all.
    static bool writePdf(const QString& path, DocumentType type, const QVariantMap& fields,
                         QString* error);
    // The preview goes inside the documents folders or into a file made by
    // createPreviewImageFile.
    static bool writePreviewImage(const QString& path, DocumentType type, const QVariantMap& fields,
                                  QString* error);
    // A new empty file "OvrantQt_preview_XXXXXX.png" in the temporary folder,
    // created exclusively and readable by the user only; empty on failure.
    static QString createPreviewImageFile(QString* error);

    // A refusal is told by its kind: Cancelled when the user closed the
    // driver's print dialog, Failed for every other failure.
    enum class PrintFailure { None, Cancelled, Failed };
    static bool printWithOptions(DocumentType type, const QVariantMap& fields,
                                 const QVariantMap& options, QString* error,
                                 PrintFailure* failure = nullptr);
    static bool print(DocumentType type, const QVariantMap& fields, const QString& printerName,
                      QString* error);
    static bool printWithDialog(DocumentType type, const QVariantMap& fields, QString* error);
    static bool isOneNotePrinter(const QString& printerName);

    static QPageLayout pageLayout(DocumentType type);
    static QSizeF documentSizePoints(DocumentType type);
    // The document drawn into a 300 dpi raster and placed on the printer's page.
    static bool paintPrinter(QPrinter& printer, DocumentType type, const QVariantMap& fields,
                             bool fitToPage, QString* error);
    // The dispatch of every output: the sticker, or the certificate.
    static void draw(QPainter& painter, DocumentType type, const QVariantMap& fields,
                     bool pointFonts);
};

} // namespace ovrant::documents
