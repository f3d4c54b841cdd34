#pragma once

#include <QVariantList>
#include <QVariantMap>

namespace ovrant::ddd {

// Driver activity analysis of a decoded data file: turns the report's activity
// changes, card insertion records and specific conditions into the analysis map
// (workingHours, violations, drivingCycles, restBreaks, efficiency,
// classification, conditions, compliance). Stateless and reentrant; it never
// fails and only reads its arguments.
class ActivityAnalyzer {
public:
    ActivityAnalyzer() = delete;

    static QVariantMap analyze(const QVariantList& activityChanges, const QVariantList& cardIwData,
                               const QVariantList& specificConditions);
};

} // namespace ovrant::ddd
