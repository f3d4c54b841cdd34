/*
 * Turns the loosely typed rows of a data file into what the charts draw: lanes of coloured bars
 * for the activity timeline, points for the rest. prepare() picks the path by chart type:
 * activityLanes for the timeline, speedSeries for detailed speed, series for the others, then sets
 * the count. All of them read cells through number(), utcTime() and the key helpers, where NaN
 * stands for a value that can't be read and is dropped or replaced further on. No state is kept
 * between calls, and the two long passes watch the stop flag and return false when it is set.
 */
#include "qml/ddd/ddd_chart_series.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace ovrant::qml::chart {

namespace {

const QString kBlue = QStringLiteral("#1877c9");
const QString kGreen = QStringLiteral("#2e9d54");
const QString kAmber = QStringLiteral("#e0a21b");
const QString kLightBlue = QStringLiteral("#4d9de0");
const QString kGrey = QStringLiteral("#a8a8a8");
const QString kDarkGrey = QStringLiteral("#777777");
const QString kPurple = QStringLiteral("#a14bc4");
const QString kRed = QStringLiteral("#d05b51");
const QString kDash = QStringLiteral("—");

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// More than this without a sample is a gap: the line breaks there.
constexpr double kSpeedGapMs = 60000;
// How many rows pass between two looks at the stop flag.
constexpr int kStopStride = 256;

// A zero counts as present, since its text is "0"; only missing, null and empty values don't.
bool present(const QVariant& value)
{
    return value.isValid() && !value.isNull() && !value.toString().isEmpty();
}

// Bool isn't listed, so number() gives NaN for true or false instead of 1 or 0.
bool isNumeric(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// ASCII digits only. QChar::isDigit also accepts the digits of other scripts, for which
// subtracting '0' in digitsAt would give nonsense.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// [-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?, the whole text.
bool isDecimalText(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." alone
    // fails.
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        qsizetype exponent = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    return i == n;
}

// Days from 1970-01-01 of a proleptic Gregorian date; the month may run
// over, as Date.UTC lets it.
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    // Carries a month above 12 into the year: month 14 of 2023 becomes month 2 of 2024. Month 0
    // passes through and comes out as December of the year before.
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    // The year is counted from March, which puts 29 February at its very end, so the day-of-year
    // formula needs no leap case. For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The digits at [at, at + count) as a number; -1 when one is not a digit.
int digitsAt(const QString& text, qsizetype at, qsizetype count)
{
    // Running past the end also gives -1, so callers may probe any position from 0 up without
    // checking the length first.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// "dd.MM.yyyy" or "yyyy-MM-dd" at the start of a day key, as UTC ms; NaN.
double dateKey(const QString& key)
{
    // The length is tested before any character is indexed. Text after the tenth character is
    // ignored and the ranges of day and month aren't checked: "31.02.2024" counts on to 2 March
    // 2024.
    const QString t = key.trimmed();
    if (t.size() >= 10 && t[2] == u'.' && t[5] == u'.') {
        const int d = digitsAt(t, 0, 2), m = digitsAt(t, 3, 2), y = digitsAt(t, 6, 4);
        if (d >= 0 && m >= 0 && y >= 0)
            return double(daysFromCivil(y, m, d)) * 86400000.0;
    }
    if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-') {
        const int y = digitsAt(t, 0, 4), m = digitsAt(t, 5, 2), d = digitsAt(t, 8, 2);
        if (d >= 0 && m >= 0 && y >= 0)
            return double(daysFromCivil(y, m, d)) * 86400000.0;
    }
    return kNaN;
}

QString pad2(int n)
{
    return (n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

// "dd.MM.yyyy HH:mm" of UTC milliseconds.
QString formatMinute(double ms)
{
    // Rounds down, not towards zero, so a time before 1970 falls into the minute that contains it.
    const qint64 totalMinutes = qint64(std::floor(ms / 60000.0));
    qint64 days = totalMinutes / 1440;
    qint64 minuteOfDay = totalMinutes % 1440;
    // C++ division truncates towards zero. Minute -1 gives day 0 and remainder -1, which become
    // day -1 and minute 1439, that is 31.12.1969 23:59.
    if (minuteOfDay < 0) {
        minuteOfDay += 1440;
        --days;
    }
    // civil from days
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as in daysFromCivil: mp 0 is March, 9 is December, and 10 and 11 are
    // January and February, which belong to the next calendar year; hence the added 1 in year.
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2);
    return pad2(int(day)) + u'.' + pad2(int(month)) + u'.' + QString::number(year) + u' ' +
           pad2(int(minuteOfDay / 60)) + u':' + pad2(int(minuteOfDay % 60));
}

bool isIntegerText(const QString& text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), isDigit);
}

// The texts of a list of speeds: separated by semicolons, white space and
// commas that no digit follows (a comma before a digit is a decimal comma).
QVariantList splitSpeedText(const QString& text)
{
    QVariantList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // "50,5; 60, 70" gives "50,5", "60", an empty part and "70": the comma after 60 ends a
        // part and the blank behind it ends another. speedValues() drops the empty ones.
        const bool separator = c == u';' || c.isSpace() ||
                               (c == u',' && (i + 1 >= text.size() || !isDigit(text[i + 1])));
        if (separator) {
            parts.append(current);
            current.clear();
            // A run of semicolons and blanks is one separator.
            if (c != u',')
                while (i + 1 < text.size() && (text[i + 1] == u';' || text[i + 1].isSpace()))
                    ++i;
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}

QVector<Point> countBy(const QVariantList& rows, const QString& color,
                       const std::function<QString(const QVariantMap&, int)>& keyOf)
{
    // Maps each key to its position in points, so the points stay in the order in which their keys
    // first appear. The keys a, b, a give a with 2 and b with 1.
    QHash<QString, int> index;
    QVector<Point> points;
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = keyOf(rows[i].toMap(), i);
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            index.insert(key, int(points.size()));
            Point point;
            point.label = key;
            point.value = 1;
            point.color = color;
            points.append(point);
        } else {
            points[*found].value += 1;
        }
    }
    return points;
}

QVector<Point> countByType(const QVariantList& rows, const QString& typeKey, const QString& color)
{
    return countBy(rows, color, [&typeKey](const QVariantMap& row, int) {
        const QVariant type = row.value(typeKey);
        return present(type) ? type.toString() : kDash;
    });
}

QString textOr(const QVariantMap& row, const QString& key, const QString& fallback)
{
    const QVariant value = row.value(key);
    return present(value) ? value.toString() : fallback;
}

} // namespace

bool isTimeline(int chartType, int style)
{
    return chartType == 0 && style == 0;
}

// Gives NaN for whatever isn't a number, so that a missing cell isn't mistaken for 0. Numeric
// variants are converted directly; text must be a decimal number as a whole, with a point or a
// comma. A text like "1e999" passes and comes out infinite, which series() filters out with the
// NaNs.
double number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return kNaN;
    if (isNumeric(value))
        return value.toDouble();
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return kNaN;
    QString text = value.toString().trimmed();
    // Only the first comma becomes a point: "12,5" reads as 12.5, while "1,234,5" still holds a
    // comma and is refused.
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    if (!isDecimalText(text))
        return kNaN;
    return text.toDouble();
}

// Reads a time as UTC milliseconds since 1970, or NaN when the text doesn't fit the form from
// start to end. The shortest text that fits has 15 characters, such as "01.02.2024 8:05".
double utcTime(const QString& raw)
{
    const QString t = raw.trimmed();
    // dd.MM.yyyy, white space, H:mm or HH:mm, and :ss when given.
    if (t.size() < 15 || t[2] != u'.' || t[5] != u'.')
        return kNaN;
    const int d = digitsAt(t, 0, 2), m = digitsAt(t, 3, 2), y = digitsAt(t, 6, 4);
    if (d < 0 || m < 0 || y < 0)
        return kNaN;
    qsizetype i = 10;
    if (i >= t.size() || !t[i].isSpace())
        return kNaN;
    while (i < t.size() && t[i].isSpace())
        ++i;
    int hour = -1;
    // Two digits are tried before one. For "8:05" the second character is a colon, so this test
    // fails and the one-digit branch takes the hour.
    if (digitsAt(t, i, 2) >= 0 && i + 2 < t.size() && t[i + 2] == u':') {
        hour = digitsAt(t, i, 2);
        i += 3;
    } else if (digitsAt(t, i, 1) >= 0 && i + 1 < t.size() && t[i + 1] == u':') {
        hour = digitsAt(t, i, 1);
        i += 2;
    } else {
        return kNaN;
    }
    const int minute = digitsAt(t, i, 2);
    if (minute < 0)
        return kNaN;
    i += 2;
    int second = 0;
    if (i < t.size()) {
        // Seconds must be two digits that end the text; "08:05:3" and "08:05:30.5" both give NaN.
        if (t[i] != u':' || i + 3 != t.size())
            return kNaN;
        second = digitsAt(t, i + 1, 2);
        if (second < 0)
            return kNaN;
    }
    // Hours, minutes and seconds are added without a range check, so "31.12.2023 24:00" is
    // midnight at the start of 01.01.2024.
    return double(daysFromCivil(y, m, d)) * 86400000.0 +
           ((double(hour) * 60 + minute) * 60 + second) * 1000.0;
}

// Only the sign of the result has a meaning throughout: below 0 when a comes first. Both keys must
// read as numbers, or both as dates, to be compared as such; a mixed pair is compared as text. The
// sort in activityLanes repeats these steps and has to change along with them.
double compareDayKeys(const QString& a, const QString& b)
{
    const double na = number(a), nb = number(b);
    if (!std::isnan(na) && !std::isnan(nb))
        return na - nb;
    const double da = dateKey(a), db = dateKey(b);
    if (!std::isnan(da) && !std::isnan(db))
        return da - db;
    return a.localeAwareCompare(b);
}

// The first of the three fields that is present names the day. "0" stands for a row without one,
// and can't be told from a day that is really numbered 0.
QString dayKeyOf(const QVariantMap& row)
{
    static const QString keys[] = {QStringLiteral("day"), QStringLiteral("dayNo"),
                                   QStringLiteral("activityDailyPresenceCounter1")};
    for (const QString& key : keys) {
        const QVariant value = row.value(key);
        if (present(value))
            return value.toString();
    }
    return QStringLiteral("0");
}

// A usable number in "minutes" wins; otherwise the clock text is read, so "8:05" gives 485 and
// seconds are ignored. Where neither can be read, the change counts from midnight.
double minuteOf(const QVariantMap& row)
{
    const QVariant minutes = row.value(QStringLiteral("minutes"));
    const double m = number(minutes);
    if (!std::isnan(m))
        return m;
    QString time = row.value(QStringLiteral("time")).toString();
    if (time.isEmpty())
        time = row.value(QStringLiteral("timeOfChange")).toString();
    int hour = -1;
    qsizetype at = 0;
    if (digitsAt(time, 0, 2) >= 0 && time.size() > 2 && time[2] == u':') {
        hour = digitsAt(time, 0, 2);
        at = 3;
    } else if (digitsAt(time, 0, 1) >= 0 && time.size() > 1 && time[1] == u':') {
        hour = digitsAt(time, 0, 1);
        at = 2;
    }
    const int minute = hour >= 0 ? digitsAt(time, at, 2) : -1;
    return minute >= 0 ? hour * 60 + minute : 0;
}

// Looks for parts of English and Russian words, and the first match wins, so a text naming both
// work and rest is green. The card status only decides when no activity word is found.
QString activityColor(const QVariantMap& row)
{
    const QString a = row.value(QStringLiteral("activity")).toString().toLower();
    const auto has = [&a](const char16_t* part) { return a.contains(QStringView(part)); };
    if (has(u"drive") || has(u"вож"))
        return kBlue;
    if (has(u"work") || has(u"работ"))
        return kGreen;
    if (has(u"avail") || has(u"готов") || has(u"доступ"))
        return kAmber;
    if (has(u"rest") || has(u"отдых") || has(u"перерыв"))
        return kLightBlue;
    QString status = row.value(QStringLiteral("cardStatus")).toString();
    if (status.isEmpty())
        status = row.value(QStringLiteral("status")).toString();
    status = status.toLower();
    if (status.contains(u"not") || status.contains(QStringView(u"не")))
        return kGrey;
    return kDarkGrey;
}

// Groups the rows by day, sorts the days and the changes within each, and turns every change into
// a bar that reaches to the next one. Returns false when stopped; out may then hold only some of
// the lanes.
bool activityLanes(const QVariantList& rows, int lastDayEndMinute, QVector<Lane>* out,
                   const std::atomic<bool>& stop)
{
    struct Change {
        double minute;
        QString color;
    };
    struct Day {
        QString key;
        double asNumber;
        double asDate;
        QVector<Change> changes;
    };
    QHash<QString, int> index;
    QVector<Day> days;
    for (int i = 0; i < rows.size(); ++i) {
        // A relaxed read is enough: the flag only says when to give up and no other data is read
        // on the strength of it.
        if (i % kStopStride == 0 && stop.load(std::memory_order_relaxed))
            return false;
        const QVariantMap row = rows[i].toMap();
        const QString key = dayKeyOf(row);
        auto found = index.constFind(key);
        int at;
        if (found == index.constEnd()) {
            at = int(days.size());
            index.insert(key, at);
            days.append(Day{key, number(key), dateKey(key), {}});
        } else {
            at = *found;
        }
        days[at].changes.append(Change{minuteOf(row), activityColor(row)});
    }
    // The keys' readings are taken once; the order is compareDayKeys'.
    std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) {
        if (!std::isnan(a.asNumber) && !std::isnan(b.asNumber))
            return a.asNumber < b.asNumber;
        if (!std::isnan(a.asDate) && !std::isnan(b.asDate))
            return a.asDate < b.asDate;
        return a.key.localeAwareCompare(b.key) < 0;
    });
    out->clear();
    out->reserve(days.size());
    const auto clamp = [](double minute) { return std::max(0.0, std::min(1440.0, minute)); };
    for (qsizetype d = 0; d < days.size(); ++d) {
        if (d % kStopStride == 0 && stop.load(std::memory_order_relaxed))
            return false;
        QVector<Change>& changes = days[d].changes;
        // Stable, so changes at the same minute keep their row order. The earlier one gets a bar
        // of no width and the last one sets the colour from there on.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& a, const Change& b) { return a.minute < b.minute; });
        const bool newest = d == days.size() - 1;
        // An earlier day runs to midnight. The last in order may still be unfinished, so it ends
        // at lastDayEndMinute, or at -1 when that is negative, which makes the test below fail.
        const double end =
            !newest ? 1440.0 : (lastDayEndMinute >= 0 ? std::min(1440, lastDayEndMinute) : -1.0);
        Lane lane;
        lane.day = days[d].key;
        lane.bars.reserve(changes.size());
        for (qsizetype r = 0; r < changes.size(); ++r) {
            const double from = clamp(changes[r].minute);
            // If the end isn't after the last change, that bar gets one minute so that it can be
            // seen. On the newest day a last change at 600 gives 600 to 720 with an end of 720,
            // and 600 to 601 with none. A change at 1440 has no room left and its bar stays empty.
            const double to = r + 1 < changes.size()
                                  ? clamp(changes[r + 1].minute)
                                  : (end > from ? end : std::min(1440.0, from + 1));
            lane.bars.append(Bar{from, to, changes[r].color});
        }
        out->append(std::move(lane));
    }
    return true;
}

// Collects the row's samples from the list in "speedValues", or else from "speedsPerSecond", which
// may be a list, a JSON array or separated text. A list that is present but empty still wins over
// the text. Unreadable items are skipped and negative speeds become 0.
QVector<double> speedValues(const QVariantMap& row)
{
    QVariantList raw;
    const QVariant listed = row.value(QStringLiteral("speedValues"));
    if (listed.isValid() && !listed.isNull()) {
        raw = listed.toList();
    } else {
        const QVariant text = row.value(QStringLiteral("speedsPerSecond"));
        if (!text.isValid() || text.isNull()) {
        } else if (text.typeId() == QMetaType::QVariantList ||
                   text.typeId() == QMetaType::QStringList) {
            raw = text.toList();
        } else {
            const QString t = text.toString();
            if (t.trimmed().startsWith(u'[')) {
                QJsonParseError error;
                const QJsonDocument json = QJsonDocument::fromJson(t.toUtf8(), &error);
                // Text that starts with a bracket but doesn't parse leaves raw empty, and the
                // callers then turn to the row's average speed.
                if (error.error == QJsonParseError::NoError && json.isArray())
                    raw = json.array().toVariantList();
            } else {
                raw = splitSpeedText(t);
            }
        }
    }
    QVector<double> values;
    values.reserve(raw.size());
    for (const QVariant& item : raw) {
        if (!item.isValid() || item.isNull() || item.toString().trimmed().isEmpty())
            continue;
        const double v = number(item);
        if (std::isfinite(v))
            values.append(std::max(0.0, v));
    }
    return values;
}

// Adds up the samples without reading the lists where a row announces its count. A row announcing
// 60, one with three listed values and one with only an average give 64. speedSeries takes this as
// its limit and for its bucket size, so both must treat an average as one sample.
double sampleCount(const QVariantList& rows)
{
    double count = 0;
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        const double announced = number(row.value(QStringLiteral("validSpeedCount")));
        if (std::isfinite(announced) && announced >= 0) {
            count += announced;
            continue;
        }
        const qsizetype values = speedValues(row).size();
        if (values > 0)
            count += double(values);
        else if (std::isfinite(number(row.value(QStringLiteral("averageSpeed")))))
            count += 1;
    }
    return count;
}

// One bucket for each 1.6 units of drawn width: 1000 gives 625. Widths up to 288 stay at 180 and
// those from 1920 on at 1200.
int bucketCount(double drawnWidth)
{
    return int(std::max(180.0, std::min(1200.0, std::floor(drawnWidth / 1.6))));
}

// Puts the samples in time order and folds each run of them into one point holding their mean,
// minimum and maximum. A series without samples is a whole, empty result and returns true; false
// means stopped, with out possibly half filled.
bool speedSeries(const QVariantList& rows, double drawnWidth, QVector<Point>* out,
                 const std::atomic<bool>& stop)
{
    out->clear();
    const double total = sampleCount(rows);
    if (total <= 0)
        return true;
    struct Ordered {
        QVariantMap row;
        double time;
        int index;
    };
    QVector<Ordered> ordered;
    ordered.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QVariantMap row = rows[i].toMap();
        const double time = utcTime(row.value(QStringLiteral("speedBlockBeginDate")).toString());
        ordered.append(Ordered{std::move(row), time, i});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
        // Rows without a readable time go last, in row order. They have to be set apart before the
        // comparison, because NaN compares false with everything and would break the ordering the
        // sort relies on.
        const bool ra = std::isnan(a.time), rb = std::isnan(b.time);
        if (ra != rb)
            return rb;
        if (!ra && a.time != b.time)
            return a.time < b.time;
        return a.index < b.index;
    });
    // Samples per point, rounded up: 100000 samples in 625 buckets make 160. At least 1, so a
    // short series gets a point for each sample. Gaps close points early, so there can be more
    // points than buckets.
    const double size = std::max(1.0, std::ceil(total / bucketCount(drawnWidth)));
    double sum = 0, n = 0, min = 0, max = 0;
    QString label;
    double first = kNaN, last = kNaN, previous = kNaN;
    bool gap = false;
    double taken = 0;
    // Needs n above 0, as it divides by it. It clears gap too, so only the first point after a
    // break carries the mark; the other values are set anew by the next sample, which finds n at
    // 0.
    const auto close = [&]() {
        Point point;
        point.label = label;
        point.value = sum / n;
        point.min = min;
        point.max = max;
        point.color = kBlue;
        point.speed = true;
        point.time = first;
        // A sample stands for one second, so the point ends a second after its last sample began.
        point.end = std::isnan(last) ? kNaN : last + 1000;
        point.gapBefore = gap;
        out->append(point);
        sum = 0;
        n = 0;
        gap = false;
    };
    for (qsizetype o = 0; o < ordered.size() && taken < total; ++o) {
        if (o % kStopStride == 0 && stop.load(std::memory_order_relaxed))
            return false;
        QVector<double> values = speedValues(ordered[o].row);
        if (values.isEmpty()) {
            const double average = number(ordered[o].row.value(QStringLiteral("averageSpeed")));
            if (!std::isfinite(average))
                continue;
            values = {std::max(0.0, average)};
        }
        const double rowTime = ordered[o].time;
        for (qsizetype s = 0; s < values.size() && taken < total; ++s) {
            // The values of a row are one second apart, counted from the row's begin time.
            const double at = std::isnan(rowTime) ? kNaN : rowTime + double(s) * 1000;
            // Measured from the last sample that had a time. Averages exactly a minute apart
            // differ by 60000 and stay joined; 61 seconds break the line. Samples without a time
            // never break it.
            const bool broken =
                !std::isnan(at) && !std::isnan(previous) && at - previous > kSpeedGapMs;
            // The open point is closed before gap is set: close() would otherwise put the mark on
            // the point before the break and clear it.
            if (broken && n > 0)
                close();
            if (broken)
                gap = true;
            if (!std::isnan(at))
                previous = at;
            const double v = values[s];
            if (n == 0) {
                min = v;
                max = v;
                label = std::isnan(at) ? QString() : formatMinute(at);
                first = at;
            }
            last = at;
            sum += v;
            min = std::min(min, v);
            max = std::max(max, v);
            ++n;
            ++taken;
            // The second test closes the last, partly filled point, since the loops end once taken
            // reaches total.
            if (n == size || taken == total)
                close();
        }
    }
    // Reached with samples left when rows announce more of them than they hold, so that total is
    // never met.
    if (n > 0)
        close();
    return true;
}

// Takes the distance of each vehicle row from its two odometer readings. Only when not one row
// yields a distance are the midnight readings of consecutive days subtracted instead, so the two
// sources never mix.
QVector<Point> distanceSeries(const QVariantList& vehicleRows, const QVariantList& dayRows)
{
    QVector<Point> points;
    for (int i = 0; i < vehicleRows.size(); ++i) {
        const QVariantMap row = vehicleRows[i].toMap();
        const double begin = number(row.value(QStringLiteral("vehicleOdometerBegin")));
        const double end = number(row.value(QStringLiteral("vehicleOdometerEnd")));
        if (std::isfinite(begin) && std::isfinite(end) && end >= begin) {
            Point point;
            point.label =
                textOr(row, QStringLiteral("vehicleRegistrationNumber1"), QString::number(i + 1));
            point.value = end - begin;
            point.color = kBlue;
            points.append(point);
        }
    }
    if (!points.isEmpty())
        return points;
    struct Ordered {
        QVariantMap row;
        double time;
        double dayNo;
        int index;
    };
    QVector<Ordered> ordered;
    for (int d = 0; d < dayRows.size(); ++d) {
        QVariantMap row = dayRows[d].toMap();
        const double time = utcTime(row.value(QStringLiteral("timeReal")).toString());
        const double dayNo = number(row.value(QStringLiteral("dayNo")));
        ordered.append(Ordered{std::move(row), time, dayNo, d});
    }
    // Dated days come first in time order, then those without a date; day number and then row
    // position settle what is left.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
        const bool ra = std::isnan(a.time), rb = std::isnan(b.time);
        if (ra != rb)
            return rb;
        if (!ra && a.time != b.time)
            return a.time < b.time;
        const bool na = std::isnan(a.dayNo), nb = std::isnan(b.dayNo);
        if (!na && !nb && a.dayNo != b.dayNo)
            return a.dayNo < b.dayNo;
        return a.index < b.index;
    });
    double previous = kNaN;
    for (const Ordered& entry : ordered) {
        const double reading = number(entry.row.value(QStringLiteral("odometerValueMidnight")));
        // Written as a negation so that NaN is skipped together with zero and negative readings;
        // previous stays at the last usable one.
        if (!(reading > 0))
            continue;
        if (!std::isnan(previous) && reading >= previous) {
            Point point;
            point.label = textOr(
                entry.row, QStringLiteral("dayNo"),
                textOr(entry.row, QStringLiteral("timeReal"), QString::number(entry.index + 1)));
            point.value = reading - previous;
            point.color = kBlue;
            points.append(point);
        }
        // Also moves on when the reading has dropped, which gives no point but a new base: 100,
        // 150, 20, 30 yield 50 and 10.
        previous = reading;
    }
    return points;
}

// Builds the points of the chart types that need neither lanes nor speed buckets. It doesn't look
// at the stop flag, so prepare() does that afterwards. Type 1 has no case here and, like an
// unknown type, gives an empty list.
QVector<Point> series(int chartType, int style, const ChartRows& rows, bool english)
{
    QVector<Point> points;
    switch (chartType) {
    case 0:
        // Style 5 counts rows by activity; the other styles that get here count them by day.
        if (style == 5) {
            points = countBy(rows.activity, kBlue, [](const QVariantMap& row, int) {
                const QString activity = row.value(QStringLiteral("activity")).toString();
                return activity.isEmpty() ? kDash : activity;
            });
        } else {
            points = countBy(rows.activity, kBlue, [](const QVariantMap& row, int i) {
                const QString key = dayKeyOf(row);
                // "0" is what dayKeyOf returns for a row without a day. Such rows are labelled by
                // their position, counted from 1, instead of being lumped together as one day.
                return key == QStringLiteral("0") ? QString::number(i + 1) : key;
            });
            // Integer keys first in their numeric order, the others as met.
            std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
                const bool ia = isIntegerText(a.label), ib = isIntegerText(b.label);
                if (ia && ib)
                    return a.label.toDouble() < b.label.toDouble();
                return ia && !ib;
            });
        }
        break;
    case 2:
        points = distanceSeries(rows.vehicles, rows.days);
        break;
    case 3:
        points = countByType(
            rows.events, english ? QStringLiteral("eventTypeEnglish") : QStringLiteral("eventType"),
            kPurple);
        break;
    case 4:
        points = countByType(
            rows.faults, english ? QStringLiteral("faultTypeEnglish") : QStringLiteral("faultType"),
            kRed);
        break;
    case 5:
        for (int i = 0; i < rows.days.size(); ++i) {
            const QVariantMap row = rows.days[i].toMap();
            Point point;
            // The fallback is the row's own position, so labels don't shift when a row without a
            // reading is dropped below.
            point.label = textOr(row, QStringLiteral("dayNo"), QString::number(i + 1));
            point.value = number(row.value(QStringLiteral("odometerValueMidnight")));
            point.color = kBlue;
            points.append(point);
        }
        break;
    case 6:
        points = countBy(rows.places, kGreen, [](const QVariantMap& row, int) {
            const QString country = textOr(row, QStringLiteral("dailyWorkPeriodCountry"),
                                           textOr(row, QStringLiteral("country"), kDash));
            const QString region = textOr(row, QStringLiteral("dailyWorkPeriodRegion"),
                                          textOr(row, QStringLiteral("region"), kDash));
            return country + QStringLiteral(" / ") + region;
        });
        break;
    case 7: {
        static const QString names[] = {QStringLiteral("W"),
                                        QStringLiteral("K"),
                                        QStringLiteral("L"),
                                        QStringLiteral("Разрешённая скорость"),
                                        QStringLiteral("Старый одометр"),
                                        QStringLiteral("Новый одометр")};
        // Runs parallel to names: the loop pairs them by index, so an entry has to be added to
        // both, in the same place, and the bound of 6 raised.
        static const QString keys[] = {QStringLiteral("wVehicleCharacteristicConstant"),
                                       QStringLiteral("kConstantOfRecordingEquipment"),
                                       QStringLiteral("iTyreCircumference"),
                                       QStringLiteral("authorisedSpeed"),
                                       QStringLiteral("oldOdometerValue"),
                                       QStringLiteral("newOdometerValue")};
        for (const QVariant& item : rows.calibrations) {
            const QVariantMap row = item.toMap();
            for (int k = 0; k < 6; ++k) {
                Point point;
                point.label = names[k];
                point.value = number(row.value(keys[k]));
                point.color = kAmber;
                points.append(point);
            }
        }
        break;
    }
    case 8:
        for (int w = 0; w < rows.working.size(); ++w) {
            const QVariantMap row = rows.working[w].toMap();
            Point point;
            point.label = textOr(row, QStringLiteral("dayNumber"),
                                 textOr(row, QStringLiteral("dayKey"), QString::number(w + 1)));
            point.value = number(row.value(QStringLiteral("workMinutes")));
            point.color = kGreen;
            points.append(point);
        }
        break;
    default:
        break;
    }
    // Points whose cell was missing or unreadable carry NaN and go here, in one place for every
    // case above. Negative values are drawn as 0, and the order is kept.
    QVector<Point> kept;
    kept.reserve(points.size());
    for (Point& point : points) {
        if (!std::isfinite(point.value))
            continue;
        point.value = std::max(0.0, point.value);
        kept.append(std::move(point));
    }
    return kept;
}

// Runs on the job's thread and touches only its arguments, so the rows must not change while it
// works. The result names the chart it was made for, also when it was cancelled.
Prepared prepare(const ChartRows& rows, int chartType, int style, bool english, double drawnWidth,
                 const std::atomic<bool>& stop)
{
    Prepared prepared;
    prepared.chartType = chartType;
    prepared.style = style;
    prepared.english = english;
    bool whole = true;
    if (isTimeline(chartType, style)) {
        whole = activityLanes(rows.activity, rows.lastDayEndMinute, &prepared.lanes, stop);
    } else if (chartType == 1) {
        prepared.bucketCount = bucketCount(drawnWidth);
        whole = speedSeries(rows.speed, drawnWidth, &prepared.points, stop);
    } else {
        prepared.points = series(chartType, style, rows, english);
    }
    // The flag is read again because series() never looks at it and a stop may come after the last
    // look of the other two. Half-built series are thrown away, so a cancelled result never
    // carries part of a chart.
    if (!whole || stop.load()) {
        prepared.cancelled = true;
        prepared.lanes.clear();
        prepared.points.clear();
        return prepared;
    }
    // The count is mostly of the rows behind the chart, not of its points: 30 events of 4 types
    // give 30. Speed counts samples, and distance its points, as those can come from either of two
    // row sets.
    switch (chartType) {
    case 0:
        prepared.count = double(rows.activity.size());
        break;
    case 1:
        prepared.count = sampleCount(rows.speed);
        break;
    case 2:
        prepared.count = double(prepared.points.size());
        break;
    case 3:
        prepared.count = double(rows.events.size());
        break;
    case 4:
        prepared.count = double(rows.faults.size());
        break;
    case 5:
        prepared.count = double(rows.days.size());
        break;
    case 6:
        prepared.count = double(rows.places.size());
        break;
    case 7:
        prepared.count = double(rows.calibrations.size());
        break;
    case 8:
        prepared.count = double(rows.working.size());
        break;
    default:
        break;
    }
    return prepared;
}

} // namespace ovrant::qml::chart
