#include "jobs/job_link.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <deque>
#include <mutex>

namespace ovrant::jobs {
namespace {

const QEvent::Type kDeliveryEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// The owner's side of a link: a child of the owner, on its thread. The event
// that wakes it carries no data; the functions wait in the state, under its
// mutex, so that what a job wrote before delivering is seen by the owner.
class Mailbox : public QObject {
public:
    Mailbox(std::shared_ptr<JobLink::State> state, QObject* owner);
    ~Mailbox() override;
    bool event(QEvent* event) override;

private:
    std::shared_ptr<JobLink::State> m_state;
};

struct JobLink::State {
    std::mutex mutex;
    QObject* owner = nullptr;   // null once cut
    Mailbox* mailbox = nullptr; // null once cut
    bool scheduled = false;     // a delivery event is on its way
    std::deque<std::function<void(QObject&)>> queue;
    std::atomic<bool> stop{false};

    // Under the mutex: what was still queued, to be dropped outside it.
    std::deque<std::function<void(QObject&)>> cutLocked()
    {
        owner = nullptr;
        mailbox = nullptr;
        return std::exchange(queue, {});
    }
};

Mailbox::Mailbox(std::shared_ptr<JobLink::State> state, QObject* owner)
    : QObject(owner), m_state(std::move(state))
{
    setObjectName(QStringLiteral("jobs.mailbox"));
}

Mailbox::~Mailbox()
{
    // The owner goes (this is its child): the link is cut with it.
    std::deque<std::function<void(QObject&)>> dropped;
    std::lock_guard lock(m_state->mutex);
    if (m_state->mailbox == this)
        dropped = m_state->cutLocked();
}

bool Mailbox::event(QEvent* event)
{
    if (event->type() != kDeliveryEvent)
        return QObject::event(event);
    // One at a time, the cut checked before each: a function may cut the
    // link (its owner lets the job go), and what follows is then dropped.
    for (;;) {
        std::function<void(QObject&)> fn;
        QObject* owner = nullptr;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->mailbox != this || m_state->queue.empty()) {
                m_state->scheduled = false;
                return true;
            }
            fn = std::move(m_state->queue.front());
            m_state->queue.pop_front();
            owner = m_state->owner;
        }
        fn(*owner);
    }
}

JobLink::JobLink(QObject* owner) : m_state(std::make_shared<State>())
{
    Q_ASSERT(owner && owner->thread() == QThread::currentThread());
    m_state->owner = owner;
    m_state->mailbox = new Mailbox(m_state, owner);
}

void JobLink::requestStop() const
{
    m_state->stop.store(true);
}

bool JobLink::stopRequested() const
{
    return m_state->stop.load();
}

const std::atomic<bool>& JobLink::stopFlag() const
{
    return m_state->stop;
}

void JobLink::deliverToOwner(std::function<void(QObject&)> fn) const
{
    std::unique_lock lock(m_state->mutex);
    if (!m_state->mailbox)
        return; // fn goes with its captures, on this thread, outside the lock
    m_state->queue.push_back(std::move(fn));
    if (m_state->scheduled)
        return;
    m_state->scheduled = true;
    // The mailbox cannot go while the mutex is held: its destructor and
    // cut() take it first.
    QCoreApplication::postEvent(m_state->mailbox, new QEvent(kDeliveryEvent));
}

void JobLink::cut() const
{
    std::deque<std::function<void(QObject&)>> dropped;
    Mailbox* mailbox = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        mailbox = m_state->mailbox;
        dropped = m_state->cutLocked();
    }
    // Not deleted at once: the cut may come from inside one of its own
    // deliveries. Its owner deletes it in any case when it goes.
    if (mailbox)
        mailbox->deleteLater();
}

bool JobLink::isCut() const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->mailbox;
}

} // namespace ovrant::jobs
