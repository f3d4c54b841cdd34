#include "jobs/worker_thread.h"

#include "jobs/job.h"
#include "jobs/thread_join.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <deque>
#include <mutex>
#include <vector>

namespace ovrant::jobs {
namespace {

const QEvent::Type kRunEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// What the posting threads share with the worker thread: the functions not
// yet run, the objects to delete after the loop, and whether the thread is
// closing. The thread holds it too, so it outlives a WorkerThread that gave
// up waiting.
struct WorkerThread::Queue {
    std::mutex mutex;
    QString name;
    QObject* runner = nullptr; // on the worker thread; null once its loop ended
    std::deque<std::function<void()>> pending;
    std::vector<QObject*> adopted;
    bool scheduled = false;
    bool closing = false;

    // The worker thread's last writes were made under the mutex; taking it
    // once more orders them before the members go, also for a reader that
    // cannot see the join itself (the join happens inside Qt).
    ~Queue() { std::lock_guard lock(mutex); }

    void post(std::function<void()> fn)
    {
        std::lock_guard lock(mutex);
        if (closing || !runner)
            return;
        pending.push_back(std::move(fn));
        if (scheduled)
            return;
        scheduled = true;
        // The runner is deleted only after closing was set, under the mutex.
        QCoreApplication::postEvent(runner, new QEvent(kRunEvent));
    }

    // Runs what is queued, one at a time; the event carries no data, the
    // functions pass under the mutex, so that the poster's writes are seen.
    void runPending()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex);
                if (closing || pending.empty()) {
                    scheduled = false;
                    return;
                }
                fn = std::move(pending.front());
                pending.pop_front();
            }
            // Nothing thrown may end the host's thread: the function's own
            // guard (runGuarded) hands its failure on; this one only logs.
            try {
                fn();
            } catch (...) {
                escapedExceptionText(name, std::current_exception());
            }
        }
    }
};

namespace {

// Lives on the worker thread; woken by an empty event, it runs the queue.
class Runner : public QObject {
public:
    explicit Runner(WorkerThread::Queue* queue) : m_queue(queue) {}

    bool event(QEvent* event) override
    {
        if (event->type() != kRunEvent)
            return QObject::event(event);
        m_queue->runPending();
        return true;
    }

private:
    WorkerThread::Queue* m_queue; // held by the thread that runs this
};

class Host : public QThread {
public:
    explicit Host(std::shared_ptr<WorkerThread::Queue> queue) : m_queue(std::move(queue))
    {
        auto* runner = new Runner(m_queue.get());
        runner->moveToThread(this);
        std::lock_guard lock(m_queue->mutex);
        m_queue->runner = runner;
    }

protected:
    void run() override
    {
        exec();
        QObject* runner = nullptr;
        std::vector<QObject*> adopted;
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->closing = true;
            runner = std::exchange(m_queue->runner, nullptr);
            adopted = std::exchange(m_queue->adopted, {});
        }
        // Newest first, as members would go.
        for (auto it = adopted.rbegin(); it != adopted.rend(); ++it)
            delete *it;
        delete runner;
    }

private:
    std::shared_ptr<WorkerThread::Queue> m_queue;
};

} // namespace

WorkerThread::WorkerThread(QObject* owner, const QString& name)
    : m_name(name), m_link(owner), m_queue(std::make_shared<Queue>()), m_thread(new Host(m_queue))
{
    m_queue->name = name;
    m_thread->setObjectName(name);
    m_thread->start();
}

WorkerThread::~WorkerThread()
{
    if (!m_shutDown)
        shutdown(QDeadlineTimer(kShutdownMs));
}

bool WorkerThread::isCurrentThread() const
{
    return !m_shutDown && QThread::currentThread() == m_thread;
}

void WorkerThread::post(std::function<void()> fn)
{
    m_queue->post(std::move(fn));
}

void WorkerThread::adopt(QObject* object)
{
    Q_ASSERT(!m_shutDown && object->thread() == QThread::currentThread());
    object->moveToThread(m_thread);
    std::lock_guard lock(m_queue->mutex);
    m_queue->adopted.push_back(object);
}

bool WorkerThread::shutdown(QDeadlineTimer bound)
{
    if (m_shutDown)
        return true;
    m_shutDown = true;
    m_link.requestStop();
    m_link.cut();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closing = true;
        dropped = std::exchange(m_queue->pending, {});
    }
    m_thread->quit();
    return joinWithin(std::exchange(m_thread, nullptr), bound, m_name);
}

} // namespace ovrant::jobs
