#pragma once

#include "logging/application_logger.h"

#include <QString>

#include <functional>

namespace ovrant::logging {

// For work that repeats itself every few seconds with the same outcome (the
// idle port scan): the entries of a run are written the first time its
// outcome is seen; while the outcome stays the same, the runs' entries are
// dropped and one line per hour says how often it was repeated ("повторено N
// раз"), at the most severe level the dropped entries had. A new outcome
// writes what is still untold, then its own entries. Used on one thread.
class RepeatedOutcomeLog {
public:
    using Clock = std::function<qint64()>; // milliseconds, steady

    RepeatedOutcomeLog(QString category, QString what, Clock clock = {},
                       qint64 summaryEveryMs = 3600000);

    // A run has ended with `outcome`; `hold` kept back its entries.
    void runEnded(const QString& outcome, LogHold& hold);

private:
    void writeSummary();

    QString m_category;
    QString m_what;
    Clock m_clock;
    qint64 m_summaryEveryMs;
    QString m_lastOutcome;
    bool m_haveOutcome = false;
    int m_repeats = 0;
    Level m_repeatedLevel = Level::Debug;
    qint64 m_lastWrittenMs = 0;
};

} // namespace ovrant::logging
