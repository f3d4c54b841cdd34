#pragma once

#include "jobs/job_link.h"

#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThread;

namespace ovrant::jobs {

// How a one-shot job is stopped and how long its owner waits for it.
struct JobStop {
    // Names the job's thread, in the log too.
    QString name = QStringLiteral("job");
    // The destructor's wait for a job that has not ended.
    int boundMs = 15000;
    // Besides the job's own flag: how to reach into the work (a workflow's
    // requestStop()). Runs on the receiver's thread; it must not reach the
    // work through the receiver's members once the job may outlive them.
    std::function<void()> request;
};

// A one-shot job on a thread of the host: the work runs once, its result is
// handed to the receiver's thread by value. Held by the receiver (as a
// member); destroying it stops the job, waits for it within its bound and
// cuts the link, so that a job left running then reaches nothing of the
// receiver's.
class Job {
public:
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Receiver's thread: the flag the work sees is set, then stop.request.
    void requestStop();
    // True until the work has returned (its result may still be on its way).
    bool isRunning() const;
    QString name() const { return m_stop.name; }

    // What startJob() builds on: work runs on a new thread of the host with
    // the job's link.
    static std::unique_ptr<Job> start(QObject* receiver, std::function<void(const JobLink&)> work,
                                      JobStop stop);

private:
    Job(QObject* receiver, JobStop stop);

    JobLink m_link;
    JobStop m_stop;
    QThread* m_thread = nullptr;
};

// The user's text for an exception that left a job's work, logged with the
// job's name and what the exception said.
QString escapedExceptionText(const QString& jobName, std::exception_ptr exception);

// The failure a job whose work threw hands on, of the result's own kind: a
// result type with a static jobFailure(QString) makes it from the text; any
// other is its empty (default) value.
template <class Result> Result jobFailure(const QString& text)
{
    if constexpr (requires { Result::jobFailure(text); })
        return Result::jobFailure(text);
    else
        return Result{};
}

// work() with nothing thrown out of it: an exception becomes jobFailure of
// the result, logged under jobName.
template <class Work> auto runGuarded(const QString& jobName, Work&& work)
{
    using Result = std::decay_t<std::invoke_result_t<Work&>>;
    try {
        return Result(work());
    } catch (...) {
        return jobFailure<Result>(escapedExceptionText(jobName, std::current_exception()));
    }
}

// Runs work(stopFlag) once on a thread of the host and done(result) on
// receiver's thread with the result by value, unless the returned job (or
// the receiver) has gone by then; an exception out of work ends as
// jobFailure (runGuarded). work gets only what it captured by value
// and the stop flag; done may use the receiver. Called on receiver's thread.
template <class Work, class Done>
[[nodiscard]] std::unique_ptr<Job> startJob(QObject* receiver, Work work, Done done,
                                            JobStop stop = {})
{
    using Result = std::decay_t<std::invoke_result_t<Work&, const std::atomic<bool>&>>;
    QString name = stop.name;
    return Job::start(
        receiver,
        [work = std::move(work), done = std::move(done),
         name = std::move(name)](const JobLink& link) mutable {
            Result result = runGuarded(name, [&] { return work(link.stopFlag()); });
            link.deliver([done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            });
        },
        std::move(stop));
}

} // namespace ovrant::jobs
