#include "ddd/activity_internal.h"
#include "ddd/ddd_compact_rows.h"
#include "ddd/ddd_keys.h"

#include <algorithm>
#include <utility>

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
            int value = 0;
            for (qsizetype i = p; i < colon; ++i)
                value = value * 10 + (text.at(i).unicode() - '0');
            *hour = value;
            *minute =
                (text.at(colon + 1).unicode() - '0') * 10 + (text.at(colon + 2).unicode() - '0');
            return true;
        }
    }
    return false;
}

} // namespace

// The values of the keys the analysis reads, found in one pass over the row;
// null for a key the row does not have.
struct RowFields {
    const QVariant* counter = nullptr;
    const QVariant* dayKey = nullptr;
    const QVariant* day = nullptr;
    const QVariant* time = nullptr;
    const QVariant* minutes = nullptr;
    const QVariant* cardStatus = nullptr;
    const QVariant* activity = nullptr;
    const QVariant* manualInputFlag = nullptr;
    const QVariant* manualInput = nullptr;
    const QVariant* specificConditionType = nullptr;
    const QVariant* conditionType = nullptr;
    const QVariant* conditionCode = nullptr;
    const QVariant* type = nullptr;
};

namespace {

// Which field of RowFields each key fills.
struct FieldKey {
    QLatin1StringView key;
    const QVariant* RowFields::*field;
};

constexpr FieldKey fieldKeys[] = {
    {keys::activityDailyPresenceCounter1, &RowFields::counter},
    {keys::dayKey, &RowFields::dayKey},
    {keys::day, &RowFields::day},
    {keys::time, &RowFields::time},
    {keys::minutes, &RowFields::minutes},
    {keys::cardStatus, &RowFields::cardStatus},
    {keys::activity, &RowFields::activity},
    {keys::manualInputFlag, &RowFields::manualInputFlag},
    {keys::manualInput, &RowFields::manualInput},
    {keys::specificConditionType, &RowFields::specificConditionType},
    {keys::conditionType, &RowFields::conditionType},
    {keys::conditionCode, &RowFields::conditionCode},
    {keys::type, &RowFields::type},
};

// QString == QLatin1StringView with the first character compared before the
// toolkit's call: a card row has eight keys, each compared with up to
// thirteen wanted ones, several of its own length, for every change.
bool sameKey(const QString& key, QLatin1StringView wanted)
{
    return key.size() == wanted.size() && !key.isEmpty() && key.front() == QChar(wanted.front()) &&
           key == wanted;
}

RowFields rowFields(const QVariantMap& row)
{
    RowFields fields;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        for (const FieldKey& wanted : fieldKeys) {
            if (sameKey(it.key(), wanted.key)) {
                fields.*wanted.field = &it.value();
                break;
            }
        }
    }
    return fields;
}

// The same over the cells of a compact row (each key once).
RowFields rowFields(const CompactCells& cells)
{
    RowFields fields;
    for (const CompactCell& cell : cells) {
        for (const FieldKey& wanted : fieldKeys) {
            if (cell.key == wanted.key) {
                fields.*wanted.field = &cell.value;
                break;
            }
        }
    }
    return fields;
}

// The text of a value; empty for a key the row does not have.
QString text(const QVariant* value)
{
    return value ? value->toString() : QString();
}

QString dayKeyOf(const RowFields& fields)
{
    const QString counter = text(fields.counter);
    if (!counter.isEmpty())
        return counter;
    if (fields.dayKey)
        return fields.dayKey->toString();
    return text(fields.day);
}

bool isManual(const RowFields& fields)
{
    const QString flag = text(fields.manualInputFlag).trimmed();
    if (!flag.isEmpty() && flag != QLatin1String("0") && !equalsAny(flag, {u"Нет", u"No"}))
        return true;
    return fields.manualInput && fields.manualInput->toBool();
}

QString conditionNameOf(const RowFields& fields)
{
    for (const QVariant* value :
         {fields.specificConditionType, fields.conditionType, fields.type}) {
        const QString name = text(value);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

bool isFerryOrTrainRow(const RowFields& fields)
{
    const QString name = conditionNameOf(fields);
    if (!name.isEmpty() && containsAny(name, {u"паром", u"поезд", u"ferry", u"train"}))
        return true;
    for (const QVariant* value :
         {fields.specificConditionType, fields.conditionCode, fields.type}) {
        if (!value)
            continue;
        bool ok = false;
        const int code = value->toInt(&ok);
        if (ok && (code == 3 || code == 4))
            return true;
    }
    return false;
}

bool insertedFromStatus(const QString& status)
{
    if (status.isEmpty())
        return false;
    if (containsAny(status, {u"not inserted", u"не встав", u"not-inserted"}))
        return false;
    return equalsAny(status, {u"Inserted", u"Inserted Card", u"Карта вставлена", u"Вставлена",
                              u"Вставлена карта"});
}

QString kindOfActivity(const QString& activity)
{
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

bool isUnknownActivity(const QString& activity)
{
    return activity.isEmpty() || equalsAny(activity, {u"Unknown", u"Неизвестно"});
}

} // namespace

QString russianCountForm(qint64 count, const QString& one, const QString& few, const QString& many)
{
    const qint64 lastTwo = (count < 0 ? -count : count) % 100;
    const qint64 last = lastTwo % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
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
    return dayKeyOf(rowFields(row));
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
    return insertedFromStatus(text(rowFields(row).cardStatus).trimmed());
}

QString activityKind(const QVariantMap& row)
{
    return kindOfActivity(text(rowFields(row).activity).trimmed());
}

bool unknownActivity(const QVariantMap& row)
{
    return isUnknownActivity(text(rowFields(row).activity).trimmed());
}

bool isManualRecord(const QVariantMap& row)
{
    return isManual(rowFields(row));
}

QString conditionName(const QVariantMap& row)
{
    return conditionNameOf(rowFields(row));
}

bool isFerryOrTrain(const QVariantMap& row)
{
    return isFerryOrTrainRow(rowFields(row));
}

QVariantList formatIntervals(const QList<int>& minutes)
{
    QVariantList texts;
    texts.reserve(minutes.size());
    for (int value : minutes)
        texts.append(formatMinutes(value));
    return texts;
}

namespace {

// QString::trimmed() without a new string for a text that has no white space
// at either end (the usual case).
QString trimmedText(const QString& text)
{
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    return text.trimmed();
}

} // namespace

Event EventMaker::classified(const QString& dayKey, const QString& cardStatus,
                             const QString& activity)
{
    Event event;
    event.dayKey = dayKey.isEmpty() ? QStringLiteral("0") : dayKey;
    if (haveLastDayKey_ && event.dayKey == lastDayKey_) {
        event.order = lastOrder_;
    } else {
        event.order = dayOrderKey(event.dayKey);
        lastDayKey_ = event.dayKey;
        lastOrder_ = event.order;
        haveLastDayKey_ = true;
    }
    event.inserted = insertedByStatus_.get(trimmedText(cardStatus), insertedFromStatus);
    const ActivityClass& activityClass =
        classByActivity_.get(trimmedText(activity), [](const QString& activityText) {
            return ActivityClass{kindOfActivity(activityText), isUnknownActivity(activityText)};
        });
    event.kind = activityClass.kind;
    event.unknown = activityClass.unknown;
    return event;
}

Event EventMaker::fromValues(const QString& dayKey, const QString& time, const QVariant* minutes,
                             const QString& cardStatus, const QString& activity)
{
    Event event = classified(dayKey, cardStatus, activity);
    event.minute = parseMinutes(time, &event.timeValid);
    if (!event.timeValid && minutes) {
        // Only a number is a minute: an empty or unreadable value places the
        // change nowhere instead of at 00:00. The range is checked on the full
        // value so that a huge one cannot wrap into the day.
        bool isNumber = false;
        const qlonglong minute = minutes->toLongLong(&isNumber);
        event.minute = minutes->toInt();
        event.timeValid = isNumber && minute >= 0 && minute < minutesPerDay;
    }
    return event;
}

Event EventMaker::fromRow(const QVariantMap& row)
{
    return fromFields(rowFields(row));
}

Event EventMaker::fromFields(const RowFields& fields)
{
    Event event = fromValues(dayKeyOf(fields), text(fields.time), fields.minutes,
                             text(fields.cardStatus), text(fields.activity));
    event.manual = isManual(fields);
    event.ferryOrTrain = isFerryOrTrainRow(fields);
    return event;
}

QList<Event> makeEvents(const QVariantList& rows)
{
    EventMaker maker;
    QList<Event> events;
    events.reserve(rows.size());
    CompactCells cells;
    for (const QVariant& element : rows) {
        // A compact row gives its values without a map made for it.
        if (const CompactRow* compact = compactRow(element); compact && compact->table()) {
            cells.clear();
            compact->table()->cells(compact->index(), cells);
            events.append(maker.fromFields(rowFields(cells)));
        } else {
            events.append(maker.fromRow(element.toMap()));
        }
    }
    return events;
}

} // namespace ovrant::ddd::activity_detail
