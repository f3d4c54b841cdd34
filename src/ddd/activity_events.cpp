#include "ddd/activity_internal.h"

#include <algorithm>

namespace ovrant::ddd::activity_detail {

namespace {

bool containsAny(const QString& text, std::initializer_list<QStringView> words)
{
    for (QStringView word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool equalsAny(const QString& text, std::initializer_list<QStringView> words)
{
    for (QStringView word : words) {
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The white space that "\s" stands for in a regular expression without
// Unicode properties.
bool isPatternSpace(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Finds the first "(?:^|\s)(\d{1,2}):(\d{2})" in the text. Written out by hand
// rather than with a shared QRegularExpression so that concurrent analyses
// share no object.
bool findTimeOfDay(const QString& text, int* hour, int* minute)
{
    const qsizetype size = text.size();
    for (qsizetype p = 0; p < size; ++p) {
        if (p > 0 && !isPatternSpace(text.at(p - 1)))
            continue;
        // One or two hour digits, then the colon and two minute digits.
        for (qsizetype digits = 2; digits >= 1; --digits) {
            const qsizetype colon = p + digits;
            if (colon + 2 >= size)
                continue;
            bool hourDigits = true;
            for (qsizetype i = p; i < colon; ++i)
                hourDigits = hourDigits && isAsciiDigit(text.at(i));
            if (!hourDigits || text.at(colon) != QLatin1Char(':') ||
                !isAsciiDigit(text.at(colon + 1)) || !isAsciiDigit(text.at(colon + 2)))
                continue;
            *hour = text.mid(p, digits).toInt();
            *minute = text.mid(colon + 1, 2).toInt();
            return true;
        }
    }
    return false;
}

} // namespace

QString formatMinutes(int minutes)
{
    const int value = std::max(0, minutes);
    return QStringLiteral("%1:%2")
        .arg(value / 60, 2, 10, QLatin1Char('0'))
        .arg(value % 60, 2, 10, QLatin1Char('0'));
}

int parseMinutes(const QString& text, bool* ok)
{
    // The hour may have one digit ("7:05"): the captured digits are read as
    // numbers instead of being parsed with a fixed two-digit hour format.
    int hour = 0;
    int minute = 0;
    const bool found = findTimeOfDay(text.trimmed(), &hour, &minute);
    const bool valid = found && hour <= 23 && minute <= 59;
    if (ok)
        *ok = valid;
    return valid ? hour * 60 + minute : 0;
}

QString dayKeyFor(const QVariantMap& row)
{
    const QString counter = row.value(QStringLiteral("activityDailyPresenceCounter1")).toString();
    if (!counter.isEmpty())
        return counter;
    if (row.contains(QStringLiteral("dayKey")))
        return row.value(QStringLiteral("dayKey")).toString();
    return row.value(QStringLiteral("day")).toString();
}

int dayOrderKey(const QString& key)
{
    auto allOf = [&key](auto predicate) { return std::all_of(key.begin(), key.end(), predicate); };
    if (key.size() == 4 && allOf([](QChar c) { return isAsciiDigit(c); }))
        return key.toInt(nullptr, 10);
    if (key.size() == 4 && allOf([](QChar c) {
            return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        }))
        return key.toInt(nullptr, 16);
    bool ok = false;
    const int decimal = key.toInt(&ok, 10);
    if (ok)
        return decimal;
    const int hexadecimal = key.toInt(&ok, 16);
    if (ok)
        return hexadecimal;
    return notNumericDayOrder;
}

bool inserted(const QVariantMap& row)
{
    const QString status = row.value(QStringLiteral("cardStatus")).toString().trimmed();
    if (status.isEmpty())
        return false;
    if (containsAny(status, {u"not inserted", u"не встав", u"not-inserted"}))
        return false;
    return equalsAny(status, {u"Inserted", u"Inserted Card", u"Карта вставлена", u"Вставлена",
                              u"Вставлена карта"});
}

QString activityKind(const QVariantMap& row)
{
    const QString activity = row.value(QStringLiteral("activity")).toString().trimmed();
    if (containsAny(activity, {u"drive", u"driv", u"вожден"}))
        return QStringLiteral("driving");
    if (containsAny(activity, {u"available", u"availability", u"доступ", u"готов"}))
        return QStringLiteral("available");
    if (containsAny(activity, {u"work", u"работ"}))
        return QStringLiteral("work");
    if (containsAny(activity, {u"rest", u"отдых", u"перерыв"}))
        return QStringLiteral("rest");
    return QStringLiteral("unknown");
}

bool unknownActivity(const QVariantMap& row)
{
    const QString activity = row.value(QStringLiteral("activity")).toString().trimmed();
    return activity.isEmpty() || equalsAny(activity, {u"Unknown", u"Неизвестно"});
}

bool isManualRecord(const QVariantMap& row)
{
    const QString flag = row.value(QStringLiteral("manualInputFlag")).toString().trimmed();
    if (!flag.isEmpty() && flag != QLatin1String("0") && !equalsAny(flag, {u"Нет", u"No"}))
        return true;
    return row.value(QStringLiteral("manualInput")).toBool();
}

QString conditionName(const QVariantMap& row)
{
    for (const QString& key : {QStringLiteral("specificConditionType"),
                               QStringLiteral("conditionType"), QStringLiteral("type")}) {
        const QString name = row.value(key).toString();
        if (!name.isEmpty())
            return name;
    }
    return {};
}

bool isFerryOrTrain(const QVariantMap& row)
{
    if (containsAny(conditionName(row), {u"паром", u"поезд", u"ferry", u"train"}))
        return true;
    for (const QString& key : {QStringLiteral("specificConditionType"),
                               QStringLiteral("conditionCode"), QStringLiteral("type")}) {
        bool ok = false;
        const int code = row.value(key).toInt(&ok);
        if (ok && (code == 3 || code == 4))
            return true;
    }
    return false;
}

QVariantList formatIntervals(const QList<int>& minutes)
{
    QVariantList texts;
    texts.reserve(minutes.size());
    for (int value : minutes)
        texts.append(formatMinutes(value));
    return texts;
}

QList<Event> makeEvents(const QVariantList& rows)
{
    QList<Event> events;
    events.reserve(rows.size());
    for (const QVariant& element : rows) {
        Event event;
        event.row = element.toMap();
        event.dayKey = dayKeyFor(event.row);
        if (event.dayKey.isEmpty())
            event.dayKey = QStringLiteral("0");
        event.order = dayOrderKey(event.dayKey);
        event.minute =
            parseMinutes(event.row.value(QStringLiteral("time")).toString(), &event.timeValid);
        if (!event.timeValid && event.row.contains(QStringLiteral("minutes"))) {
            // Only a number is a minute: an empty or unreadable value places
            // the change nowhere instead of at 00:00. The range is checked on
            // the full value so that a huge one cannot wrap into the day.
            const QVariant value = event.row.value(QStringLiteral("minutes"));
            bool isNumber = false;
            const qlonglong minute = value.toLongLong(&isNumber);
            event.minute = value.toInt();
            event.timeValid = isNumber && minute >= 0 && minute < minutesPerDay;
        }
        event.inserted = inserted(event.row);
        event.kind = activityKind(event.row);
        event.unknown = unknownActivity(event.row);
        events.append(event);
    }
    return events;
}

} // namespace ovrant::ddd::activity_detail
