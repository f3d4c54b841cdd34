#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace ovrant::jobs {
class WorkerThread;
}

namespace ovrant::platform {

// Where the watcher's device events come from: udev on Linux, a fake in tests.
class DeviceEventSource {
public:
    enum class Wait { Event, TimedOut, Failed };
    virtual ~DeviceEventSource() = default;
    // Waits at most timeoutMs for one arrival or removal.
    virtual Wait waitForEvent(int timeoutMs) = 0;
    // Called from another thread: ends the wait under way, and every later
    // one, at once (as a time-out), so that a stop is never kept waiting.
    virtual void interrupt() = 0;
};

// Makes the event source on the watcher's own thread; null when none can be
// had (the watcher then never calls back).
using DeviceEventSourceFactory = std::function<std::unique_ptr<DeviceEventSource>()>;

// Calls back, on its own thread, once for every serial device plugged in or
// pulled out; stop() interrupts the source's wait, so it returns at once. The callback must hand
// its work to the owner's thread itself; a stop() from inside it only ends the watch (the owner's
// stop() joins).
class PortChangeWatcher {
public:
    PortChangeWatcher();
    explicit PortChangeWatcher(DeviceEventSourceFactory factory);
    ~PortChangeWatcher();
    PortChangeWatcher(const PortChangeWatcher&) = delete;
    PortChangeWatcher& operator=(const PortChangeWatcher&) = delete;

    bool start(std::function<void()> callback, QString* error = nullptr);
    void stop();

    static constexpr int waitStepMs = 500;

    // The udev monitor on the "tty" subsystem, or, where udev cannot be
    // used, a source that compares the serial-port list every 500 ms.
    static std::unique_ptr<DeviceEventSource> systemSource();
    // The two sources systemSource() chooses from. The monitor is null when
    // it cannot be set up; it hears only what a udev daemon (or a test bed)
    // sends, which is why systemSource() also asks whether one is running.
    static std::unique_ptr<DeviceEventSource> udevMonitorSource();
    static std::unique_ptr<DeviceEventSource> pollingSource();

private:
    struct Watch;

    // The watch runs on a thread of the job host; what it reads lives in
    // the Watch it shares, so a stop() from inside the callback only sets
    // the flag and the owner's stop() joins within the host's bound.
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<jobs::WorkerThread> m_worker;
    std::shared_ptr<Watch> m_watch;
    DeviceEventSourceFactory m_factory;
};

} // namespace ovrant::platform
