/*
 * Checks the way from print options to paper. The first tables feed option maps to printSettings()
 * and compare the resulting copies, modes, page layout and printer name; others cover the label
 * size check, the virtual printer check and the placement on the page. The remaining tests call
 * DocumentRenderer itself: they expect refusals with exact messages for printers that cannot be
 * used, and print into a PDF whose images are then listed with pdfimages. No dialog is meant to
 * open and no real printer is needed.
 */
#include "calibration_document_fields.h"
#include "documents/document_print_settings.h"
#include "documents/document_renderer.h"
#include "gui_test_main.h"
#include "poppler_tools.h"

#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ovrant::documents;

class TestDocumentPrinting : public QObject {
    Q_OBJECT

private slots:
    // Copies are held between 1 and 99: 0 and -5 become 1, 250 becomes 99, and text that is no
    // number counts as 1. An unknown value falls back to the default instead of raising an error.
    void optionsMapOntoThePrinter_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("duplex");
        QTest::addColumn<int>("colorMode");
        QTest::addColumn<bool>("fitToPage");
        const int cert = int(DocumentType::Certificate);
        const int sticker = int(DocumentType::Sticker);
        // Kept as int because a QTest column accepts only values of exactly its declared type; a
        // bare QPrinter enumerator streamed into an int column would stop the test. The casts in
        // the rows below are there for the same reason.
        const int none = QPrinter::DuplexNone;
        const int colour = QPrinter::Color;
        QTest::newRow("defaults") << cert << QVariantMap{} << 1 << none << colour << true;
        QTest::newRow("copies 0") << cert << QVariantMap{{"copies", 0}} << 1 << none << colour
                                  << true;
        QTest::newRow("copies -5")
            << cert << QVariantMap{{"copies", -5}} << 1 << none << colour << true;
        QTest::newRow("copies text")
            << cert << QVariantMap{{"copies", "много"}} << 1 << none << colour << true;
        QTest::newRow("copies 250")
            << cert << QVariantMap{{"copies", 250}} << 99 << none << colour << true;
        QTest::newRow("copies 7") << cert << QVariantMap{{"copies", 7}} << 7 << none << colour
                                  << true;
        QTest::newRow("duplex 1") << cert << QVariantMap{{"duplex", 1}} << 1
                                  << int(QPrinter::DuplexLongSide) << colour << true;
        QTest::newRow("duplex 2") << cert << QVariantMap{{"duplex", 2}} << 1
                                  << int(QPrinter::DuplexShortSide) << colour << true;
        // Only 1 (long side) and 2 (short side) switch duplex on; 3 prints single-sided.
        QTest::newRow("duplex 3") << cert << QVariantMap{{"duplex", 3}} << 1 << none << colour
                                  << true;
        QTest::newRow("greyscale") << cert << QVariantMap{{"color", false}} << 1 << none
                                   << int(QPrinter::GrayScale) << true;
        QTest::newRow("certificate at natural size")
            << cert << QVariantMap{{"fitToPage", false}} << 1 << none << colour << false;
        // A sticker ignores the option and stays fitted, while the certificate in the row above
        // obeys it.
        QTest::newRow("sticker always fitted")
            << sticker << QVariantMap{{"fitToPage", false}} << 1 << none << colour << true;
    }

    void optionsMapOntoThePrinter()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, options);
        QFETCH(int, copies);
        QFETCH(int, duplex);
        QFETCH(int, colorMode);
        QFETCH(bool, fitToPage);
        const PrintSettings settings = printSettings(DocumentType(type), options);
        QCOMPARE(settings.copies, copies);
        QCOMPARE(int(settings.duplex), duplex);
        QCOMPARE(int(settings.colorMode), colorMode);
        QCOMPARE(settings.fitToPage, fitToPage);
    }

    // Paper and full page are independent: the rows expect fullPage for certificates and not for
    // stickers, whatever paper is chosen. Without a usable paper option the document's own size
    // applies, A4 or the 100 × 18.6 mm tape.
    void printerPaperAndModes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QSizeF>("paperMm");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("driverTape");
        QTest::addColumn<bool>("fullPage");
        const int cert = int(DocumentType::Certificate);
        const int sticker = int(DocumentType::Sticker);
        const QSizeF a4(210, 297);
        const QSizeF tape(100, 18.6);
        QTest::newRow("certificate default")
            << cert << QVariantMap{} << a4 << false << false << true;
        QTest::newRow("sticker default")
            << sticker << QVariantMap{} << tape << false << false << false;
        QTest::newRow("A5") << cert << QVariantMap{{"paper", "A5"}} << QSizeF(148, 210) << false
                            << false << true;
        QTest::newRow("Letter") << sticker << QVariantMap{{"paper", "Letter"}}
                                << QSizeF(215.9, 279.4) << false << false << false;
        // Option values are matched with their case, so "a5" is unknown and the sticker keeps its
        // tape. The same goes for "Landscape" at the end of the table.
        QTest::newRow("a5 is not A5")
            << sticker << QVariantMap{{"paper", "a5"}} << tape << false << false << false;
        QTest::newRow("certificate on sticker paper")
            << cert << QVariantMap{{"paper", "sticker"}} << tape << false << false << true;
        // "driver" has a meaning for stickers only. A certificate ignores it, while the sticker
        // below sets driverTape and still carries the tape size in its layout.
        QTest::newRow("certificate driver is A4")
            << cert << QVariantMap{{"paper", "driver"}} << a4 << false << false << true;
        QTest::newRow("sticker driver tape")
            << sticker << QVariantMap{{"paper", "driver"}} << tape << false << true << false;
        // The expected size stays 210 × 297 because QPageLayout keeps the page size upright and
        // stores the orientation separately.
        QTest::newRow("landscape")
            << cert << QVariantMap{{"orientation", "landscape"}} << a4 << true << false << true;
        QTest::newRow("Landscape is portrait")
            << cert << QVariantMap{{"orientation", "Landscape"}} << a4 << false << false << true;
    }

    void printerPaperAndModes()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, options);
        QFETCH(QSizeF, paperMm);
        QFETCH(bool, landscape);
        QFETCH(bool, driverTape);
        QFETCH(bool, fullPage);
        const PrintSettings settings = printSettings(DocumentType(type), options);
        const QSizeF mm = settings.layout.pageSize().size(QPageSize::Millimeter);
        // The margin of 0.2 mm leaves room for sizes held in whole points: 283 × 53 points are
        // 99.8 × 18.7 mm, not quite 100 × 18.6.
        QVERIFY2(std::abs(mm.width() - paperMm.width()) < 0.2 &&
                     std::abs(mm.height() - paperMm.height()) < 0.2,
                 qPrintable(QString("%1 x %2").arg(mm.width()).arg(mm.height())));
        QCOMPARE(settings.layout.orientation() == QPageLayout::Landscape, landscape);
        QCOMPARE(settings.layout.margins(), QMarginsF(0, 0, 0, 0));
        QCOMPARE(settings.driverTape, driverTape);
        QCOMPARE(settings.fullPage, fullPage);
    }

    // The name is passed on exactly as given, and whether to use the default printer is a separate
    // flag. An absent name becomes the default word and an empty one stays empty, yet both set the
    // flag. " HP " keeps its blanks, so it has to match a printer in that form.
    void printerNameKeepsItsText_data()
    {
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("useDefault");
        QTest::newRow("absent") << QVariantMap{} << "По умолчанию" << true;
        QTest::newRow("empty") << QVariantMap{{"printerName", ""}} << "" << true;
        QTest::newRow("default") << QVariantMap{{"printerName", "По умолчанию"}} << "По умолчанию"
                                 << true;
        QTest::newRow("named, untrimmed")
            << QVariantMap{{"printerName", " HP "}} << " HP " << false;
    }

    void printerNameKeepsItsText()
    {
        QFETCH(QVariantMap, options);
        QFETCH(QString, name);
        QFETCH(bool, useDefault);
        const PrintSettings settings = printSettings(DocumentType::Certificate, options);
        QCOMPARE(settings.printerName, name);
        QCOMPARE(settings.useDefaultPrinter, useDefault);
    }

    // The rows sit close to the limits. The short side passes at 17 but not at 16.5, and at 40 but
    // not at 62; the long side passes at 80 but not at 79, and at 500 but not at 510.
    void labelTapeCheck_data()
    {
        QTest::addColumn<QPageSize>("size");
        QTest::addColumn<bool>("label");
        auto mm = [](double w, double h) {
            // The default policy would let QPageSize snap to a standard size that is nearly the
            // same, and the values close to a limit would shift.
            return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        };
        QTest::newRow("sticker") << mm(100, 18.6) << true;
        QTest::newRow("29 x 90") << mm(29, 90) << true;
        QTest::newRow("17 x 80") << mm(17, 80) << true;
        QTest::newRow("40 x 500") << mm(40, 500) << true;
        // The sides are compared by length, not as width and height, so a tape lying on its side
        // passes too.
        QTest::newRow("90 x 29 turned") << mm(90, 29) << true;
        QTest::newRow("62 x 100") << mm(62, 100) << false;
        QTest::newRow("16.5 x 80") << mm(16.5, 80) << false;
        QTest::newRow("29 x 79") << mm(29, 79) << false;
        QTest::newRow("29 x 510") << mm(29, 510) << false;
        QTest::newRow("A4") << QPageSize(QPageSize::A4) << false;
        QTest::newRow("invalid") << QPageSize() << false;
    }

    void labelTapeCheck()
    {
        QFETCH(QPageSize, size);
        QFETCH(bool, label);
        QCOMPARE(isLabelPageSize(size), label);
    }

    // The word is found anywhere in the name and in any case. The default printer's name matters
    // only if no printer is named, that is for an empty name or the default word: a real printer
    // passes even when the default one is virtual.
    void oneNotePrinters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<bool>("oneNote");
        QTest::newRow("OneNote") << "OneNote"
                                 << "HP" << true;
        QTest::newRow("blanks and case") << "  Send To ONENOTE 2016 "
                                         << "HP" << true;
        QTest::newRow("real printer") << "HP LaserJet"
                                      << "OneNote" << false;
        QTest::newRow("empty, OneNote default") << ""
                                                << "OneNote (Desktop)" << true;
        QTest::newRow("default word, OneNote default") << "По умолчанию"
                                                       << "onenote" << true;
        QTest::newRow("blank name, real default") << "   "
                                                  << "HP" << false;
    }

    void oneNotePrinters()
    {
        QFETCH(QString, name);
        QFETCH(QString, defaultName);
        QFETCH(bool, oneNote);
        QCOMPARE(isOneNotePrinterName(name, defaultName), oneNote);
    }

    void virtualPrinterIsRefusedBeforeAnyPrinter()
    {
        QString error;
        // It reads like a cancel but is a failure.
        DocumentRenderer::PrintFailure failure = DocumentRenderer::PrintFailure::None;
        // The name has blanks around it and further words after the match, so an exact comparison
        // would miss it. No default printer is required, since the refusal comes before one is
        // looked for.
        QVERIFY(!DocumentRenderer::printWithOptions(DocumentType::Certificate, {},
                                                    {{"printerName", " OneNote for Windows 10 "}},
                                                    &error, &failure));
        QVERIFY(failure == DocumentRenderer::PrintFailure::Failed);
        QCOMPARE(error, QString("Печать отменена: OneNote является виртуальным принтером и не "
                                "используется приложением."));
        // print() takes the printer name directly and has a message of its own, which must replace
        // the one left in error by the call above.
        QVERIFY(!DocumentRenderer::print(DocumentType::Sticker, {}, "onenote", &error));
        QCOMPARE(error, QString("Печать пропущена: выбран виртуальный принтер OneNote. "
                                "Сформированный PDF сохранён без запуска OneNote."));
    }

    // Fitting uses the smaller of the two ratios and centres the rest. For the enlarged row that
    // is min(200 / 100, 400 / 100) = 2, so 200 × 200 at y (400 - 200) / 2 = 100.
    void placementFitsOrCentres_data()
    {
        QTest::addColumn<QRectF>("page");
        QTest::addColumn<QSizeF>("natural");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QRectF>("target");
        QTest::newRow("same size")
            << QRectF(0, 0, 2480, 3508) << QSizeF(2480, 3508) << true << QRectF(0, 0, 2480, 3508);
        QTest::newRow("enlarged") << QRectF(0, 0, 200, 400) << QSizeF(100, 100) << true
                                  << QRectF(0, 100, 200, 200);
        // Here the height decides: 2480 / 3508 is about 0.707, so the width becomes about 1753 and
        // the left edge about 877.
        QTest::newRow("landscape page, fitted to its height")
            << QRectF(0, 0, 3508, 2480) << QSizeF(2480, 3508) << true
            << QRectF((3508 - 2480 * 2480.0 / 3508) / 2, 0, 2480 * 2480.0 / 3508, 2480);
        // Without fitting, the document may stick out of the page: the top edge is (2480 - 3508) /
        // 2 = -514.
        QTest::newRow("natural size centred") << QRectF(0, 0, 3508, 2480) << QSizeF(2480, 3508)
                                              << false << QRectF(514, -514, 2480, 3508);
        // The page's own offset is added in: at scale 2 the size is 1000 × 200, and y is 50 + (500
        // - 200) / 2 = 200.
        QTest::newRow("printable area offset") << QRectF(100, 50, 1000, 500) << QSizeF(500, 100)
                                               << true << QRectF(100, 200, 1000, 200);
    }

    void placementFitsOrCentres()
    {
        QFETCH(QRectF, page);
        QFETCH(QSizeF, natural);
        QFETCH(bool, fit);
        QFETCH(QRectF, target);
        const QRectF placed = placeOnPage(page, natural, fit);
        // The edges come out of divisions, so they are compared with a small absolute bound, which
        // also works where the target is 0.
        QVERIFY2(std::abs(placed.x() - target.x()) < 1e-6 &&
                     std::abs(placed.y() - target.y()) < 1e-6 &&
                     std::abs(placed.width() - target.width()) < 1e-6 &&
                     std::abs(placed.height() - target.height()) < 1e-6,
                 qPrintable(QString("%1 %2 %3 %4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())));
    }

    void documentSizes()
    {
        QCOMPARE(DocumentRenderer::documentSizePoints(DocumentType::Certificate), QSizeF(595, 842));
        // 100 × 18.6 mm are 283.5 × 52.7 points, held as whole numbers.
        QCOMPARE(DocumentRenderer::documentSizePoints(DocumentType::Sticker), QSizeF(283, 53));
        const QPageLayout layout = DocumentRenderer::pageLayout(DocumentType::Certificate);
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(layout.margins(), QMarginsF(0, 0, 0, 0));
        QCOMPARE(layout.units(), QPageLayout::Point);
    }

    // The printer gets one 300 dpi raster of the document.
    void printerReceivesOneRaster_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("raster");
        // Points times 300 / 72, rounded: 595 gives 2479.2 and 842 gives 3508.3. For the sticker,
        // 283 gives 1179.2 and 53 gives 220.8, hence 221.
        QTest::newRow("certificate") << int(DocumentType::Certificate) << QSize(2479, 3508);
        QTest::newRow("sticker") << int(DocumentType::Sticker) << QSize(1179, 221);
    }

    void printerReceivesOneRaster()
    {
        if (QStandardPaths::findExecutable("pdfimages").isEmpty())
            QSKIP("poppler-utils are missing; scripts/setup installs them");
        QFETCH(int, type);
        QFETCH(QSize, raster);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("printed.pdf");
        {
            // The printer lives in its own block so that it is destroyed, and the PDF complete,
            // before pdfimages reads the file.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // Full page makes the drawing area the whole sheet rather than the part inside the
            // margins.
            printer.setFullPage(true);
            printer.setPageLayout(DocumentRenderer::pageLayout(DocumentType(type)));
            QString error;
            QVERIFY2(DocumentRenderer::paintPrinter(printer, DocumentType(type),
                                                    ovrant::test::sampleCalibrationFields(), true,
                                                    &error),
                     qPrintable(error));
        }
        // Empty parts are skipped because the output ends in a line break, which would otherwise
        // count as a fourth line.
        const QStringList lines =
            ovrant::test::runTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
        // Two header lines, then one line per image: page num type width height ...
        QCOMPARE(lines.size(), 3);
        // The tool pads its columns with several blanks; simplified() reduces them to one, so that
        // index 3 is the width and index 4 the height.
        const QStringList columns = lines.at(2).simplified().split(' ');
        QCOMPARE(columns.value(3).toInt(), raster.width());
        QCOMPARE(columns.value(4).toInt(), raster.height());
    }

    // A named printer that does not exist is an error on both routes, with the same text; neither
    // falls back to the default printer.
    void unknownPrinterIsNotFound()
    {
        QString error;
        QVERIFY(!DocumentRenderer::printWithOptions(
            DocumentType::Certificate, {}, {{"printerName", "ovrant-no-such-printer"}}, &error));
        QCOMPARE(error, QString("Принтер не найден: ovrant-no-such-printer"));
        QVERIFY(!DocumentRenderer::print(DocumentType::Certificate, {}, "ovrant-no-such-printer",
                                         &error));
        QCOMPARE(error, QString("Принтер не найден: ovrant-no-such-printer"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after the
// definition.
OVRANT_GUI_TEST_MAIN(TestDocumentPrinting)
#include "tst_document_printing.moc"
