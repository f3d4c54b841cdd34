#include "jobs/job.h"

#include "jobs/thread_join.h"

#include "logging/application_logger.h"

#include <QThread>

#include <new>
#include <stdexcept>

namespace ovrant::jobs {

QString escapedExceptionText(const QString& jobName, std::exception_ptr exception)
{
    QString detail = QStringLiteral("unknown exception");
    QString text = QStringLiteral("Внутренняя ошибка программы. Операция прервана.");
    try {
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc& error) {
        detail = QString::fromLocal8Bit(error.what());
        text = QStringLiteral("Недостаточно памяти для завершения операции.");
    } catch (const std::exception& error) {
        detail = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    logging::ApplicationLogger::write(
        logging::Level::Error, QStringLiteral("jobs"),
        QStringLiteral("Задание %1 прервано исключением: %2").arg(jobName, detail),
        QStringLiteral("exception"));
    return text;
}

Job::Job(QObject* receiver, JobStop stop) : m_link(receiver), m_stop(std::move(stop)) {}

std::unique_ptr<Job> Job::start(QObject* receiver, std::function<void(const JobLink&)> work,
                                JobStop stop)
{
    std::unique_ptr<Job> job(new Job(receiver, std::move(stop)));
    // The thread gets its own copy of the link and the work: nothing of the
    // Job object, which may go first. The work and what it captured end on
    // the job's thread, where they were used.
    job->m_thread = QThread::create(
        [link = job->m_link, work = std::move(work), name = job->m_stop.name]() mutable {
            const auto run = std::move(work);
            // startJob's work hands on a failure of its kind (runGuarded); what
            // else escapes is logged and ends only this job.
            try {
                run(link);
            } catch (...) {
                escapedExceptionText(name, std::current_exception());
            }
        });
    job->m_thread->setObjectName(job->m_stop.name);
    job->m_thread->start();
    return job;
}

Job::~Job()
{
    requestStop();
    m_link.cut();
    joinWithin(m_thread, QDeadlineTimer(m_stop.boundMs), m_stop.name);
}

void Job::requestStop()
{
    m_link.requestStop();
    if (m_stop.request)
        m_stop.request();
}

bool Job::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

} // namespace ovrant::jobs
