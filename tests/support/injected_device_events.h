#pragma once

// Device arrivals and removals injected by a test in place of udev, for the
// port-change watcher and for everything that starts one.

#include "platform/port_change_watcher.h"

#include <condition_variable>
#include <mutex>

namespace ovrant::test {

// Events injected by the test, handed out one per wait. Lives longer than
// every watcher that reads it.
class InjectedEvents {
public:
    void push(int count = 1);
    // Every later wait fails (the source broke).
    void fail();
    // One source's wait; it ends at once once *interrupted is set (under
    // the lock, by interrupt()).
    platform::DeviceEventSource::Wait wait(int timeoutMs, const bool* interrupted = nullptr);
    void interrupt(bool* interrupted);
    // The longest wait asked for so far.
    int longestWait();
    // How many sources factory() has made (one per watcher start).
    int sourcesMade();

    // Makes sources that read this object.
    platform::DeviceEventSourceFactory factory();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pending = 0;
    int m_longestWait = 0;
    int m_sourcesMade = 0;
    bool m_fail = false;
};

} // namespace ovrant::test
