/*
 * Renders a calibration certificate and a sticker to PDF and to preview PNG, then judges them from
 * outside: poppler tools read back page data, fonts and words, and dark pixels are counted in
 * rendered pages. initTestCase writes one PDF of each kind from the sample fields, and the
 * table-driven tests of words and lines only read those two. A test that needs other fields writes
 * its own file under another name, so the shared ones stay as they were. Positions are in points
 * from the top left corner with y growing downwards; at 72 dpi a point is one pixel, at 144 dpi it
 * is two.
 */
#include "calibration_document_fields.h"
#include "documents/document_renderer.h"
#include "gui_test_main.h"
#include "poppler_tools.h"
#include "storage/app_paths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

using ovrant::documents::DocumentRenderer;
using ovrant::documents::DocumentType;
using ovrant::storage::AppPaths;
using ovrant::test::pdfInfoValue;
using ovrant::test::runTool;

namespace {

// The point of a word's box that is compared with the expected position. Text set from the left
// keeps its left edge whatever its width, centred text its middle and right-aligned text its right
// edge. The enum is unscoped and travels through the test table as int.
enum Anchor { LeftTop, LeftMiddle, Centre, RightTop };

bool isDark(QRgb pixel)
{
    // qGray weighs the three colours into 0..255 and ignores alpha. The threshold at half drops
    // the pale pixels that antialiasing leaves around letters, so a band next to text can still
    // count as empty.
    return qGray(pixel) < 128;
}

// Rightmost or leftmost column with ink in a band of the image, -1 if none.
int inkColumn(const QImage& image, const QRect& band, bool leftmost)
{
    // -1 doubles as the "nothing yet" mark: the first dark pixel is taken whatever its column, and
    // later ones replace it only when they lie further out on the wanted side.
    int found = -1;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (!isDark(image.pixel(x, y)))
                continue;
            if (found < 0 || (leftmost ? x < found : x > found))
                found = x;
        }
    }
    return found;
}

// The band has to lie within the image, because QImage::pixel has no meaningful answer outside it.
// QRect's bottom() and right() are the last row and column inside, hence the <= in the loops:
// QRect(414, 770, 84, 2) covers rows 770 and 771 and columns 414 to 497.
int darkPixels(const QImage& image, const QRect& band)
{
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            count += isDark(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TestCalibrationDocumentPdf : public QObject {
    Q_OBJECT

private:
    // Paths of the two shared PDFs, set once in initTestCase. Writing to either path in a later
    // test would change what the tests after it read.
    QString m_certificate;
    QString m_sticker;

    QString writeCertificate(const QString& name, const QVariantMap& fields)
    {
        // The path is returned even when writing fails, with only a warning logged, so a caller
        // learns of the failure from its own checks on the file. QVERIFY2 cannot stand here: it
        // leaves the function with a bare return, and this one returns a QString.
        const QString path = AppPaths::certificateDirectory() + "/" + name;
        QString error;
        if (!DocumentRenderer::writePdf(path, DocumentType::Certificate, fields, &error))
            qWarning() << error;
        return path;
    }

private slots:
    void initTestCase()
    {
        // A skip inside initTestCase skips the whole class, so a machine without the tools reports
        // skipped tests and not failed ones.
        for (const char* tool : {"pdfinfo", "pdffonts", "pdftotext", "pdftoppm", "pdfimages"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP("poppler-utils are missing; scripts/setup installs them");
        }
        // Qt Test runs initTestCase before the data functions and the tests, which is why they can
        // use both paths without checking them.
        m_certificate = writeCertificate("cert.pdf", ovrant::test::sampleCalibrationFields());
        m_sticker = AppPaths::stickerDirectory() + "/sticker.pdf";
        QString error;
        QVERIFY2(DocumentRenderer::writePdf(m_sticker, DocumentType::Sticker,
                                            ovrant::test::sampleCalibrationFields(), &error),
                 qPrintable(error));
    }

    void certificateIsOneA4PageWithItsTitleAndCreator()
    {
        const QString info = runTool("pdfinfo", {m_certificate});
        QCOMPARE(pdfInfoValue(info, "Pages"), QString("1"));
        // A4 is 210 x 297 mm, or 595.28 x 841.89 points; the page is expected in whole points. The
        // pixel tests below rely on the same 595 x 842.
        QCOMPARE(pdfInfoValue(info, "Page size"), QString("595 x 842 pts (A4)"));
        QCOMPARE(pdfInfoValue(info, "Title"), QString("Сертификат"));
        QCOMPARE(pdfInfoValue(info, "Creator"), QString("OvrantQt"));
    }

    void stickerIsOneTapePage()
    {
        const QString info = runTool("pdfinfo", {m_sticker});
        QCOMPARE(pdfInfoValue(info, "Pages"), QString("1"));
        // About 100 x 19 mm. Twice these numbers, 566 x 106, is the size expected of the sticker's
        // preview.
        QCOMPARE(pdfInfoValue(info, "Page size"), QString("283 x 53 pts"));
        QCOMPARE(pdfInfoValue(info, "Title"), QString("Наклейка"));
        QCOMPARE(pdfInfoValue(info, "Creator"), QString("OvrantQt"));
    }

    void fontsAreEmbeddedLiberation()
    {
        // pdffonts prints two heading lines, the column names and a row of dashes, which mid(2)
        // drops below.
        const QStringList lines = runTool("pdffonts", {m_certificate}).split('\n');
        QStringList faces;
        for (const QString& line : lines.mid(2)) {
            // The "emb" column is counted from the end because the type before it may be one word
            // or more. A row ends in emb, sub, uni, object number and generation, so with nine
            // columns 9 - 5 = 4 is the fifth one, whatever the type's length.
            const QStringList columns = line.simplified().split(' ');
            // The output ends in a newline, so the last piece is empty and splits into a single
            // empty column.
            if (columns.size() < 4)
                continue;
            faces << columns.first();
            // name, type (two words), encoding, then "emb".
            QCOMPARE(columns.at(columns.size() - 5), QString("yes"));
        }
        // contains() on a list compares whole entries: the bold face alone would not satisfy the
        // check for the regular one.
        QVERIFY2(faces.contains("LiberationSerif"), qPrintable(faces.join(',')));
        QVERIFY2(faces.contains("LiberationSerif-Bold"), qPrintable(faces.join(',')));
    }

    void labelsStandAtTheirPlaces_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The certificate prints the day it is made, even from an empty field map, so the expected
        // word has to be worked out at run time.
        const QString today = QDate::currentDate().toString("dd.MM.yyyy");
        // With LeftMiddle, y is the middle of the line. A label and its value therefore share one
        // y, here 43.0, and differ only in x, 402 against 450.
        QTest::newRow("order label") << "Заказ" << int(LeftMiddle) << 402.0 << 43.0;
        QTest::newRow("order number") << "1234" << int(LeftMiddle) << 450.0 << 43.0;
        QTest::newRow("date label") << "Дата:" << int(LeftMiddle) << 402.0 << 71.5;
        QTest::newRow("today") << today << int(LeftMiddle) << 450.0 << 71.5;
        // 169.75 is the midpoint between 42.5 and the divider at x 297; the tachograph header
        // further down is centred on the same x.
        QTest::newRow("customer header") << "Заказчик" << int(Centre) << 169.75 << 133.5;
        QTest::newRow("customer name") << "ООО" << int(LeftTop) << 47.5 << 144.0;
        QTest::newRow("customer phone") << "000-00-00" << int(LeftTop) << 72.0 << 196.0;
        QTest::newRow("workshop address") << "101000," << int(LeftTop) << 302.0 << 172.0;
        QTest::newRow("tachograph header") << "Тахограф" << int(Centre) << 169.75 << 266.5;
        QTest::newRow("maker label") << "Производитель:" << int(LeftMiddle) << 47.5 << 281.0;
        QTest::newRow("maker") << "Атолл" << int(LeftMiddle) << 128.5 << 281.0;
        QTest::newRow("registration") << "А123ВС77" << int(LeftMiddle) << 383.0 << 281.0;
        QTest::newRow("crypto module") << "987654321" << int(LeftMiddle) << 128.5 << 329.0;
        QTest::newRow("odometer") << "123456" << int(LeftMiddle) << 383.0 << 329.0;
        QTest::newRow("calibration date") << "2024-05-06" << int(LeftMiddle) << 131.5 << 398.0;
        QTest::newRow("K") << "8002" << int(LeftMiddle) << 131.5 << 427.0;
        QTest::newRow("next calibration") << "2027-05-06" << int(LeftMiddle) << 424.0 << 398.0;
        QTest::newRow("L") << "3250" << int(LeftMiddle) << 424.0 << 427.0;
        QTest::newRow("setup table") << "Стойка" << int(LeftTop) << 302.0 << 478.0;
        QTest::newRow("inspection") << "Да" << int(LeftTop) << 302.0 << 538.0;
        QTest::newRow("manipulation") << "Нет" << int(LeftTop) << 302.0 << 555.0;
        QTest::newRow("note") << "Эксплуатация" << int(LeftTop) << 47.5 << 636.0;
        QTest::newRow("responsible") << "Ответственный:" << int(LeftMiddle) << 47.5 << 740.0;
        QTest::newRow("responsible name") << "Петров" << int(LeftMiddle) << 124.5 << 740.0;
        QTest::newRow("master name") << "Иванов" << int(LeftMiddle) << 94.5 << 769.0;
        QTest::newRow("signature") << "Подпись:" << int(LeftTop) << 365.0 << 762.0;
        // The only right-aligned word: its right edge is fixed at 548, and its left edge follows
        // from the width of the text.
        QTest::newRow("stamp") << "М.П." << int(RightTop) << 548.0 << 762.0;
    }

    void labelsStandAtTheirPlaces()
    {
        QFETCH(QString, word);
        QFETCH(int, anchor);
        QFETCH(double, x);
        QFETCH(double, y);
        // The same word may be printed in several places, so the occurrence nearest to the
        // expected point is the one judged. The start value also tells a missing word from a
        // misplaced one, and each gets its own message.
        double best = std::numeric_limits<double>::max();
        QPointF found;
        for (const auto& w : ovrant::test::pdfWords(m_certificate)) {
            if (w.text != word)
                continue;
            QPointF at;
            switch (anchor) {
            case LeftTop:
                at = {w.xMin, w.yMin};
                break;
            case LeftMiddle:
                at = {w.xMin, (w.yMin + w.yMax) / 2};
                break;
            case Centre:
                at = {(w.xMin + w.xMax) / 2, (w.yMin + w.yMax) / 2};
                break;
            // Stands for RightTop, the one anchor without a case of its own.
            default:
                at = {w.xMax, w.yMin};
                break;
            }
            const double distance = std::hypot(at.x() - x, at.y() - y);
            if (distance < best) {
                best = distance;
                found = at;
            }
        }
        QVERIFY2(best < std::numeric_limits<double>::max(), "word not on the page");
        // The tolerance applies to each axis separately: for an expected 402, 43 a word at 403.2,
        // 44.1 passes and one at 403.6, 43 does not.
        QVERIFY2(std::abs(found.x() - x) <= 1.5 && std::abs(found.y() - y) <= 1.5,
                 qPrintable(QString("found at %1, %2").arg(found.x()).arg(found.y())));
    }

    // Each label of the certificate with the value printed beside it: the
    // label at its place, and at the value's place on the same line the
    // field's own value (every field of the map is distinct).
    void labelsCarryTheirOwnValues_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("labelX");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("valueX");
        // The double parameters let the rows below pass plain integers. Streaming 402 straight
        // into a double column would be refused, since Qt Test checks that each value has exactly
        // the column's type.
        const auto row = [](const char* name, const char* label, double labelX, double y,
                            const QString& value, double valueX) {
            QTest::newRow(name) << QString::fromUtf8(label) << labelX << y << value << valueX;
        };
        row("order", "Заказ", 402, 43, "1234", 450);
        row("date", "Дата:", 402, 71.5, QDate::currentDate().toString("dd.MM.yyyy"), 450);
        row("maker", "Производитель:", 47.5, 281, "Атолл", 128.5);
        // A label of several words is named by its first one, because pdfWords yields single
        // words.
        row("registration", "Рег.", 302, 281, "А123ВС77", 383);
        row("tachograph model", "Модель:", 47.5, 293, "Зефал", 128.5);
        row("vehicle make", "Марка:", 302, 293, "КАМАЗ", 383);
        row("serial number", "Серийный", 47.5, 305, "0012345", 128.5);
        row("vehicle model", "Модель:", 302, 305, "65115", 383);
        // "Дата" opens two rows, this one at y 317 and the calibration date at y 398. Only the y
        // keeps them apart, just as "Модель:" stands at y 293 on the left and y 305 on the right.
        row("date of manufacture", "Дата", 47.5, 317, "2023-01-01", 128.5);
        row("VIN", "VIN:", 302, 317, "XTC65115001234567", 383);
        row("crypto module", "СКЗИ:", 47.5, 329, "987654321", 128.5);
        row("odometer", "Одометр,", 302, 329, "123456", 383);
        row("calibration date", "Дата", 47.5, 398, "2024-05-06", 131.5);
        row("W", "W", 47.5, 412, "8001", 131.5);
        row("K", "K", 47.5, 427, "8002", 131.5);
        row("next calibration", "Следующая", 302, 398, "2027-05-06", 424);
        row("tyres", "Маркировка", 302, 412, "315/80R22.5", 424);
        row("L", "L,", 302, 427, "3250", 424);
        row("responsible", "Ответственный:", 47.5, 740, "Петров", 124.5);
        row("master", "Мастер:", 47.5, 769, "Иванов", 94.5);
    }

    void labelsCarryTheirOwnValues()
    {
        QFETCH(QString, label);
        QFETCH(double, labelX);
        QFETCH(double, y);
        QFETCH(QString, value);
        QFETCH(double, valueX);
        bool labelFound = false;
        QString printed;
        for (const auto& w : ovrant::test::pdfWords(m_certificate)) {
            const double middle = (w.yMin + w.yMax) / 2;
            // Lines in the tables are at least 12 points apart (281, 293, 305), so a tolerance of
            // 1.5 cannot let in a word from the neighbouring row.
            if (std::abs(middle - y) > 1.5)
                continue;
            if (w.text == label && std::abs(w.xMin - labelX) <= 1.5)
                labelFound = true;
            // Matching on the left edge takes only the first word of a value: "Зефал" is expected
            // for the model, though more text follows it. With nothing at that place printed stays
            // empty, and the comparison shows which value was expected.
            if (std::abs(w.xMin - valueX) <= 1.5)
                printed = w.text;
        }
        QVERIFY(labelFound);
        QCOMPARE(printed, value);
    }

    void signatureLineIsDrawn()
    {
        // The band checked for the line runs from column 414 to 497, a little inside both ends,
        // and is two rows high so that the line may fall into either row. One full row gives 84
        // dark pixels, of which 80 are required.
        const QImage page = ovrant::test::pdfPageImage(
            m_certificate, AppPaths::certificateDirectory() + "/signature", 72);
        QCOMPARE(page.size(), QSize(595, 842));
        // The line from x 412 to 500 at y 771, between "Подпись:" and "М.П.".
        QVERIFY(darkPixels(page, QRect(414, 770, 84, 2)) >= 80);
        // Rows 766 to 768, just above, must be blank. Without this a filled block or a stretch of
        // text could pass for the line.
        QCOMPARE(darkPixels(page, QRect(414, 766, 84, 3)), 0);
    }

    void longNoteIsClippedInsideItsCell()
    {
        QVariantMap fields = ovrant::test::sampleCalibrationFields();
        // The phrase is 26 characters long, so the note comes to 779 after trimming, meant to
        // overfill an inner height of 30 points.
        fields["Note"] = QString("особая отметка мастерской ").repeated(30).trimmed();
        const QString pdf = writeCertificate("long-note.pdf", fields);
        const QImage page =
            ovrant::test::pdfPageImage(pdf, AppPaths::certificateDirectory() + "/long-note", 72);
        // The size comes first because the bands are given in pixels of exactly this scale; a
        // rendering that failed also stops here, before any pixel is read. The blank band checked
        // last covers rows 670 to 727, between the note's box and the row centred on y 740.
        QCOMPARE(page.size(), QSize(595, 842));
        // Text inside the cell's inner rectangle (636..666) ...
        QVERIFY(darkPixels(page, QRect(46, 637, 500, 28)) > 200);
        // ... and none below the box's bottom edge before the signature rows.
        QCOMPARE(darkPixels(page, QRect(44, 670, 507, 58)), 0);
    }

    void longValuesAreCutAtTheirPlaces()
    {
        QVariantMap fields = ovrant::test::sampleCalibrationFields();
        // 120 digits without a space give the line no place to break, so this value has to be cut.
        // The customer name below has spaces, 328 characters in all, and tests wrapping and the
        // lower edge instead.
        fields["TachographModel"] = "Зефал исп. " + QString("0123456789").repeated(12);
        fields["CustomerName"] = QString("Общество с ограниченной ответственностью ").repeated(8);
        const QString pdf = writeCertificate("long-values.pdf", fields);
        // Rendered at 144 dpi for a finer look at the edges. The rectangles keep their values in
        // points, each multiplied by 2.
        const QImage page =
            ovrant::test::pdfPageImage(pdf, AppPaths::certificateDirectory() + "/long-values", 144);
        QCOMPARE(page.size(), QSize(1190, 1684));
        // The model row (y 287..299) ends 5 points before the divider at x 297.
        QVERIFY(darkPixels(page, QRect(2 * 280, 2 * 289, 2 * 12, 2 * 8)) > 0);
        // Text may run up to x 292. The band covers 293 to 296 and stops before the divider, whose
        // own ink would be counted otherwise. The check before it wants ink between 280 and 292,
        // so the value must fill its place and not merely be short.
        QCOMPARE(darkPixels(page, QRect(2 * 293, 2 * 288, 2 * 3, 2 * 10)), 0);
        // The customer name wraps inside its cell and stops at the cell's inner
        // bottom edge (168), above the line at 170.
        QVERIFY(darkPixels(page, QRect(2 * 48, 2 * 154, 2 * 240, 2 * 12)) > 0);
        // Two pixel rows, the single point from 168 to 169; anything taller could reach the line
        // at 170.
        QCOMPARE(darkPixels(page, QRect(2 * 45, 2 * 168, 2 * 250, 2)), 0);
    }

    void emptyFieldMapStillDrawsTheFrame()
    {
        const QString pdf = writeCertificate("empty.pdf", {});
        // -layout keeps words that stand side by side on one text line, which the labels of
        // several words need, and "-" sends the text to standard output.
        const QString text = runTool("pdftotext", {"-layout", pdf, "-"});
        for (const char* label :
             {"Сертификат настройки", "Заказ №:", "Заказчик", "Мастерская", "Транспортное средство",
              "Данные настройки тахографа", "Расположение установочной таблицы:",
              "Признаки манипуляции:", "Особые отметки", "Ответственный:", "Подпись:", "М.П."})
            QVERIFY2(text.contains(QString::fromUtf8(label)), label);
        QVERIFY(text.contains(QDate::currentDate().toString("dd.MM.yyyy")));
        // The maker from the sample fields: an empty map must not bring out a value of that kind
        // by itself.
        QVERIFY(!text.contains("Атолл"));
    }

    void stickerShowsItsFixedWordsAndValuesLiterally()
    {
        QVariantMap fields;
        // Two rules in one value. The outer spaces are trimmed, and "%2" stays as typed, though a
        // chain of QString::arg calls would take it for a placeholder. The expected text is "VIN:
        // VIN%2X".
        fields["VehicleVin"] = "  VIN%2X  ";
        // Only the date part is printed: 2024-03-12 is looked for, and the time must be absent.
        fields["OrderDate"] = "2024-03-12 10:15:00";
        const QString pdf = AppPaths::stickerDirectory() + "/fixed-words.pdf";
        QString error;
        QVERIFY2(DocumentRenderer::writePdf(pdf, DocumentType::Sticker, fields, &error),
                 qPrintable(error));
        // -raw gives the text in the order it was drawn, so a label is followed by its own value
        // and not by a word from the next column.
        const QString text = runTool("pdftotext", {"-raw", pdf, "-"});
        for (const char* word : {"VIN: VIN%2X", "VRN:", "с/н:", "СКЗИ:", "W=", "K=", "L=", "Шины:",
                                 "дата настр.:", "2024-03-12", "Параметры", "Транспортное"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), word);
        QVERIFY(!text.contains("10:15"));
    }

    // A field is printed as one isolated run: an unclosed right-to-left
    // override in any field cannot mirror the fixed labels after it, and
    // control bytes from the tachograph print as nothing.
    void fieldTextCannotMoveTheTextAroundIt()
    {
        QVariantMap fields = ovrant::test::sampleCalibrationFields();
        const QString override = QString(QChar(0x202E));
        // The override goes at the end of each value, where it would act on whatever text follows
        // and leave the value itself readable.
        for (const char* key : {"WorkshopName", "WorkshopAddress", "VehicleVin", "VehicleRegNumber",
                                "TachographModel", "TachographSerialNumber", "TachographSettingsW",
                                "TachographSettingsK", "TachographSettingsL"})
            fields[key] = fields.value(key).toString() + override;
        // The literal is split after \x1F because a hex escape takes in every hex digit that
        // follows; unsplit, the 7654321 would become part of it. With the four control characters
        // dropped the value reads 987654321.
        fields["TachographSkzi"] = QString::fromLatin1("98\x01\x02\x1F"
                                                       "7654321\x7F");
        const QString pdf = AppPaths::stickerDirectory() + "/override.pdf";
        QString error;
        QVERIFY2(DocumentRenderer::writePdf(pdf, DocumentType::Sticker, fields, &error),
                 qPrintable(error));
        const QString text = runTool("pdftotext", {"-raw", pdf, "-"});
        for (const char* label :
             {"VIN: XTC65115001234567", "VRN: А123ВС77", "с/н: 0012345", "СКЗИ: 987654321",
              "W= 8001", "K= 8002", "L= 3250", "Шины:", "дата настр.:"})
            QVERIFY2(text.contains(QString::fromUtf8(label)), label);
        // Each entry is a fixed label spelled backwards, as an override running on would show it:
        // "Шины:" becomes ":ыниШ".
        for (const char* mirrored : {":NRV", ":ИЗКС", ":н/с", "=K", ":ыниШ"})
            QVERIFY2(!text.contains(QString::fromUtf8(mirrored)), mirrored);

        // The same fields go through the certificate too, as the sticker's result says nothing
        // about the other layout.
        const QString certificate = writeCertificate("override.pdf", fields);
        const QString page = runTool("pdftotext", {"-raw", certificate, "-"});
        QVERIFY(page.contains("987654321"));
        QVERIFY(page.contains(QString::fromUtf8("Производитель:")));
        QVERIFY(!page.contains(QString::fromUtf8(":ьлетидовзиорП")));
    }

    // Every line of the sticker read back from the PDF: the word that opens
    // it, the word after it on the same line, and the line above it in the
    // same block, from a field map where every value is distinct.
    void stickerLinesCarryTheirOwnValues_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");  // empty: nothing follows on the line
        QTest::addColumn<QString>("above"); // empty: the block's first line
        // The third column chains the rows into three blocks: workshop, vehicle (VIN to СКЗИ) and
        // settings (W to the date). Each row names the word that opens the line above, so a line
        // that is swapped, lost or moved to another block breaks the chain.
        QTest::newRow("workshop name") << "Мастерская"
                                       << "Тахо"
                                       << "";
        QTest::newRow("workshop address") << "101000,"
                                          << "Москва,"
                                          << "Мастерская";
        QTest::newRow("workshop phone") << "+7"
                                        << "495"
                                        << "101000,";
        QTest::newRow("VIN") << "VIN:"
                             << "XTC65115001234567"
                             << "";
        QTest::newRow("registration") << "VRN:"
                                      << "А123ВС77"
                                      << "VIN:";
        // This line has no label; it opens with the value's own first word, and "исп." is the
        // second word of the same value.
        QTest::newRow("model") << "Зефал"
                               << "исп."
                               << "VRN:";
        QTest::newRow("serial number") << "с/н:"
                                       << "0012345"
                                       << "Зефал";
        QTest::newRow("crypto module") << "СКЗИ:"
                                       << "987654321"
                                       << "с/н:";
        QTest::newRow("W") << "W="
                           << "8001"
                           << "";
        QTest::newRow("K") << "K="
                           << "8002"
                           << "W=";
        QTest::newRow("L") << "L="
                           << "3250"
                           << "K=";
        QTest::newRow("tyres") << "Шины:"
                               << "315/80R22.5"
                               << "L=";
        QTest::newRow("calibration date label") << "дата"
                                                << "настр.:"
                                                << "Шины:";
        // The date stands alone under its label. The empty second column demands that no word at
        // all lies to its right at the same height.
        QTest::newRow("calibration date") << "2024-05-06"
                                          << ""
                                          << "дата";
    }

    void stickerLinesCarryTheirOwnValues()
    {
        QFETCH(QString, first);
        QFETCH(QString, next);
        QFETCH(QString, above);
        const QVector<ovrant::test::Word> words = ovrant::test::pdfWords(m_sticker);
        const auto middle = [](const ovrant::test::Word& w) { return (w.yMin + w.yMax) / 2; };
        // Points into words, which is const and outlives the loops, so the address stays valid and
        // can be compared with &w below.
        const ovrant::test::Word* opening = nullptr;
        for (const auto& w : words) {
            if (w.text == first)
                opening = &w;
        }
        QVERIFY2(opening, "word not on the sticker");
        const ovrant::test::Word* after = nullptr;
        const ovrant::test::Word* before = nullptr;
        for (const auto& w : words) {
            if (&w == opening)
                continue;
            // Of the words to the right at the same height the nearest one wins. The half point of
            // slack allows for boxes that touch or overlap slightly.
            if (std::abs(middle(w) - middle(*opening)) < 1.5 && w.xMin > opening->xMax - 0.5 &&
                (!after || w.xMin < after->xMin))
                after = &w;
            // The line above has the same left edge within 2 points, which keeps out the other
            // blocks. As y grows downwards, the largest yMax among the candidates is the closest
            // line.
            if (std::abs(w.xMin - opening->xMin) < 2 && w.yMax <= opening->yMin + 0.5 &&
                (!before || w.yMax > before->yMax))
                before = &w;
        }
        // A missing neighbour becomes a null QString, which compares equal to the empty text in
        // the table.
        QCOMPARE(after ? after->text : QString(), next);
        QCOMPARE(before ? before->text : QString(), above);
    }

    // The strip labels read from bottom to top (turned counter-clockwise).
    void stripLabelsReadUpwards()
    {
        const QVector<ovrant::test::Word> words = ovrant::test::pdfWords(m_sticker);
        const auto find = [&](const QString& text) {
            for (const auto& w : words) {
                if (w.text == text)
                    return w;
            }
            // An empty Word means "not found"; the loop below tests for it before it looks at the
            // box.
            return ovrant::test::Word{};
        };
        for (const char* word : {"RUS", "Транспортное", "Параметры"}) {
            const auto w = find(QString::fromUtf8(word));
            QVERIFY2(!w.text.isEmpty(), word);
            // A word lying flat is wider than tall, and a quarter turn swaps the two. That alone
            // does not tell up from down, so the order of the words is checked afterwards.
            QVERIFY2(w.yMax - w.yMin > w.xMax - w.xMin, word); // standing up
        }
        const auto stigma = find("RUS");
        const auto stigmaRest = find("77");
        // Read upwards, the first word is the lower one and so has the larger y.
        QVERIFY(stigma.yMin >= stigmaRest.yMax - 0.5); // the first word lower
        const auto vehicle = find(QString::fromUtf8("Транспортное"));
        const auto vehicleRest = find(QString::fromUtf8("средство"));
        // On one line the first word is lower; wrapped, its line is the left one.
        QVERIFY(vehicle.yMin >= vehicleRest.yMax - 0.5 || vehicle.xMax <= vehicleRest.xMin + 0.5);
    }

    void previewImagesHaveTheirSizesAndResolution_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("size");
        // Twice the page size in points, since a preview has 144 dots per inch: 2 x 595 = 1190 and
        // 2 x 842 = 1684.
        QTest::newRow("certificate") << int(DocumentType::Certificate) << QSize(1190, 1684);
        QTest::newRow("sticker") << int(DocumentType::Sticker) << QSize(566, 106);
    }

    void previewImagesHaveTheirSizesAndResolution()
    {
        QFETCH(int, type);
        QFETCH(QSize, size);
        const QString path = AppPaths::documentsDirectory() + "/preview.png";
        QString error;
        QVERIFY2(DocumentRenderer::writePreviewImage(path, DocumentType(type), {}, &error),
                 qPrintable(error));
        const QImage image(path);
        QCOMPARE(image.size(), size);
        // 144 dots per inch divided by 0.0254 m is 5669.29, stored as a whole number of dots per
        // metre.
        QCOMPARE(image.dotsPerMeterX(), 5669);
        QCOMPARE(image.dotsPerMeterY(), 5669);
        // A spot near the top edge that has to be painted white; an image left as transparent
        // black would read as black here.
        QCOMPARE(QColor(image.pixel(size.width() / 2, 1)), QColor(Qt::white));
    }

    // The preview must show the text at the sizes the PDF prints: the same ink
    // edges as the PDF rendered at the preview's 144 dpi.
    void previewTextMatchesThePdf_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QRect>("band"); // in points
        QTest::addColumn<bool>("leftmost");
        QTest::newRow("certificate title, 15")
            << int(DocumentType::Certificate) << QRect(213, 31, 183, 25) << true;
        // The row starts at a fixed x of 402, so text of a wrong size would show at its right
        // edge, hence false for leftmost.
        QTest::newRow("order row, 9.5")
            << int(DocumentType::Certificate) << QRect(398, 31, 153, 24) << false;
        QTest::newRow("sticker vehicle line, 7")
            << int(DocumentType::Sticker) << QRect(105, 2, 112, 7) << false;
    }

    void previewTextMatchesThePdf()
    {
        QFETCH(int, type);
        QFETCH(QRect, band);
        QFETCH(bool, leftmost);
        const DocumentType documentType(static_cast<DocumentType>(type));
        const QString folder = documentType == DocumentType::Sticker
                                   ? AppPaths::stickerDirectory()
                                   : AppPaths::certificateDirectory();
        const QVariantMap fields = ovrant::test::sampleCalibrationFields();
        QString error;
        QVERIFY(DocumentRenderer::writePdf(folder + "/compare.pdf", documentType, fields, &error));
        QVERIFY(DocumentRenderer::writePreviewImage(folder + "/compare.png", documentType, fields,
                                                    &error));
        const QImage pdf =
            ovrant::test::pdfPageImage(folder + "/compare.pdf", folder + "/compare-pdf", 144);
        const QImage preview(folder + "/compare.png");
        QCOMPARE(pdf.size(), preview.size());
        // Points to pixels: the sticker band from y 2, 7 points high, becomes rows 4 to 17.
        const QRect pixels(band.x() * 2, band.y() * 2, band.width() * 2, band.height() * 2);
        const int fromPdf = inkColumn(pdf, pixels, leftmost);
        const int fromPreview = inkColumn(preview, pixels, leftmost);
        // Needed before the comparison: with both pages blank the two results would be -1, differ
        // by 0 and pass.
        QVERIFY(fromPdf >= 0);
        // Two pixels are one point, room for the two rasterizers to smooth the edge of a letter
        // differently.
        QVERIFY2(std::abs(fromPdf - fromPreview) <= 2,
                 qPrintable(QString("pdf %1, preview %2").arg(fromPdf).arg(fromPreview)));
    }
};

// The moc output is included after this because a class with Q_OBJECT is defined in a .cpp file,
// where its meta-object code has to be compiled along with it.
OVRANT_GUI_TEST_MAIN(TestCalibrationDocumentPdf)
#include "tst_calibration_document_pdf.moc"
