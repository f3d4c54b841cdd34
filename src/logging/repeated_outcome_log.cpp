/*
 * Reduces the log of a repeating job to its changes of outcome plus periodic summaries. runEnded()
 * compares the outcome with the last one and either releases the hold or counts and drops it. No
 * timer runs, so a summary can only appear when a run ends.
 */
#include "logging/repeated_outcome_log.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace ovrant::logging {

RepeatedOutcomeLog::RepeatedOutcomeLog(QString category, QString what, Clock clock,
                                       qint64 summaryEveryMs)
    : m_category(std::move(category)), m_what(std::move(what)), m_clock(std::move(clock)),
      m_summaryEveryMs(summaryEveryMs)
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
}

void RepeatedOutcomeLog::runEnded(const QString& outcome, LogHold& hold)
{
    // Must come first: the summary would otherwise be caught by this very hold and dropped or
    // released with it.
    hold.stopHolding();
    const qint64 now = m_clock();
    if (!m_haveOutcome || outcome != m_lastOutcome) {
        if (m_repeats > 0)
            writeSummary();
        hold.release();
        m_lastOutcome = outcome;
        m_haveOutcome = true;
        m_lastWrittenMs = now;
        return;
    }
    // Runs that logged nothing are not counted: three equal runs, one of them silent, add 2 to the
    // repeats.
    if (!hold.isEmpty()) {
        ++m_repeats;
        m_repeatedLevel = std::max(m_repeatedLevel, hold.highestLevel());
    }
    hold.drop();
    if (m_repeats > 0 && now - m_lastWrittenMs >= m_summaryEveryMs) {
        writeSummary();
        m_lastWrittenMs = now;
    }
}

void RepeatedOutcomeLog::writeSummary()
{
    ApplicationLogger::write(
        m_repeatedLevel, m_category,
        QStringLiteral("%1: тот же результат, повторено %2 раз").arg(m_what).arg(m_repeats),
        QStringLiteral("repeated"));
    m_repeats = 0;
    m_repeatedLevel = Level::Debug;
}

} // namespace ovrant::logging
