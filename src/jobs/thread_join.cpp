#include "jobs/thread_join.h"

#include "logging/application_logger.h"

#include <QThread>

namespace ovrant::jobs {
namespace {

// A thread that reports itself finished is in its last steps.
constexpr int kFinishingMs = 1000;

} // namespace

bool joinWithin(QThread* thread, QDeadlineTimer bound, const QString& name)
{
    Q_ASSERT(thread != QThread::currentThread());
    const qint64 allowedMs = qMax<qint64>(0, bound.remainingTime());
    if (thread->wait(bound)) {
        delete thread;
        return true;
    }
    logging::ApplicationLogger::write(
        logging::Level::Warning, QStringLiteral("jobs"),
        QStringLiteral("Поток «%1» не завершился за %2 мс; он оставлен и завершится сам")
            .arg(name)
            .arg(allowedMs),
        QStringLiteral("shutdown"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended before the connection was made: then nothing would
    // delete it. Deleting it here also drops a deletion already queued.
    if (thread->isFinished() && thread->wait(QDeadlineTimer(kFinishingMs)))
        delete thread;
    return false;
}

} // namespace ovrant::jobs
