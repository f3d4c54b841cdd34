/*
 * Turns dataset rows, held as variant maps, into the cell texts, numbers and bar chart points of a
 * report. A cell starts in firstValue(), which takes the first candidate key a row holds, and is
 * formatted by plainText(); free-form values go through the recursive scalarText() instead. The
 * overloads that take DisplayRules put a key's twin ahead of it and pass the text they find
 * through DisplayRules::value(). The rules are filled once by fromOptions() and only read
 * afterwards, so the functions need no order of calls.
 */
#include "report_values.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ovrant::documents::report {

QString numberText(double number)
{
    if (!std::isfinite(number))
        return QString();
    // Rounding comes before the test for a whole number, so 93.96 becomes 940 tenths and prints
    // "94" rather than "94.0", while 94.24 becomes 942 and prints "94.2".
    const double tenths = std::round(number * 10.0);
    if (std::fmod(tenths, 10.0) == 0.0)
        return QString::number(tenths / 10.0, 'f', 0);
    return QString::number(tenths / 10.0, 'f', 1);
}

namespace {

// Only floating-point variants are rounded for display; a number stored as text, such as "94.25",
// keeps its digits.
bool isFraction(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// A value's text as the page shows it: fractions with at most one decimal.
QString plainText(const QVariant& value)
{
    return isFraction(value) ? numberText(value.toDouble()) : value.toString();
}

// Days come in order of their date, or of their number; anything else in
// text order.
enum class CategoryOrder { Date, Number, Text };

// Only the first ten characters count, so "05.10.2023 12:30" sorts as its day. The result is an
// invalid date when neither format fits.
QDate categoryDate(const QString& text)
{
    for (const char* format : {"dd.MM.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(text.left(10), QLatin1StringView(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

// One category that fails a test rules that order out for the whole list. "1", "2" and "10" give
// Number, where text order would put "10" before "2"; adding "x" gives Text. The em dash stands
// for a blank and is not tested.
CategoryOrder orderOf(const QStringList& categories)
{
    const QString dash(QChar(0x2014));
    bool dates = true;
    bool numbers = true;
    for (const QString& category : categories) {
        if (category == dash)
            continue;
        dates = dates && categoryDate(category).isValid();
        bool ok = false;
        category.toLongLong(&ok, 10);
        numbers = numbers && ok;
    }
    return dates ? CategoryOrder::Date : numbers ? CategoryOrder::Number : CategoryOrder::Text;
}

} // namespace

namespace {

// The two overloads let the templates below take C string keys and QString keys alike. This one
// makes a view without copying, so the key must outlive it.
QLatin1StringView keyName(const char* key)
{
    return QLatin1StringView(key);
}

const QString& keyName(const QString& key)
{
    return key;
}

// Text of the first candidate key present in the row.
template <typename KeyList> QString firstValue(const QVariantMap& row, const KeyList& keys)
{
    for (const auto& key : keys) {
        const auto it = row.constFind(keyName(key));
        if (it == row.constEnd())
            continue;
        if (it->typeId() == QMetaType::QVariantList) {
            // Items are formatted one by one, so a list of 1.26 and 3 reads "1.3, 3".
            QStringList parts;
            for (const QVariant& item : it->toList())
                parts << plainText(item);
            return parts.join(QStringLiteral(", "));
        }
        return plainText(*it);
    }
    return QString();
}

// The candidate keys, each preceded by its twin in the report's language.
template <typename KeyList> QStringList withTwins(const KeyList& keys, const DisplayRules& rules)
{
    // The twin goes first because firstValue() stops at the first key present; the plain key
    // behind it serves rows without the twin. With a twin "c" for "a", the keys a, b become c, a,
    // b.
    QStringList list;
    for (const auto& key : keys) {
        const QString name = keyName(key);
        const QString twin = rules.sourceKey(name);
        if (twin != name)
            list << twin;
        list << name;
    }
    return list;
}

} // namespace

QString rowValue(const QVariantMap& row, Keys keys)
{
    return firstValue(row, keys);
}

// Nested lists and maps are followed to any depth: a map with a = 1 and b = [2, 3] gives "a: 1; b:
// 2, 3". Map entries come in key order, since QMap iterates sorted.
QString scalarText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << scalarText(item);
        return parts.join(QStringLiteral(", "));
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            parts << QStringLiteral("%1: %2").arg(it.key(), scalarText(it.value()));
        return parts.join(QStringLiteral("; "));
    }
    return plainText(value);
}

// A missing key gives an invalid variant and so an empty text.
QString mapText(const QVariantMap& map, const QString& key)
{
    return scalarText(map.value(key));
}

namespace {

// One row of cells per dataset row, each cell the text `cell` gives for the
// row and one key.
template <typename KeyList, typename Cell>
QList<QStringList> cellRows(const QVariantList& rows, const KeyList& keys, Cell cell)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QVariant& item : rows) {
        // An item that is not a map turns into an empty one and still yields a row, so the result
        // keeps the length and order of the input.
        const QVariantMap row = item.toMap();
        QStringList cells;
        cells.reserve(static_cast<qsizetype>(keys.size()));
        for (const auto& key : keys)
            cells << cell(row, key);
        result << cells;
    }
    return result;
}

} // namespace

QList<QStringList> rowsFor(const QVariantList& rows, Keys keys)
{
    // Each key is looked up alone, as a column of its own; here the keys are not fallbacks for one
    // another.
    return cellRows(rows, keys,
                    [](const QVariantMap& row, const char* key) { return rowValue(row, {key}); });
}

QList<QStringList> genericRows(const QVariantList& rows)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        QStringList parts;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            parts << QStringLiteral("%1: %2").arg(it.key(), scalarText(it.value()));
        result << QStringList{parts.join(QStringLiteral("; "))};
    }
    return result;
}

// A single string converts to a list of one, so an option given as "all" reads the same as
// ["all"].
QStringList optionList(const QVariant& value)
{
    QStringList list = value.toStringList();
    if (list.isEmpty()) {
        for (const QVariant& item : value.toList())
            list << item.toString();
    }
    return list;
}

bool includes(const QVariantMap& options, const QString& sectionKey)
{
    const auto it = options.constFind(QStringLiteral("sections"));
    if (it == options.constEnd())
        return true;
    // A list that is present but empty chooses no section, unlike an absent one.
    const QStringList list = optionList(*it);
    return list.contains(QStringLiteral("all")) || list.contains(sectionKey);
}

// Unlike rowValue(), a blank or unreadable value does not end the search; the next key is tried.
// "12,5" reads as 12.5, while "1,234.5" turns into "1.234.5", fails to parse and is passed over.
double numericValue(const QVariantMap& row, Keys keys, double fallback)
{
    for (const char* key : keys) {
        QString text = row.value(QLatin1StringView(key)).toString().trimmed();
        if (text.isEmpty())
            continue;
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return fallback;
}

// The result is in hours despite the name: "1:30" gives 1 + 30/60 = 1.5. The pattern is not
// anchored, so the duration may stand inside a longer text.
double minutesValue(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("([0-9]{1,3}):([0-9]{2})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0.0;
    return match.captured(1).toDouble() + match.captured(2).toDouble() / 60.0;
}

namespace {

template <typename KeyList, typename Shown>
QList<ChartPoint> countedCategories(const QVariantList& rows, const KeyList& keys, Shown shown)
{
    // The map keeps its keys sorted, which already gives the text order; only dates and numbers
    // are sorted again below.
    QMap<QString, int> counts;
    for (const QVariant& item : rows) {
        // The display text is the category, so different raw values shown under the same name are
        // counted in one bar.
        QString category = shown(firstValue(item.toMap(), keys).trimmed());
        if (category.isEmpty())
            category = QString(QChar(0x2014));
        ++counts[category];
    }
    QStringList categories = counts.keys();
    const QString dash(QChar(0x2014));
    const CategoryOrder order = orderOf(categories);
    if (order != CategoryOrder::Text) {
        // The em dash (no day) stays last.
        std::stable_sort(categories.begin(), categories.end(),
                         [&](const QString& a, const QString& b) {
                             // The dash compares greater than every other category and not less
                             // than itself, which keeps the strict ordering std::stable_sort
                             // requires.
                             if (a == dash || b == dash)
                                 return b == dash && a != dash;
                             if (order == CategoryOrder::Date)
                                 return categoryDate(a) < categoryDate(b);
                             return a.toLongLong() < b.toLongLong();
                         });
    }
    QList<ChartPoint> points;
    points.reserve(counts.size());
    for (const QString& category : std::as_const(categories)) {
        const int count = counts.value(category);
        points << ChartPoint{category, double(count), 0.0, double(count)};
    }
    return points;
}

} // namespace

QList<ChartPoint> categoryCounts(const QVariantList& rows, Keys keys)
{
    return countedCategories(rows, keys, [](const QString& category) { return category; });
}

QList<ChartPoint> categoryCounts(const QVariantList& rows, Keys keys, const DisplayRules& rules)
{
    return countedCategories(rows, withTwins(keys, rules), [&](const QString& category) {
        // An empty text skips the rules so that it stays empty and is counted under the em dash.
        return category.isEmpty() ? category : rules.value(category);
    });
}

// An absent option converts to false, an empty map or an empty list, and the lookups then fall
// back to the name or text they were given.
DisplayRules DisplayRules::fromOptions(const QVariantMap& options)
{
    DisplayRules rules;
    rules.english = options.value(QStringLiteral("english")).toBool();
    rules.titles = options.value(QStringLiteral("titles")).toMap();
    rules.columns = options.value(QStringLiteral("columns")).toMap();
    rules.labels = options.value(QStringLiteral("labels")).toMap();
    rules.values = options.value(QStringLiteral("values")).toMap();
    rules.texts = options.value(QStringLiteral("texts")).toMap();
    rules.twins = options.value(QStringLiteral("twins")).toMap();
    rules.months = options.value(QStringLiteral("months")).toList();
    return rules;
}

QString DisplayRules::tr(const QString& russian, const QString& englishText) const
{
    return english ? englishText : russian;
}

// A title from the options is used as it stands; only the fallback is looked up in the text table.
QString DisplayRules::title(const QString& sectionKey, const QString& fallback) const
{
    const QString given = titles.value(sectionKey).toString();
    return given.isEmpty() ? text(fallback) : given;
}

QString DisplayRules::label(const QString& name) const
{
    const QString given = labels.value(name).toString();
    // An empty table means no labels were supplied, so the raw name is kept; the respelling below
    // is for names missing from a filled table.
    if (!given.isEmpty() || labels.isEmpty())
        return given.isEmpty() ? name : given;
    // A name the page's table does not know, as the page shows it: words
    // apart at each capital, "_" as a blank, in English the first letter a
    // capital ("driverCardNumber" as "Driver Card Number").
    static const QRegularExpression wordStart(QStringLiteral("([a-zа-яё])([A-ZА-ЯЁ])"));
    QString spaced = name;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    // A blank goes only between a small letter and a capital, so "VIN" stays whole and
    // "card_numberText" becomes "card number Text".
    spaced.replace(wordStart, QStringLiteral("\\1 \\2"));
    if (english && !spaced.isEmpty())
        spaced[0] = spaced.at(0).toUpper();
    return spaced;
}

// The steps run in order: pad the hour, look the padded text up in the table, then rewrite a
// written-out date. A table entry therefore wins over the date rule, and a text no step knows
// comes back unchanged.
QString DisplayRules::value(const QString& text) const
{
    static const QRegularExpression oneDigitHour(
        QStringLiteral("^(\\d{2}\\.\\d{2}\\.\\d{4}\\s+)?(\\d):(\\d{2})(:\\d{2})?$"));
    QString shown = text;
    const QRegularExpressionMatch time = oneDigitHour.match(text);
    // The optional date in front is kept with its blanks: "05.10.2023 7:05" becomes "05.10.2023
    // 07:05". Groups that did not take part are empty.
    if (time.hasMatch())
        shown = time.captured(1) + QLatin1Char('0') + time.captured(2) + QLatin1Char(':') +
                time.captured(3) + time.captured(4);
    // In Russian the lookup ignores case and outer blanks, which requires the table's keys to be
    // in lower case; in English the match is exact.
    const QString key = english ? shown : shown.trimmed().toLower();
    const QString named = values.value(key).toString();
    if (!named.isEmpty())
        return named;
    // A date written out ("5 октября 2023 г."): its month named as the page
    // names it, without the year's "г.".
    static const QRegularExpression writtenDate(
        QStringLiteral("^(\\d{1,2}) (\\S+) (\\d{4}) г\\.$"));
    // With the pair "октября", "October", the text "5 октября 2023 г." becomes "5 October 2023".
    // Without a matching pair it keeps its "г.".
    const QRegularExpressionMatch date = writtenDate.match(shown);
    if (date.hasMatch()) {
        for (const QVariant& item : months) {
            const QStringList pair = optionList(item);
            if (pair.size() == 2 && date.captured(2).compare(pair.at(0), Qt::CaseInsensitive) == 0)
                return QStringLiteral("%1 %2 %3")
                    .arg(date.captured(1), pair.at(1), date.captured(3));
        }
    }
    return shown;
}

QString DisplayRules::text(const QString& russian) const
{
    const QString named = texts.value(russian).toString();
    return named.isEmpty() ? russian : named;
}

QString DisplayRules::sourceKey(const QString& key) const
{
    const QString twin = twins.value(key).toString();
    return twin.isEmpty() ? key : twin;
}

namespace {

template <typename KeyList>
QList<QStringList> shownRows(const QVariantList& rows, const KeyList& keys,
                             const DisplayRules& rules)
{
    return cellRows(rows, keys, [&](const QVariantMap& row, const auto& key) {
        // Every key is paired with its own twin only, so a column cannot take its value from a
        // neighbour.
        return rules.value(firstValue(row, withTwins(QStringList{keyName(key)}, rules)));
    });
}

} // namespace

QList<QStringList> rowsFor(const QVariantList& rows, Keys keys, const DisplayRules& rules)
{
    return shownRows(rows, keys, rules);
}

QList<QStringList> rowsFor(const QVariantList& rows, const QStringList& keys,
                           const DisplayRules& rules)
{
    return shownRows(rows, keys, rules);
}

// The empty list is ruled out first, since std::all_of is true for it. The two keys need only be
// present; their values may be empty.
bool isDescribedList(const QVariantList& rows)
{
    return !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](const QVariant& item) {
        const QVariantMap row = item.toMap();
        return row.contains(QStringLiteral("description")) && row.contains(QStringLiteral("value"));
    });
}

QList<QStringList> describedRows(const QVariantList& rows, const DisplayRules& rules)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        result << QStringList{rules.label(scalarText(row.value(QStringLiteral("description")))),
                              rules.value(scalarText(row.value(QStringLiteral("value"))))};
    }
    return result;
}

QList<QStringList> genericRows(const QVariantList& rows, const DisplayRules& rules)
{
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        QStringList parts;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            // The bytes are the hex view's, as on the page.
            if (it.key() == QLatin1String("hexData") || it.key() == QLatin1String("payloadHex") ||
                it.key() == QLatin1String("data"))
                continue;
            parts << QStringLiteral("%1: %2").arg(rules.label(it.key()),
                                                  rules.value(scalarText(it.value())));
        }
        // A row holding nothing but skipped keys still gives one blank cell, so rows are not lost.
        result << QStringList{parts.join(QStringLiteral("; "))};
    }
    return result;
}

} // namespace ovrant::documents::report
