/*
 * Checks the calibration sticker in two ways: by measuring the font fitted to the vehicle label,
 * and by writing a whole sticker to a PNG and counting light and dark pixels in it. Layout sizes
 * are in points, while the pixel positions belong to the preview at two pixels per point. The last
 * test draws on a painter of its own and compares the painter's state before and after.
 */
#include "calibration_document_fields.h"
#include "documents/document_primitives.h"
#include "documents/document_renderer.h"
#include "documents/sticker_layout.h"
#include "gui_test_main.h"
#include "storage/app_paths.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace ovrant::documents;
using ovrant::storage::AppPaths;

namespace {

// In points, so the preview shows it doubled: x 88 to 104 becomes pixels 176 to 207. The label
// runs along the 52.8 height, which the fitting test therefore treats as the line width.
const QRectF kVehicleStrip(88, 0, 16, 52.8);
const QString kVehicleLabel = QStringLiteral("Транспортное средство");

bool isLight(QRgb pixel)
{
    return qGray(pixel) > 128;
}

int lightPixels(const QImage& image, const QRect& area)
{
    // QRect's right and bottom are the last pixels inside, hence the inclusive loops: QRect(178,
    // 0, 28, 3) covers x 178 to 205 and y 0 to 2, 84 pixels.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isLight(image.pixel(x, y)) ? 1 : 0;
    return count;
}

QImage preview(const QVariantMap& fields)
{
    const QString path = AppPaths::stickerDirectory() + "/preview.png";
    QString error;
    if (!DocumentRenderer::writePreviewImage(path, DocumentType::Sticker, fields, &error))
        qWarning() << error;
    return QImage(path);
}

} // namespace

class TestStickerLayout : public QObject {
    Q_OBJECT

private slots:
    // The fixed label does not fit the strip's 52.8 points on one line at size
    // 7; it must come out smaller or on two lines, never cut.
    void vehicleLabelFitsItsStrip_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("pointFonts");
        QTest::newRow("pdf") << 1.0 << true;
        QTest::newRow("preview") << 2.0 << true;
        QTest::newRow("printer raster") << 300.0 / 72 << false;
    }

    void vehicleLabelFitsItsStrip()
    {
        QFETCH(double, scale);
        QFETCH(bool, pointFonts);
        QImage image(1200, 240, QImage::Format_ARGB32_Premultiplied);
        // 5669 dots per metre is about 144 dpi, twice 72, in step with the scale of 2. It is set
        // before the painter opens because point-sized fonts take their pixel size from the
        // device.
        if (scale == 2.0) {
            image.setDotsPerMeterX(5669);
            image.setDotsPerMeterY(5669);
        }
        QPainter painter(&image);
        painter.scale(scale, scale);
        const QFontMetricsF full(documentFont(painter, 7, false, pointFonts), painter.device());
        QVERIFY2(full.horizontalAdvance(kVehicleLabel) > kVehicleStrip.height(),
                 "the label would fit whole; this test no longer shows the cut");
        const StripLabelFit fit = fitStripLabel(painter, kVehicleStrip, kVehicleLabel, pointFonts);
        const QFontMetricsF metrics(documentFont(painter, fit.size, false, pointFonts),
                                    painter.device());
        const int flags = Qt::AlignCenter | (fit.wrapped ? Qt::TextWordWrap : Qt::TextSingleLine);
        // The text is measured lying flat, so the strip's sides swap to 52.8 by 16. boundingRect
        // may return more than the rectangle it was given, which is how an overflow shows.
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, 52.8, 16), flags, kVehicleLabel);
        QVERIFY2(needed.width() <= 52.8 && needed.height() <= 16.0,
                 qPrintable(QString("%1 x %2").arg(needed.width()).arg(needed.height())));
        QVERIFY(fit.size >= 4.0);
    }

    void vehicleLabelStaysClearOfTheStripEnds()
    {
        const QImage image = preview({});
        QCOMPARE(image.size(), QSize(566, 106));
        // The strip is x 176..207 on the preview; its label is white on black.
        QVERIFY(lightPixels(image, QRect(178, 20, 28, 66)) > 100);
        // The count above shows that the label was drawn; without it an empty strip would pass
        // these checks on the outer three of the 106 rows.
        QCOMPARE(lightPixels(image, QRect(178, 0, 28, 3)), 0);
        QCOMPARE(lightPixels(image, QRect(178, 103, 28, 3)), 0);
    }

    void stripsAreBlackAndBlocksWhite()
    {
        const QImage image = preview({});
        for (const int x : {2, 14, 20, 444, 456, 470, 560}) {
            const bool strip = x < 16 || (x >= 176 && x < 208) || (x >= 436 && x < 458) || x >= 551;
            QCOMPARE(isLight(image.pixel(x, 104)), !strip);
        }
    }

    void textStaysInsideItsBlock()
    {
        QVariantMap fields = ovrant::test::sampleCalibrationFields();
        fields["WorkshopName"] = QString("Очень длинное название мастерской ").repeated(6);
        const QImage image = preview(fields);
        // The workshop block is x 16..175 on the preview; its inner rectangle ends
        // 2 points above the bottom edge, so the last rows stay white.
        QVERIFY(lightPixels(image, QRect(20, 4, 150, 96)) < 150 * 96);
        // All 450 pixels must be light, while the check above needs at least one dark pixel, so a
        // blank block fails.
        QCOMPARE(lightPixels(image, QRect(20, 103, 150, 3)), 150 * 3);
    }

    void drawingLeavesThePainterAsItWas()
    {
        QImage image(600, 120, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // Hint, scale, pen and font all differ from a new painter's defaults, so drawing code that
        // merely reset them would fail.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(2, 2);
        const QPen pen(Qt::blue, 2);
        const QFont font("Liberation Sans", 13);
        painter.setPen(pen);
        painter.setFont(font);
        const QTransform transform = painter.transform();
        DocumentRenderer::draw(painter, DocumentType::Sticker,
                               ovrant::test::sampleCalibrationFields(), true);
        QCOMPARE(painter.pen(), pen);
        QCOMPARE(painter.font(), font);
        QCOMPARE(painter.transform(), transform);
        QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
    }
};

OVRANT_GUI_TEST_MAIN(TestStickerLayout)
#include "tst_sticker_layout.moc"
