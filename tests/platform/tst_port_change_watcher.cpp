#include "injected_device_events.h"
#include "platform/port_change_watcher.h"
#include "test_main.h"

#include <QElapsedTimer>

using namespace ovrant::platform;

namespace {

using ovrant::test::InjectedEvents;

DeviceEventSourceFactory factoryFor(InjectedEvents* events)
{
    return events->factory();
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
