#pragma once

// Stateless helpers of the data file report: cell texts from dataset rows,
// values picked from candidate keys, numbers and hours-and-minutes durations
// read from row values, per-category counts for the bar charts, and the
// section choice of the export options. Internal to the report renderer.

#include "report_painter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>

namespace ovrant::documents::report {

using Keys = std::initializer_list<const char*>;

// A number as the report prints it: at most one decimal, a point as the
// separator ("94.2", "94"); empty when not finite.
QString numberText(double number);
// Text of the first candidate key present in the row (a present key decides
// even when empty); a list value is joined with ", ".
QString rowValue(const QVariantMap& row, Keys keys);
// Display text of any value: lists joined with ", ", maps as "k: v" joined with "; ".
QString scalarText(const QVariant& value);
QString mapText(const QVariantMap& map, const QString& key);
// One table row per dataset row, one cell per key.
QList<QStringList> rowsFor(const QVariantList& rows, Keys keys);
// One single-cell table row per dataset row holding all of its entries.
QList<QStringList> genericRows(const QVariantList& rows);
// Whether the export options choose that section ("sections" absent: all).
bool includes(const QVariantMap& options, const QString& sectionKey);
// The first candidate value that reads as a finite number (comma or point), else fallback.
double numericValue(const QVariantMap& row, Keys keys, double fallback);
// The first "h:mm" duration in the text, as hours; 0 when there is none.
double minutesValue(const QString& text);
// Rows per category (first present key, trimmed; empty as an em dash): in
// date order when every category is a date, in number order when every one is
// a whole number (the em dash last in both), else in text order.
QList<ChartPoint> categoryCounts(const QVariantList& rows, Keys keys);

// A list option read as texts: a string list, else the text of each list item.
QStringList optionList(const QVariant& value);

// The page's display rules as the export options carry them: the report's
// language, the section titles of the export dialog, the field labels and
// the value texts of the page's tables. Without them the report prints in
// Russian with its own titles, values as they are.
struct DisplayRules {
    bool english = false;
    QVariantMap titles;
    // The columns of a section as the page's table shows them: section key
    // to [[row key, header], …].
    QVariantMap columns;
    QVariantMap labels;
    QVariantMap values;
    // The report's own texts (title, footer, analysis, charts) and the
    // messages of the analysis: Russian text to shown text.
    QVariantMap texts;
    // Row keys read through another key in the report's language (an event's
    // type through its English name).
    QVariantMap twins;
    // The months of a written-out date ("5 октября 2023 г."), [Russian
    // genitive, shown] pairs.
    QVariantList months;

    static DisplayRules fromOptions(const QVariantMap& options);
    QString tr(const QString& russian, const QString& english) const;
    // The section's title as the export dialog gave it, else `fallback`.
    QString title(const QString& sectionKey, const QString& fallback) const;
    // A field name's label; a name without one spelt out as the page does
    // (without labels at all: the name).
    QString label(const QString& name) const;
    // A cell's text: a time of day with one hour digit takes two
    // ("0:14:00" as "00:14:00"), a value the page names otherwise is named so,
    // a written-out date names its month in the report's language.
    QString value(const QString& text) const;
    // One of the report's own Russian texts, or a message of the analysis, as
    // the report's language words it; unchanged when the tables do not name it.
    QString text(const QString& russian) const;
    // The row key a column reads in the report's language.
    QString sourceKey(const QString& key) const;
};

// One table row per dataset row, one cell per key, each through the rules.
QList<QStringList> rowsFor(const QVariantList& rows, Keys keys, const DisplayRules& rules);
QList<QStringList> rowsFor(const QVariantList& rows, const QStringList& keys,
                           const DisplayRules& rules);
// Whether every row names a field and its value ({description, value}; the
// bytes beside them are the hex view's, not the report's).
bool isDescribedList(const QVariantList& rows);
// The {description, value} rows as [label, value] through the rules.
QList<QStringList> describedRows(const QVariantList& rows, const DisplayRules& rules);
// Rows per category as categoryCounts() counts them, each key read through its
// twin in the report's language where a row has the twin, each category
// named as the page names that value.
QList<ChartPoint> categoryCounts(const QVariantList& rows, Keys keys, const DisplayRules& rules);
// One single-cell table row per dataset row, every entry but the bytes as
// "label: value" through the rules.
QList<QStringList> genericRows(const QVariantList& rows, const DisplayRules& rules);

} // namespace ovrant::documents::report
