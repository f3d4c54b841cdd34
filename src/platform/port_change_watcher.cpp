#include "platform/port_change_watcher.h"

#include "jobs/worker_thread.h"

#include <QDeadlineTimer>
#include <QObject>

#include <QSerialPortInfo>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <libudev.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ovrant::platform {
namespace {

class UdevEventSource final : public DeviceEventSource {
public:
    ~UdevEventSource() override
    {
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    bool open()
    {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0)
            return false;
        m_udev = udev_new();
        if (!m_udev)
            return false;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor)
            return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0)
            return false;
        return udev_monitor_enable_receiving(m_monitor) >= 0;
    }

    Wait waitForEvent(int timeoutMs) override
    {
        pollfd descriptors[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(descriptors, 2, timeoutMs);
        if (ready < 0)
            return errno == EINTR ? Wait::TimedOut : Wait::Failed;
        // The wake-up stays readable: every later wait returns at once too.
        if (ready == 0 || (descriptors[1].revents & POLLIN) || !(descriptors[0].revents & POLLIN))
            return Wait::TimedOut;
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return Wait::TimedOut;
        const char* action = udev_device_get_action(device);
        const bool relevant =
            action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0);
        udev_device_unref(device);
        return relevant ? Wait::Event : Wait::TimedOut;
    }

    void interrupt() override
    {
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_wake = -1; // an eventfd that interrupt() makes readable
};

// Without udev: compares the list of serial ports at every wait and reports
// one event for each port that came or went.
class PollingEventSource final : public DeviceEventSource {
public:
    PollingEventSource() : m_known(currentPorts()) {}

    Wait waitForEvent(int timeoutMs) override
    {
        if (m_pending > 0) {
            --m_pending;
            return Wait::Event;
        }
        {
            std::unique_lock lock(m_mutex);
            if (m_interruptRequested.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                              [this] { return m_interrupted; }))
                return Wait::TimedOut;
        }
        const QSet<QString> now = currentPorts();
        m_pending = static_cast<int>((now - m_known).size() + (m_known - now).size());
        m_known = now;
        if (m_pending == 0)
            return Wait::TimedOut;
        --m_pending;
        return Wait::Event;
    }

    void interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_interruptRequested.notify_all();
    }

private:
    static QSet<QString> currentPorts()
    {
        QSet<QString> ports;
        const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo& info : available)
            ports.insert(info.systemLocation());
        return ports;
    }

    QSet<QString> m_known;
    int m_pending = 0;
    std::mutex m_mutex;
    std::condition_variable m_interruptRequested;
    bool m_interrupted = false;
};

bool udevDaemonActive()
{
    udev* context = udev_new();
    if (!context)
        return false;
    udev_queue* queue = udev_queue_new(context);
    const bool active = queue && udev_queue_get_udev_is_active(queue) > 0;
    if (queue)
        udev_queue_unref(queue);
    udev_unref(context);
    return active;
}

} // namespace

std::unique_ptr<DeviceEventSource> PortChangeWatcher::udevMonitorSource()
{
    auto source = std::make_unique<UdevEventSource>();
    if (!source->open())
        return nullptr;
    return source;
}

std::unique_ptr<DeviceEventSource> PortChangeWatcher::pollingSource()
{
    return std::make_unique<PollingEventSource>();
}

std::unique_ptr<DeviceEventSource> PortChangeWatcher::systemSource()
{
    // The monitor hears only what the udev daemon passes on: without a
    // running daemon (containers, minimal systems) it would stay silent for
    // good, so the port-list comparison is used instead.
    if (udevDaemonActive()) {
        if (auto monitor = udevMonitorSource())
            return monitor;
    }
    return pollingSource();
}

struct PortChangeWatcher::Watch {
    std::atomic<bool> stop{false};
    std::function<void()> callback;
    // The source while the watch waits on it, so that stop() can interrupt
    // the wait from the owner's thread.
    std::mutex sourceMutex;
    DeviceEventSource* source = nullptr;

    void requestStop()
    {
        stop.store(true);
        std::lock_guard lock(sourceMutex);
        if (source)
            source->interrupt();
    }
};

PortChangeWatcher::PortChangeWatcher() : PortChangeWatcher(&PortChangeWatcher::systemSource) {}

PortChangeWatcher::PortChangeWatcher(DeviceEventSourceFactory factory)
    : m_owner(std::make_unique<QObject>()), m_factory(std::move(factory))
{
}

PortChangeWatcher::~PortChangeWatcher()
{
    stop();
}

bool PortChangeWatcher::start(std::function<void()> callback, QString* error)
{
    Q_UNUSED(error);
    stop();
    auto watch = std::make_shared<Watch>();
    watch->callback = std::move(callback);
    m_watch = watch;
    m_worker = std::make_unique<jobs::WorkerThread>(m_owner.get(), QStringLiteral("port.watch"));
    m_worker->post([watch, factory = m_factory, link = m_worker->link()] {
        std::unique_ptr<DeviceEventSource> source = factory ? factory() : nullptr;
        {
            std::lock_guard lock(watch->sourceMutex);
            watch->source = source.get();
        }
        // A stop that came while the source was made has found none to
        // interrupt; the flag is looked at before the first wait.
        struct Detach {
            Watch& watch;
            ~Detach()
            {
                std::lock_guard lock(watch.sourceMutex);
                watch.source = nullptr;
            }
        } detach{*watch};
        while (source && !watch->stop.load() && !link.stopRequested()) {
            const DeviceEventSource::Wait result = source->waitForEvent(waitStepMs);
            if (result == DeviceEventSource::Wait::Failed)
                break;
            if (result == DeviceEventSource::Wait::TimedOut)
                continue;
            if (watch->callback && !watch->stop.load())
                watch->callback();
        }
    });
    return true;
}

void PortChangeWatcher::stop()
{
    if (!m_watch)
        return;
    m_watch->requestStop();
    // Called from the callback on the watch's own thread: that thread cannot
    // join itself, and the callback is still running. The watch ends after
    // the callback returns; the owner's stop() joins it.
    if (m_worker && m_worker->isCurrentThread())
        return;
    if (m_worker)
        m_worker->shutdown(QDeadlineTimer(jobs::WorkerThread::kShutdownMs));
    m_worker.reset();
    m_watch.reset();
}

} // namespace ovrant::platform
