// One-shot jobs: the result by value on the receiver's thread, nothing for a
// receiver or a job that has gone, the stop, and the bounded wait that
// leaves a job which ignores its stop.

#include "job_log.h"
#include "jobs/job.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using ovrant::jobs::Job;
using ovrant::jobs::JobStop;
using ovrant::jobs::startJob;
using ovrant::jobs::test::JobLog;

namespace {

// Carries the worker thread's address back with the data. The address is only compared, since that
// thread may have ended by then.
struct Outcome {
    QByteArray bytes;
    QThread* workedOn = nullptr;
};

// A result with a failure of its own kind.
struct Reply {
    bool ok = false;
    QString message;
    // Work that returns a Reply and throws is expected to deliver what this builds: ok false, with
    // the text in message.
    static Reply jobFailure(const QString& text) { return {false, text}; }
};

// The bound is how long dropping the job may wait for its work. 5000 ms is far above the 100 ms
// that the slowest drop here needs, so only a test that passes a smaller bound reaches it.
JobStop named(const QString& name, int boundMs = 5000)
{
    JobStop stop;
    stop.name = name;
    stop.boundMs = boundMs;
    return stop;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists.
// Q_OBJECT in a .cpp file is why the moc output is included at the end.
class TestJob : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so counts of log lines start from zero although
    // one JobLog serves the whole class.
    void init() { m_log.clear(); }

    void resultArrivesByValueOnTheReceiversThread_data();
    void resultArrivesByValueOnTheReceiversThread();
    void goneBeforeDeliveryGetsNothing_data();
    void goneBeforeDeliveryGetsNothing();
    void stopReachesTheWork();
    void jobIgnoringItsStopIsLeftAfterTheBound();
    void escapingExceptionBecomesAFailureOfItsKind_data();
    void escapingExceptionBecomesAFailureOfItsKind();
    void exceptionOutOfABareJobIsLogged();

private:
    JobLog m_log;
};

void TestJob::resultArrivesByValueOnTheReceiversThread_data()
{
    QTest::addColumn<int>("workMs");
    QTest::addColumn<int>("size");
    QTest::newRow("at once") << 0 << 1;
    QTest::newRow("after a while, a large result") << 150 << (1 << 20);
}

void TestJob::resultArrivesByValueOnTheReceiversThread()
{
    QFETCH(int, workMs);
    QFETCH(int, size);
    QObject receiver;
    QList<Outcome> outcomes;
    // A list and not a single pointer, so that one comparison checks both the thread and the
    // number of calls.
    QList<QThread*> doneOn;
    std::unique_ptr<Job> job = startJob(
        &receiver,
        [workMs, size](const std::atomic<bool>&) {
            QThread::msleep(workMs);
            return Outcome{QByteArray(size, 'r'), QThread::currentThread()};
        },
        [&](Outcome outcome) {
            outcomes.append(std::move(outcome));
            doneOn.append(QThread::currentThread());
        },
        named(QStringLiteral("test.result")));
    // The QTRY macros run this thread's event loop while they wait, which lets the queued result
    // arrive.
    QTRY_COMPARE(outcomes.size(), 1);
    QTRY_VERIFY(!job->isRunning());
    QCOMPARE(outcomes.first().bytes, QByteArray(size, 'r'));
    QVERIFY(outcomes.first().workedOn != QThread::currentThread());
    QCOMPARE(doneOn, QList<QThread*>{QThread::currentThread()});
    // Dropping a finished job and running the loop again must not deliver the result a second
    // time.
    job.reset();
    QTest::qWait(50);
    QCOMPARE(outcomes.size(), 1);
}

// The rows cross who goes, the job or the receiver, with when: after the work has returned or
// while it is still blocked.
void TestJob::goneBeforeDeliveryGetsNothing_data()
{
    QTest::addColumn<bool>("receiverGoes");
    QTest::addColumn<bool>("deliveredFirst");
    QTest::newRow("job dropped, result queued") << false << true;
    QTest::newRow("job dropped while working") << false << false;
    QTest::newRow("receiver deleted, result queued") << true << true;
    QTest::newRow("receiver deleted while working") << true << false;
}

void TestJob::goneBeforeDeliveryGetsNothing()
{
    QFETCH(bool, receiverGoes);
    QFETCH(bool, deliveredFirst);
    // Shared with the work by value, so both semaphores outlive this function if a failed check
    // returns early.
    auto release = std::make_shared<QSemaphore>();
    auto returned = std::make_shared<QSemaphore>();
    int done = 0;
    auto* receiver = new QObject;
    std::unique_ptr<Job> job = startJob(
        receiver,
        [release, returned, deliveredFirst](const std::atomic<bool>&) {
            if (!deliveredFirst)
                release->acquire();
            returned->release();
            return 7;
        },
        [&done](int) { ++done; }, named(QStringLiteral("test.gone")));
    if (deliveredFirst) {
        QVERIFY(returned->tryAcquire(1, 5000));
        // Delivered; this loop, which is not run here, has not run it.
        QDeadlineTimer limit(5000);
        // Sleeps without processing events, so a queued result stays pending until its receiver or
        // job is gone. It also requires isRunning() to turn false without help from this loop.
        while (job->isRunning() && !limit.hasExpired())
            QThread::msleep(5);
        QVERIFY(!job->isRunning());
    }
    // While working, the work ends only after its receiver or job has gone
    // (a job being dropped waits for it).
    std::thread releaser([release, deliveredFirst] {
        if (!deliveredFirst) {
            QThread::msleep(100);
            release->release();
        }
    });
    if (receiverGoes)
        delete receiver;
    else
        job.reset();
    releaser.join();
    if (!deliveredFirst)
        QVERIFY(returned->tryAcquire(1, 5000));
    // Runs the loop so that a call still queued would be executed and counted.
    QTest::qWait(100);
    QCOMPARE(done, 0);
    // Has an effect only where the receiver went first; otherwise the job is already gone and this
    // does nothing.
    job.reset();
    if (!receiverGoes)
        delete receiver;
    // The longest wait was about 100 ms against a bound of 5000, so no job was left behind and
    // nothing is logged.
    QVERIFY(m_log.messages(QStringLiteral("jobs")).isEmpty());
}

void TestJob::stopReachesTheWork()
{
    QObject receiver;
    auto requested = std::make_shared<std::atomic<int>>(0);
    std::optional<int> steps;
    JobStop stop = named(QStringLiteral("test.stop"));
    // Counts how often the job calls its request hook; one requestStop() must make exactly one
    // call.
    stop.request = [requested] { ++*requested; };
    std::unique_ptr<Job> job = startJob(
        &receiver,
        [](const std::atomic<bool>& stopFlag) {
            int n = 0;
            // Ends the loop if the stop never arrives. The work then returns -1, which tells a
            // timeout from a real stop, where n is zero or more.
            QDeadlineTimer limit(10000);
            while (!stopFlag.load() && !limit.hasExpired()) {
                QThread::msleep(5);
                ++n;
            }
            return stopFlag.load() ? n : -1;
        },
        [&steps](int n) { steps = n; }, std::move(stop));
    QTest::qWait(50);
    QElapsedTimer sinceStop;
    sinceStop.start();
    job->requestStop();
    QTRY_VERIFY(steps.has_value());
    // Well under the work's own limit of 10000 ms, so the stop and not the limit ended it.
    QVERIFY(sinceStop.elapsed() < 2000);
    QVERIFY(*steps >= 0);
    QCOMPARE(requested->load(), 1);
}

void TestJob::jobIgnoringItsStopIsLeftAfterTheBound()
{
    auto release = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    // Outlives the job, the receiver and the block below, so the abandoned work can still report
    // through it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto* receiver = new QObject;
    int done = 0;
    // Measures only the job's destructor: the timer starts on the last line of the block, and the
    // closing brace drops the job.
    QElapsedTimer destruction;
    {
        const QByteArray input(4096, 'i'); // copied into the work
        std::unique_ptr<Job> job = startJob(
            receiver,
            [input, release, started, ended](const std::atomic<bool>& stopFlag) {
                started->release();
                release->acquire(); // deaf to the stop
                // True only if the stop flag is still readable and set, and the copied input is
                // intact, after the Job and the local array are gone.
                ended->store(stopFlag.load() && input.count('i') == 4096);
                return input.size();
            },
            [&done](qsizetype) { ++done; }, named(QStringLiteral("test.deaf"), 200));
        // Makes sure the work is already blocked; otherwise the drop might meet a job that had not
        // begun.
        QVERIFY(started->tryAcquire(1, 5000));
        destruction.start();
    }
    const qint64 took = destruction.elapsed();
    // With a bound of 200 ms, the floor of 150 shows that the drop did wait and leaves room for
    // coarse timers; the ceiling shows that it gave up.
    QVERIFY2(took >= 150 && took < 2000, qPrintable(QString::number(took)));
    delete receiver; // the receiver goes too, before the job ends
    // Read before the work is released, so the line must come from the drop itself.
    const QStringList lines = m_log.messages(QStringLiteral("jobs"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("test.deaf")), qPrintable(lines.first()));

    release->release();
    QTRY_VERIFY(ended->load());
    QTest::qWait(100); // the left thread is deleted on this loop
    QCOMPARE(done, 0);
    // The late end of the abandoned work adds no second line.
    QCOMPARE(m_log.messages(QStringLiteral("jobs")).size(), 1);
}

// Here thrown picks the exception, message is the text the receiver gets, and logged is the detail
// expected in the log alone.
void TestJob::escapingExceptionBecomesAFailureOfItsKind_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");
    QTest::newRow("out of memory") << "bad_alloc"
                                   << "Недостаточно памяти для завершения операции."
                                   << "std::bad_alloc";
    QTest::newRow("a standard exception") << "runtime_error"
                                          << "Внутренняя ошибка программы. Операция прервана."
                                          << "broken invariant";
    QTest::newRow("anything else") << "int"
                                   << "Внутренняя ошибка программы. Операция прервана."
                                   << "unknown exception";
}

void TestJob::escapingExceptionBecomesAFailureOfItsKind()
{
    QFETCH(QString, thrown);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    QObject receiver;
    QList<Reply> replies;
    // The lambda states its return type because its body only throws; it would otherwise be
    // deduced as void and no Reply would be involved.
    std::unique_ptr<Job> job = startJob(
        &receiver,
        [thrown](const std::atomic<bool>&) -> Reply {
            if (thrown == QLatin1String("bad_alloc"))
                throw std::bad_alloc();
            if (thrown == QLatin1String("runtime_error"))
                throw std::runtime_error("broken invariant");
            // An int is no std::exception and has no what(), so the log can say only that the
            // exception is unknown.
            throw 7;
        },
        [&replies](Reply reply) { replies.append(reply); }, named(QStringLiteral("test.throws")));
    QTRY_COMPARE(replies.size(), 1);
    QVERIFY(!replies.first().ok);
    QCOMPARE(replies.first().message, message);
    // A result without a failure of its own arrives as its empty value.
    std::optional<int> plain;
    std::unique_ptr<Job> second = startJob(
        &receiver, [](const std::atomic<bool>&) -> int { throw std::runtime_error("x"); },
        [&plain](int value) { plain = value; }, named(QStringLiteral("test.plain")));
    QTRY_VERIFY(plain.has_value());
    QCOMPARE(*plain, 0);
    const QStringList lines = m_log.messages(QStringLiteral("jobs"));
    // One line per job. The first belongs to test.throws, whose reply had arrived before the
    // second job was started.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().contains(QStringLiteral("test.throws")) &&
                 lines.first().contains(logged),
             qPrintable(lines.first()));
}

// Job::start is given no result callback here, so the exception can show only in the log.
void TestJob::exceptionOutOfABareJobIsLogged()
{
    QObject receiver;
    std::unique_ptr<Job> job = Job::start(
        &receiver, [](const ovrant::jobs::JobLink&) { throw std::runtime_error("bare fault"); },
        named(QStringLiteral("test.bare")));
    // The log is read as soon as the job stops running, so the line must be written before
    // isRunning() turns false.
    QTRY_VERIFY(!job->isRunning());
    const QStringList lines = m_log.messages(QStringLiteral("jobs"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("test.bare")) &&
                 lines.first().contains(QStringLiteral("bare fault")),
             qPrintable(lines.first()));
}

OVRANT_TEST_MAIN(TestJob)
#include "tst_job.moc"
