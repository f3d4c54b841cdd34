/*
 * Paints a small fixed-size label of black strips and text blocks from a map of fields.
 * drawSticker() lays the background and strips, then works from left to right, pairing each
 * labelled strip with the text block beside it; the last strip stays plain. fitStripLabel() tries
 * sizes through fits(), which measures in the same turned box that drawVerticalLabel() later draws
 * in, so the two must agree on geometry. Positions are in points from the painter's current
 * origin, and the drawing functions restore the painter's state.
 */
#include "documents/sticker_layout.h"

#include "documents/document_primitives.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ovrant::documents {
namespace {

constexpr double kWidth = 283.56;
constexpr double kHeight = 52.8;
// The sizes from 7 to 4 in steps of 0.5 are exact in binary, so the loop in fitStripLabel() does
// reach 4.0, its seventh try.
constexpr double kLabelSize = 7.0;
constexpr double kSmallestLabelSize = 4.0;
constexpr double kBlockSize = 7.0;
constexpr double kParametersSize = 5.8;
constexpr double kBlockMargin = 2.0;

// The seven bands join without gaps: 8 + 80 + 16 + 114 + 11 + 46.5 + 8.06 = 283.56. Changing one
// width means moving every band to its right.
constexpr QRectF kMarkStrip(0, 0, 8, kHeight);
constexpr QRectF kWorkshopBlock(8, 0, 80, kHeight);
constexpr QRectF kVehicleStrip(88, 0, 16, kHeight);
constexpr QRectF kVehicleBlock(104, 0, 114, kHeight);
constexpr QRectF kParametersStrip(218, 0, 11, kHeight);
constexpr QRectF kParametersBlock(229, 0, 46.5, kHeight);
constexpr QRectF kEndStrip(275.5, 0, 8.06, kHeight);

bool fits(const QPainter& painter, const QFont& font, const QRectF& band, const QString& text,
          int flags)
{
    // Metrics on the painter's device are in its logical units, the page's points.
    const QFontMetricsF metrics(font, painter.device());
    const QRectF rotated(0, 0, band.height(), band.width());
    const QRectF needed = metrics.boundingRect(rotated, flags, text);
    return needed.width() <= rotated.width() && needed.height() <= rotated.height();
}

} // namespace

StripLabelFit fitStripLabel(const QPainter& painter, const QRectF& band, const QString& text,
                            bool pointFonts)
{
    StripLabelFit fit;
    for (double size = kLabelSize; size >= kSmallestLabelSize; size -= 0.5) {
        const QFont font = documentFont(painter, size, false, pointFonts);
        fit.size = size;
        // One line is preferred at each size, but wrapping is tried before the size drops. A text
        // that fits wrapped at 7 stays at 7 even if 6.5 would hold it on one line.
        if (fits(painter, font, band, text, Qt::AlignCenter | Qt::TextSingleLine)) {
            fit.wrapped = false;
            return fit;
        }
        if (fits(painter, font, band, text, Qt::AlignCenter | Qt::TextWordWrap)) {
            fit.wrapped = true;
            return fit;
        }
    }
    // No size fitted, so fit.size still holds the last one tried, 4.0.
    fit.wrapped = true;
    return fit;
}

void drawVerticalLabel(QPainter& painter, const QRectF& band, const QString& text, bool pointFonts,
                       bool fitToStrip)
{
    painter.save();
    painter.fillRect(band, Qt::black);
    painter.setPen(Qt::white);
    StripLabelFit fit;
    if (fitToStrip)
        fit = fitStripLabel(painter, band, text, pointFonts);
    painter.setFont(documentFont(painter, fit.size, false, pointFonts));
    // With the origin at the strip's centre, the turned text box is simply centred on zero: a 16
    // by 52.8 strip gives a box from (-26.4, -8), 52.8 long and 16 high. Translation must come
    // before rotation, or the shift itself would be turned.
    painter.translate(band.center());
    painter.rotate(-90);
    const double w = band.width();
    const double h = band.height();
    const int wrap = fit.wrapped ? Qt::TextWordWrap : Qt::TextSingleLine;
    painter.drawText(QRectF(-h / 2, -w / 2, h, w), Qt::AlignCenter | wrap, text);
    painter.restore();
}

void drawSticker(QPainter& painter, const QVariantMap& fields, bool pointFonts)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
    // The end strip gets no label, so this is its only fill; the others are filled again with
    // their labels.
    for (const QRectF& strip : {kMarkStrip, kVehicleStrip, kParametersStrip, kEndStrip})
        painter.fillRect(strip, Qt::black);

    auto field = [&fields](const char* key) {
        return printedValue(fields, QString::fromLatin1(key));
    };
    const Qt::Alignment leftTop = Qt::AlignLeft | Qt::AlignTop;

    drawVerticalLabel(painter, kMarkStrip, field("WorkshopStigma"), pointFonts);
    // QString::arg with several arguments replaces in one pass, so a value
    // holding "%2" stays as it is.
    const QString workshop =
        QStringLiteral("%1\n%2\n%3")
            .arg(field("WorkshopName"), field("WorkshopAddress"), field("WorkshopPhone"));
    drawText(painter, kWorkshopBlock, workshop, kBlockSize, leftTop, false, kBlockMargin,
             pointFonts);

    drawVerticalLabel(painter, kVehicleStrip, QStringLiteral("Транспортное средство"), pointFonts,
                      true);
    const QString vehicle =
        QStringLiteral("VIN: %1\nVRN: %2\n%3\nс/н: %4\nСКЗИ: %5")
            .arg(field("VehicleVin"), field("VehicleRegNumber"), field("TachographModel"),
                 field("TachographSerialNumber"), field("TachographSkzi"));
    drawText(painter, kVehicleBlock, vehicle, kBlockSize, leftTop, false, kBlockMargin, pointFonts);

    drawVerticalLabel(painter, kParametersStrip, QStringLiteral("Параметры"), pointFonts, true);
    // The six lines are set at 5.8 rather than 7, and the date takes a line of its own in this
    // block, only 46.5 wide.
    const QString parameters = QStringLiteral("W= %1\nK= %2\nL= %3\nШины: %4\nдата настр.:\n%5")
                                   .arg(field("TachographSettingsW"), field("TachographSettingsK"),
                                        field("TachographSettingsL"), field("VehicleTyreMarking"),
                                        printedText(orderDate(fields)));
    drawText(painter, kParametersBlock, parameters, kParametersSize, leftTop, false, kBlockMargin,
             pointFonts);

    painter.restore();
}

} // namespace ovrant::documents
