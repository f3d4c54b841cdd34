#pragma once

#include "jobs/job_link.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace ovrant::jobs {

// A long-lived thread with its own event loop, held by one owner (as a
// member, so that the owner's destructor shuts it down). Functions posted to
// it run there one at a time, in order; what they hand back goes through
// link(), which they copy, to the owner's thread. The thread has an event
// dispatcher, so serial ports and timers work on it without a loop of their
// own.
class WorkerThread {
public:
    static constexpr int kShutdownMs = 15000;

    // On owner's thread; owner receives what the jobs deliver.
    WorkerThread(QObject* owner, const QString& name);
    // shutdown() within kShutdownMs, unless it has been called.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread: fn runs on this thread after what was posted before; once
    // shutdown has begun nothing posted starts any more.
    void post(std::function<void()> fn);
    // Any thread: fn runs on the owner's thread, unless the owner has gone
    // (the thread has been shut down) by then. A job calls it on its copy of
    // link(), never through this object.
    template <class Owner = QObject, class Fn> void deliver(Fn fn) const
    {
        m_link.deliver<Owner>(std::move(fn));
    }
    // The stop flag (set by shutdown) and the way to the owner, for a job to
    // copy.
    const JobLink& link() const { return m_link; }

    // Moves object to this thread; it is deleted there after the thread's
    // event loop has ended (also when the shutdown could not wait for it).
    void adopt(QObject* object);

    // On the owner's thread: no further posted function starts, the stop
    // flag is set, the link to the owner is cut and the thread is joined
    // within bound. A thread still busy then is left to end on its own (its
    // adopted objects go with it) and logged once; false in that case.
    bool shutdown(QDeadlineTimer bound);
    bool isShutDown() const { return m_shutDown; }
    // True on this worker's own thread (where a posted function runs).
    bool isCurrentThread() const;

    QString name() const { return m_name; }

    struct Queue;

private:
    QString m_name;
    JobLink m_link;
    std::shared_ptr<Queue> m_queue;
    QThread* m_thread = nullptr;
    bool m_shutDown = false;
};

} // namespace ovrant::jobs
