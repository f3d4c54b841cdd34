/*
 * Turns field map entries into printable text and draws text, boxes and label/value rows in page
 * points. Text is trimmed and stripped of control characters before it is wrapped in direction
 * marks. Both text-drawing helpers take their font from documentFont, which evens out the
 * painter's scale in point mode. The drawing helpers save and restore the painter, so pen, brush
 * and font do not leak to the caller.
 */
#include "documents/document_primitives.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace ovrant::documents {
namespace {

constexpr double kVerticalInset = 2.0;
constexpr double kLabelInset = 5.0;
constexpr double kValueGap = 2.0;

} // namespace

QString value(const QVariantMap& fields, const QString& key)
{
    return fields.value(key).toString().trimmed();
}

QString orderDate(const QVariantMap& fields)
{
    const QString text = value(fields, QStringLiteral("OrderDate"));
    // "2024-05-01 10:30" gives "2024-05-01"; a text without a blank is returned whole.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

QString printedText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Tested before the control range, since these three lie below 0x20 and would otherwise
        // vanish and join the words on either side.
        if (code == u'\t' || code == u'\n' || code == u'\r') {
            out.append(QLatin1Char(' '));
            continue;
        }
        const bool control = code < 0x20 || code == 0x7F;
        // Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069).
        const bool directional =
            (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (!control && !directional)
            out.append(c);
    }
    // Trimmed again because replaced tabs and dropped characters can leave blanks at the ends. A
    // text made only of such characters becomes empty here and gets no isolate marks.
    out = out.trimmed();
    if (out.isEmpty())
        return out;
    return QChar(0x2068) + out + QChar(0x2069);
}

QString printedValue(const QVariantMap& fields, const QString& key)
{
    return printedText(value(fields, key));
}

QFont reportFont(double size, bool bold, bool pixelSized)
{
    QFont font;
    // fontconfig resolves the first family to Liberation Serif; naming it as
    // well keeps the metric-compatible face when no alias is configured.
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    // A font of zero points is refused by Qt; the layouts never ask for one.
    font.setPointSize(std::max(1, static_cast<int>(std::trunc(size))));
    // Setting a pixel size replaces the point size set above. The two modes round differently: 9.6
    // gives 9 points but 10 pixels.
    if (pixelSized)
        font.setPixelSize(std::max(1L, std::lround(size)));
    return font;
}

double reportFontScale(const QPainter& painter, bool pointFonts)
{
    if (!pointFonts)
        return 1.0;
    return std::max(1.0, std::abs(painter.worldTransform().m11()));
}

QFont documentFont(const QPainter& painter, double size, bool bold, bool pointFonts)
{
    QFont font = reportFont(size, bold, !pointFonts);
    // With size 9.6 on a painter scaled by 2, the font is cut to 9 points and then set to 4.5.
    if (pointFonts)
        font.setPointSizeF(font.pointSizeF() / reportFontScale(painter, pointFonts));
    return font;
}

void drawText(QPainter& painter, const QRectF& cell, const QString& text, double size,
              Qt::Alignment alignment, bool bold, double padding, bool pointFonts)
{
    painter.save();
    painter.setFont(documentFont(painter, size, bold, pointFonts));
    painter.setPen(QPen(Qt::black));
    const QRectF inner = cell.adjusted(padding, kVerticalInset, -padding, -kVerticalInset);
    // Without Qt::TextDontClip the painter clips the text at the rectangle.
    painter.drawText(inner, static_cast<int>(alignment) | Qt::TextWordWrap, text);
    painter.restore();
}

void drawBox(QPainter& painter, const QRectF& rect, double lineWidth)
{
    painter.save();
    // The stroke is centred on the rectangle's edge, so half of lineWidth falls outside rect.
    painter.setPen(QPen(QBrush(Qt::black), lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

void drawLineValue(QPainter& painter, const QRectF& row, const QString& label,
                   const QString& valueText, double labelWidth, double size, bool pointFonts)
{
    painter.save();
    painter.setFont(documentFont(painter, size, false, pointFonts));
    painter.setPen(QPen(Qt::black));
    const QRectF labelRect(row.left() + kLabelInset, row.top() + kVerticalInset,
                           labelWidth - kLabelInset, row.height() - 2 * kVerticalInset);
    // For a row 200 wide at x = 0 with labelWidth 60, the label spans 5 to 60 and the value 62 to
    // 195, so the two never overlap.
    const QRectF valueRect(row.left() + labelWidth + kValueGap, row.top() + kVerticalInset,
                           row.width() - labelWidth - kValueGap - kLabelInset,
                           row.height() - 2 * kVerticalInset);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.drawText(labelRect, flags, label);
    painter.drawText(valueRect, flags, valueText);
    painter.restore();
}

} // namespace ovrant::documents
