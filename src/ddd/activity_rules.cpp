#include "ddd/activity_internal.h"

#include <QMap>

#include <algorithm>

namespace ovrant::ddd::activity_detail {

namespace {

constexpr int dailyDrivingLimit = 540;
constexpr int weeklyDrivingLimit = 3360;
constexpr int biWeeklyDrivingLimit = 5400;
constexpr int continuousDrivingLimit = 270;
constexpr int longWorkSession = 240;
constexpr int tooShortBreakMax = 14;
constexpr int shortBreakMin = 15;
constexpr int shortBreakMax = 30;
constexpr int shortDailyRestMax = 659;
constexpr int reducedWeeklyRestMax = 2699;
constexpr int insufficientWeeklyRestMax = 1439;
constexpr int overtimeFrom = 540;
constexpr int nightUntil = 359;
constexpr int nightFrom = 1320;
constexpr int daysPerWeek = 7;
constexpr int daysPerTwoWeeks = 14;

// Neighbouring days: the second's order number is the first's plus one. Keys
// that are not numbers are never neighbours of anything.
bool consecutive(const DayData& day, const DayData& nextDay)
{
    return day.order != notNumericDayOrder && nextDay.order != notNumericDayOrder &&
           qint64(nextDay.order) - qint64(day.order) == 1;
}

bool atNight(int minute)
{
    return minute <= nightUntil || minute >= nightFrom;
}

bool isDriving(const Interval& interval)
{
    return interval.inserted && interval.kind == QLatin1String("driving");
}

// Time the driver rests: the card is out, or it is in with the activity rest.
bool isRest(const Interval& interval)
{
    return !interval.inserted || interval.kind == QLatin1String("rest");
}

// The calendar weeks of dated days: the weekly rest of every week the data
// cover whole (Monday 00:00 to Sunday 24:00), the driving of every week and of
// every two neighbouring weeks.
struct CalendarWeeks {
    bool dated = false;     // every day has a date: the weeks are calendar weeks
    bool restKnown = false; // at least one week is covered whole
    int shortestRest = 0;   // the shortest weekly rest of the weeks covered whole
    int mostWeekDriving = 0;
    int mostTwoWeekDriving = 0;
};

qint64 dayIndex(const QDate& date)
{
    return date.toJulianDay();
}

CalendarWeeks calendarWeeks(const QList<DayData>& days)
{
    CalendarWeeks weeks;
    if (days.isEmpty())
        return weeks;
    for (const DayData& day : days) {
        if (!day.date.isValid())
            return weeks;
    }
    weeks.dated = true;

    // Driving per week, the week named by the Julian day of its Monday.
    QMap<qint64, int> driving;
    for (const DayData& day : days)
        driving[dayIndex(day.date) - (day.date.dayOfWeek() - 1)] += day.drivingMinutes;
    for (auto it = driving.cbegin(); it != driving.cend(); ++it) {
        weeks.mostWeekDriving = std::max(weeks.mostWeekDriving, it.value());
        weeks.mostTwoWeekDriving =
            std::max(weeks.mostTwoWeekDriving, it.value() + driving.value(it.key() + 7));
    }

    // The changes on one time line in minutes; a state lasts until the next
    // change, through days without records too, and the time line ends where
    // the last stretch ends.
    struct Change {
        qint64 at;
        bool rest;
    };
    QList<Change> changes;
    qint64 end = 0;
    QList<const DayData*> byDate;
    for (const DayData& day : days)
        byDate.append(&day);
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const DayData* a, const DayData* b) { return a->date < b->date; });
    for (const DayData* day : std::as_const(byDate)) {
        const qint64 base = dayIndex(day->date) * minutesPerDay;
        for (const Interval& interval : day->intervals) {
            changes.append({base + interval.start, isRest(interval)});
            end = std::max(end, base + interval.start + interval.minutes);
        }
    }
    if (changes.isEmpty())
        return weeks;
    const qint64 begin = changes.first().at;
    const qint64 firstMonday =
        dayIndex(byDate.first()->date) - (byDate.first()->date.dayOfWeek() - 1);
    for (qint64 monday = firstMonday; monday * minutesPerDay < end; monday += 7) {
        const qint64 weekStart = monday * minutesPerDay;
        const qint64 weekEnd = weekStart + 7 * minutesPerDay;
        if (begin > weekStart || end < weekEnd)
            continue;
        qint64 longest = 0;
        for (qsizetype i = 0; i < changes.size(); ++i) {
            if (!changes.at(i).rest || (i > 0 && changes.at(i - 1).rest))
                continue;
            qsizetype j = i + 1;
            while (j < changes.size() && changes.at(j).rest)
                ++j;
            const qint64 runEnd = j < changes.size() ? changes.at(j).at : end;
            const qint64 from = std::max(changes.at(i).at, weekStart);
            const qint64 to = std::min(runEnd, weekEnd);
            longest = std::max(longest, to - from);
        }
        const int rest = int(longest);
        weeks.shortestRest = weeks.restKnown ? std::min(weeks.shortestRest, rest) : rest;
        weeks.restKnown = true;
    }
    return weeks;
}

} // namespace

// Weekly rest after the EU driving-time regulation (Regulation (EC) No 561/2006,
// Art. 4 and 8): in each fixed week, Monday 00:00 to Sunday 24:00, the driver
// takes a regular weekly rest of at least 45 hours or a reduced one of at least
// 24 hours. Days with their dates are placed in calendar weeks (calendarWeeks
// above); without dates the seven consecutive day records handed in stand for
// the fixed week, laid end to end from 00:00 of the first to 24:00 of the seventh. The
// weekly rest is the longest unbroken rest in that week: card withdrawn, or
// card inserted with the activity rest. A recorded state lasts until the next
// recorded change, also across midnight and through a day without changes; the
// time before the week's first change is not known and does not count.
int weeklyRestMinutes(const QList<DayData>& week)
{
    int longest = 0;
    int runStart = -1;
    bool known = false;
    bool resting = false;
    for (qsizetype d = 0; d < week.size(); ++d) {
        for (const Interval& interval : week.at(d).intervals) {
            const int at = int(d) * minutesPerDay + interval.start;
            const bool rest = isRest(interval);
            if (known && rest == resting)
                continue;
            if (resting)
                longest = std::max(longest, at - runStart);
            known = true;
            resting = rest;
            runStart = rest ? at : -1;
        }
    }
    if (resting)
        longest = std::max(longest, int(week.size()) * minutesPerDay - runStart);
    return longest;
}

RuleFindings evaluateRules(const QList<DayData>& days, const QList<Event>& sortedEvents)
{
    RuleFindings found;

    // Work sessions over four hours and breaks under fifteen minutes: runs of
    // one card status, reported when the status changes at their end.
    QVariantList tooShortBreaks;
    QVariantList tooLongWorkSessions;
    for (const DayData& day : days) {
        int insertedRun = 0;
        int withdrawnRun = 0;
        for (const Interval& interval : day.intervals) {
            if (interval.inserted) {
                insertedRun += interval.minutes;
                withdrawnRun = 0;
                if (insertedRun > longWorkSession && !interval.endsDay && !interval.nextInserted)
                    tooLongWorkSessions.append(formatMinutes(insertedRun));
            } else {
                withdrawnRun += interval.minutes;
                insertedRun = 0;
                if (withdrawnRun <= tooShortBreakMax && !interval.endsDay && interval.nextInserted)
                    tooShortBreaks.append(formatMinutes(withdrawnRun));
            }
        }
    }
    found.tooShortBreakCount = int(tooShortBreaks.size());

    // Continuous driving; it never runs on across the end of a day record.
    for (const DayData& day : days) {
        int drivingRun = 0;
        for (const Interval& interval : day.intervals) {
            if (isDriving(interval)) {
                drivingRun += interval.minutes;
                found.maxContinuousDriving = std::max(found.maxContinuousDriving, drivingRun);
            } else {
                drivingRun = 0;
            }
        }
    }

    // Breaks: a single withdrawn stretch after which the card comes back.
    QVariantList shortBreaks;
    QVariantList longBreaks;
    int shortBreakSum = 0;
    int longBreakSum = 0;
    for (const DayData& day : days) {
        for (const Interval& interval : day.intervals) {
            if (interval.inserted || interval.endsDay || !interval.nextInserted)
                continue;
            if (interval.minutes >= shortBreakMin && interval.minutes <= shortBreakMax) {
                shortBreaks.append(formatMinutes(interval.minutes));
                shortBreakSum += interval.minutes;
            } else if (interval.minutes > shortBreakMax) {
                longBreaks.append(formatMinutes(interval.minutes));
                longBreakSum += interval.minutes;
            }
        }
    }

    // Daily rest between the work of neighbouring days.
    bool has11HourRestViolation = false;
    qint64 restSum = 0;
    int restCount = 0;
    for (qsizetype i = 0; i + 1 < days.size(); ++i) {
        const DayData& day = days.at(i);
        const DayData& nextDay = days.at(i + 1);
        if (day.workEnd < 0 || nextDay.workStart < 0)
            continue;
        if (!consecutive(day, nextDay))
            continue;
        const int rest = nextDay.workStart + minutesPerDay - day.workEnd;
        if (rest <= shortDailyRestMax)
            has11HourRestViolation = true;
        if (rest > 0) {
            restSum += rest;
            ++restCount;
        }
    }
    const int dailyRest = restCount > 0 ? int(restSum / restCount) : 0;
    const bool dailyRestReduced = restCount >= 1 && dailyRest <= shortDailyRestMax;

    // Split rest: card work at night. Only events placed on the day count.
    const bool hasSplitRest =
        std::any_of(sortedEvents.begin(), sortedEvents.end(), [](const Event& event) {
            return event.timeValid && event.inserted && atNight(event.minute);
        });

    // Weekly rest and the week sums: over calendar weeks when every day has
    // its date, else over the first seven (fourteen) day records.
    const CalendarWeeks calendar = calendarWeeks(days);
    int weeklyRest = 0;
    bool weekEvaluated = false;
    if (calendar.dated) {
        weekEvaluated = calendar.restKnown;
        weeklyRest = calendar.shortestRest;
    } else {
        weekEvaluated = days.size() >= daysPerWeek && days.at(0).workStart >= 0 &&
                        days.at(daysPerWeek - 1).workEnd >= 0;
        for (int i = 1; weekEvaluated && i < daysPerWeek; ++i)
            weekEvaluated = consecutive(days.at(i - 1), days.at(i));
        if (weekEvaluated)
            weeklyRest = weeklyRestMinutes(days.mid(0, daysPerWeek));
    }
    // 45 hours or more: regular; 24 to 45 hours: reduced (allowed, to be
    // made up); under 24 hours: insufficient.
    found.weeklyRestReduced = weekEvaluated && weeklyRest <= reducedWeeklyRestMax;
    const bool weeklyRestInsufficient = weekEvaluated && weeklyRest <= insufficientWeeklyRestMax;

    int weekDriving = 0;
    int twoWeekDriving = 0;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const int driving = days.at(i).drivingMinutes;
        found.maxDailyDriving = std::max(found.maxDailyDriving, driving);
        if (i < daysPerWeek)
            weekDriving += driving;
        if (i < daysPerTwoWeeks)
            twoWeekDriving += driving;
    }
    if (calendar.dated) {
        weekDriving = calendar.mostWeekDriving;
        twoWeekDriving = calendar.mostTwoWeekDriving;
    }

    int totalOvertime = 0;
    int nightWorkSessions = 0;
    for (const DayData& day : days) {
        if (day.workMinutes > overtimeFrom)
            totalOvertime += day.workMinutes - overtimeFrom;
        if (day.workStart >= 0 && atNight(day.workStart))
            ++nightWorkSessions;
    }

    QStringList& items = found.violationMessages;
    if (found.maxDailyDriving > dailyDrivingLimit)
        items << QStringLiteral("Превышен дневной лимит вождения: %1 > 9:00")
                     .arg(formatMinutes(found.maxDailyDriving));
    if (weekDriving > weeklyDrivingLimit)
        items << QStringLiteral("Превышен недельный лимит вождения: %1 > 56:00")
                     .arg(formatMinutes(weekDriving));
    if (found.maxContinuousDriving > continuousDrivingLimit)
        items << QStringLiteral("Превышено непрерывное вождение: %1 > 4:30")
                     .arg(formatMinutes(found.maxContinuousDriving));
    if (dailyRestReduced)
        items << QStringLiteral("Недостаточный ежедневный отдых: %1 < 11:00")
                     .arg(formatMinutes(dailyRest));
    if (weeklyRestInsufficient)
        items << QStringLiteral("Недостаточный еженедельный отдых: %1 < 24:00")
                     .arg(formatMinutes(weeklyRest));
    if (!tooShortBreaks.isEmpty())
        items << QStringLiteral("Найдено %1 %2 короче 15 минут")
                     .arg(tooShortBreaks.size())
                     .arg(russianCountForm(tooShortBreaks.size(), QStringLiteral("перерыв"),
                                           QStringLiteral("перерыва"),
                                           QStringLiteral("перерывов")));

    if (totalOvertime > 0)
        found.warningMessages
            << QStringLiteral("Общее сверхурочное время: %1").arg(formatMinutes(totalOvertime));
    if (nightWorkSessions > 0)
        found.warningMessages << QStringLiteral("Ночных рабочих сессий: %1").arg(nightWorkSessions);
    if (found.weeklyRestReduced && !weeklyRestInsufficient)
        found.warningMessages << QStringLiteral("Сокращённый еженедельный отдых: %1 < 45:00")
                                     .arg(formatMinutes(weeklyRest));

    found.violations = {
        {QStringLiteral("tooShortBreaks"), tooShortBreaks},
        {QStringLiteral("tooShortBreakCount"), qint64(tooShortBreaks.size())},
        {QStringLiteral("tooLongWorkSessions"), tooLongWorkSessions},
        {QStringLiteral("totalOvertime"), formatMinutes(totalOvertime)},
        {QStringLiteral("totalOvertimeMinutes"), totalOvertime},
        {QStringLiteral("nightWorkSessions"), nightWorkSessions},
        {QStringLiteral("has11HourRestViolation"), has11HourRestViolation},
        {QStringLiteral("items"), QVariant(QVariantList(items.begin(), items.end()))},
    };
    found.drivingCycles = {
        {QStringLiteral("dailyDrivingTime"), formatMinutes(found.maxDailyDriving)},
        {QStringLiteral("dailyLimitExceeded"), found.maxDailyDriving > dailyDrivingLimit},
        {QStringLiteral("weeklyDrivingTime"), formatMinutes(weekDriving)},
        {QStringLiteral("weeklyLimitExceeded"), weekDriving > weeklyDrivingLimit},
        {QStringLiteral("biWeeklyDrivingTime"), formatMinutes(twoWeekDriving)},
        {QStringLiteral("biWeeklyLimitExceeded"), twoWeekDriving > biWeeklyDrivingLimit},
        {QStringLiteral("maxContinuousDriving"), formatMinutes(found.maxContinuousDriving)},
        {QStringLiteral("limit4_5HourExceeded"),
         found.maxContinuousDriving > continuousDrivingLimit},
    };
    found.restBreaks = {
        {QStringLiteral("shortBreaks"), shortBreaks},
        {QStringLiteral("shortBreakCount"), qint64(shortBreaks.size())},
        {QStringLiteral("totalShortBreakTime"), formatMinutes(shortBreakSum)},
        {QStringLiteral("longBreaks"), longBreaks},
        {QStringLiteral("totalLongBreakTime"), formatMinutes(longBreakSum)},
        {QStringLiteral("dailyRest"), formatMinutes(dailyRest)},
        {QStringLiteral("dailyRestReduced"), dailyRestReduced},
        {QStringLiteral("weeklyRest"), formatMinutes(weeklyRest)},
        {QStringLiteral("weeklyRestReduced"), found.weeklyRestReduced},
        {QStringLiteral("weeklyRestInsufficient"), weeklyRestInsufficient},
        {QStringLiteral("hasSplitRest"), hasSplitRest},
    };
    return found;
}

} // namespace ovrant::ddd::activity_detail
