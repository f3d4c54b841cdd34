// The long-lived worker thread: posted work on its thread in order, results
// on the owner's thread, nothing for an owner that has gone, and a bounded
// shutdown that leaves a job which ignores its stop.

#include "job_log.h"
#include "jobs/worker_thread.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using ovrant::jobs::JobLink;
using ovrant::jobs::WorkerThread;
using ovrant::jobs::test::JobLog;

namespace {

// An owner as a device worker is one: the thread is its member.
class Owner : public QObject {
public:
    explicit Owner(int shutdownMs = WorkerThread::kShutdownMs) : m_shutdownMs(shutdownMs) {}
    ~Owner() override { thread.shutdown(QDeadlineTimer(m_shutdownMs)); }

    WorkerThread thread{this, QStringLiteral("test.worker")};
    QList<int> received;
    QList<QThread*> receivedOn;

private:
    int m_shutdownMs;
};

// Deleted on the thread it was adopted by.
class Adopted : public QObject {
public:
    explicit Adopted(std::shared_ptr<std::atomic<QThread*>> deletedOn)
        : m_deletedOn(std::move(deletedOn))
    {
    }
    ~Adopted() override { m_deletedOn->store(QThread::currentThread()); }

private:
    std::shared_ptr<std::atomic<QThread*>> m_deletedOn;
};

} // namespace

class TestWorkerThread : public QObject {
    Q_OBJECT

private slots:
    void init() { m_log.clear(); }

    void postedWorkRunsInOrderAndDeliversOnTheOwnersThread_data();
    void postedWorkRunsInOrderAndDeliversOnTheOwnersThread();
    void ownerGoneBeforeDeliveryGetsNothing_data();
    void ownerGoneBeforeDeliveryGetsNothing();
    void jobIgnoringItsStopIsLeftAfterTheBound();
    void nothingPostedStartsAfterShutdown();
    void adoptedObjectsGoOnTheirThread();
    void thrownExceptionLeavesTheThreadRunning();

private:
    JobLog m_log;
};

void TestWorkerThread::postedWorkRunsInOrderAndDeliversOnTheOwnersThread_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one job") << 1;
    QTest::newRow("a burst of jobs") << 200;
}

void TestWorkerThread::postedWorkRunsInOrderAndDeliversOnTheOwnersThread()
{
    QFETCH(int, jobs);
    Owner owner;
    auto ranOn = std::make_shared<QList<QThread*>>();
    for (int i = 0; i < jobs; ++i) {
        // The job keeps a copy of the link and its inputs, nothing of the
        // owner's.
        owner.thread.post([link = owner.thread.link(), ranOn, i] {
            ranOn->append(QThread::currentThread());
            link.deliver<Owner>([i](Owner& to) {
                to.received.append(i);
                to.receivedOn.append(QThread::currentThread());
            });
        });
    }
    QTRY_COMPARE(owner.received.size(), jobs);
    QList<int> expected;
    for (int i = 0; i < jobs; ++i)
        expected << i;
    QCOMPARE(owner.received, expected);
    // Read only after every delivery came through the link's lock.
    QCOMPARE(ranOn->size(), jobs);
    QVERIFY(ranOn->first() != QThread::currentThread());
    QCOMPARE(ranOn->count(ranOn->first()), jobs);
    QCOMPARE(owner.receivedOn.count(QThread::currentThread()), jobs);
}

void TestWorkerThread::ownerGoneBeforeDeliveryGetsNothing_data()
{
    QTest::addColumn<bool>("deliveredFirst");
    // The result is on its way (queued) when the owner goes.
    QTest::newRow("delivery queued") << true;
    // The owner goes while the job runs; the job delivers afterwards.
    QTest::newRow("delivery made later") << false;
}

void TestWorkerThread::ownerGoneBeforeDeliveryGetsNothing()
{
    QFETCH(bool, deliveredFirst);
    auto delivered = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<QSemaphore>();
    auto ended = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    auto* owner = new Owner(deliveredFirst ? WorkerThread::kShutdownMs : 100);
    owner->thread.post(
        [link = owner->thread.link(), delivered, release, started, ended, deliveredFirst] {
            started->release();
            if (!deliveredFirst)
                release->acquire();
            link.deliver([delivered] { ++*delivered; });
            ended->release();
        });
    QVERIFY(started->tryAcquire(1, 5000));
    if (deliveredFirst)
        QVERIFY(ended->tryAcquire(1, 5000)); // queued; the owner's loop has not run
    delete owner;
    if (!deliveredFirst) {
        release->release();
        QVERIFY(ended->tryAcquire(1, 5000));
    }
    QTest::qWait(100); // the owner's loop runs: nothing may arrive
    QCOMPARE(delivered->load(), 0);
}

void TestWorkerThread::jobIgnoringItsStopIsLeftAfterTheBound()
{
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    auto delivered = std::make_shared<std::atomic<int>>(0);
    bool joined = true;
    QElapsedTimer shutdown;
    {
        Owner owner(200);
        // A copied input the job still reads after its owner has gone.
        const QByteArray input(4096, 'x');
        owner.thread.post(
            [link = owner.thread.link(), input, sawStop, ended, release, started, delivered] {
                started->release();
                release->acquire(); // deaf to the stop
                sawStop->store(link.stopRequested());
                link.deliver([delivered] { ++*delivered; });
                ended->store(input.count('x') == 4096);
            });
        QVERIFY(started->tryAcquire(1, 5000));
        shutdown.start();
        joined = owner.thread.shutdown(QDeadlineTimer(200));
    }
    const qint64 took = shutdown.elapsed();
    QVERIFY(!joined);
    QVERIFY2(took >= 150 && took < 2000, qPrintable(QString::number(took)));
    const QStringList lines = m_log.messages(QStringLiteral("jobs"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("test.worker")), qPrintable(lines.first()));

    release->release();
    QTRY_VERIFY(ended->load());
    QVERIFY(sawStop->load());
    QTest::qWait(100); // the left thread is deleted on this loop
    QCOMPARE(delivered->load(), 0);
    QCOMPARE(m_log.messages(QStringLiteral("jobs")).size(), 1);
}

void TestWorkerThread::nothingPostedStartsAfterShutdown()
{
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto started = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    Owner owner;
    owner.thread.post([started, release, ran] {
        started->release();
        release->acquire();
        ++*ran;
    });
    // Queued behind the first, which is still running: dropped.
    owner.thread.post([ran] { *ran += 10; });
    QVERIFY(started->tryAcquire(1, 5000));
    std::thread releaser([release] {
        QThread::msleep(100);
        release->release();
    });
    QVERIFY(owner.thread.shutdown(QDeadlineTimer(5000)));
    releaser.join();
    owner.thread.post([ran] { *ran += 100; });
    QCOMPARE(ran->load(), 1);
    QVERIFY(m_log.messages(QStringLiteral("jobs")).isEmpty());
}

void TestWorkerThread::adoptedObjectsGoOnTheirThread()
{
    auto deletedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    auto workerThread = std::make_shared<std::atomic<QThread*>>(nullptr);
    {
        Owner owner;
        owner.thread.adopt(new Adopted(deletedOn));
        owner.thread.post([workerThread] { workerThread->store(QThread::currentThread()); });
        QTRY_VERIFY(workerThread->load());
        QVERIFY(!deletedOn->load());
    }
    QCOMPARE(deletedOn->load(), workerThread->load());
}

void TestWorkerThread::thrownExceptionLeavesTheThreadRunning()
{
    QObject owner;
    WorkerThread worker(&owner, QStringLiteral("test.throwing"));
    std::atomic<bool> after{false};
    worker.post([] { throw std::runtime_error("posted fault"); });
    worker.post([&after] { after.store(true); });
    QTRY_VERIFY(after.load());
    const QStringList lines = m_log.messages(QStringLiteral("jobs"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("test.throwing")) &&
                 lines.first().contains(QStringLiteral("posted fault")),
             qPrintable(lines.first()));
}

OVRANT_TEST_MAIN(TestWorkerThread)
#include "tst_worker_thread.moc"
