// The calibration workflow on its worker thread: queued requests, results
// by value, a stop from the owner's thread, the keep-alive timer on the worker
// thread and the bounded shutdown.

#include "calibration/calibration_parameter_codec.h"
#include "calibration/calibration_worker.h"
#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;
using Codec = CalibrationParameterCodec;

namespace {

// Counts the recorded requests of one service. The list is a snapshot, so a caller that waits for
// more must fetch it again.
int countOf(const QList<ovrant::test::TachoRequest>& requests, quint8 sid)
{
    int n = 0;
    for (const auto& request : requests)
        n += request.sid == sid ? 1 : 0;
    return n;
}

// Collects the first argument of each recorded signal, which for progress is its text.
QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& signal : spy)
        out.append(signal.at(0).toString());
    return out;
}

} // namespace

// Exercises the workflow from another thread than the one it runs on. Requests such as read()
// return at once and their results come back as signals, so each test sets timings and answers
// first, creates its spies next, then sends the request and waits in the event loop. The workflow
// itself is touched only inside call(), which runs a job on the worker thread.
class TestWorker : public QObject, protected CalibrationWorkerRig {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readResultArrivesOnTheOwnersThread();
    void stopInMidReadEndsTheReadAndClosesTheLink();
    void keepAliveRunsOnTheWorkerThreadAndFailsOnce();
    void shutdownDuringALongWaitIsBounded();
    void callWaitsForTheJob();
    void failuresReachTheOwnerByKind_data();
    void failuresReachTheOwnerByKind();
    void identificationFailuresCarryTheirKind_data();
    void identificationFailuresCarryTheirKind();
};

void TestWorker::init()
{
    QVERIFY(startRig());
}

void TestWorker::cleanup()
{
    stopRig();
}

void TestWorker::readResultArrivesOnTheOwnersThread()
{
    QThread* workerThread = nullptr;
    // Writing to a local from the other thread works because call() returns true only once the job
    // has finished.
    QVERIFY(m_worker->call([&](CalibrationWorkflow&) { workerThread = QThread::currentThread(); },
                           2000));
    QVERIFY(workerThread && workerThread != QThread::currentThread());

    QThread* receivedOn = nullptr;
    QList<CalibrationParameter> received;
    // Passing this as the context object makes the lambda run on the thread of the test object,
    // whichever thread emits the signal.
    connect(m_worker, &CalibrationWorker::readFinished, this,
            [&](bool ok, const QList<CalibrationParameter>& parameters, bool connected,
                const QString& error) {
                // Inside the lambda a failed check leaves only the lambda. receivedOn then stays
                // null, and the comparison after the wait fails as well.
                QVERIFY2(ok, qPrintable(error));
                QVERIFY(connected);
                receivedOn = QThread::currentThread();
                received = parameters;
            });
    // Created before the request, so the result cannot slip past it.
    QSignalSpy finished(m_worker, &CalibrationWorker::readFinished);
    m_worker->read(directSettings(m_tacho->portName()));
    QVERIFY(finished.wait(10000));
    QCOMPARE(receivedOn, QThread::currentThread());
    QCOMPARE(received.size(), 39);
    QVERIFY(received.at(0).valid);
}

void TestWorker::stopInMidReadEndsTheReadAndClosesTheLink()
{
    CalibrationTimings timings = shortTimings();
    // Far longer than the 3 s allowed below, so an end brought about by the stop cannot be
    // confused with one by timeout.
    timings.readAnswerMs = 8000;
    m_worker->setTimings(timings);
    const quint16 tenth = Codec::descriptors().at(9).did;
    m_tacho->setAnswer(0x22, didBytes(tenth), TachoReply::silence());

    QSignalSpy finished(m_worker, &CalibrationWorker::readFinished);
    m_worker->read(directSettings(m_tacho->portName()));
    // StartCommunication, the session and ten reads.
    QVERIFY(m_tacho->waitForRequests(12, 5000));
    // The request has been recorded, but the worker may not yet be waiting for the answer; the
    // pause lets the stop arrive during the wait.
    QThread::msleep(100);
    QElapsedTimer sinceStop;
    sinceStop.start();
    m_worker->requestStop();
    QVERIFY(finished.wait(5000));
    QVERIFY(sinceStop.elapsed() < 3000); // not the 8 s answer time

    const QList<QVariant> result = finished.takeFirst();
    // Arguments of readFinished by index: 0 success, 1 parameters, 2 connected, 3 error text, 4
    // kind of failure.
    QCOMPARE(result.at(0).toBool(), false);
    QCOMPARE(result.at(2).toBool(), false);
    QCOMPARE(result.at(3).toString(), QStringLiteral("service read stopped"));
    const auto parameters = result.at(1).value<QList<CalibrationParameter>>();
    QCOMPARE(parameters.size(), 39);
    // Row 8 was answered before the stop, row 9 is the silent one: what had been read is still
    // delivered.
    QVERIFY(parameters.at(8).valid);
    QVERIFY(!parameters.at(9).valid);

    const auto requests = m_tacho->requests();
    // The stop ends the wait, not the orderly close: StopCommunication still goes out, and no
    // eleventh identifier is asked for.
    QCOMPARE(requests.last().sid, quint8(0x82));
    QCOMPARE(readIdentifiers(requests).size(), 10);
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestWorker::keepAliveRunsOnTheWorkerThreadAndFailsOnce()
{
    CalibrationTimings timings = shortTimings();
    timings.testerPresentMs = 2000; // the real period
    m_worker->setTimings(timings);
    QSignalSpy progress(m_worker, &CalibrationWorker::progress);
    QSignalSpy failed(m_worker, &CalibrationWorker::testerPresentFailed);
    QSignalSpy finished(m_worker, &CalibrationWorker::readFinished);
    m_worker->read(directSettings(m_tacho->portName()));
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.at(0).at(0).toBool());
    QElapsedTimer sinceRead;
    sinceRead.start();
    // With a 2 s period two requests are due after about 2 s and 4 s, which leaves some 500 ms to
    // spare.
    QTRY_VERIFY_WITH_TIMEOUT(countOf(m_tacho->requests(), 0x3E) >= 2, 4500);
    QVERIFY(sinceRead.elapsed() <= 4500);
    // The text travels through the event loop and can arrive after the request has been recorded,
    // hence a retried check.
    QTRY_VERIFY(texts(progress).contains(QStringLiteral("TesterPresent: сессия активна")));
    QVERIFY(texts(progress).contains(
        QStringLiteral("TesterPresent: поддержание диагностической сессии")));
    QCOMPARE(failed.count(), 0);

    // The tachograph stops answering: one failure, then no more requests.
    m_tacho->setAnswer(0x3E, TachoReply::silence());
    // Up to one period passes before the next request, followed by its answer time, so 6 s cover
    // both.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 6000);
    QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("service frame timeout")),
             qPrintable(failed.at(0).at(0).toString()));
    const int sent = countOf(m_tacho->requests(), 0x3E);
    // Longer than the 2 s period: a timer still running would have sent at least one more request.
    QTest::qWait(2600);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(countOf(m_tacho->requests(), 0x3E), sent);

    // The link is kept: the workflow still holds it.
    bool connected = false;
    QVERIFY(m_worker->call(
        [&](CalibrationWorkflow& workflow) {
            // Must be read before stopCommunication(), which would make it false.
            connected = workflow.isConnected();
            workflow.stopCommunication();
        },
        5000));
    QVERIFY(connected);
}

void TestWorker::shutdownDuringALongWaitIsBounded()
{
    CalibrationTimings timings = shortTimings();
    // With 20 s to wait for an answer, a shutdown within 5 s shows that the wait was cut short.
    timings.readAnswerMs = 20000;
    m_worker->setTimings(timings);
    m_tacho->setAnswer(0x22, didBytes(Codec::TD), TachoReply::silence());
    m_worker->read(directSettings(m_tacho->portName()));
    // StartCommunication, the session and the first read, whose answer never comes.
    QVERIFY(m_tacho->waitForRequests(3, 5000));

    QElapsedTimer shutdown;
    shutdown.start();
    // Deletes the worker in the middle of the read. The destructor has to end the wait, close the
    // link and join the thread before it returns.
    delete m_worker;
    // cleanup() still calls stopRig(), which must not find a pointer to the deleted worker.
    m_worker = nullptr;
    QVERIFY(shutdown.elapsed() < 5000);
    QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    QVERIFY(portIsFree(m_tacho->portName()));
}

// Checks both results of call(): true once the job has run, false when the wait ends first.
void TestWorker::callWaitsForTheJob()
{
    bool ran = false;
    QVERIFY(m_worker->call([&](CalibrationWorkflow&) { ran = true; }, 2000));
    QVERIFY(ran);
    // A job that outlasts the wait reports so and still runs.
    auto late = std::make_shared<std::atomic<bool>>(false);
    // The job takes 300 ms but the wait is 50 ms, so call() gives up while the job is still
    // running.
    QVERIFY(!m_worker->call(
        [late](CalibrationWorkflow&) {
            QThread::msleep(300);
            late->store(true);
        },
        50));
    // An empty job queues behind the late one on the same thread, so once it has run the late one
    // has finished too.
    QVERIFY(m_worker->call([](CalibrationWorkflow&) {}, 2000));
    QVERIFY(late->load());
}

void TestWorker::failuresReachTheOwnerByKind_data()
{
    QTest::addColumn<int>("fault"); // 0 stop, 1 silence, 2 refusal
    QTest::addColumn<ovrant::protocol::LinkFailure>("kind");
    QTest::newRow("stopped while waiting") << 0 << ovrant::protocol::LinkFailure::Cancelled;
    QTest::newRow("silent tachograph") << 1 << ovrant::protocol::LinkFailure::Timeout;
    QTest::newRow("session refused") << 2 << ovrant::protocol::LinkFailure::Negative;
}

void TestWorker::failuresReachTheOwnerByKind()
{
    // The same request each time; the receiver tells the three apart by the
    // kind alone.
    QFETCH(int, fault);
    QFETCH(ovrant::protocol::LinkFailure, kind);
    CalibrationTimings timings = shortTimings();
    // The stop case needs a wait long enough to be interrupted; for silence 300 ms is enough and
    // keeps the row quick.
    timings.readAnswerMs = fault == 0 ? 8000 : 300;
    m_worker->setTimings(timings);
    // The refusal strikes at the session request, before any parameter; the other two cases fail
    // at the fifth identifier.
    if (fault == 2)
        m_tacho->setAnswer(0x10, TachoReply::negative(0x10, 0x22));
    else
        m_tacho->setAnswer(0x22, didBytes(Codec::descriptors().at(4).did), TachoReply::silence());

    QSignalSpy finished(m_worker, &CalibrationWorker::readFinished);
    m_worker->read(directSettings(m_tacho->portName()));
    if (fault == 0) {
        // StartCommunication, the session and five reads make 7 requests.
        QVERIFY(m_tacho->waitForRequests(7, 5000)); // the fifth read is under way
        QThread::msleep(100);
        m_worker->requestStop();
    }
    QVERIFY(finished.wait(10000));
    const QList<QVariant> result = finished.takeFirst();
    QCOMPARE(result.at(0).toBool(), false);
    // The text only has to be present; the row is judged by the kind in argument 4.
    QVERIFY(!result.at(3).toString().isEmpty());
    QCOMPARE(result.at(4).value<ovrant::protocol::LinkFailure>(), kind);
    QVERIFY(portIsFree(m_tacho->portName()));
}

// Separates a port that cannot be opened from one that opens but stays quiet.
void TestWorker::identificationFailuresCarryTheirKind_data()
{
    QTest::addColumn<bool>("portExists");
    QTest::addColumn<ovrant::protocol::LinkFailure>("kind");
    QTest::newRow("no such port") << false << ovrant::protocol::LinkFailure::Io;
    QTest::newRow("silent tachograph") << true << ovrant::protocol::LinkFailure::Timeout;
}

// The tachograph is silent in both rows, but only the existing port gets as far as waiting for it,
// so the kind shows how far the attempt came.
void TestWorker::identificationFailuresCarryTheirKind()
{
    QFETCH(bool, portExists);
    QFETCH(ovrant::protocol::LinkFailure, kind);
    m_tacho->setSilent(true);
    QSignalSpy identified(m_worker, &CalibrationWorker::identifyFinished);
    m_worker->identify(directSettings(portExists ? m_tacho->portName()
                                                 : QStringLiteral("/dev/ovrant-no-such-port")));
    QVERIFY(identified.wait(10000));
    const QList<QVariant> result = identified.takeFirst();
    QCOMPARE(result.at(0).toBool(), false);
    QVERIFY(!result.at(1).toString().isEmpty());
    // identifyFinished carries no parameter list or connection state, so its kind is argument 2,
    // not 4 as in readFinished.
    QCOMPARE(result.at(2).value<ovrant::protocol::LinkFailure>(), kind);
}

OVRANT_TEST_MAIN(TestWorker)
#include "tst_worker.moc"
