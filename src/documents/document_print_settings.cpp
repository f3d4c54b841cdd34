/*
 * Maps a document type and an option map to page sizes, layouts and printer settings, without
 * touching a printer. printSettings gathers the options into one struct and takes its layout from
 * printPageLayout, which in turn asks printPageSize for the paper. Missing or unknown options fall
 * back to defaults instead of failing. The label size test and the placement arithmetic work on
 * plain sizes and rectangles.
 */
#include "documents/document_print_settings.h"

#include <QMarginsF>

#include <algorithm>

namespace ovrant::documents {
namespace {

QPageSize stickerPageSize()
{
    return QPageSize(QSizeF(100.0, 18.6), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

QPageSize certificatePageSize()
{
    return QPageSize(QSizeF(210.0, 297.0), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

QPageLayout zeroMarginLayout(const QPageSize& size, QPageLayout::Orientation orientation)
{
    // Both the margins and the minimum margins are zero, so the paint rectangle equals the full
    // page.
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                       QMarginsF(0, 0, 0, 0));
}

QString optionText(const QVariantMap& options, const QString& key, const QString& fallback)
{
    // Only an absent key yields the fallback; a key stored with an empty text returns that empty
    // text.
    return options.contains(key) ? options.value(key).toString() : fallback;
}

} // namespace

QPageLayout pageLayout(DocumentType type)
{
    return zeroMarginLayout(type == DocumentType::Sticker ? stickerPageSize()
                                                          : certificatePageSize(),
                            QPageLayout::Portrait);
}

QSizeF documentSizePoints(DocumentType type)
{
    // fullRectPoints is a whole-number rectangle: 100 mm is 283.46 points and becomes 283, 18.6 mm
    // is 52.7 and becomes 53.
    return QSizeF(pageLayout(type).fullRectPoints().size());
}

QPageSize printPageSize(DocumentType type, const QVariantMap& options)
{
    const QString paper = optionText(options, QStringLiteral("paper"), QStringLiteral("layout"));
    if (paper == QLatin1String("A5"))
        return QPageSize(QPageSize::A5);
    if (paper == QLatin1String("Letter"))
        return QPageSize(QPageSize::Letter);
    if (paper == QLatin1String("sticker"))
        return stickerPageSize();
    if (paper == QLatin1String("A4"))
        return QPageSize(QPageSize::A4);
    // Reached for "layout", for "driver" and for any unknown text: the paper then follows the
    // document type.
    return type == DocumentType::Sticker ? stickerPageSize() : QPageSize(QPageSize::A4);
}

QPageLayout printPageLayout(DocumentType type, const QVariantMap& options)
{
    const bool landscape = optionText(options, QStringLiteral("orientation"),
                                      QStringLiteral("portrait")) == QLatin1String("landscape");
    // The sticker's size is already wider than tall, so for it "landscape" turns the page to 18.6
    // x 100 mm.
    return zeroMarginLayout(printPageSize(type, options),
                            landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool isLabelPageSize(const QPageSize& size)
{
    if (!size.isValid())
        return false;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    // Sorting the sides makes the test independent of how the driver turns the tape: 100 x 18.6
    // and 18.6 x 100 both pass, while A4 fails because its shorter side is 210.
    const double shorter = std::min(mm.width(), mm.height());
    const double longer = std::max(mm.width(), mm.height());
    return shorter >= 17.0 && shorter <= 40.0 && longer >= 80.0 && longer <= 500.0;
}

PrintSettings printSettings(DocumentType type, const QVariantMap& options)
{
    PrintSettings settings;
    settings.printerName = optionText(options, QStringLiteral("printerName"), kDefaultPrinterName);
    settings.useDefaultPrinter =
        settings.printerName.isEmpty() || settings.printerName == kDefaultPrinterName;
    const QString paper = optionText(options, QStringLiteral("paper"), QStringLiteral("layout"));
    // The layout is still filled in for this case, but printWithOptions does not send it to the
    // printer.
    settings.driverTape = type == DocumentType::Sticker && paper == QLatin1String("driver");
    settings.fullPage = type != DocumentType::Sticker;
    settings.layout = printPageLayout(type, options);
    // A text that is not a number reads as 0 and so prints one copy.
    settings.copies = std::clamp(options.value(QStringLiteral("copies"), 1).toInt(), 1, 99);
    settings.colorMode = options.value(QStringLiteral("color"), true).toBool()
                             ? QPrinter::Color
                             : QPrinter::GrayScale;
    // A value that is not a number reads as 0 and so means one-sided printing.
    switch (options.value(QStringLiteral("duplex"), 0).toInt()) {
    case 1:
        settings.duplex = QPrinter::DuplexLongSide;
        break;
    case 2:
        settings.duplex = QPrinter::DuplexShortSide;
        break;
    default:
        settings.duplex = QPrinter::DuplexNone;
        break;
    }
    settings.fitToPage =
        options.value(QStringLiteral("fitToPage"), true).toBool() || type == DocumentType::Sticker;
    return settings;
}

bool isOneNotePrinterName(const QString& printerName, const QString& defaultPrinterName)
{
    QString name = printerName.trimmed();
    if (name.isEmpty() || name == kDefaultPrinterName)
        name = defaultPrinterName;
    return isOneNoteName(name);
}

QRectF placeOnPage(const QRectF& pageRect, const QSizeF& natural, bool fit)
{
    double k = 1.0;
    // The smaller ratio keeps the whole document on the page: 595 x 842 on 1190 x 842 gives min(1,
    // 2) = 1 and leaves 297.5 free on each side. An empty natural size keeps k at 1 and avoids a
    // division by zero.
    if (fit && natural.width() > 0 && natural.height() > 0)
        k = std::min(pageRect.height() / natural.height(), pageRect.width() / natural.width());
    QRectF target(QPointF(0, 0), natural * k);
    target.moveCenter(pageRect.center());
    return target;
}

} // namespace ovrant::documents
