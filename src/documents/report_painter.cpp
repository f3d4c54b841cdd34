/*
 * Lays out the report on PDF pages from top to bottom. The shared position m_y marks where the
 * next block starts: each block first makes sure of its room, draws at m_y and then moves it down
 * by the height used. When the room runs out, the page gets its footer and the position returns to
 * the top margin. Text is measured and wrapped against the PDF writer so that row heights agree
 * with what is drawn. The last page has no successor to trigger its footer, so finish must follow
 * the last block.
 */
#include "report_painter.h"
#include "report_values.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRectF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ovrant::documents {

namespace {

constexpr double kLabelColumn = 178;
constexpr double kMinKeyValueRow = 24;
constexpr double kMinTableRow = 25;
constexpr double kHeaderRow = 28;
const QChar kEllipsis(0x2026);

void setPen(QPainter& painter, const char* colour, double width = 1.0)
{
    QPen pen{QColor(QLatin1StringView(colour))};
    pen.setWidthF(width);
    painter.setPen(pen);
}

} // namespace

namespace report {

// Point sizes are whole numbers here: a fraction passed in is cut off, not rounded.
QFont font(double size, bool bold)
{
    QFont result(QStringLiteral("Arial"));
    result.setPointSize(static_cast<int>(size));
    result.setWeight(bold ? QFont::Bold : QFont::Normal);
    result.setItalic(false);
    return result;
}

// Splits the text into the lines it takes at the given width, without limiting their number. Empty
// text gives no lines, but the line height is still set, from the font metrics, so that callers
// can rely on it.
QStringList wrapLines(const QString& text, const QFont& font, QPdfWriter& writer, double width,
                      double* lineHeight)
{
    QStringList lines;
    if (lineHeight)
        *lineHeight = QFontMetricsF(font, &writer).height();
    if (text.isEmpty())
        return lines;
    QString source = text;
    // The layout breaks at the line separator, not at '\n'. Both are one character, so the
    // positions it reports also hold for source.
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(source, font, &writer);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's length is read, because it decides how much text
        // the line takes.
        line.setLineWidth(width);
        // The height of the first laid out line replaces the estimate from the font metrics.
        if (lineHeight && lines.isEmpty())
            *lineHeight = line.height();
        QString part = source.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines << part;
    }
    layout.endLayout();
    return lines;
}

// Keeps the lines that fit the height and marks a loss with an ellipsis at the end of the last
// one. With a height of 30 and lines of 12, floor(30.01 / 12) = 2 lines remain. Without a place
// for the line height, a pitch of 1 is assumed.
QStringList fitLines(const QString& text, const QFont& font, QPdfWriter& writer, double width,
                     double height, double* lineHeight, bool* cut)
{
    if (cut)
        *cut = false;
    QStringList lines = wrapLines(text, font, writer, width, lineHeight);
    // The lower bound keeps the division below away from zero.
    const double pitch = std::max(lineHeight ? *lineHeight : 1.0, 0.01);
    // The first line is kept even in a box lower than one line.
    const qsizetype room = std::max<qsizetype>(1, qsizetype(std::floor((height + 0.01) / pitch)));
    if (lines.size() <= room)
        return lines;
    lines = lines.mid(0, room);
    if (cut)
        *cut = true;
    const QFontMetricsF metrics(font, &writer);
    QString last = lines.takeLast();
    // The ellipsis is measured along with the text, so the shortened line stays within the width.
    // If nothing else fits, the ellipsis stands alone.
    while (!last.isEmpty() && metrics.horizontalAdvance(last + kEllipsis) > width)
        last.chop(1);
    while (last.endsWith(QLatin1Char(' ')))
        last.chop(1);
    lines << last + kEllipsis;
    return lines;
}

QString fitText(const QString& text, const QFont& font, QPdfWriter& writer, double width,
                double height, bool* cut)
{
    double lineHeight = 0;
    return fitLines(text, font, writer, width, height, &lineHeight, cut).join(QLatin1Char('\n'));
}

} // namespace report

// The two fonts used for table cells and values are kept with their metrics, so that they are not
// built again for every cell. The metrics are made from the font members, so the class must
// declare the fonts before them.
ReportPainter::ReportPainter(QPainter& painter, QPdfWriter& writer, ReportPainterTexts texts)
    : m_painter(painter), m_writer(writer), m_texts(std::move(texts)),
      m_cellFont(report::font(8, false)), m_valueFont(report::font(9, false)),
      m_cellMetrics(m_cellFont, &writer), m_valueMetrics(m_valueFont, &writer)
{
    m_pageWidth = writer.width();
    m_pageHeight = writer.height();
    m_y = m_marginTop;
}

double ReportPainter::measuredHeight(const QFontMetricsF& metrics, const QString& text,
                                     double width) const
{
    // A 96 dpi display sees the text larger by the scale: wrapping in the box
    // at its size is wrapping the page's text in a box narrower by the scale.
    const QRectF box(0, 0, width / report::kMeasureScale, 1.0e6);
    return metrics.boundingRect(box, Qt::TextWordWrap, text).height() * report::kMeasureScale;
}

// Draws text inside a box and shortens it when it has too many lines. Callers that must not lose
// text have to size the box beforehand.
void ReportPainter::drawFitted(const QRectF& box, const QString& text, const QFont& font, int flags)
{
    if (text.isEmpty())
        return;
    // Any other font gets metrics of its own, which the const reference keeps alive until the
    // method ends.
    const QFontMetricsF& metrics = font == m_cellFont    ? m_cellMetrics
                                   : font == m_valueFont ? m_valueMetrics
                                                         : QFontMetricsF(font, &m_writer);
    m_painter.setFont(font);
    // Most cells are one short line: no layout needed.
    if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= box.width() &&
        metrics.height() <= box.height() + 0.01) {
        m_painter.drawText(box, flags, text);
        return;
    }
    // Each line where the layout measured it, so that the lines counted as
    // fitting are the lines drawn.
    double pitch = 0;
    const QStringList lines =
        report::fitLines(text, font, m_writer, box.width(), box.height(), &pitch, nullptr);
    const double used = pitch * double(lines.size());
    double top = box.top();
    // Lines are centred as a block: two lines of 11 in a box of 30 start 4 below its top. A block
    // that fills the box starts at the top, so its first line is not pushed out above.
    if ((flags & Qt::AlignVCenter) && used < box.height())
        top += (box.height() - used) / 2;
    const int horizontal = flags & Qt::AlignHorizontal_Mask;
    for (qsizetype i = 0; i < lines.size(); ++i)
        m_painter.drawText(QRectF(box.left(), top + pitch * double(i), box.width(), pitch),
                           horizontal | Qt::AlignVCenter | Qt::TextDontClip, lines.at(i));
}

// Must be called before drawing, with the height of everything that has to stay together. A block
// ending exactly at the limit still stays on the page.
void ReportPainter::ensure(double height)
{
    if (m_y + height > bottomLimit())
        newPage();
}

void ReportPainter::newPage()
{
    // The footer has to come before the page change and the increment, or it would land on the
    // next page with the wrong number.
    drawFooter();
    m_writer.newPage();
    ++m_page;
    m_y = m_marginTop;
}

void ReportPainter::title(const QString& title, const QString& subtitle)
{
    ensure(56);
    m_painter.setPen(Qt::black);
    m_painter.setFont(report::font(16, true));
    m_painter.drawText(QRectF(m_marginLeft, m_y, contentWidth(), 24), Qt::AlignCenter, title);
    m_y += 27;
    setPen(m_painter, "#555555");
    m_painter.setFont(report::font(9, false));
    m_painter.drawText(QRectF(m_marginLeft, m_y, contentWidth(), 16), Qt::AlignCenter, subtitle);
    m_y += 25;
    m_painter.setPen(Qt::black);
}

void ReportPainter::section(const QString& text)
{
    ensure(32);
    m_painter.fillRect(QRectF(m_marginLeft, m_y, contentWidth(), 22), QColor(0xe5, 0xe5, 0xe5));
    m_painter.setPen(Qt::black);
    m_painter.setFont(report::font(11, true));
    m_painter.drawText(QRectF(m_marginLeft + 7, m_y, contentWidth() - 14, 22),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
    // The band of 22 and a gap of 6. The table subtracts the same 28 when it works out the body of
    // a continued page, so the two must change together.
    m_y += 28;
}

void ReportPainter::keyValues(const QList<std::pair<QString, QString>>& rows)
{
    const double valueColumn = contentWidth() - kLabelColumn;
    const QFont labelFont = report::font(9, true);
    // A row never grows beyond one page body; what does not fit is cut.
    const double body = bottomLimit() - m_marginTop;
    for (const auto& [label, value] : rows) {
        const QString text = value.isEmpty() ? m_texts.notGiven : value;
        // A measured height of 12 gives 19 and is raised to 24, while 40 gives 47. The cap at one
        // page body ensures that the row fits after a page break.
        const double h = std::min(
            body, std::max(kMinKeyValueRow, measuredHeight(m_valueMetrics, text, valueColumn) + 7));
        // Room is checked for each row, so the list may run over pages but no row is split between
        // two.
        ensure(h);
        setPen(m_painter, "#888888");
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(QRectF(m_marginLeft, m_y, contentWidth(), h));
        m_painter.drawLine(QPointF(m_marginLeft + kLabelColumn, m_y),
                           QPointF(m_marginLeft + kLabelColumn, m_y + h));
        m_painter.setPen(Qt::black);
        // Only the value sets the row height; a long label wraps and is clipped
        // by its box rather than shortened, so that all of its words stay legible.
        m_painter.setFont(labelFont);
        m_painter.drawText(QRectF(m_marginLeft + 6, m_y + 3, kLabelColumn - 12, h - 6),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, label);
        drawFitted(QRectF(m_marginLeft + kLabelColumn + 6, m_y + 3, valueColumn - 12, h - 6), text,
                   m_valueFont, Qt::AlignLeft | Qt::AlignVCenter);
        m_y += h;
    }
    m_y += 8;
}

// Draws at the current position without checking for room, which the table does beforehand. The
// dark band spans the full width even if there are fewer headers than columns.
void ReportPainter::headerRow(const QList<QString>& headers, int columns, double columnWidth)
{
    m_painter.fillRect(QRectF(m_marginLeft, m_y, contentWidth(), kHeaderRow),
                       QColor(0x4d, 0x4d, 0x4d));
    m_painter.setPen(Qt::white);
    m_painter.setFont(report::font(8, true));
    for (int i = 0; i < columns && i < headers.size(); ++i)
        m_painter.drawText(QRectF(m_marginLeft + i * columnWidth + 4, m_y + 3, columnWidth - 8, 22),
                           Qt::AlignCenter | Qt::TextWordWrap, headers.at(i));
    m_painter.setPen(Qt::black);
    m_y += kHeaderRow;
}

// Draws the rows under a heading and repeats heading and column headers on each page the table
// continues on. A row that fits a page body is kept whole, and a taller one is split between
// lines. Nothing is drawn for a table without rows.
void ReportPainter::table(const QString& title, const QList<QString>& headers,
                          const QList<QList<QString>>& rows)
{
    if (rows.isEmpty())
        return;
    // At least one column, so that the width below is never divided by zero.
    const int columns = std::max<int>(1, static_cast<int>(headers.size()));
    const double w = contentWidth() / columns;
    // Heading and column headers take 28 + 28 = 56, which leaves 34 for a row of the minimum
    // height of 25. This keeps the headings from standing alone above a short first row.
    ensure(90);
    section(title);
    headerRow(headers, columns, w);
    const auto continued = [&] {
        newPage();
        section(title + m_texts.continued);
        headerRow(headers, columns, w);
    };
    const QString empty;
    // Draws one row, or one slice of a tall row, and moves the position below it. The shade
    // follows the row index r, so all slices of a row look alike. Cells missing at the end of a
    // short row are drawn empty.
    const auto band = [&](const QList<QString>& cells, qsizetype r, double h) {
        const QRectF box(m_marginLeft, m_y, contentWidth(), h);
        m_painter.fillRect(box, r % 2 == 0 ? QColor(0xfa, 0xfa, 0xfa) : QColor(0xee, 0xee, 0xee));
        setPen(m_painter, "#b0b0b0");
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(box);
        m_painter.setPen(Qt::black);
        for (int c = 0; c < columns; ++c) {
            const QString& cell = c < cells.size() ? cells.at(c) : empty;
            drawFitted(QRectF(m_marginLeft + c * w + 5, m_y + 4, w - 10, h - 8), cell, m_cellFont,
                       Qt::AlignLeft | Qt::AlignVCenter);
            if (c > 0)
                m_painter.drawLine(QPointF(m_marginLeft + c * w, m_y),
                                   QPointF(m_marginLeft + c * w, m_y + h));
        }
        m_y += h;
    };
    // Below the continued heading and the column headers of a fresh page.
    const double pageBody = bottomLimit() - m_marginTop - 28 - kHeaderRow;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<QString>& row = rows.at(r);
        // A data cell never loses values: the row grows until every cell fits.
        double h = kMinTableRow;
        for (int c = 0; c < columns && c < row.size(); ++c) {
            // The 10 and 8 are the padding that band takes off the cell's box, and must match it.
            if (!row.at(c).isEmpty())
                h = std::max(h, measuredHeight(m_cellMetrics, row.at(c), w - 10) + 8);
        }
        if (h <= pageBody) {
            // One break is enough, as h is at most the body of a continued page.
            if (m_y + h > bottomLimit())
                continued();
            band(row, r, h);
            continue;
        }
        // Taller than a page: the cells go on line by line over the pages.
        QList<QStringList> lines;
        double lineHeight = 1;
        qsizetype most = 0;
        for (int c = 0; c < columns; ++c) {
            double height = 0;
            lines << report::wrapLines(c < row.size() ? row.at(c) : empty, m_cellFont, m_writer,
                                       w - 10, &height);
            // All cells share the tallest line height, so one count of lines per slice holds for
            // every column.
            lineHeight = std::max(lineHeight, height);
            most = std::max(most, lines.last().size());
        }
        qsizetype done = 0;
        while (done < most) {
            // The slice fills what is left of the page: with 308 left and lines of 10, floor(300 /
            // 10) = 30 lines are taken and the band is 308 high. The 8 is the padding inside the
            // band.
            const qsizetype room = qsizetype(std::floor((bottomLimit() - m_y - 8) / lineHeight));
            // Not even one line fits, so the row goes on with a new page. The loop moves forward
            // only if a fresh page holds at least one line.
            if (room < 1) {
                continued();
                continue;
            }
            const qsizetype take = std::min(room, most - done);
            QList<QString> slice;
            // A cell with fewer lines than the longest gives an empty slice once its text has run
            // out.
            for (const QStringList& cell : std::as_const(lines))
                slice << cell.mid(done, take).join(QLatin1Char('\n'));
            band(slice, r, double(take) * lineHeight + 8);
            done += take;
            if (done < most)
                continued();
        }
    }
    m_y += 10;
}

// Draws the points as bars or as a line over a grid of five levels, with labels, axis titles and a
// heading. The heading and the 226 below it add up to 254, within the 276 asked for, so a chart is
// never split.
void ReportPainter::chart(const QString& title, const QString& valueAxisTitle,
                          const QString& categoryAxisTitle, const QList<ChartPoint>& points,
                          bool line)
{
    if (points.isEmpty())
        return;
    ensure(276);
    section(title);
    const QRectF plot(m_marginLeft + 42, m_y + 4, contentWidth() - 50, 154);
    // Starting at 1 keeps the logarithm below defined when all values are zero.
    double largest = 1;
    for (const ChartPoint& point : points)
        largest = std::max({largest, point.maximum, point.value});
    // Four round steps (1, 2, 2.5 or 5 times a power of ten) that reach the
    // largest value: ticks such as 0/200/400/600/800, every bar inside.
    const double rawStep = largest / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rawStep)));
    // Used when even 5 is too small a factor: for a largest value of 300 the raw step is 75 and
    // the magnitude 10, so 50 falls short and the step becomes 100. For 730 the raw step is 182.5,
    // the factor 2 gives 200 and the axis ends at 800.
    double tickStep = magnitude * 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * magnitude >= rawStep) {
            tickStep = factor * magnitude;
            break;
        }
    }
    // Counts, kilometres and speeds: whole ticks.
    tickStep = std::max(1.0, tickStep);
    const double scale = tickStep * 4;
    // Page coordinates grow downwards, so a value is measured up from the plot's bottom. The clamp
    // keeps it inside the plot.
    const auto yOf = [&](double v) {
        return plot.bottom() - std::clamp(v / scale, 0.0, 1.0) * plot.height();
    };
    const qsizetype k = points.size();

    // Pens, brushes and fonts set for the chart are undone by the last restore, so they do not
    // leak into the next block.
    m_painter.save();
    m_painter.setFont(report::font(7, false));
    for (int i = 0; i <= 4; ++i) {
        const double gy = plot.bottom() - plot.height() * i / 4;
        setPen(m_painter, "#d8d8d8");
        m_painter.drawLine(QPointF(plot.left(), gy), QPointF(plot.right(), gy));
        setPen(m_painter, "#555555");
        m_painter.drawText(QRectF(m_marginLeft, gy - 6, 36, 12), Qt::AlignRight | Qt::AlignVCenter,
                           report::numberText(tickStep * i));
    }
    if (line) {
        // Points stand at the ends of k - 1 equal gaps, the first on the left edge and the last on
        // the right. A single point would give no gaps, hence the lower bound of 1.
        const double step = plot.width() / std::max<qsizetype>(1, k - 1);
        setPen(m_painter, "#79add6", 1.0);
        QPainterPath path;
        for (qsizetype i = 0; i < k; ++i) {
            const ChartPoint& point = points.at(i);
            const double x = plot.left() + i * step;
            // The pale vertical stroke shows the range from minimum to maximum, as for averaged
            // speeds. The path is drawn after the loop so that it lies on top of all strokes.
            m_painter.drawLine(QPointF(x, yOf(point.minimum)), QPointF(x, yOf(point.maximum)));
            if (i == 0)
                path.moveTo(x, yOf(point.value));
            else
                path.lineTo(x, yOf(point.value));
        }
        setPen(m_painter, "#1877c9", 1.7);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(path);
    } else {
        const double slot = plot.width() / k;
        // A slot of 100 holds a bar of 68 with 16 free on each side. With very many points the bar
        // still stays 1 wide.
        const double barWidth = std::max(1.0, 0.68 * slot);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(QColor(0x31, 0x89, 0xc9));
        for (qsizetype i = 0; i < k; ++i) {
            const double h = std::clamp(points.at(i).value / scale, 0.0, 1.0) * plot.height();
            if (h > 0)
                m_painter.drawRect(QRectF(plot.left() + i * slot + (slot - barWidth) / 2,
                                          plot.bottom() - h, barWidth, h));
        }
    }
    const QFont labelFont = report::font(6, false);
    const QFontMetricsF labelMetrics(labelFont, &m_writer);
    m_painter.setFont(labelFont);
    setPen(m_painter, "#555555");
    // Labels stand level under their bar or point; when they do not all fit
    // side by side, every n-th does.
    const double slotWidth = line ? plot.width() / std::max<qsizetype>(1, k - 1) : plot.width() / k;
    const auto xOf = [&](qsizetype i) {
        return line ? plot.left() + double(i) * slotWidth
                    : plot.left() + (double(i) + 0.5) * slotWidth;
    };
    constexpr double widestLabel = 58;
    double widest = 0;
    for (const ChartPoint& point : points)
        widest =
            std::max(widest, std::min(widestLabel, labelMetrics.horizontalAdvance(point.label) *
                                                       report::kMeasureScale));
    // With the widest label at 26 and slots of 12, ceil(30 / 12) = 3, so labels stand at points 0,
    // 3, 6 and so on. The widest label decides for all, which keeps the spacing even.
    const qsizetype every =
        std::max<qsizetype>(1, qsizetype(std::ceil((widest + 4) / std::max(1.0, slotWidth))));
    for (qsizetype index = 0; index < k; index += every) {
        const double width = widest + 4;
        // Labels at the edges are moved inwards instead of running off the side. The clamp needs
        // the plot to be wider than one label box.
        const QRectF box(std::clamp(xOf(index) - width / 2, m_marginLeft, plot.right() - width),
                         plot.bottom() + 3, width, 18);
        // The limit is divided by the scale because the metrics give unscaled widths, while
        // widestLabel is a width on the page.
        const QString label = labelMetrics.elidedText(points.at(index).label, Qt::ElideRight,
                                                      widestLabel / report::kMeasureScale);
        m_painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
    }
    m_painter.save();
    // After the shift and the turn, text runs upwards along the axis. The box is therefore as wide
    // as the plot is high and is centred on the new origin.
    m_painter.translate(m_marginLeft + 9, plot.center().y());
    m_painter.rotate(-90);
    m_painter.setFont(report::font(7, true));
    m_painter.drawText(QRectF(-plot.height() / 2, -8, plot.height(), 16), Qt::AlignCenter,
                       valueAxisTitle);
    m_painter.restore();
    m_painter.setFont(report::font(7, false));
    m_painter.drawText(QRectF(plot.left(), plot.bottom() + 21, plot.width(), 14), Qt::AlignCenter,
                       categoryAxisTitle);
    m_painter.restore();
    m_y += 226;
}

// The footer text and the page number share one box at opposite sides. Its place is fixed from the
// bottom of the page and does not move m_y, so blocks are unaffected.
void ReportPainter::drawFooter()
{
    setPen(m_painter, "#777777");
    m_painter.setFont(report::font(7, false));
    const QRectF box(m_marginLeft, m_pageHeight - 25, contentWidth(), 12);
    m_painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, m_texts.footer);
    m_painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_texts.page.arg(m_page));
    m_painter.setPen(Qt::black);
}

// Call it once, after the last block, because a second call would draw the footer over itself. It
// does not end the painter.
void ReportPainter::finish()
{
    drawFooter();
}

} // namespace ovrant::documents
