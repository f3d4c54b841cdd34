/*
 * Turns activity change rows into the analysis map. The rows become events, buildDays sorts them
 * and groups them into days while adding up the totals, and the result groups are then computed
 * from days, events and totals. The steps depend on each other: the rules read the events after
 * the sort, compliance needs the recommendations gathered with the efficiency figures, and
 * classification needs both the totals and the conditions. Without any change rows a zero-filled
 * map with the same top-level keys is returned.
 */
#include "ddd/activity_analyzer.h"
#include "ddd/ddd_keys.h"

#include "ddd/activity_internal.h"

namespace ovrant::ddd {

using namespace activity_detail;

namespace {

// Result for a file without activity changes. It carries the same eight top-level keys as the full
// result, so a reader of the map needs no separate case for it.
QVariantMap emptyAnalysis(const QVariantList& cardIwData, const QVariantList& specificConditions)
{
    // Durations are texts made by the same formatter as in the day rows, so an empty result shows
    // zero in the same form.
    const QString zero = formatMinutes(0);
    const QVariantMap violations{
        {QStringLiteral("tooShortBreaks"), QVariantList()},
        {QStringLiteral("tooShortBreakCount"), qint64(0)},
        {QStringLiteral("tooLongWorkSessions"), QVariantList()},
        {QStringLiteral("totalOvertime"), zero},
        {QStringLiteral("totalOvertimeMinutes"), 0},
        {QStringLiteral("nightWorkSessions"), 0},
        {QStringLiteral("has11HourRestViolation"), false},
        {QStringLiteral("items"), QVariantList()},
    };
    const QVariantMap drivingCycles{
        {QStringLiteral("dailyDrivingTime"), zero},
        {QStringLiteral("dailyLimitExceeded"), false},
        {QStringLiteral("weeklyDrivingTime"), zero},
        {QStringLiteral("weeklyLimitExceeded"), false},
        {QStringLiteral("biWeeklyDrivingTime"), zero},
        {QStringLiteral("biWeeklyLimitExceeded"), false},
        {QStringLiteral("maxContinuousDriving"), zero},
        {QStringLiteral("limit4_5HourExceeded"), false},
    };
    const QVariantMap restBreaks{
        {QStringLiteral("shortBreaks"), QVariantList()},
        {QStringLiteral("shortBreakCount"), qint64(0)},
        {QStringLiteral("totalShortBreakTime"), zero},
        {QStringLiteral("longBreaks"), QVariantList()},
        {QStringLiteral("totalLongBreakTime"), zero},
        {QStringLiteral("dailyRest"), zero},
        {QStringLiteral("dailyRestReduced"), false},
        {QStringLiteral("weeklyRest"), zero},
        {QStringLiteral("weeklyRestReduced"), false},
        {QStringLiteral("weeklyRestInsufficient"), false},
        {QStringLiteral("hasSplitRest"), false},
    };
    // A QVariant keeps the type of its value, hence 0.0 for the rates and qint64 for the session
    // count instead of a plain 0.
    const QVariantMap efficiency{
        {QStringLiteral("utilizationRate"), 0.0},
        {QStringLiteral("drivingEfficiency"), 0.0},
        {QStringLiteral("sessionCount"), qint64(0)},
        {QStringLiteral("averageWorkSession"), zero},
        {QStringLiteral("averageBreak"), zero},
        {keys::totalWorkMinutes, 0},
        {keys::totalRestMinutes, 0},
        {QStringLiteral("totalWorkTime"), zero},
        {QStringLiteral("totalRestTime"), zero},
    };
    // With no data the result is not compliant and the scores are 0. The violations key holds a
    // list here, but a map at the top level.
    const QVariantMap compliance{
        {QStringLiteral("isCompliant"), false},
        {keys::overallScore, 0},
        {QStringLiteral("dailyDrivingScore"), 0},
        {QStringLiteral("restBreaksScore"), 0},
        {QStringLiteral("weeklyRestScore"), 0},
        {QStringLiteral("warnings"), QVariantList()},
        {keys::violations, QVariantList()},
        {QStringLiteral("recommendations"), QVariantList()},
    };
    // Conditions are still really computed: they depend on the card and condition rows, which may
    // exist without any activity change.
    return {
        {keys::workingHours, QVariantList()},
        {keys::violations, violations},
        {keys::drivingCycles, drivingCycles},
        {keys::restBreaks, restBreaks},
        {keys::efficiency, efficiency},
        {keys::classification, QVariantMap()},
        {keys::conditions, analyzeConditions(cardIwData, specificConditions)},
        {keys::compliance, compliance},
    };
}

} // namespace

QVariantMap ActivityAnalyzer::analyze(const QVariantList& activityChanges,
                                      const QVariantList& cardIwData,
                                      const QVariantList& specificConditions,
                                      const ActivityContext& context)
{
    // makeEvents gives one event per row, even for a row without a readable time, so the empty
    // result appears only for an empty list.
    return analyzeEvents(makeEvents(activityChanges), cardIwData, specificConditions, context);
}

// Takes the events by value because buildDays may reorder them in place; the caller's list keeps
// its order.
QVariantMap activity_detail::analyzeEvents(QList<Event> events, const QVariantList& cardIwData,
                                           const QVariantList& specificConditions,
                                           const ActivityContext& context)
{
    if (events.isEmpty())
        return emptyAnalysis(cardIwData, specificConditions);

    Totals totals;
    const QList<DayData> days = buildDays(events, &totals, context);

    QVariantList workingHours;
    workingHours.reserve(days.size());
    // A day whose events have no valid time still gets a row, with zero minutes and empty start
    // and end texts.
    for (const DayData& day : days)
        workingHours.append(workingHoursRow(day));

    // Must follow buildDays, which leaves the events in day and time order.
    const RuleFindings findings = evaluateRules(days, events);
    QStringList recommendations;
    // Fills the recommendations that complianceGroup reads next, so these two calls cannot be
    // swapped.
    const QVariantMap efficiency = efficiencyGroup(days, totals, &recommendations);
    const QVariantMap compliance = complianceGroup(findings, recommendations);
    const QVariantMap conditions = analyzeConditions(cardIwData, specificConditions);
    const QVariantMap classification = classificationGroup(totals, conditions);

    return {
        {keys::workingHours, workingHours},
        {keys::violations, findings.violations},
        {keys::drivingCycles, findings.drivingCycles},
        {keys::restBreaks, findings.restBreaks},
        {keys::efficiency, efficiency},
        {keys::classification, classification},
        {keys::conditions, conditions},
        {keys::compliance, compliance},
    };
}

} // namespace ovrant::ddd
