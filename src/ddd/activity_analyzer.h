#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace ovrant::ddd {

// Driver activity analysis of a decoded data file: turns the report's activity
// changes, card insertion records and specific conditions into the analysis map
// (workingHours, violations, drivingCycles, restBreaks, efficiency,
// classification, conditions, compliance). Stateless and reentrant; it never
// fails and only reads its arguments.
// What the file tells about its days beyond the change rows.
struct ActivityContext {
    // Where the newest day's data end, as a minute of that day: the moment of
    // the download the file records, 1440 when it was made on a later day,
    // -1 when it is not known (the newest day's last change then starts no
    // stretch). Earlier days always run to midnight.
    int lastDayEndMinute = 1440;
    // The calendar date of each day key (the rows' presence counter or day
    // number); days without one are placed by their order only.
    QHash<QString, QDate> dayDates;
};

class ActivityAnalyzer {
public:
    ActivityAnalyzer() = delete;

    static QVariantMap analyze(const QVariantList& activityChanges, const QVariantList& cardIwData,
                               const QVariantList& specificConditions,
                               const ActivityContext& context = {});
};

} // namespace ovrant::ddd
