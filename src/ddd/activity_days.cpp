#include "ddd/activity_internal.h"

#include <algorithm>

namespace ovrant::ddd::activity_detail {

namespace {

// The stretches of one day, from its events in the day's order. A tachograph
// day runs from 00:00 to 24:00 and each change lasts until the next one, so
// the last change of the day lasts until midnight. Events without a valid time
// cannot be placed on the day and start or end no stretch; since the events
// with a valid time are in time order, no stretch runs backwards.
QList<Interval> intervalsOf(const QList<Event>& events)
{
    QList<Interval> intervals;
    for (qsizetype i = 0; i < events.size() && events.at(i).timeValid; ++i) {
        const Event& cur = events.at(i);
        Interval interval;
        interval.start = cur.minute;
        interval.inserted = cur.inserted;
        interval.kind = cur.kind;
        interval.unknown = cur.unknown;
        const bool hasNext = i + 1 < events.size() && events.at(i + 1).timeValid;
        if (hasNext) {
            const Event& next = events.at(i + 1);
            interval.minutes = next.minute - cur.minute;
            interval.nextInserted = next.inserted;
        } else {
            interval.minutes = minutesPerDay - cur.minute;
            interval.endsDay = true;
        }
        intervals.append(interval);
    }
    return intervals;
}

void accountDay(DayData& day)
{
    day.intervals = intervalsOf(day.events);
    for (const Interval& interval : std::as_const(day.intervals)) {
        const int iv = interval.minutes;
        if (interval.inserted) {
            day.workMinutes += iv;
            if (interval.kind == QLatin1String("available"))
                day.availableMinutes += iv;
            if (day.workStart < 0)
                day.workStart = interval.start;
            day.workEnd = interval.start + iv;
            if (interval.kind == QLatin1String("driving"))
                day.drivingMinutes += iv;
            else if (interval.kind == QLatin1String("work"))
                day.workActivityMinutes += iv;
            else if (interval.kind == QLatin1String("rest"))
                day.restActivityMinutes += iv;
        } else {
            day.restMinutes += iv;
            if (interval.unknown)
                day.unknownMinutes += iv;
        }
    }
    for (const Event& event : std::as_const(day.events)) {
        if (isManualRecord(event.row))
            ++day.manualInputCount;
        if (isFerryOrTrain(event.row))
            ++day.specificConditionCount;
    }
}

} // namespace

QList<DayData> buildDays(QList<Event>& events, Totals* totals)
{
    // The order number of each key was computed once, when its event was made.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.dayKey != b.dayKey)
            return a.dayKey < b.dayKey;
        return a.minute < b.minute;
    });

    QList<DayData> days;
    qsizetype first = 0;
    while (first < events.size()) {
        // Events of one key are neighbours: equal keys have equal order numbers.
        qsizetype last = first + 1;
        while (last < events.size() && events.at(last).dayKey == events.at(first).dayKey)
            ++last;
        DayData day;
        day.dayKey = events.at(first).dayKey;
        day.order = events.at(first).order;
        day.events = events.mid(first, last - first);
        // Valid times first, in time order (already so within the key), then
        // the events without a valid time.
        std::stable_partition(day.events.begin(), day.events.end(),
                              [](const Event& e) { return e.timeValid; });
        accountDay(day);
        totals->workMinutes += day.workMinutes;
        totals->restMinutes += day.restMinutes;
        totals->availableMinutes += day.availableMinutes;
        totals->unknownMinutes += day.unknownMinutes;
        totals->drivingMinutes += day.drivingMinutes;
        totals->workActivityMinutes += day.workActivityMinutes;
        totals->restActivityMinutes += day.restActivityMinutes;
        days.append(day);
        first = last;
    }
    return days;
}

QVariantMap workingHoursRow(const DayData& day)
{
    QVariantMap row;
    row.insert(QStringLiteral("dayNumber"), day.dayKey);
    row.insert(QStringLiteral("dayKey"), day.dayKey);
    row.insert(QStringLiteral("workTime"), formatMinutes(day.workMinutes));
    row.insert(QStringLiteral("restTime"), formatMinutes(day.restMinutes));
    row.insert(QStringLiteral("availableTime"), formatMinutes(day.availableMinutes));
    row.insert(QStringLiteral("unknownTime"), formatMinutes(day.unknownMinutes));
    row.insert(QStringLiteral("workStart"),
               day.workStart < 0 ? QString() : formatMinutes(day.workStart));
    row.insert(QStringLiteral("workEnd"), day.workEnd < 0 ? QString() : formatMinutes(day.workEnd));
    row.insert(QStringLiteral("activityChangesCount"), qint64(day.events.size()));
    row.insert(QStringLiteral("workMinutes"), day.workMinutes);
    row.insert(QStringLiteral("restMinutes"), day.restMinutes);
    row.insert(QStringLiteral("availableMinutes"), day.availableMinutes);
    row.insert(QStringLiteral("unknownMinutes"), day.unknownMinutes);
    row.insert(QStringLiteral("drivingMinutes"), day.drivingMinutes);
    row.insert(QStringLiteral("workActivityMinutes"), day.workActivityMinutes);
    row.insert(QStringLiteral("restActivityMinutes"), day.restActivityMinutes);
    row.insert(QStringLiteral("manualInputCount"), day.manualInputCount);
    row.insert(QStringLiteral("specificConditionCount"), day.specificConditionCount);
    return row;
}

} // namespace ovrant::ddd::activity_detail
