/*
 * Builds the efficiency, classification and compliance maps from day records, totals and rule
 * findings that were worked out beforehand. Efficiency walks the intervals of each day itself,
 * while the other two groups only read finished numbers. efficiencyGroup appends its advice to the
 * caller's list and complianceGroup copies the list it is given, so advice meant for the
 * compliance map has to be appended first.
 */
#include "ddd/activity_internal.h"
#include "ddd/ddd_keys.h"

#include <algorithm>

namespace ovrant::ddd::activity_detail {

namespace {

// Both limits are in minutes and repeat the values in activity_rules.cpp; change them together, or
// the scores will contradict the violation messages.
constexpr int dailyDrivingLimit = 540;
constexpr int continuousDrivingLimit = 270;

QVariantList toVariantList(const QStringList& texts)
{
    return QVariantList(texts.begin(), texts.end());
}

// Whole minutes, rounded down: 100 and 105 average to 102. An empty list gives zero time instead
// of a division by zero.
QString averageText(const QList<int>& values)
{
    if (values.isEmpty())
        return formatMinutes(0);
    qint64 sum = 0;
    for (int value : values)
        sum += value;
    return formatMinutes(int(sum / values.size()));
}

} // namespace

QVariantMap efficiencyGroup(const QList<DayData>& days, const Totals& totals,
                            QStringList* recommendations)
{
    // Card-inserted sessions and card-withdrawn periods of each day. A day that
    // ends with the card in closes its session; a withdrawn period still open
    // at the end of the day is dropped.
    QList<int> workSessions;
    QList<int> restPeriods;
    for (const DayData& day : days) {
        // Runs restart with each day, so a session across midnight counts as two.
        int workRun = 0;
        int restRun = 0;
        for (const Interval& interval : day.intervals) {
            if (interval.inserted) {
                workRun += interval.minutes;
                // Neighbouring intervals with the same card status add up: 120 and 60 minutes with
                // the card in, then a withdrawal, make one session of 180.
                if (!interval.endsDay && !interval.nextInserted) {
                    workSessions.append(workRun);
                    workRun = 0;
                }
            } else {
                restRun += interval.minutes;
                if (!interval.endsDay && interval.nextInserted) {
                    restPeriods.append(restRun);
                    restRun = 0;
                }
            }
        }
        // Without the check, a day with no open session would add a zero and pull the average
        // down.
        if (workRun > 0)
            workSessions.append(workRun);
    }

    const int w = totals.workMinutes;
    const int r = totals.restMinutes;
    const int a = totals.availableMinutes;
    const double utilizationRate = w <= 0 ? 0.0 : w * 100.0 / std::max(1, w + r);
    // The share of work minutes that were not availability: 600 with 150 available gives 75.
    const double drivingEfficiency = w <= 0 ? 0.0 : (w - a) * 100.0 / w;

    if (utilizationRate > 80.0)
        recommendations->append(
            QStringLiteral("Высокая загрузка. Рекомендуется увеличить время отдыха."));
    if (drivingEfficiency < 60.0)
        recommendations->append(
            QStringLiteral("Низкая эффективность вождения. Рассмотрите оптимизацию маршрутов."));

    return {
        {QStringLiteral("utilizationRate"), utilizationRate},
        {QStringLiteral("drivingEfficiency"), drivingEfficiency},
        {QStringLiteral("sessionCount"), qint64(workSessions.size())},
        {QStringLiteral("averageWorkSession"), averageText(workSessions)},
        {QStringLiteral("averageBreak"), averageText(restPeriods)},
        {keys::totalWorkMinutes, w},
        {keys::totalRestMinutes, r},
        {QStringLiteral("totalWorkTime"), formatMinutes(w)},
        {QStringLiteral("totalRestTime"), formatMinutes(r)},
    };
}

QVariantMap classificationGroup(const Totals& totals, const QVariantMap& conditions)
{
    // "workMinutes" and "restMinutes" come from the activity counters here, unlike the totals
    // efficiencyGroup reports; a key absent from the conditions becomes 0.
    return {
        {QStringLiteral("drivingMinutes"), totals.drivingMinutes},
        {QStringLiteral("workMinutes"), totals.workActivityMinutes},
        {QStringLiteral("availabilityMinutes"), totals.availableMinutes},
        {QStringLiteral("restMinutes"), totals.restActivityMinutes},
        {QStringLiteral("unknownMinutes"), totals.unknownMinutes},
        {QStringLiteral("cardRestMinutes"), totals.restMinutes},
        {QStringLiteral("manualInputCount"), conditions.value(keys::manualInputCount).toInt()},
        {keys::ferryTrainMinutes, conditions.value(keys::ferryTrainMinutes).toInt()},
    };
}

QVariantMap complianceGroup(const RuleFindings& findings, const QStringList& recommendations)
{
    const int dailyDrivingScore = findings.maxDailyDriving > dailyDrivingLimit ? 50 : 100;
    // Three short breaks and 300 minutes of continuous driving give 100 - 30 - 30 = 40.
    const int restBreaksScore = int(
        std::max<qint64>(0, 100 - 10 * qint64(findings.tooShortBreakCount) -
                                (findings.maxContinuousDriving > continuousDrivingLimit ? 30 : 0)));
    // The reduced flag is also set for rest under 24 hours, so both cases score 60.
    const int weeklyRestScore = findings.weeklyRestReduced ? 60 : 100;
    const int overallScore = (dailyDrivingScore + restBreaksScore + weeklyRestScore) / 3;

    // Compliance follows the violation messages, not the score: a 30-hour weekly rest alone only
    // warns, leaving the result compliant at 260 / 3 = 86.
    return {
        {QStringLiteral("isCompliant"), findings.violationMessages.isEmpty()},
        {keys::overallScore, overallScore},
        {QStringLiteral("dailyDrivingScore"), dailyDrivingScore},
        {QStringLiteral("restBreaksScore"), restBreaksScore},
        {QStringLiteral("weeklyRestScore"), weeklyRestScore},
        {QStringLiteral("warnings"), toVariantList(findings.warningMessages)},
        {keys::violations, toVariantList(findings.violationMessages)},
        {QStringLiteral("recommendations"), toVariantList(recommendations)},
    };
}

} // namespace ovrant::ddd::activity_detail
