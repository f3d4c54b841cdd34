/*
 * Feeds device events to code under test by hand. The sources made by factory() share one
 * InjectedEvents, whose lock guards the counters and also each source's interrupt flag. It must
 * outlive both the factory and the sources, which keep plain pointers to it.
 */
#include "injected_device_events.h"

#include <algorithm>
#include <chrono>

namespace ovrant::test {

using platform::DeviceEventSource;

namespace {

class InjectedSource final : public DeviceEventSource {
public:
    explicit InjectedSource(InjectedEvents* events) : m_events(events) {}
    Wait waitForEvent(int timeoutMs) override { return m_events->wait(timeoutMs, &m_interrupted); }
    void interrupt() override { m_events->interrupt(&m_interrupted); }

private:
    InjectedEvents* m_events;
    bool m_interrupted = false; // under the events' lock
};

} // namespace

void InjectedEvents::push(int count)
{
    std::lock_guard lock(m_mutex);
    m_pending += count;
    // Wakes all waiting sources, but each pending event is taken by one of them.
    m_changed.notify_all();
}

void InjectedEvents::fail()
{
    std::lock_guard lock(m_mutex);
    m_fail = true;
    m_changed.notify_all();
}

void InjectedEvents::interrupt(bool* interrupted)
{
    std::lock_guard lock(m_mutex);
    *interrupted = true;
    m_changed.notify_all();
}

DeviceEventSource::Wait InjectedEvents::wait(int timeoutMs, const bool* interrupted)
{
    std::unique_lock lock(m_mutex);
    // Records the timeout asked for, not the time spent waiting.
    m_longestWait = std::max(m_longestWait, timeoutMs);
    const auto cut = [interrupted] { return interrupted && *interrupted; };
    // An interrupt wins over a failure and over pending events, and it is reported as a timeout
    // without using up an event. The flag isn't cleared, so later waits of that source return at
    // once.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_pending > 0 || m_fail || cut(); }) ||
        cut())
        return DeviceEventSource::Wait::TimedOut;
    if (m_fail)
        return DeviceEventSource::Wait::Failed;
    --m_pending;
    return DeviceEventSource::Wait::Event;
}

int InjectedEvents::longestWait()
{
    std::lock_guard lock(m_mutex);
    return m_longestWait;
}

int InjectedEvents::sourcesMade()
{
    std::lock_guard lock(m_mutex);
    return m_sourcesMade;
}

platform::DeviceEventSourceFactory InjectedEvents::factory()
{
    return [this]() -> std::unique_ptr<DeviceEventSource> {
        {
            std::lock_guard lock(m_mutex);
            ++m_sourcesMade;
        }
        return std::make_unique<InjectedSource>(this);
    };
}

} // namespace ovrant::test
