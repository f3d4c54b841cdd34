/*
 * Draws a tachograph calibration certificate on one page with a QPainter. The layout stands in
 * constant tables of lines, text cells and label rows at absolute page coordinates; what varies is
 * looked up in the fields map by the key in the table. drawCertificate gathers the tables into
 * blocks, and drawBlock draws each one in the order box, lines, cells, rows. A few items are drawn
 * outside the blocks because they must come at a certain point or need another value.
 */
#include "documents/certificate_layout.h"

#include "documents/document_primitives.h"

#include <QLineF>
#include <QPainter>

namespace ovrant::documents {
namespace {

constexpr double kLeft = 42.5;
constexpr double kRight = 552.5;
// 510 wide. The divider splits this into 254.5 on the left and 255.5 on the right; the tables hold
// those widths as plain numbers, so moving an edge means changing them as well.
constexpr double kWidth = kRight - kLeft;
constexpr double kDivider = 297.0;
constexpr double kOutline = 0.8;
constexpr double kPadding = 5.0;

constexpr double kTitleSize = 15.0;
constexpr double kHeaderSize = 12.0;
constexpr double kSmallHeaderSize = 11.0;
constexpr double kBandSize = 9.5;
constexpr double kTextSize = 8.5;

constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kLeftTop = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment kRightTop = Qt::AlignRight | Qt::AlignTop;

struct Line {
    double x1, y1, x2, y2;
};

// A text cell; exactly one of text and key is set (key: a field's value).
struct Cell {
    // The tables fill this struct and Row by position, so the order of the members must match the
    // entries.
    double x, y, w, h;
    double size;
    bool bold;
    Qt::Alignment alignment;
    const char16_t* text;
    const char* key;
};

struct Row {
    double x, y, w, h;
    double size;
    double labelWidth;
    const char16_t* label;
    const char* key; // nullptr: the calibration date
};

// Points to arrays it does not own, each with its count. An unused part is a null pointer with
// count 0, which keeps drawBlock out of that loop.
struct Block {
    QRectF box; // empty: no box
    const Line* lines;
    std::size_t lineCount;
    const Cell* cells;
    std::size_t cellCount;
    const Row* rows;
    std::size_t rowCount;
};

// Block 1: the title band.
constexpr Line kTitleLines[] = {{212, 29, 212, 86}, {397, 29, 397, 86}};
// Fills the space between the two vertical lines: 212 + 185 = 397.
constexpr Cell kTitleCells[] = {
    {212, 29, 185, 57, kTitleSize, false, kCentre, u"Сертификат настройки\nтахографа", nullptr},
};
constexpr Row kTitleRows[] = {
    {397, 29, 155.5, 28, kBandSize, 51, u"Заказ №:", "OrderNumber"},
};
// Kept out of kTitleRows: for a null key drawRow would print the order's date, whereas this row
// shows the day passed in as today. With 29 below the 28 of the order row it fills the band of 57.
constexpr Row kTitleDateRow = {397, 57, 155.5, 29, kBandSize, 51, u"Дата:", nullptr};

// Block 2: customer and workshop.
constexpr Line kPartiesLines[] = {
    {kLeft, 142, kRight, 142},
    {kDivider, 125, kDivider, 219},
    {467, 125, 467, 142},
};
// Apart from kPartiesCells so that the line under the names can be drawn between the two. The
// widths 254.5 + 170 + 85.5 make up the full 510.
constexpr Cell kPartiesHeaders[] = {
    {kLeft, 125, 254.5, 17, kHeaderSize, true, kCentre, u"Заказчик", nullptr},
    {kDivider, 125, 170, 17, kHeaderSize, true, kCentre, u"Мастерская", nullptr},
    {467, 125, 85.5, 17, kHeaderSize, true, kCentre, nullptr, "WorkshopStigma"},
};
constexpr Line kPartiesNameLine = {kLeft, 170, kRight, 170};
// Each column stacks cells of 28, 24 and 25 below the header: 142 + 77 = 219, the lower edge of
// the box.
constexpr Cell kPartiesCells[] = {
    {kLeft, 142, 254.5, 28, kTextSize, false, kLeftTop, nullptr, "CustomerName"},
    {kLeft, 170, 254.5, 24, kTextSize, false, kLeftTop, nullptr, "CustomerAddress"},
    {kLeft, 194, 254.5, 25, kTextSize, false, kLeftTop, nullptr, "CustomerPhone"},
    {kDivider, 142, 255.5, 28, kTextSize, false, kLeftTop, nullptr, "WorkshopName"},
    {kDivider, 170, 255.5, 24, kTextSize, false, kLeftTop, nullptr, "WorkshopAddress"},
    {kDivider, 194, 255.5, 25, kTextSize, false, kLeftTop, nullptr, "WorkshopPhone"},
};

// Block 3: tachograph and vehicle, five row pairs of 12 points from y 275.
constexpr Line kEquipmentLines[] = {{kDivider, 258, kDivider, 335}, {kLeft, 275, kRight, 275}};
constexpr Cell kEquipmentCells[] = {
    {kLeft, 258, 254.5, 17, kHeaderSize, true, kCentre, u"Тахограф", nullptr},
    {kDivider, 258, 255.5, 17, kHeaderSize, true, kCentre, u"Транспортное средство", nullptr},
};
// The entries alternate between the left and the right column. Five pairs of 12 end at 275 + 60 =
// 335, where box and divider end too, so a further pair needs both to grow.
constexpr Row kEquipmentRows[] = {
    {kLeft, 275, 254.5, 12, kTextSize, 84, u"Производитель:", "TachographManufacture"},
    {kDivider, 275, 255.5, 12, kTextSize, 84, u"Рег. номер:", "VehicleRegNumber"},
    {kLeft, 287, 254.5, 12, kTextSize, 84, u"Модель:", "TachographModel"},
    {kDivider, 287, 255.5, 12, kTextSize, 84, u"Марка:", "VehicleMark"},
    {kLeft, 299, 254.5, 12, kTextSize, 84, u"Серийный номер:", "TachographSerialNumber"},
    {kDivider, 299, 255.5, 12, kTextSize, 84, u"Модель:", "VehicleModel"},
    {kLeft, 311, 254.5, 12, kTextSize, 84, u"Дата производства:", "TachographDateOfManufacture"},
    {kDivider, 311, 255.5, 12, kTextSize, 84, u"VIN:", "VehicleVin"},
    {kLeft, 323, 254.5, 12, kTextSize, 84, u"СКЗИ:", "TachographSkzi"},
    {kDivider, 323, 255.5, 12, kTextSize, 84, u"Одометр, км:", "VehicleOdometr"},
};

// Block 4: the calibration settings.
constexpr Line kSettingsLines[] = {{kLeft, 391, kRight, 391}, {kDivider, 391, kDivider, 435}};
constexpr Cell kSettingsCells[] = {
    {kLeft, 374, kWidth, 17, kHeaderSize, true, kCentre, u"Данные настройки тахографа", nullptr},
};
// Heights of 14, 14 and 16 end at 391 + 44 = 435, the lower edge of the box. The first row has no
// key and so prints the order's date.
constexpr Row kSettingsRows[] = {
    {kLeft, 391, 254.5, 14, kTextSize, 87, u"Дата настройки:", nullptr},
    {kLeft, 405, 254.5, 14, kTextSize, 87, u"W [imp/km]:", "TachographSettingsW"},
    {kLeft, 419, 254.5, 16, kTextSize, 87, u"K [imp/km]:", "TachographSettingsK"},
    {kDivider, 391, 255.5, 14, kTextSize, 125, u"Следующая настройка:",
     "TachographSettingsNextCalibr"},
    {kDivider, 405, 255.5, 14, kTextSize, 125, u"Маркировка шин:", "VehicleTyreMarking"},
    {kDivider, 419, 255.5, 16, kTextSize, 125, u"L, мм:", "TachographSettingsL"},
};

// Block 5: where the installation plaque is fixed.
constexpr Line kSetupLines[] = {{kDivider, 476, kDivider, 493}};
constexpr Cell kSetupCells[] = {
    {kLeft, 476, 254.5, 17, kSmallHeaderSize, true, kCentre, u"Расположение установочной таблицы:",
     nullptr},
    {kDivider, 476, 255.5, 17, kTextSize, false, kLeftTop, nullptr, "SetupTable"},
};

// Block 6: inspection.
constexpr Line kInspectionLines[] = {{kLeft, 553, kRight, 553}, {kDivider, 536, kDivider, 570}};
// Two strips of 17: the second starts at 553, where the horizontal line runs, and ends at 570 with
// the box.
constexpr Cell kInspectionCells[] = {
    {kLeft, 536, 254.5, 17, kSmallHeaderSize, true, kCentre, u"Результат инспекции:", nullptr},
    {kDivider, 536, 255.5, 17, kTextSize, false, kLeftTop, nullptr, "Inspection"},
    {kLeft, 553, 254.5, 17, kSmallHeaderSize, true, kCentre, u"Признаки манипуляции:", nullptr},
    {kDivider, 553, 255.5, 17, kTextSize, false, kLeftTop, nullptr, "Manipulation"},
};

// Block 7: notes.
constexpr Line kNotesLines[] = {{kLeft, 634, kRight, 634}};
// The heading of 17 and the text of 34 add up to the box height of 51.
constexpr Cell kNotesCells[] = {
    {kLeft, 617, kWidth, 17, kSmallHeaderSize, true, kCentre, u"Особые отметки", nullptr},
    {kLeft, 634, kWidth, 34, kTextSize, false, kLeftTop, nullptr, "Note"},
};

// Block 8: signatures, without a box.
constexpr Row kSignatureRows[] = {
    {kLeft, 731, 180, 18, kTextSize, 80, u"Ответственный:", "OrderResponsible"},
    {kLeft, 760, 270, 18, kTextSize, 50, u"Мастер:", "OrderMaster"},
};
// The cell reaches from 360 to 450, but its text should end before 412, where kSignatureLine
// begins.
constexpr Cell kSignatureCells[] = {
    {360, 760, 90, 18, kTextSize, false, kLeftTop, u"Подпись:", nullptr},
};
// Ends at 500, where the cell of the stamp mark starts.
constexpr Line kSignatureLine = {412, 771, 500, 771};
constexpr Cell kStampCell = {500, 760, 53, 18, kTextSize, false, kRightTop, u"М.П.", nullptr};

// No length is passed, so the text is read up to the terminating zero that a literal has.
QString text(const char16_t* literal)
{
    return QString::fromUtf16(literal);
}

void drawLine(QPainter& painter, const Line& line)
{
    // QLineF keeps fractions such as 42.5, which the overload of drawLine with four ints would cut
    // off.
    painter.drawLine(QLineF(line.x1, line.y1, line.x2, line.y2));
}

void drawCell(QPainter& painter, const QVariantMap& fields, const Cell& cell, bool pointFonts)
{
    // The key decides: if it is set, the literal is not looked at.
    const QString content =
        cell.key ? printedValue(fields, QString::fromLatin1(cell.key)) : text(cell.text);
    drawText(painter, QRectF(cell.x, cell.y, cell.w, cell.h), content, cell.size, cell.alignment,
             cell.bold, kPadding, pointFonts);
}

void drawRow(QPainter& painter, const QVariantMap& fields, const Row& row, bool pointFonts)
{
    const QString content = row.key ? printedValue(fields, QString::fromLatin1(row.key))
                                    : printedText(orderDate(fields));
    drawLineValue(painter, QRectF(row.x, row.y, row.w, row.h), text(row.label), content,
                  row.labelWidth, row.size, pointFonts);
}

// Taking the array by reference lets the compiler deduce N; a plain pointer does not compile, so
// the count cannot drift from the table.
template <typename T, std::size_t N> constexpr std::size_t count(const T (&)[N])
{
    return N;
}

// Lines come before text, so the text lies on top where they meet. The box does not shift the
// other parts, as their coordinates are absolute too.
void drawBlock(QPainter& painter, const QVariantMap& fields, const Block& block, bool pointFonts)
{
    // A default QRectF is empty, so a block given one gets no outline.
    if (!block.box.isEmpty())
        drawBox(painter, block.box, kOutline);
    for (std::size_t i = 0; i < block.lineCount; ++i)
        drawLine(painter, block.lines[i]);
    for (std::size_t i = 0; i < block.cellCount; ++i)
        drawCell(painter, fields, block.cells[i], pointFonts);
    for (std::size_t i = 0; i < block.rowCount; ++i)
        drawRow(painter, fields, block.rows[i], pointFonts);
}

} // namespace

void drawCertificate(QPainter& painter, const QVariantMap& fields, bool pointFonts,
                     const QDate& today)
{
    // Pairs with restore at the end, so the render hint set here does not reach the caller's later
    // drawing.
    painter.save();
    // Without smoothing, thin horizontal and vertical lines stay sharp instead of spreading over
    // neighbouring pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);

    // 1. Title band; the date row shows the day of drawing, not a field.
    drawBlock(painter, fields,
              {QRectF(kLeft, 29, kWidth, 57), kTitleLines, count(kTitleLines), kTitleCells,
               count(kTitleCells), kTitleRows, count(kTitleRows)},
              pointFonts);
    // Calls drawLineValue itself, as drawRow has no way to take today.
    drawLineValue(painter,
                  QRectF(kTitleDateRow.x, kTitleDateRow.y, kTitleDateRow.w, kTitleDateRow.h),
                  text(kTitleDateRow.label), today.toString(QStringLiteral("dd.MM.yyyy")),
                  kTitleDateRow.labelWidth, kTitleDateRow.size, pointFonts);

    // 2. Parties: the headers, then the line under the names, then the cells.
    drawBlock(painter, fields,
              {QRectF(kLeft, 125, kWidth, 94), kPartiesLines, count(kPartiesLines), kPartiesHeaders,
               count(kPartiesHeaders), nullptr, 0},
              pointFonts);
    drawLine(painter, kPartiesNameLine);
    // The box is left out because the call for the headers has already drawn it around both.
    drawBlock(painter, fields,
              {QRectF(), nullptr, 0, kPartiesCells, count(kPartiesCells), nullptr, 0}, pointFonts);

    // 3 to 7.
    drawBlock(painter, fields,
              {QRectF(kLeft, 258, kWidth, 77), kEquipmentLines, count(kEquipmentLines),
               kEquipmentCells, count(kEquipmentCells), kEquipmentRows, count(kEquipmentRows)},
              pointFonts);
    // The date in this block comes from the order and can differ from the day in the title band.
    drawBlock(painter, fields,
              {QRectF(kLeft, 374, kWidth, 61), kSettingsLines, count(kSettingsLines),
               kSettingsCells, count(kSettingsCells), kSettingsRows, count(kSettingsRows)},
              pointFonts);
    drawBlock(painter, fields,
              {QRectF(kLeft, 476, kWidth, 17), kSetupLines, count(kSetupLines), kSetupCells,
               count(kSetupCells), nullptr, 0},
              pointFonts);
    drawBlock(painter, fields,
              {QRectF(kLeft, 536, kWidth, 34), kInspectionLines, count(kInspectionLines),
               kInspectionCells, count(kInspectionCells), nullptr, 0},
              pointFonts);
    drawBlock(painter, fields,
              {QRectF(kLeft, 617, kWidth, 51), kNotesLines, count(kNotesLines), kNotesCells,
               count(kNotesCells), nullptr, 0},
              pointFonts);

    // 8. Signatures.
    drawBlock(painter, fields,
              {QRectF(), nullptr, 0, nullptr, 0, kSignatureRows, count(kSignatureRows)},
              pointFonts);
    drawBlock(painter, fields,
              {QRectF(), nullptr, 0, kSignatureCells, count(kSignatureCells), nullptr, 0},
              pointFonts);
    // Stands at the level of the second signature row, between its caption and the stamp mark.
    drawLine(painter, kSignatureLine);
    drawCell(painter, fields, kStampCell, pointFonts);

    painter.restore();
}

} // namespace ovrant::documents
