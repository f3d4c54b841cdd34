/*
 * Checks the helpers that draw document text, fonts and boxes. The field and font helpers run
 * against tables: Qt Test calls a slot once for each row added by the slot of the same name ending
 * in _data. The drawing helpers paint onto a white QImage, and the tests then count dark pixels in
 * rectangles worked out by hand, so a shifted padding or clip shows up as ink in the wrong place.
 * Further tests check that the painter's state survives and that the font mode leaves the lines
 * alone.
 */
#include "documents/document_primitives.h"
#include "documents/document_renderer.h"
#include "gui_test_main.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <cmath>

using namespace ovrant::documents;

namespace {

// Ink outside `allowed` on an image painted at one unit per pixel.
int inkOutside(const QImage& image, const QRect& allowed)
{
    // Pixels of grey 128 and lighter do not count, so a faint antialiased fringe just across the
    // edge is not taken for ink.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!allowed.contains(x, y) && qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

int inkInside(const QImage& image, const QRect& area)
{
    // bottom() and right() of a QRect are the last pixels inside it, hence the <=: QRect(55, 76,
    // 190, 12) covers rows 76 to 87. The area has to lie within the image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

QImage whiteImage(int w, int h)
{
    // A new QImage holds uninitialised memory; without the fill the ink counts would depend on
    // leftovers.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// 1200 characters, far more than a test cell holds, with a blank after each word so that the text
// can wrap.
const QString kLongText = QStringLiteral("слово ").repeated(200);

} // namespace

class TestDocumentPrimitives : public QObject {
    Q_OBJECT

private slots:
    void valueReadsTrimmedText_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QVariantMap{} << "";
        QTest::newRow("null") << QVariantMap{{"OrderNumber", QVariant()}} << "";
        QTest::newRow("blanks only") << QVariantMap{{"OrderNumber", " \t "}} << "";
        QTest::newRow("integer") << QVariantMap{{"OrderNumber", 42}} << "42";
        QTest::newRow("trimmed") << QVariantMap{{"OrderNumber", "  A 1 \n"}} << "A 1";
        QTest::newRow("case of the key counts") << QVariantMap{{"ordernumber", "x"}} << "";
    }

    void valueReadsTrimmedText()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(QString, expected);
        QCOMPARE(value(fields, "OrderNumber"), expected);
    }

    // The outer blanks have to go first: in the row with blanks around, the first blank is at
    // position 0 and the date would come out empty. Nothing is parsed as a date, so 06.05.2024
    // comes back as stored.
    void orderDateIsTheTextBeforeTheFirstBlank_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date and time") << "2024-05-06 10:11:12"
                                       << "2024-05-06";
        QTest::newRow("no blank") << "06.05.2024"
                                  << "06.05.2024";
        QTest::newRow("blanks around") << "  2024-05-06 10:11  "
                                       << "2024-05-06";
        QTest::newRow("empty") << ""
                               << "";
    }

    void orderDateIsTheTextBeforeTheFirstBlank()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(orderDate({{"OrderDate", stored}}), expected);
    }

    void reportFontTruncatesPointsAndRoundsPixels_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("pixelSized");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("pixelSize");
        // -1 is what QFont reports for the unit not in use. 8.5 gives 8 as points, but 9 as pixels
        // further down.
        QTest::newRow("8.5 points") << 8.5 << false << false << 8 << -1;
        QTest::newRow("9.5 points") << 9.5 << false << false << 9 << -1;
        QTest::newRow("5.8 points") << 5.8 << false << false << 5 << -1;
        QTest::newRow("8.5 pixels, bold") << 8.5 << true << true << -1 << 9;
        QTest::newRow("5.8 pixels") << 5.8 << false << true << -1 << 6;
        // 0.3 would round to 0, which is no valid pixel size, so the result is held at 1.
        QTest::newRow("0.3 pixels") << 0.3 << false << true << -1 << 1;
    }

    void reportFontTruncatesPointsAndRoundsPixels()
    {
        QFETCH(double, size);
        QFETCH(bool, bold);
        QFETCH(bool, pixelSized);
        QFETCH(int, pointSize);
        QFETCH(int, pixelSize);
        const QFont font = reportFont(size, bold, pixelSized);
        QCOMPARE(font.pointSize(), pointSize);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        QVERIFY(!font.italic());
        QCOMPARE(font.families().value(0), QString("Times New Roman"));
    }

    // QFontInfo tells which font was really matched, whereas reportFont() asks for Times New
    // Roman. The result therefore depends on the fonts and substitutions of the machine.
    void reportFontResolvesToLiberationSerif()
    {
        QCOMPARE(QFontInfo(reportFont(12, false, false)).family(), QString("Liberation Serif"));
    }

    void fontScaleFollowsTheHorizontalScale_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("pointFonts");
        QTest::addColumn<double>("scale");
        QTest::newRow("none") << QTransform() << true << 1.0;
        QTest::newRow("preview") << QTransform::fromScale(2, 2) << true << 2.0;
        // The sign is dropped, and a horizontal factor below 1 counts as 1. A turn by 90 degrees
        // leaves a horizontal factor of 0 and so gives 1 too.
        QTest::newRow("mirrored") << QTransform::fromScale(-3, 1) << true << 3.0;
        QTest::newRow("reduced") << QTransform::fromScale(0.5, 0.5) << true << 1.0;
        QTest::newRow("rotated") << QTransform().rotate(90) << true << 1.0;
        // Without point fonts the transform is ignored: 300 / 72 is about 4.17, yet the scale
        // stays 1.
        QTest::newRow("raster") << QTransform::fromScale(300.0 / 72, 300.0 / 72) << false << 1.0;
    }

    void fontScaleFollowsTheHorizontalScale()
    {
        QFETCH(QTransform, transform);
        QFETCH(bool, pointFonts);
        QFETCH(double, scale);
        QImage image = whiteImage(4, 4);
        QPainter painter(&image);
        painter.setWorldTransform(transform);
        QCOMPARE(reportFontScale(painter, pointFonts), scale);
    }

    // The preview (scale 2) must use the PDF's whole point sizes, halved: 8.5
    // prints at 8 points, so the preview font is 4; 7 is 3.5, not 3.
    void previewFontHalvesTheTruncatedSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("points");
        QTest::newRow("8.5") << 8.5 << 4.0;
        QTest::newRow("9.5") << 9.5 << 4.5;
        QTest::newRow("7") << 7.0 << 3.5;
        QTest::newRow("15") << 15.0 << 7.5;
        // Truncated first, then halved: 5.8 becomes 5 and then 2.5.
        QTest::newRow("5.8") << 5.8 << 2.5;
    }

    void previewFontHalvesTheTruncatedSize()
    {
        QFETCH(double, size);
        QFETCH(double, points);
        QImage image = whiteImage(4, 4);
        QPainter painter(&image);
        painter.scale(2, 2);
        QCOMPARE(documentFont(painter, size, false, true).pointSizeF(), points);
        // In pixel mode the painter's scale of 2 has no influence: 8.5 is still 9 pixels.
        QCOMPARE(documentFont(painter, size, false, false).pixelSize(), int(std::lround(size)));
    }

    void drawTextWrapsAndIsClippedAtTheInnerRectangle()
    {
        QImage image = whiteImage(300, 200);
        QPainter painter(&image);
        const QRectF cell(50, 50, 200, 40);
        drawText(painter, cell, kLongText, 8.5, Qt::AlignLeft | Qt::AlignTop, false, 5, false);
        painter.end();
        // The inner rectangle is 55..245 by 52..88.
        QCOMPARE(inkOutside(image, QRect(55, 52, 190, 36)), 0);
        // Several wrapped lines, not one cut line.
        QVERIFY(inkInside(image, QRect(55, 52, 190, 10)) > 50);
        // Rows 76 to 87 are the bottom of the inner rectangle, so ink here means that the text has
        // wrapped all the way down.
        QVERIFY(inkInside(image, QRect(55, 76, 190, 12)) > 50);
    }

    void lineValueKeepsOneLineAndCutsAtTheValueRectangle()
    {
        QImage image = whiteImage(300, 100);
        QPainter painter(&image);
        const QRectF row(20, 40, 200, 16);
        // The line break in the value must not start a new line: the first word alone would be too
        // short to reach x 200, where ink is expected below. The label's width of 60 ends it at 20
        // + 60 = 80.
        drawLineValue(painter, row, "Метка:", "первая\nвторая " + kLongText, 60, 8.5, false);
        painter.end();
        // Label 25..80, value 82..215, both 42..54.
        QCOMPARE(inkOutside(image, QRect(25, 42, 190, 12)), 0);
        QVERIFY(inkInside(image, QRect(200, 42, 15, 12)) > 0);
    }

    void primitivesLeaveThePainterAsTheyFoundIt()
    {
        QImage image = whiteImage(100, 100);
        QPainter painter(&image);
        // Pen and brush differ from those of a new painter, so a helper that reset them to the
        // defaults instead of restoring them would fail.
        const QPen pen(Qt::red, 3, Qt::DashLine);
        const QBrush brush(Qt::green);
        QFont font("Liberation Sans", 21);
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.setFont(font);
        drawText(painter, QRectF(0, 0, 50, 50), "abc", 8.5, Qt::AlignCenter, true, 5, true);
        drawBox(painter, QRectF(10, 10, 50, 50), 0.8);
        drawLineValue(painter, QRectF(0, 60, 100, 20), "a:", "b", 30, 8.5, true);
        QCOMPARE(painter.pen(), pen);
        QCOMPARE(painter.brush(), brush);
        QCOMPARE(painter.font(), font);
    }

    // The font mode changes font sizes only: boxes and lines stay where they are.
    void fontModeKeepsTheGeometry()
    {
        // 595 × 842 points at two pixels each. 5669 dots per metre are 144 dpi, so a 4 point font
        // is 8 pixels high and the painter's scale makes it 16, which is 8 points on this page.
        // The resolution is set before the painter opens because point fonts take it from the
        // device.
        QImage pointImage = whiteImage(1190, 1684);
        QImage pixelImage = whiteImage(1190, 1684);
        for (QImage* image : {&pointImage, &pixelImage}) {
            image->setDotsPerMeterX(5669);
            image->setDotsPerMeterY(5669);
            QPainter painter(image);
            painter.scale(2, 2);
            DocumentRenderer::draw(painter, DocumentType::Certificate, {}, image == &pointImage);
        }
        QVERIFY(pointImage != pixelImage); // the texts differ in size
        auto column = [](const QImage& image, int x) {
            QVector<bool> dark;
            for (int y = 0; y < image.height(); ++y)
                dark << (qGray(image.pixel(x, y)) < 128);
            return dark;
        };
        auto row = [](const QImage& image, int y) {
            QVector<bool> dark;
            for (int x = 0; x < image.width(); ++x)
                dark << (qGray(image.pixel(x, y)) < 128);
            return dark;
        };
        // Positions are image pixels, twice the document units: 424 is x 212. Whole columns are
        // compared, so text that crosses one differently in the two modes fails as well.
        for (const int x : {85, 86, 424, 1104, 1105})
            QCOMPARE(column(pointImage, x), column(pixelImage, x));
        for (const int y : {58, 284, 340, 550, 1072, 1268, 1336})
            QVERIFY2(row(pointImage, y) == row(pixelImage, y), qPrintable(QString::number(y)));
        // Two blank columns would also compare equal, so at least this one must really hold a
        // line.
        QVERIFY(column(pointImage, 85).contains(true));
    }

    void boxIsAnOutlineWithoutFill()
    {
        QImage image = whiteImage(100, 100);
        QPainter painter(&image);
        // The brush is set on purpose: the box has to ignore it and leave its middle white.
        painter.setBrush(Qt::red);
        drawBox(painter, QRectF(10, 10, 60, 60), 2);
        painter.end();
        QCOMPARE(QColor(image.pixel(40, 40)), QColor(Qt::white));
        // A pen 2 wide lies half on either side of the edge, so the left line covers x 9 to 11.
        // The lower edge is at y 10 + 60 = 70.
        QCOMPARE(QColor(image.pixel(10, 40)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(40, 70)), QColor(Qt::black));
    }
};

OVRANT_GUI_TEST_MAIN(TestDocumentPrimitives)
#include "tst_document_primitives.moc"
