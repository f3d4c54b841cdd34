/*
 * Drives a port watcher through its start, callback and stop cycle and checks how many callbacks
 * arrive and how fast a stop returns. Most tests hand the watcher a factory from an injected event
 * source, so the test thread decides when an event or a failure occurs. Callbacks arrive while
 * that thread sleeps, so the counters they share are atomic. The last tests use the system's own
 * sources and check that interrupting a wait ends it early.
 */
#include "injected_device_events.h"
#include "platform/port_change_watcher.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <thread>

using namespace ovrant::platform;

namespace {

using ovrant::test::InjectedEvents;

DeviceEventSourceFactory factoryFor(InjectedEvents* events)
{
    return events->factory();
}

// Polls every 5 ms and returns as soon as the condition holds. The condition is evaluated once
// more at the end, so it must bear repeated calls.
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
        // waitFor returns the moment the count reaches 3; the pause gives a surplus fourth
        // callback time to show.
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
        // Seeing one callback first proves that the watch was running, so the later silence is due
        // to the stop.
        QVERIFY(waitFor([&] { return calls.load() == 1; }));
        watcher.stop();
        events.push(2);
        QThread::msleep(100);
        QCOMPARE(calls.load(), 1);
    }

    // The stop interrupts the wait under way: the owner's thread (the
    // interface) is never held for the rest of a wait step.
    void stopInterruptsTheWait_data()
    {
        QTest::addColumn<int>("afterMs"); // from the start to the stop
        QTest::newRow("at once") << 0;
        QTest::newRow("during the first wait") << 50;
        // This row lands in a later wait only while a wait step is shorter than 620 ms.
        QTest::newRow("during a later wait") << 620;
    }

    void stopInterruptsTheWait()
    {
        QFETCH(int, afterMs);
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        watcher.start([] {});
        QThread::msleep(afterMs);
        // Started after the sleep, so only the stop itself is held to the 50 ms limit.
        QElapsedTimer timer;
        timer.start();
        watcher.stop();
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
    }

    void secondStartReplacesTheCallback()
    {
        InjectedEvents events;
        PortChangeWatcher watcher(factoryFor(&events));
        std::atomic<int> first{0};
        std::atomic<int> second{0};
        watcher.start([&] { ++first; });
        // Started again without a stop in between; the events come only afterwards, so the first
        // callback must stay at zero.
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
            // Called from inside the callback it ends, so a stop that waited for that callback to
            // return would hang here.
            watcher.stop();
        });
        events.push(3);
        QVERIFY(waitFor([&] { return calls.load() >= 1; }));
        QThread::msleep(100);
        QCOMPARE(calls.load(), 1);
        watcher.stop();
        // The two events the stopped watch left behind reach the next one.
        QVERIFY(watcher.start([&] { calls += 10; }));
        // One call from the first watch plus two leftover events at 10 each: 1 + 2 * 10 = 21. The
        // different step tells the new callback from the old one.
        QVERIFY(waitFor([&] { return calls.load() == 21; }));
        watcher.stop();
    }

    void noSourceMeansNoCallback()
    {
        // The factory yields a null source; start still reports success, and the watch simply
        // stays silent.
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
        // Leaves the watcher time to meet the failure before the next event is pushed, which must
        // then find no listener.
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
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
    }

    // Either source the system watcher may choose ends its wait at once when
    // interrupted, and every later wait too.
    void systemSourcesEndTheirWaitWhenInterrupted_data()
    {
        QTest::addColumn<bool>("udev");
        QTest::newRow("udev monitor") << true;
        QTest::newRow("port-list comparison") << false;
    }

    void systemSourcesEndTheirWaitWhenInterrupted()
    {
        QFETCH(bool, udev);
        std::unique_ptr<DeviceEventSource> source =
            udev ? PortChangeWatcher::udevMonitorSource() : PortChangeWatcher::pollingSource();
        if (!source)
            QSKIP("no udev monitor can be set up here");
        std::thread interrupter([&] {
            QThread::msleep(30);
            source->interrupt();
        });
        QElapsedTimer timer;
        timer.start();
        const DeviceEventSource::Wait first = source->waitForEvent(2000);
        const qint64 firstMs = timer.elapsed();
        // Joined before the first check: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable would terminate the program.
        interrupter.join();
        // An interrupted wait gives the same result as an expired one, so only the elapsed time
        // tells them apart: 30 ms until the interrupt plus 50 ms of leeway, against the 2000 ms
        // asked for.
        QCOMPARE(int(first), int(DeviceEventSource::Wait::TimedOut));
        QVERIFY2(firstMs < 30 + 50, qPrintable(QString::number(firstMs)));
        timer.restart();
        // No second interrupt is sent; the earlier one must still hold for this wait.
        QCOMPARE(int(source->waitForEvent(2000)), int(DeviceEventSource::Wait::TimedOut));
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
    }
};

OVRANT_TEST_MAIN(TestPortChangeWatcher)
#include "tst_port_change_watcher.moc"
