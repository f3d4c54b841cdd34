#include "platform/port_change_watcher.h"
#include "test_main.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>

using namespace ovrant::platform;

namespace {

// Events injected by the test, handed out one per wait.
class InjectedEvents {
public:
    void push(int count)
    {
        std::lock_guard lock(m_mutex);
        m_pending += count;
        m_changed.notify_all();
    }
    DeviceEventSource::Wait wait(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        ++m_waits;
        m_longestWait = std::max(m_longestWait, timeoutMs);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return m_pending > 0 || m_fail; }))
            return DeviceEventSource::Wait::TimedOut;
        if (m_fail)
            return DeviceEventSource::Wait::Failed;
        --m_pending;
        return DeviceEventSource::Wait::Event;
    }
    void fail()
    {
        std::lock_guard lock(m_mutex);
        m_fail = true;
        m_changed.notify_all();
    }
    int longestWait()
    {
        std::lock_guard lock(m_mutex);
        return m_longestWait;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pending = 0;
    int m_waits = 0;
    int m_longestWait = 0;
    bool m_fail = false;
};

class InjectedSource final : public DeviceEventSource {
public:
    explicit InjectedSource(InjectedEvents* events) : m_events(events) {}
    Wait waitForEvent(int timeoutMs) override { return m_events->wait(timeoutMs); }

private:
    InjectedEvents* m_events;
};

DeviceEventSourceFactory factoryFor(InjectedEvents* events)
{
    return [events] { return std::make_unique<InjectedSource>(events); };
}

bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QThread::msleep(5);
    return condition();
}

} // namespace

class TestPortChangeWatcher : public QObject {
    Q_OBJECT

private slots:
    void stopRightAfterConstructionReturnsAtOnce()
    {
        PortChangeWatcher watcher;
        QElapsedTimer timer;
        timer.start();
        watcher.stop();
        watcher.stop();
        QVERIFY(timer.elapsed() < 100);
    }

    void oneCallbackPerInjectedEvent()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        std::atomic<int> calls{0};
        QVERIFY(watcher.start([&] { ++calls; }));
        events.push(3);
        QVERIFY(waitFor([&] { return calls.load() == 3; }));
        QThread::msleep(100);
        QCOMPARE(calls.load(), 3);
        QVERIFY(events.longestWait() <= PortChangeWatcher::waitStepMs);
    }

    void noCallbackAfterStop()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        std::atomic<int> calls{0};
        watcher.start([&] { ++calls; });
        events.push(1);
        QVERIFY(waitFor([&] { return calls.load() == 1; }));
        watcher.stop();
        events.push(2);
        QThread::msleep(100);
        QCOMPARE(calls.load(), 1);
    }

    void stopIsSeenWithinOneWait()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        watcher.start([] {});
        QThread::msleep(50);
        QElapsedTimer timer;
        timer.start();
        watcher.stop();
        QVERIFY2(timer.elapsed() <= PortChangeWatcher::waitStepMs + 150,
                 qPrintable(QString::number(timer.elapsed())));
    }

    void secondStartReplacesTheCallback()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        std::atomic<int> first{0};
        std::atomic<int> second{0};
        watcher.start([&] { ++first; });
        watcher.start([&] { ++second; });
        events.push(2);
        QVERIFY(waitFor([&] { return second.load() == 2; }));
        QCOMPARE(first.load(), 0);
    }

    void stopFromTheCallbackEndsTheWatch()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        std::atomic<int> calls{0};
        watcher.start([&] {
            ++calls;
            watcher.stop();
        });
        events.push(3);
        QVERIFY(waitFor([&] { return calls.load() >= 1; }));
        QThread::msleep(100);
        QCOMPARE(calls.load(), 1);
        watcher.stop();
        // The two events the stopped watch left behind reach the next one.
        QVERIFY(watcher.start([&] { calls += 10; }));
        QVERIFY(waitFor([&] { return calls.load() == 21; }));
        watcher.stop();
    }

    void noSourceMeansNoCallback()
    {
        PortChangeWatcher watcher([] { return std::unique_ptr<DeviceEventSource>(); });
        std::atomic<int> calls{0};
        QVERIFY(watcher.start([&] { ++calls; }));
        QThread::msleep(50);
        watcher.stop();
        QCOMPARE(calls.load(), 0);
    }

    void failedWaitEndsTheWatch()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        std::atomic<int> calls{0};
        watcher.start([&] { ++calls; });
        events.fail();
        QThread::msleep(50);
        events.push(1);
        QThread::msleep(50);
        QCOMPARE(calls.load(), 0);
        watcher.stop();
    }

    void systemWatcherStartsAndStops()
    {
        PortChangeWatcher watcher;
        QVERIFY(watcher.start([] {}));
        QThread::msleep(20);
        QElapsedTimer timer;
        timer.start();
        watcher.stop();
        QVERIFY(timer.elapsed() <= PortChangeWatcher::waitStepMs + 150);
    }
};

OVRANT_TEST_MAIN(TestPortChangeWatcher)
#include "tst_port_change_watcher.moc"
