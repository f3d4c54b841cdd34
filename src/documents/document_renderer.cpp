/*
 * Produces the certificate or the sticker as a PDF, a PNG preview or a printed page, with draw
 * choosing the layout for all three. The two file writers first check that the path is an allowed
 * place, then create the folder and save through the storage layer. The three print routes differ
 * in how they choose the printer and page, but each refuses OneNote, requires a label-sized page
 * for a sticker and ends in paintPrinter. That method draws into an image first and then places
 * the image on the printer's page. Failures come back as false with a message for the user.
 */
#include "documents/document_renderer.h"

#include "documents/certificate_layout.h"
#include "documents/document_output.h"
#include "documents/document_print_settings.h"
#include "documents/sticker_layout.h"
#include "storage/app_paths.h"
#include "storage/safe_save.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace ovrant::documents {
namespace {

// The two preview constants belong together: 72 dpi times 2 is 144 dpi, and 144 / 0.0254 is about
// 5669 dots per metre. Changing one alone would give the PNG a wrong physical size and wrong point
// font sizes.
constexpr double kPreviewScale = 2.0;
constexpr int kPreviewDotsPerMetre = 5669;
constexpr double kPrinterDpi = 300.0;
const QString kPreviewPrefix = QStringLiteral("OvrantQt_preview_");
const QString kOneNoteRefused = QStringLiteral(
    "Печать отменена: OneNote является виртуальным принтером и не используется приложением.");
const QString kCancelled = QStringLiteral("Печать отменена");

// Always returns false, so a caller can store the message and leave in one statement. A null error
// pointer just drops the message.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool isInsideDocumentFolders(const QString& path)
{
    using storage::AppPaths;
    for (const QString& folder : {AppPaths::documentsDirectory(), AppPaths::certificateDirectory(),
                                  AppPaths::stickerDirectory()}) {
        if (isPathInside(path, folder))
            return true;
    }
    return false;
}

// A preview file made by createPreviewImageFile: directly in the temporary
// folder, ours, a plain file and not a link someone planted there.
bool isOwnPreviewFile(const QString& path)
{
    const QFileInfo info(path);
    // Both sides are cleaned, so a trailing slash in the temporary path does not spoil the
    // comparison. Equality, not a prefix test, keeps files in subfolders out.
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir::tempPath()) &&
           info.fileName().startsWith(kPreviewPrefix) &&
           info.fileName().endsWith(QLatin1String(".png")) && info.isFile() && !info.isSymLink() &&
           info.ownerId() == ::getuid();
}

QString refusedPath(const QString& path)
{
    return QStringLiteral("Недопустимый путь документа: %1").arg(path);
}

void createParentFolder(const QString& path)
{
    // Not examined: an unwritable folder shows up as the writing failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
}

constexpr QPrinter::PrinterMode kPrinterMode = QPrinter::HighResolution;

// Selects the named printer; false when it is not there. Qt keeps an unknown
// name's printer "valid" by falling back to PDF output, which then could not
// start and would hide that the printer is missing.
bool selectPrinter(QPrinter& printer, const QString& name)
{
    // A newly made QPrinter already stands on the system's default printer, so no name is set and
    // only its validity counts.
    if (name.isEmpty() || name == kDefaultPrinterName)
        return printer.isValid();
    printer.setPrinterName(name);
    return printer.isValid() && printer.outputFormat() == QPrinter::NativeFormat &&
           printer.printerName() == name;
}

} // namespace

QPageLayout DocumentRenderer::pageLayout(DocumentType type)
{
    // The namespace must be spelled out: the plain name would find this member function first and
    // recurse without end.
    return documents::pageLayout(type);
}

QSizeF DocumentRenderer::documentSizePoints(DocumentType type)
{
    return documents::documentSizePoints(type);
}

void DocumentRenderer::draw(QPainter& painter, DocumentType type, const QVariantMap& fields,
                            bool pointFonts)
{
    if (type == DocumentType::Sticker)
        drawSticker(painter, fields, pointFonts);
    else
        drawCertificate(painter, fields, pointFonts);
}

bool DocumentRenderer::writePdf(const QString& path, DocumentType type, const QVariantMap& fields,
                                QString* error)
{
    // Checked before the folder is created, so a refused path leaves nothing behind on disk.
    if (!isInsideDocumentFolders(path))
        return fail(error, refusedPath(path));
    createParentFolder(path);
    PdfFileSettings settings;
    settings.title =
        type == DocumentType::Sticker ? QStringLiteral("Наклейка") : QStringLiteral("Сертификат");
    settings.creator = QStringLiteral("OvrantQt");
    // At 72 dots per inch one painter unit is one point, the unit the drawing helpers work in, so
    // the PDF painter needs no scaling.
    settings.resolution = 72;
    settings.layout = pageLayout(type);
    const PdfOutputFailure failure = writePdfAtomically(
        path, settings, [&](QPainter& painter, QPdfWriter&) { draw(painter, type, fields, true); });
    switch (failure) {
    case PdfOutputFailure::None:
        return true;
    // Both kinds mean that the PDF never came into being and share a message. A failed commit
    // leaves the switch and gets the message about saving below.
    case PdfOutputFailure::Open:
    case PdfOutputFailure::Paint:
        return fail(error, QStringLiteral("Не удалось создать PDF: %1").arg(path));
    case PdfOutputFailure::Commit:
        break;
    }
    return fail(error, QStringLiteral("Не удалось сохранить PDF: %1").arg(path));
}

QString DocumentRenderer::createPreviewImageFile(QString* error)
{
    // QTemporaryFile replaces the XXXXXX with unique characters. The prefix and the ".png" ending
    // are what isOwnPreviewFile looks for, so a change here must be made there too.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(kPreviewPrefix + "XXXXXX.png"));
    // The file has to outlive this object, because writePreviewImage fills it later under the
    // returned name. Deleting it is then no longer this object's task.
    file.setAutoRemove(false);
    if (!file.open()) {
        fail(error, QStringLiteral("Не удалось создать изображение предпросмотра: %1")
                        .arg(file.fileTemplate()));
        return QString();
    }
    return file.fileName();
}

bool DocumentRenderer::writePreviewImage(const QString& path, DocumentType type,
                                         const QVariantMap& fields, QString* error)
{
    if (!isInsideDocumentFolders(path) && !isOwnPreviewFile(path))
        return fail(error, refusedPath(path));
    createParentFolder(path);
    const QRectF page = pageLayout(type).fullRectPoints();
    // Two pixels per point: the certificate's 595 x 842 points become 1190 x 1684 pixels. The
    // lower bound of 1 keeps the image from being null.
    const int width = std::max(1, static_cast<int>(std::lround(page.width() * kPreviewScale)));
    const int height = std::max(1, static_cast<int>(std::lround(page.height() * kPreviewScale)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kPreviewDotsPerMetre);
    image.setDotsPerMeterY(kPreviewDotsPerMetre);
    // A new QImage holds uninitialised pixels, so the background has to be filled before drawing.
    image.fill(Qt::white);
    QPainter painter;
    if (!painter.begin(&image))
        return fail(error,
                    QStringLiteral("Не удалось создать изображение предпросмотра: %1").arg(path));
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The image's 144 dpi already doubles point fonts, and this scale would double them again.
    // documentFont divides by the same factor to cancel that.
    painter.scale(kPreviewScale, kPreviewScale);
    draw(painter, type, fields, true);
    painter.end();
    // Through the checked save, like the PDF: a full disk leaves the earlier
    // preview as it was, not cut.
    QString systemError;
    const bool saved = storage::saveFileWith(
        path, [&](QIODevice& device, QString*) { return image.save(&device, "PNG"); },
        &systemError);
    // Both values go into a single arg call, so a "%2" that happens to stand in the path is not
    // taken for a placeholder.
    if (!saved)
        return fail(error, QStringLiteral("Не удалось сохранить изображение предпросмотра: %1 (%2)")
                               .arg(path, systemError));
    return true;
}

bool DocumentRenderer::isOneNotePrinter(const QString& printerName)
{
    return isOneNotePrinterName(printerName, QPrinterInfo::defaultPrinterName());
}

bool DocumentRenderer::paintPrinter(QPrinter& printer, DocumentType type, const QVariantMap& fields,
                                    bool fitToPage, QString* error)
{
    if (!printer.isValid())
        return fail(error, QStringLiteral("Принтер недоступен"));
    const QSizeF size = documentSizePoints(type);
    // 300 / 72 is about 4.17 pixels per point, so the certificate becomes 2479 x 3508 pixels and
    // the sticker 1179 x 221.
    const double rasterScale = kPrinterDpi / 72.0;
    QImage raster(std::max(1, static_cast<int>(std::lround(size.width() * rasterScale))),
                  std::max(1, static_cast<int>(std::lround(size.height() * rasterScale))),
                  QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::white);
    {
        // The block confines this painter to the raster; it is finished before the second one
        // opens the printer and the raster is read.
        QPainter painter;
        if (!painter.begin(&raster))
            return fail(error, QStringLiteral("Не удалось подготовить изображение документа"));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.scale(rasterScale, rasterScale);
        // Pixel-sized fonts follow only the painter's scale. Point sizes would also depend on the
        // image's own resolution, which is not set here.
        draw(painter, type, fields, false);
        painter.end();
    }

    QPainter painter;
    if (!painter.begin(&printer))
        return fail(error,
                    QStringLiteral("Не удалось открыть принтер: %1").arg(printer.printerName()));
    // In full-page mode the painter's origin is the paper's corner, otherwise the
    // printable area's.
    const QRectF page = printer.fullPage()
                            ? printer.paperRect(QPrinter::DevicePixel)
                            : QRectF(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    // natural is the document's true size in printer pixels: at 600 dpi, 595 points become 595 *
    // 600 / 72, about 4958. The lower bound of 1 keeps a printer that reports no resolution from
    // giving an empty size.
    const double dx = std::max(1, printer.logicalDpiX());
    const double dy = std::max(1, printer.logicalDpiY());
    const QSizeF natural(size.width() * dx / 72.0, size.height() * dy / 72.0);
    // A sticker is fitted even when the caller passes false, since the tape in the printer may
    // differ from 100 x 18.6 mm.
    const bool fit = fitToPage || type == DocumentType::Sticker;
    painter.drawImage(placeOnPage(page, natural, fit), raster);
    painter.end();
    return true;
}

bool DocumentRenderer::printWithOptions(DocumentType type, const QVariantMap& fields,
                                        const QVariantMap& options, QString* error,
                                        PrintFailure* failure)
{
    // Set up front so that the early returns below need not report it themselves; only a cancelled
    // dialog and a successful print overwrite it.
    if (failure)
        *failure = PrintFailure::Failed;
    const PrintSettings settings = printSettings(type, options);
    if (isOneNotePrinter(settings.printerName))
        return fail(error, kOneNoteRefused);
    QPrinter printer(kPrinterMode);
    if (!selectPrinter(printer, settings.printerName))
        return fail(error, QStringLiteral("Принтер не найден: %1").arg(settings.printerName));
    printer.setFullPage(settings.fullPage);
    // With driverTape the page format is left to the driver's dialog, so no layout is sent that
    // could replace the tape set there. Otherwise a layout the printer refuses ends the job before
    // anything is painted.
    if (!settings.driverTape && !printer.setPageLayout(settings.layout))
        return fail(error, QStringLiteral("Драйвер не принял выбранный формат бумаги"));
    printer.setCopyCount(settings.copies);
    printer.setColorMode(settings.colorMode);
    printer.setDuplex(settings.duplex);

    if (settings.driverTape) {
        // The dialog works on the printer object itself, so the copies, colour and duplex set
        // above are its starting values, and what the user changes is in effect when painting
        // starts.
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("Выбор ленты Brother и параметров печати"));
        if (dialog.exec() != QDialog::Accepted) {
            if (failure)
                *failure = PrintFailure::Cancelled;
            return fail(error, kCancelled);
        }
        // The page is read back from the printer after the dialog, because only then is the chosen
        // tape known. A sheet such as A4 is refused here.
        if (!isLabelPageSize(printer.pageLayout().pageSize()))
            return fail(error,
                        QStringLiteral("Драйвер сообщает листовой формат. В свойствах принтера "
                                       "выберите установленную ленту Brother шириной 18–36 мм и "
                                       "длиной от 80 мм."));
    } else if (type == DocumentType::Sticker && !isLabelPageSize(printer.pageLayout().pageSize())) {
        // Also reached when the options ask for a sheet: a sticker with "paper" set to "A4" may
        // pass setPageLayout, but its shorter side of 210 mm is over the 40 mm limit.
        return fail(error, QStringLiteral("Драйвер не принял размер наклейки 100 × 18,6 мм. "
                                          "Выберите «Размер ленты из драйвера» или настройте "
                                          "формат ленты в Windows."));
    }
    const bool printed = paintPrinter(printer, type, fields, settings.fitToPage, error);
    // When painting fails, the value stays at Failed from the start of the method.
    if (printed && failure)
        *failure = PrintFailure::None;
    return printed;
}

bool DocumentRenderer::print(DocumentType type, const QVariantMap& fields,
                             const QString& printerName, QString* error)
{
    if (isOneNotePrinter(printerName))
        return fail(error, QStringLiteral("Печать пропущена: выбран виртуальный принтер OneNote. "
                                          "Сформированный PDF сохранён без запуска OneNote."));
    QPrinter printer(kPrinterMode);
    const bool found = selectPrinter(printer, printerName);
    // The certificate gets the full sheet and its own A4 layout. For a sticker no layout is sent,
    // so the tape configured in the driver stays in force and is only checked below.
    printer.setFullPage(type != DocumentType::Sticker);
    if (type != DocumentType::Sticker && !printer.setPageLayout(pageLayout(type)))
        return fail(error, QStringLiteral("Не удалось установить формат страницы сертификата"));
    if (!found)
        return fail(error, QStringLiteral("Принтер не найден: %1").arg(printerName));
    if (type == DocumentType::Sticker && !isLabelPageSize(printer.pageLayout().pageSize()))
        return fail(error, QStringLiteral("В настройках драйвера принтера выберите ленту шириной "
                                          "18–36 мм и длиной не менее 80 мм."));
    // The certificate is printed at its natural size, centred on the page; only the sticker is
    // scaled to fit.
    return paintPrinter(printer, type, fields, type == DocumentType::Sticker, error);
}

bool DocumentRenderer::printWithDialog(DocumentType type, const QVariantMap& fields, QString* error)
{
    QPrinter printer(kPrinterMode);
    // Set before the dialog opens, so the user starts from the certificate's format and can still
    // change it there.
    printer.setFullPage(type != DocumentType::Sticker);
    if (type != DocumentType::Sticker && !printer.setPageLayout(pageLayout(type)))
        return fail(error, QStringLiteral("Не удалось установить формат страницы сертификата"));
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(type == DocumentType::Sticker ? QStringLiteral("Печать наклейки")
                                                        : QStringLiteral("Печать сертификата"));
    if (dialog.exec() != QDialog::Accepted)
        return fail(error, kCancelled);
    // The name is tested only now because the printer is picked in the dialog.
    if (isOneNotePrinter(printer.printerName()))
        return fail(error, kOneNoteRefused);
    if (type == DocumentType::Sticker && !isLabelPageSize(printer.pageLayout().pageSize()))
        return fail(error, QStringLiteral("Выберите в свойствах принтера ленту шириной 18–36 мм "
                                          "и длиной не менее 80 мм."));
    // Always fitted, since the user may have chosen paper of another size in the dialog.
    return paintPrinter(printer, type, fields, true, error);
}

} // namespace ovrant::documents
