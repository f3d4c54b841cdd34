#pragma once

#include <QRectF>
#include <QString>
#include <QVariantMap>

class QPainter;

namespace ovrant::documents {

// The installation sticker, drawn on 283.56 x 52.8 points.
void drawSticker(QPainter& painter, const QVariantMap& fields, bool pointFonts);

// How a fixed strip label is laid out: the size it is drawn at and whether it
// wraps onto a second line.
struct StripLabelFit {
    double size = 7.0;
    bool wrapped = false;
};

// The largest size from 7 down at which text fits the rotated band (its height
// along the text, its width across), on one line or wrapped at blanks. A text
// that fits nowhere keeps the smallest size tried.
StripLabelFit fitStripLabel(const QPainter& painter, const QRectF& band, const QString& text,
                            bool pointFonts);

// One black strip with its label reading from bottom to top. fitToStrip makes
// the label fit the strip (the fixed labels); the workshop's mark is drawn at
// size 7 on one line and cut at the strip's ends.
void drawVerticalLabel(QPainter& painter, const QRectF& band, const QString& text, bool pointFonts,
                       bool fitToStrip = false);

} // namespace ovrant::documents
