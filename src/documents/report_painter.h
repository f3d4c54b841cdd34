#pragma once

// The page-flow writer of the data file report: a vertical cursor over A4
// pages of 72 dpi (one unit is one point), blocks drawn in a fixed style and a
// footer on every page. Internal to the report renderer; the report content,
// the analysis section and the charts drive it.

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QPainter;
class QPdfWriter;
class QRectF;

namespace ovrant::documents {

// One point or bar of a report chart.
struct ChartPoint {
    QString label;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

namespace report {

// "Arial" at the integer part of size, weight 700 or 400, not italic.
QFont font(double size, bool bold);

// Layout texts are measured as a 96 dpi display measures them, though the page
// is 72 dpi: the PDF writer's own metrics, scaled by this factor, so the layout
// does not depend on the screen the program runs on.
inline constexpr double kMeasureScale = 96.0 / 72.0;

// The lines of the text as the page draws them in a box that wide (wrapping
// at words and, for long words, anywhere); lineHeight, when given, receives
// the height of one line.
QStringList wrapLines(const QString& text, const QFont& font, QPdfWriter& writer, double width,
                      double* lineHeight = nullptr);
// The lines of the text that fit a box that high, the last one ending in "…"
// when some are left over (*cut tells); lineHeight receives the line pitch.
QStringList fitLines(const QString& text, const QFont& font, QPdfWriter& writer, double width,
                     double height, double* lineHeight, bool* cut = nullptr);
// The text as it fits a box on the page (drawn metrics, wrapping at words and,
// for long words, anywhere): unchanged when it fits, else the lines that fit
// with the last one ending in "…". *cut tells which.
QString fitText(const QString& text, const QFont& font, QPdfWriter& writer, double width,
                double height, bool* cut = nullptr);

} // namespace report

// The writer's own words, in the report's language.
struct ReportPainterTexts {
    QString footer = QStringLiteral("Отчёт расшифровки .ddd");
    // %1: the page's number.
    QString page = QStringLiteral("Страница %1");
    // After the title of a table going on over a page.
    QString continued = QStringLiteral(" (продолжение)");
    // An empty value of a key-value block.
    QString notGiven = QStringLiteral("Не указано");
};

class ReportPainter {
public:
    ReportPainter(QPainter& painter, QPdfWriter& writer, ReportPainterTexts texts = {});

    void ensure(double height);
    void newPage();
    void title(const QString& title, const QString& subtitle);
    void section(const QString& text);
    void keyValues(const QList<std::pair<QString, QString>>& rows);
    void table(const QString& title, const QList<QString>& headers,
               const QList<QList<QString>>& rows);
    void chart(const QString& title, const QString& valueAxisTitle,
               const QString& categoryAxisTitle, const QList<ChartPoint>& points, bool line);
    void finish();

    double y() const { return m_y; }
    int page() const { return m_page; }
    double pageWidth() const { return m_pageWidth; }
    double pageHeight() const { return m_pageHeight; }
    double contentWidth() const { return m_pageWidth - m_marginLeft - m_marginRight; }
    double bottomLimit() const { return m_pageHeight - m_marginBottom; }

private:
    void drawFooter();
    void headerRow(const QList<QString>& headers, int columns, double columnWidth);
    // Height of the text wrapped at words in a box that wide, as measured for layout.
    double measuredHeight(const QFontMetricsF& metrics, const QString& text, double width) const;
    void drawFitted(const QRectF& box, const QString& text, const QFont& font, int flags);

    QPainter& m_painter;
    QPdfWriter& m_writer;
    ReportPainterTexts m_texts;
    double m_pageWidth = 595;
    double m_pageHeight = 842;
    double m_marginLeft = 36;
    double m_marginRight = 36;
    double m_marginTop = 36;
    double m_marginBottom = 38;
    double m_y = 36;
    int m_page = 1;

    QFont m_cellFont;
    QFont m_valueFont;
    QFontMetricsF m_cellMetrics;
    QFontMetricsF m_valueMetrics;
};

} // namespace ovrant::documents
