#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QVariantMap>

class QPainter;

namespace ovrant::documents {

// Drawing helpers shared by the certificate and the sticker. Every size is in
// points of the page; the painter is prepared so that one unit is one point.
//
// pointFonts: true for the PDF and the preview image (font sizes in points,
// divided by the painter's scale), false for the printer raster (font sizes
// as pixel sizes in points of the page).

// A field's text: the stored value as text, trimmed; missing or null is empty.
QString value(const QVariantMap& fields, const QString& key);
// The calibration date: "OrderDate" up to its first blank.
QString orderDate(const QVariantMap& fields);
// A field's text as it is printed: one isolated run (U+2068 ... U+2069) with
// the explicit direction controls of the text removed, so that nothing in a
// field (an unclosed U+202E) can reorder the labels and lines around it; tabs
// and line breaks print as blanks and the other control characters (below
// U+0020, and U+007F) as nothing, never as missing-glyph boxes. Empty stays
// empty.
QString printedText(const QString& text);
QString printedValue(const QVariantMap& fields, const QString& key);

// The documents' font: "Times New Roman" (Liberation Serif through
// fontconfig), point size = integer part of size, or the pixel size = size
// rounded (at least 1) when pixelSized.
QFont reportFont(double size, bool bold, bool pixelSized);
// The divisor applied to point font sizes: |m11| of the world transform, at
// least 1; always 1 when pointFonts is false.
double reportFontScale(const QPainter& painter, bool pointFonts);
// The font drawn with on this painter. In point mode the size is first cut to
// whole points and only then divided by the painter's scale, so the preview
// shows the same sizes as the PDF.
QFont documentFont(const QPainter& painter, double size, bool bold, bool pointFonts);

void drawText(QPainter& painter, const QRectF& cell, const QString& text, double size,
              Qt::Alignment alignment, bool bold, double padding, bool pointFonts);
void drawBox(QPainter& painter, const QRectF& rect, double lineWidth);
void drawLineValue(QPainter& painter, const QRectF& row, const QString& label,
                   const QString& valueText, double labelWidth, double size, bool pointFonts);

} // namespace ovrant::documents
