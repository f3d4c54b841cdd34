#include "ddd/activity_internal.h"
#include "ddd/ddd_keys.h"
#include "ddd/ddd_row_template.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ovrant::ddd::activity_detail {

namespace {

// The stretches of one day, from its events in the day's order. A tachograph
// day runs from 00:00 to 24:00 and each change lasts until the next one, so
// the last change of the day lasts until `endMinute`: midnight, except on the
// newest day of a file, whose data end at the download (-1: not known, the
// last change then starts no stretch). Events without a valid time cannot be
// placed on the day and start or end no stretch; since the events with a
// valid time are in time order, no stretch runs backwards.
QList<Interval> intervalsOf(const QList<Event>& events, int endMinute)
{
    QList<Interval> intervals;
    intervals.reserve(events.size());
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
            if (endMinute <= cur.minute)
                break;
            interval.minutes = endMinute - cur.minute;
            interval.endsDay = true;
        }
        intervals.append(interval);
    }
    return intervals;
}

void accountDay(DayData& day, int endMinute)
{
    day.intervals = intervalsOf(day.events, endMinute);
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
        if (event.manual)
            ++day.manualInputCount;
        if (event.ferryOrTrain)
            ++day.specificConditionCount;
    }
}

} // namespace

QList<DayData> buildDays(QList<Event>& events, Totals* totals, const ActivityContext& context)
{
    // The order number of each key was computed once, when its event was made.
    // The sort moves small stand-ins for the events, compared exactly as the
    // events are, and then puts the events into their order.
    // The day keys stand in as their ranks among the distinct keys, which
    // compare as the keys do.
    std::map<QString, int> keyRanks;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i == 0 || events.at(i).dayKey != events.at(i - 1).dayKey)
            keyRanks.emplace(events.at(i).dayKey, 0);
    }
    int rank = 0;
    for (auto& entry : keyRanks)
        entry.second = rank++;

    struct SortEntry {
        int order;
        int keyRank;
        int minute;
        qsizetype index;
    };
    std::vector<SortEntry> entries;
    entries.reserve(std::size_t(events.size()));
    const QString* lastKey = nullptr;
    int lastRank = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const Event& event = events.at(i);
        if (!lastKey || event.dayKey != *lastKey) {
            lastRank = keyRanks.find(event.dayKey)->second;
            lastKey = &event.dayKey;
        }
        entries.push_back({event.order, lastRank, event.minute, i});
    }
    const auto less = [](const SortEntry& a, const SortEntry& b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.keyRank != b.keyRank)
            return a.keyRank < b.keyRank;
        return a.minute < b.minute;
    };
    // Changes of the same day and minute keep their order in the file (the
    // two slots of a vehicle unit at 00:00, say), so one input always gives
    // the same figures. Events already in order stay as they are.
    if (!std::is_sorted(entries.begin(), entries.end(), less)) {
        std::stable_sort(entries.begin(), entries.end(), less);
        QList<Event> sorted;
        sorted.reserve(events.size());
        for (const SortEntry& entry : entries)
            sorted.append(std::move(events[entry.index]));
        events = std::move(sorted);
    }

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
        day.date = context.dayDates.value(day.dayKey);
        const bool newest = last == events.size();
        accountDay(day, newest ? std::clamp(context.lastDayEndMinute, -1, int(minutesPerDay))
                               : minutesPerDay);
        totals->workMinutes += day.workMinutes;
        totals->restMinutes += day.restMinutes;
        totals->availableMinutes += day.availableMinutes;
        totals->unknownMinutes += day.unknownMinutes;
        totals->drivingMinutes += day.drivingMinutes;
        totals->workActivityMinutes += day.workActivityMinutes;
        totals->restActivityMinutes += day.restActivityMinutes;
        days.append(std::move(day));
        first = last;
    }
    return days;
}

QVariantMap workingHoursRow(const DayData& day)
{
    static detail::RowTemplate row;
    return row.make({
        {keys::activityChangesCount, qint64(day.events.size())},
        {keys::availableMinutes, day.availableMinutes},
        {keys::availableTime, formatMinutes(day.availableMinutes)},
        {keys::dayKey, day.dayKey},
        {keys::dayNumber, day.dayKey},
        {keys::drivingMinutes, day.drivingMinutes},
        {keys::manualInputCount, day.manualInputCount},
        {keys::restActivityMinutes, day.restActivityMinutes},
        {keys::restMinutes, day.restMinutes},
        {keys::restTime, formatMinutes(day.restMinutes)},
        {keys::specificConditionCount, day.specificConditionCount},
        {keys::unknownMinutes, day.unknownMinutes},
        {keys::unknownTime, formatMinutes(day.unknownMinutes)},
        {keys::workActivityMinutes, day.workActivityMinutes},
        {keys::workEnd, day.workEnd < 0 ? QString() : formatMinutes(day.workEnd)},
        {keys::workMinutes, day.workMinutes},
        {keys::workStart, day.workStart < 0 ? QString() : formatMinutes(day.workStart)},
        {keys::workTime, formatMinutes(day.workMinutes)},
    });
}

} // namespace ovrant::ddd::activity_detail
