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
    // The rest stretches: from a rest change that follows no rest to the next
    // change that is not rest, or to the end. Found once for all the weeks.
    struct Stretch {
        qint64 from;
        qint64 to;
    };
    QList<Stretch> rests;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (!changes.at(i).rest || (i > 0 && changes.at(i - 1).rest))
            continue;
        qsizetype j = i + 1;
        while (j < changes.size() && changes.at(j).rest)
            ++j;
        rests.append({changes.at(i).at, j < changes.size() ? changes.at(j).at : end});
    }
    const qint64 firstMonday =
        dayIndex(byDate.first()->date) - (byDate.first()->date.dayOfWeek() - 1);
    for (qint64 monday = firstMonday; monday * minutesPerDay < end; monday += 7) {
        const qint64 weekStart = monday * minutesPerDay;
        const qint64 weekEnd = weekStart + 7 * minutesPerDay;
        if (begin > weekStart || end < weekEnd)
            continue;
        qint64 longest = 0;
        for (const Stretch& stretch : std::as_const(rests)) {
            const qint64 from = std::max(stretch.from, weekStart);
            const qint64 to = std::min(stretch.to, weekEnd);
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

namespace {

// Work sessions over four hours and breaks under fifteen minutes: runs of
// one card status, reported when the status changes at their end.
struct WorkRuns {
    QVariantList tooShortBreaks;
    QVariantList tooLongWorkSessions;
};

WorkRuns workRuns(const QList<DayData>& days)
{
    WorkRuns runs;
    for (const DayData& day : days) {
        int insertedRun = 0;
        int withdrawnRun = 0;
        for (const Interval& interval : day.intervals) {
            if (interval.inserted) {
                insertedRun += interval.minutes;
                withdrawnRun = 0;
                if (insertedRun > longWorkSession && !interval.endsDay && !interval.nextInserted)
                    runs.tooLongWorkSessions.append(formatMinutes(insertedRun));
            } else {
                withdrawnRun += interval.minutes;
                insertedRun = 0;
                if (withdrawnRun <= tooShortBreakMax && !interval.endsDay && interval.nextInserted)
                    runs.tooShortBreaks.append(formatMinutes(withdrawnRun));
            }
        }
    }
    return runs;
}

// Continuous driving; it never runs on across the end of a day record.
int longestContinuousDriving(const QList<DayData>& days)
{
    int longest = 0;
    for (const DayData& day : days) {
        int drivingRun = 0;
        for (const Interval& interval : day.intervals) {
            if (isDriving(interval)) {
                drivingRun += interval.minutes;
                longest = std::max(longest, drivingRun);
            } else {
                drivingRun = 0;
            }
        }
    }
    return longest;
}

// Breaks: a single withdrawn stretch after which the card comes back.
struct Breaks {
    QVariantList shortBreaks;
    QVariantList longBreaks;
    int shortBreakSum = 0;
    int longBreakSum = 0;
};

Breaks breaks(const QList<DayData>& days)
{
    Breaks found;
    for (const DayData& day : days) {
        for (const Interval& interval : day.intervals) {
            if (interval.inserted || interval.endsDay || !interval.nextInserted)
                continue;
            if (interval.minutes >= shortBreakMin && interval.minutes <= shortBreakMax) {
                found.shortBreaks.append(formatMinutes(interval.minutes));
                found.shortBreakSum += interval.minutes;
            } else if (interval.minutes > shortBreakMax) {
                found.longBreaks.append(formatMinutes(interval.minutes));
                found.longBreakSum += interval.minutes;
            }
        }
    }
    return found;
}

// Daily rest between the work of neighbouring days.
struct DailyRest {
    bool has11HourRestViolation = false;
    int average = 0;
    bool reduced = false;
};

DailyRest dailyRest(const QList<DayData>& days)
{
    DailyRest found;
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
            found.has11HourRestViolation = true;
        if (rest > 0) {
            restSum += rest;
            ++restCount;
        }
    }
    found.average = restCount > 0 ? int(restSum / restCount) : 0;
    found.reduced = restCount >= 1 && found.average <= shortDailyRestMax;
    return found;
}

// Split rest: card work at night. Only events placed on the day count.
bool hasSplitRest(const QList<Event>& sortedEvents)
{
    return std::any_of(sortedEvents.begin(), sortedEvents.end(), [](const Event& event) {
        return event.timeValid && event.inserted && atNight(event.minute);
    });
}

// Weekly rest: over calendar weeks when every day has its date, else over
// the first seven day records.
struct WeeklyRest {
    int minutes = 0;
    bool evaluated = false;
    // 45 hours or more: regular; 24 to 45 hours: reduced (allowed, to be
    // made up); under 24 hours: insufficient.
    bool reduced = false;
    bool insufficient = false;
};

WeeklyRest weeklyRest(const QList<DayData>& days, const CalendarWeeks& calendar)
{
    WeeklyRest found;
    if (calendar.dated) {
        found.evaluated = calendar.restKnown;
        found.minutes = calendar.shortestRest;
    } else {
        found.evaluated = days.size() >= daysPerWeek && days.at(0).workStart >= 0 &&
                          days.at(daysPerWeek - 1).workEnd >= 0;
        for (int i = 1; found.evaluated && i < daysPerWeek; ++i)
            found.evaluated = consecutive(days.at(i - 1), days.at(i));
        if (found.evaluated)
            found.minutes = weeklyRestMinutes(days.mid(0, daysPerWeek));
    }
    found.reduced = found.evaluated && found.minutes <= reducedWeeklyRestMax;
    found.insufficient = found.evaluated && found.minutes <= insufficientWeeklyRestMax;
    return found;
}

// The driving of the busiest day, and of a week and two weeks: the busiest
// calendar ones when every day has its date, else the first seven (fourteen)
// day records.
struct DrivingSums {
    int maxDaily = 0;
    int week = 0;
    int twoWeeks = 0;
};

DrivingSums drivingSums(const QList<DayData>& days, const CalendarWeeks& calendar)
{
    DrivingSums sums;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const int driving = days.at(i).drivingMinutes;
        sums.maxDaily = std::max(sums.maxDaily, driving);
        if (i < daysPerWeek)
            sums.week += driving;
        if (i < daysPerTwoWeeks)
            sums.twoWeeks += driving;
    }
    if (calendar.dated) {
        sums.week = calendar.mostWeekDriving;
        sums.twoWeeks = calendar.mostTwoWeekDriving;
    }
    return sums;
}

// Work past nine hours a day, and days whose work starts at night.
struct WorkTime {
    int totalOvertime = 0;
    int nightWorkSessions = 0;
};

WorkTime workTime(const QList<DayData>& days)
{
    WorkTime found;
    for (const DayData& day : days) {
        if (day.workMinutes > overtimeFrom)
            found.totalOvertime += day.workMinutes - overtimeFrom;
        if (day.workStart >= 0 && atNight(day.workStart))
            ++found.nightWorkSessions;
    }
    return found;
}

} // namespace

RuleFindings evaluateRules(const QList<DayData>& days, const QList<Event>& sortedEvents)
{
    const WorkRuns runs = workRuns(days);
    const Breaks breaksFound = breaks(days);
    const DailyRest daily = dailyRest(days);
    const bool splitRest = hasSplitRest(sortedEvents);
    const CalendarWeeks calendar = calendarWeeks(days);
    const WeeklyRest weekly = weeklyRest(days, calendar);
    const DrivingSums driving = drivingSums(days, calendar);
    const WorkTime work = workTime(days);

    RuleFindings found;
    found.tooShortBreakCount = int(runs.tooShortBreaks.size());
    found.maxContinuousDriving = longestContinuousDriving(days);
    found.weeklyRestReduced = weekly.reduced;
    found.maxDailyDriving = driving.maxDaily;

    QStringList& items = found.violationMessages;
    if (found.maxDailyDriving > dailyDrivingLimit)
        items << QStringLiteral("Превышен дневной лимит вождения: %1 > 9:00")
                     .arg(formatMinutes(found.maxDailyDriving));
    if (driving.week > weeklyDrivingLimit)
        items << QStringLiteral("Превышен недельный лимит вождения: %1 > 56:00")
                     .arg(formatMinutes(driving.week));
    if (found.maxContinuousDriving > continuousDrivingLimit)
        items << QStringLiteral("Превышено непрерывное вождение: %1 > 4:30")
                     .arg(formatMinutes(found.maxContinuousDriving));
    if (daily.reduced)
        items << QStringLiteral("Недостаточный ежедневный отдых: %1 < 11:00")
                     .arg(formatMinutes(daily.average));
    if (weekly.insufficient)
        items << QStringLiteral("Недостаточный еженедельный отдых: %1 < 24:00")
                     .arg(formatMinutes(weekly.minutes));
    if (!runs.tooShortBreaks.isEmpty())
        items << QStringLiteral("Найдено %1 %2 короче 15 минут")
                     .arg(runs.tooShortBreaks.size())
                     .arg(russianCountForm(runs.tooShortBreaks.size(), QStringLiteral("перерыв"),
                                           QStringLiteral("перерыва"),
                                           QStringLiteral("перерывов")));

    if (work.totalOvertime > 0)
        found.warningMessages << QStringLiteral("Общее сверхурочное время: %1")
                                     .arg(formatMinutes(work.totalOvertime));
    if (work.nightWorkSessions > 0)
        found.warningMessages
            << QStringLiteral("Ночных рабочих сессий: %1").arg(work.nightWorkSessions);
    if (weekly.reduced && !weekly.insufficient)
        found.warningMessages << QStringLiteral("Сокращённый еженедельный отдых: %1 < 45:00")
                                     .arg(formatMinutes(weekly.minutes));

    found.violations = {
        {QStringLiteral("tooShortBreaks"), runs.tooShortBreaks},
        {QStringLiteral("tooShortBreakCount"), qint64(runs.tooShortBreaks.size())},
        {QStringLiteral("tooLongWorkSessions"), runs.tooLongWorkSessions},
        {QStringLiteral("totalOvertime"), formatMinutes(work.totalOvertime)},
        {QStringLiteral("totalOvertimeMinutes"), work.totalOvertime},
        {QStringLiteral("nightWorkSessions"), work.nightWorkSessions},
        {QStringLiteral("has11HourRestViolation"), daily.has11HourRestViolation},
        {QStringLiteral("items"), QVariant(QVariantList(items.begin(), items.end()))},
    };
    found.drivingCycles = {
        {QStringLiteral("dailyDrivingTime"), formatMinutes(found.maxDailyDriving)},
        {QStringLiteral("dailyLimitExceeded"), found.maxDailyDriving > dailyDrivingLimit},
        {QStringLiteral("weeklyDrivingTime"), formatMinutes(driving.week)},
        {QStringLiteral("weeklyLimitExceeded"), driving.week > weeklyDrivingLimit},
        {QStringLiteral("biWeeklyDrivingTime"), formatMinutes(driving.twoWeeks)},
        {QStringLiteral("biWeeklyLimitExceeded"), driving.twoWeeks > biWeeklyDrivingLimit},
        {QStringLiteral("maxContinuousDriving"), formatMinutes(found.maxContinuousDriving)},
        {QStringLiteral("limit4_5HourExceeded"),
         found.maxContinuousDriving > continuousDrivingLimit},
    };
    found.restBreaks = {
        {QStringLiteral("shortBreaks"), breaksFound.shortBreaks},
        {QStringLiteral("shortBreakCount"), qint64(breaksFound.shortBreaks.size())},
        {QStringLiteral("totalShortBreakTime"), formatMinutes(breaksFound.shortBreakSum)},
        {QStringLiteral("longBreaks"), breaksFound.longBreaks},
        {QStringLiteral("totalLongBreakTime"), formatMinutes(breaksFound.longBreakSum)},
        {QStringLiteral("dailyRest"), formatMinutes(daily.average)},
        {QStringLiteral("dailyRestReduced"), daily.reduced},
        {QStringLiteral("weeklyRest"), formatMinutes(weekly.minutes)},
        {QStringLiteral("weeklyRestReduced"), weekly.reduced},
        {QStringLiteral("weeklyRestInsufficient"), weekly.insufficient},
        {QStringLiteral("hasSplitRest"), splitRest},
    };
    return found;
}

} // namespace ovrant::ddd::activity_detail
