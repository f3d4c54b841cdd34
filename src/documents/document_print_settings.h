#pragma once

#include "documents/document_type.h"
#include "documents/printer_names.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace ovrant::documents {

// The page of a document type: A4 portrait for the certificate, 100 x 18.6 mm
// for the sticker; margins 0, unit point.
QPageLayout pageLayout(DocumentType type);
// The page's full rectangle in whole points: 595 x 842, 283 x 53.
QSizeF documentSizePoints(DocumentType type);

// The paper of a print option map ("paper") and its page layout
// ("orientation", margins 0).
QPageSize printPageSize(DocumentType type, const QVariantMap& options);
QPageLayout printPageLayout(DocumentType type, const QVariantMap& options);
// A label tape: shorter side 17..40 mm and longer side 80..500 mm.
bool isLabelPageSize(const QPageSize& size);

// What printWithOptions sets on the printer, read from its option map.
struct PrintSettings {
    QString printerName;    // as passed; kDefaultPrinterName when absent
    bool useDefaultPrinter; // empty name or kDefaultPrinterName
    bool driverTape;        // sticker with "paper" "driver": the dialog picks the tape
    bool fullPage;          // certificate only
    QPageLayout layout;     // printPageLayout(type, options)
    int copies;             // 1..99
    QPrinter::ColorMode colorMode;
    QPrinter::DuplexMode duplex;
    bool fitToPage; // always true for the sticker
};
PrintSettings printSettings(DocumentType type, const QVariantMap& options);

// Whether the printer name (or the default printer's, for an empty name or
// kDefaultPrinterName) names a OneNote virtual printer. defaultPrinterName is
// the system's default printer name.
bool isOneNotePrinterName(const QString& printerName, const QString& defaultPrinterName);

// Where the raster of a document of `natural` device pixels lands on the page
// rectangle: scaled to touch it on one axis when fit, else natural size;
// centred on the page rectangle either way.
QRectF placeOnPage(const QRectF& pageRect, const QSizeF& natural, bool fit);

} // namespace ovrant::documents
