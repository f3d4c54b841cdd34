#pragma once

// Building blocks of the driver activity analysis (activity_*.cpp). Internal to
// the ddd library: only ActivityAnalyzer::analyze and its sibling sources use
// them.

#include "ddd/activity_analyzer.h"
#include "ddd/ddd_fields.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace ovrant::ddd::activity_detail {

constexpr int minutesPerDay = 1440;
constexpr int notNumericDayOrder = 2147483647;

// One activity change.
struct Event {
    QString dayKey; // never empty: "0" when the row gives none
    int order = 0;  // dayOrderKey(dayKey), computed once when the event is made
    int minute = 0; // minute of the day; 0 when neither time nor minutes gives one
    bool timeValid = false;
    bool inserted = false;     // card status of the row
    QString kind;              // activityKind of the row
    bool unknown = false;      // unknownActivity of the row
    bool manual = false;       // isManualRecord of the row
    bool ferryOrTrain = false; // isFerryOrTrain of the row
};

// The stretch of a day that one event with a valid time starts: up to the next
// event with a valid time, or up to midnight after the day's last one.
struct Interval {
    int start = 0;             // minute of the event that starts it
    int minutes = 0;           // length
    bool inserted = false;     // card status of the event that starts it
    QString kind;              // activity kind of that event
    bool unknown = false;      // unknownActivity of that event
    bool endsDay = false;      // runs to midnight: no card-status change at its end
    bool nextInserted = false; // card status of the event that ends it (when !endsDay)
};

struct DayData {
    QString dayKey;
    int order = 0;
    QDate date;                // the day's calendar date when the file gives it
    QList<Event> events;       // valid times in time order, then the events without one
    QList<Interval> intervals; // in time order
    int workMinutes = 0;
    int restMinutes = 0;
    int availableMinutes = 0;
    int unknownMinutes = 0;
    int drivingMinutes = 0;
    int workActivityMinutes = 0;
    int restActivityMinutes = 0;
    int workStart = -1;
    int workEnd = -1;
    int manualInputCount = 0;
    int specificConditionCount = 0;
};

struct Totals {
    int workMinutes = 0;
    int restMinutes = 0;
    int availableMinutes = 0;
    int unknownMinutes = 0;
    int drivingMinutes = 0;
    int workActivityMinutes = 0;
    int restActivityMinutes = 0;
};

// What the driving and rest rules found; the scores read it.
struct RuleFindings {
    QVariantMap violations;
    QVariantMap drivingCycles;
    QVariantMap restBreaks;
    QStringList violationMessages;
    QStringList warningMessages;
    int maxDailyDriving = 0;
    int maxContinuousDriving = 0;
    int tooShortBreakCount = 0;
    bool weeklyRestReduced = false;
};

// Field helpers (activity_events.cpp).
using detail::formatMinutes;
// The Russian word form that goes with a count: one for 1, 21, 31, ... (not
// 11), few for 2-4, 22-24, ... (not 12-14), many for the rest ("1 перерыв",
// "2 перерыва", "5 перерывов").
QString russianCountForm(qint64 count, const QString& one, const QString& few, const QString& many);
int parseMinutes(const QString& text, bool* ok);
QString dayKeyFor(const QVariantMap& row);
int dayOrderKey(const QString& key);
bool inserted(const QVariantMap& row);
QString activityKind(const QVariantMap& row);
bool unknownActivity(const QVariantMap& row);
bool isManualRecord(const QVariantMap& row);
QString conditionName(const QVariantMap& row);
bool isFerryOrTrain(const QVariantMap& row);
QVariantList formatIntervals(const QList<int>& minutes);

// Results of a text-only classification, kept for the few distinct texts that
// the rows of one analysis carry.
template <typename Result> class TextCache {
public:
    template <typename Compute> const Result& get(const QString& text, Compute compute)
    {
        for (const auto& entry : entries_) {
            if (entry.first == text)
                return entry.second;
        }
        if (entries_.size() >= maxEntries) {
            scratch_ = compute(text);
            return scratch_;
        }
        entries_.append({text, compute(text)});
        return entries_.last().second;
    }

private:
    static constexpr qsizetype maxEntries = 16;
    QList<std::pair<QString, Result>> entries_;
    Result scratch_{};
};

struct RowFields;

// Turns activity-change rows into events. What depends on a text alone (card
// status, activity, day key) is worked out once per distinct text, so one
// maker is used for all the rows of an analysis.
class EventMaker {
public:
    // The event of a row, from the keys the analysis reads.
    Event fromRow(const QVariantMap& row);
    // The same from the values rowFields() found in a row.
    Event fromFields(const RowFields& fields);
    // The event of a row whose values are at hand: its day key (the presence
    // counter, else "dayKey", else "day"), "time" and "minutes" (null when the
    // row has none), card status and activity texts. Manual input and ferry or
    // train crossings are left false: a row with those keys goes through
    // fromRow().
    Event fromValues(const QString& dayKey, const QString& time, const QVariant* minutes,
                     const QString& cardStatus, const QString& activity);

private:
    // The event without its minute: day key and order, card status, activity.
    Event classified(const QString& dayKey, const QString& cardStatus, const QString& activity);

    struct ActivityClass {
        QString kind;
        bool unknown = false;
    };
    TextCache<bool> insertedByStatus_;
    TextCache<ActivityClass> classByActivity_;
    QString lastDayKey_;
    int lastOrder_ = 0;
    bool haveLastDayKey_ = false;
};

QList<Event> makeEvents(const QVariantList& rows);

// The analysis of events made from activity-change rows (in the rows' order),
// with the card insertion records and specific conditions.
QVariantMap analyzeEvents(QList<Event> events, const QVariantList& cardIwData,
                          const QVariantList& specificConditions,
                          const ActivityContext& context = {});

// Sorts the events into day order, groups them into days, accounts each day
// and adds the days' counters to the totals (activity_days.cpp).
QList<DayData> buildDays(QList<Event>& events, Totals* totals, const ActivityContext& context = {});
QVariantMap workingHoursRow(const DayData& day);

// Driving and rest rules (activity_rules.cpp).
RuleFindings evaluateRules(const QList<DayData>& days, const QList<Event>& sortedEvents);
int weeklyRestMinutes(const QList<DayData>& week);

// Efficiency, classification and compliance (activity_scores.cpp).
QVariantMap efficiencyGroup(const QList<DayData>& days, const Totals& totals,
                            QStringList* recommendations);
QVariantMap classificationGroup(const Totals& totals, const QVariantMap& conditions);
QVariantMap complianceGroup(const RuleFindings& findings, const QStringList& recommendations);

// Manual records and ferry or train crossings (activity_conditions.cpp).
QVariantMap analyzeConditions(const QVariantList& cardIwData,
                              const QVariantList& specificConditions);

} // namespace ovrant::ddd::activity_detail
