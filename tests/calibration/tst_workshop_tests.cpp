// The workshop tests on a read session: the adjustment session, the impulse
// counter, the speed-source search and the CAN bit-rate detection.

#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoRequest;
using ovrant::test::TachoSimulator;

namespace {

// fromHex() skips characters that are not hex digits, so a typing slip in a literal gives other
// bytes and no error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The requests after the read, as SID and data.
QList<QByteArray> exchangesAfter(const QList<TachoRequest>& requests, qsizetype from)
{
    // Puts the SID in front of its data so that one hex literal describes a whole request: SID
    // 0x10 with data 0x87 becomes 1087. With from equal to the list size the result is empty.
    QList<QByteArray> out;
    for (qsizetype i = from; i < requests.size(); ++i)
        out.append(QByteArray(1, char(requests.at(i).sid)) + requests.at(i).data);
    return out;
}

} // namespace

// Fixture for tests that begin where a successful calibration read ends. The rig base supplies the
// workflow, the tachograph simulator and the calibration answers; each test sets the answers it
// needs, calls one workflow method and compares the requests sent since the read.
class TestWorkshopTests : public QObject, protected CalibrationWorkflowRig {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void testsNeedAConnection();
    void adjustmentSessionKeepsTheRunningKeepAlive();
    void adjustmentSessionStartsAStoppedKeepAlive();
    void impulseCounterStartsAndReads_data();
    void impulseCounterStartsAndReads();
    void speedSourceSearchEndsWhenEverySourceIsFound();
    void speedSourceSearchThatNeverCompletesFails();
    void refusedSpeedSourceReadGivesTheMarker();
    void stopEndsTheSpeedSourceSearchAtOnce();
    void canDetectionReturnsTheFinalRecord_data();
    void canDetectionReturnsTheFinalRecord();
    void canDetectionFailures_data();
    void canDetectionFailures();

private:
    // Number of requests the simulator had logged when init() finished its read. It is the start
    // index for exchangesAfter(), so the traffic of the read stays out of the comparisons.
    qsizetype m_afterRead = 0;
};

// Runs before every test and every data row, so each one gets its own rig, a connected workflow
// and a new baseline.
void TestWorkshopTests::init()
{
    QVERIFY(startRig());
    m_workflow->configure(directSettings(m_tacho->portName()));
    QString error;
    QVERIFY2(m_workflow->readCalibration(&error), qPrintable(error));
    // Has to come after the read: taken earlier, the baseline would let the read's own requests
    // into the exact lists and counts below.
    m_afterRead = m_tacho->requests().size();
}

void TestWorkshopTests::cleanup()
{
    stopRig();
}

void TestWorkshopTests::testsNeedAConnection()
{
    // A second workflow, configured for the same port but never connected. The simulator is there
    // to answer, so the failures come from the workflow's own state and not from a dead port.
    CalibrationWorkflow idle;
    idle.configure(directSettings(m_tacho->portName()));
    const QString notConnected = QStringLiteral("Тахограф не подключен");
    QString error;
    QVERIFY(!idle.startAdjustmentSession(&error));
    QCOMPARE(error, notConnected);
    error.clear();
    QVERIFY(!idle.startCountImpulses(&error));
    QCOMPARE(error, notConnected);
    // The old content shows that the result is emptied even when the call gives up before sending
    // anything.
    QByteArray result = "old";
    error.clear();
    QVERIFY(!idle.findSourceSpeed(result, &error, {}));
    QCOMPARE(error, notConnected);
    QVERIFY(result.isEmpty());
    result = "old";
    QVERIFY(!idle.detectCanSpeed(0, result, &error));
    QCOMPARE(error, notConnected);
    QVERIFY(result.isEmpty());
    // The log has not grown since init(), so none of the four refused calls put a request on the
    // line.
    QCOMPARE(m_tacho->requests().size(), m_afterRead);
}

void TestWorkshopTests::adjustmentSessionKeepsTheRunningKeepAlive()
{
    // Precondition of the test: the read leaves the keep-alive running. Without it the check for
    // no progress text would test another case.
    QVERIFY(m_workflow->testerPresentRunning());
    QSignalSpy progress(m_workflow, &CalibrationWorkflow::progress);
    QString error;
    QVERIFY2(m_workflow->startAdjustmentSession(&error), qPrintable(error));
    // Exactly one request is expected, SID 0x10 with 0x87. Comparing the whole list also catches
    // extra requests before or after it.
    QCOMPARE(exchangesAfter(m_tacho->requests(), m_afterRead), QList<QByteArray>{hex("1087")});
    QVERIFY(m_workflow->testerPresentRunning());
    QCOMPARE(progress.count(), 0); // no second "started" text

    // The same call is now refused by the tachograph. Both the SID and the code must reach the
    // error text, here 0x10 and 0x22.
    m_tacho->setAnswer(0x10, TachoReply::negative(0x10, 0x22));
    QVERIFY(!m_workflow->startAdjustmentSession(&error));
    QCOMPARE(error, QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X10 NRC=0X22"));
}

void TestWorkshopTests::adjustmentSessionStartsAStoppedKeepAlive()
{
    m_workflow->stopTesterPresent();
    // Created after the stop, so the spy counts only what the session start reports.
    QSignalSpy progress(m_workflow, &CalibrationWorkflow::progress);
    // Passing no error string is allowed; the session must start all the same.
    QVERIFY(m_workflow->startAdjustmentSession(nullptr));
    QVERIFY(m_workflow->testerPresentRunning());
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("TesterPresent: поток запущен"));
}

void TestWorkshopTests::impulseCounterStartsAndReads_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<QString>("error");

    // The answer is read with the high byte first: 0x0001E240 is 65536 + 57920 = 123456.
    QTest::newRow("four bytes") << hex("0001E240") << true << quint32(123456) << QString();
    // The top bit is set to prove that the count is unsigned: 0x80000001 must not turn negative.
    // The trailing AABB is ignored.
    QTest::newRow("six bytes: the first four count")
        << hex("80000001AABB") << true << quint32(0x80000001) << QString();
    // Too short for a 32-bit count. The expected 7 is the value the test puts into its variable
    // beforehand, so a failed read must leave the caller's count alone.
    QTest::newRow("three bytes") << hex("0001E2") << false << quint32(7)
                                 << QStringLiteral("Счетчик импульсов вернул меньше 4 байт");
}

void TestWorkshopTests::impulseCounterStartsAndReads()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(quint32, count);
    QFETCH(QString, error);

    QString text;
    // Starting takes two requests, checked below: security access 277D first, then a write to FD04
    // with four zero bytes.
    QVERIFY2(m_workflow->startCountImpulses(&text), qPrintable(text));
    QVERIFY(m_sim->impulseCounterStarted());
    QCOMPARE(exchangesAfter(m_tacho->requests(), m_afterRead),
             (QList<QByteArray>{hex("277D"), hex("2EFD0400000000")}));

    // Set only after the start, as the answer matters for the later read of FD04.
    m_sim->setImpulseAnswer(answer);
    quint32 counted = 7;
    QCOMPARE(m_workflow->stopCountImpulses(counted, &text), ok);
    QCOMPARE(counted, count);
    // On success the expected text is a null QString, which compares equal to an empty one.
    QCOMPARE(text, error);
    // Reading the count is one request: nothing is sent to stop the counter.
    QCOMPARE(exchangesAfter(m_tacho->requests(), m_afterRead).last(), hex("22FD04"));
}

void TestWorkshopTests::speedSourceSearchEndsWhenEverySourceIsFound()
{
    // One answer per poll. The low four bits of the last byte go to the callback: 0x32 gives 2 and
    // 0x3F gives 0xF. The search ends when all four are set; the first byte turning to 01 in the
    // second answer does not end it.
    m_sim->setSourceSpeedAnswers({hex("0032"), hex("0132"), hex("013F")});
    QList<quint8> statuses;
    QByteArray result;
    QString error;
    QVERIFY2(
        m_workflow->findSourceSpeed(result, &error, [&](quint8 found) { statuses.append(found); }),
        qPrintable(error));
    QCOMPARE(result, hex("013F"));
    QCOMPARE(statuses, (QList<quint8>{0x2, 0x2, 0xF}));
    const auto sent = exchangesAfter(m_tacho->requests(), m_afterRead);
    QCOMPARE(sent.mid(0, 2), (QList<QByteArray>{hex("277D"), hex("2EFD1000AA")}));
    // Two requests to set up and three polls, so nothing is read after the answer with 0xF.
    QCOMPARE(sent.size(), 5);
}

void TestWorkshopTests::speedSourceSearchThatNeverCompletesFails()
{
    // The low bits stay at 2 and never reach 0xF, so only the total time limit can end this
    // search. An empty callback is accepted.
    m_sim->setSourceSpeedAnswers({hex("0032")});
    QByteArray result;
    QString error;
    QVERIFY(!m_workflow->findSourceSpeed(result, &error, {}));
    QCOMPARE(error, QStringLiteral("Поиск источников скорости не завершен"));
    QCOMPARE(result, hex("0032")); // the last answer is kept
}

void TestWorkshopTests::refusedSpeedSourceReadGivesTheMarker()
{
    // A refused read is not a failure of the call: it returns true, gives FFFF as the result and
    // still fills the error text. Callers that look at the return value alone would miss the
    // refusal.
    m_sim->refuseSourceSpeedReads(0x31);
    QByteArray result;
    QString error;
    QVERIFY(m_workflow->findSourceSpeed(result, &error, {}));
    QCOMPARE(result, hex("FFFF"));
    QCOMPARE(error, QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X22 NRC=0X31"));
}

void TestWorkshopTests::stopEndsTheSpeedSourceSearchAtOnce()
{
    // The waits are long on purpose. The stop at 1500 ms falls between a poll at about 1000 ms and
    // the next at about 2000 ms, and the total of 20 seconds cannot end the search first.
    // Returning within 300 ms therefore means that the wait itself was interrupted.
    CalibrationTimings timings = shortTimings();
    timings.sourceSpeedFirstWaitMs = 1000;
    timings.sourceSpeedPollMs = 1000;
    timings.sourceSpeedTotalMs = 20000;
    m_workflow->setTimings(timings);
    m_sim->setSourceSpeedAnswers({hex("0032")});

    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> stoppedAt{0};
    std::thread stopper([&] {
        QThread::msleep(1500);
        // Stored before the request, so the measured delay includes the stop call itself.
        stoppedAt.store(clock.elapsed());
        m_workflow->requestStop();
    });
    QByteArray result;
    // A stop by the user is no error: the call returns false but must clear this old text.
    QString error = QStringLiteral("stale");
    const bool found = m_workflow->findSourceSpeed(result, &error, {});
    const qint64 returnedAt = clock.elapsed();
    // Joined before any check, because a failing check returns at once and destroying a thread
    // that is still joinable ends the program. The join also makes sure that stoppedAt is set
    // before it is read.
    stopper.join();
    const qint64 afterStop = returnedAt - stoppedAt.load();
    QVERIFY(!found);
    QVERIFY(error.isEmpty());
    QVERIFY2(afterStop < 300, qPrintable(QString::number(afterStop)));
}

void TestWorkshopTests::canDetectionReturnsTheFinalRecord_data()
{
    QTest::addColumn<int>("bus");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("polls");

    // The polls column is the number of answers used up. 0x20 lacks bit 0x80 and is passed over;
    // 0xE9 has both 0x80 and 0x20 and ends the detection on the second poll.
    QTest::newRow("CAN1 bit rate found")
        << 0 << QList<QByteArray>{hex("20"), hex("E9")} << hex("E9") << 2;
    QTest::newRow("CAN2 without traffic")
        << 1 << QList<QByteArray>{hex("00"), hex("20"), hex("B2")} << hex("B2") << 3;
    QTest::newRow("0xA0 ends it") << 0 << QList<QByteArray>{hex("A0")} << hex("A0") << 1;
    QTest::newRow("0xE5 after 0x20")
        << 0 << QList<QByteArray>{hex("20"), hex("E5")} << hex("E5") << 2;
    // Only both bits 0x80 and 0x20 end the detection.
    QTest::newRow("0x80 keeps polling")
        << 0 << QList<QByteArray>{hex("80"), hex("A1")} << hex("A1") << 2;
    // 0xC5 is 1100 0101 in binary, with 0x20 clear, and 0x80 lacks it too. 0xF0 has both bits, so
    // the third poll is the last.
    QTest::newRow("0xC5 keeps polling")
        << 1 << QList<QByteArray>{hex("C5"), hex("80"), hex("F0")} << hex("F0") << 3;
}

void TestWorkshopTests::canDetectionReturnsTheFinalRecord()
{
    QFETCH(int, bus);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QByteArray, result);
    QFETCH(int, polls);

    m_sim->setCanAnswers(answers);
    // Old values in both outputs: success must replace the record and clear the error.
    QByteArray record = "old";
    QString error = QStringLiteral("stale");
    QVERIFY2(m_workflow->detectCanSpeed(quint8(bus), record, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(record, result);
    QCOMPARE(m_sim->canBus(), bus);
    const auto sent = exchangesAfter(m_tacho->requests(), m_afterRead);
    // Order of the start: security access, one tester present request, then the write to FD12 with
    // the bus number as its last byte, for example 2EFD1201 for bus 1.
    QCOMPARE(sent.mid(0, 3), (QList<QByteArray>{hex("277D"), hex("3E01"),
                                                hex("2EFD12") + QByteArray(1, char(bus))}));
    // Three start requests plus one read per poll, so the row with three answers gives six. A
    // further read after the final record would break the count.
    QCOMPARE(sent.size(), 3 + polls);
    QCOMPARE(sent.last(), hex("22FD12"));
}

void TestWorkshopTests::canDetectionFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");

    // The refusal carries 2E and 22, and the second byte appears as the NRC in the text. The next
    // row refuses with no bytes and gets a text without a code.
    QTest::newRow("start refused with a code")
        << "start 2E22"
        << QStringLiteral("ОТКАЗ В АВТОМАТИЧЕСКОМ ОПРЕДЕЛЕНИИ СКОРОСТИ CAN! (NRC 0X22)");
    QTest::newRow("start refused without data")
        << "start" << QStringLiteral("Отказ в автоматическом определении скорости CAN!");
    QTest::newRow("poll refused") << "poll"
                                  << QStringLiteral("ReadDetectCanSpeed: TACHOGRAPH NEGATIVE "
                                                    "RESPONSE: SID=0X22 NRC=0X31");
    QTest::newRow("no end") << "never" << QStringLiteral("Таймаут автоопределения скорости CAN");
    QTest::newRow("security access refused")
        << "security"
        << QStringLiteral("SecurityAccess: TACHOGRAPH NEGATIVE RESPONSE: SID=0X27 "
                          "NRC=0X35");
    QTest::newRow("tester present unanswered")
        << "tester" << QStringLiteral("TesterPresent: service frame timeout");
}

void TestWorkshopTests::canDetectionFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);

    // Turns the row's fault name into a simulator setting. A new row needs its own branch here, or
    // it would run against the default answers.
    if (fault == QLatin1String("start 2E22"))
        m_sim->refuseCanStart(hex("2E22"));
    else if (fault == QLatin1String("start"))
        m_sim->refuseCanStart({});
    else if (fault == QLatin1String("poll"))
        m_sim->refuseCanPolls(0x31);
    else if (fault == QLatin1String("never"))
        m_sim->setCanAnswers({hex("20")});
    else if (fault == QLatin1String("security"))
        m_tacho->setAnswer(0x27, TachoReply::negative(0x27, 0x35));
    else if (fault == QLatin1String("tester"))
        m_tacho->setAnswer(0x3E, TachoReply::silence());

    // Must be emptied by each of the failures, whether the start or a poll goes wrong.
    QByteArray record = "old";
    QString text;
    QVERIFY(!m_workflow->detectCanSpeed(0, record, &text));
    // Only the beginning is compared, so a message may carry further details after it.
    QVERIFY2(text.startsWith(error), qPrintable(text));
    QVERIFY(record.isEmpty());
    // 0x20 never gains bit 0x80, so the detection gives up after ten polls on top of the three
    // start requests.
    if (fault == QLatin1String("never"))
        QCOMPARE(exchangesAfter(m_tacho->requests(), m_afterRead).size(), 3 + 10);
    // None of the tests closes the link.
    QVERIFY(m_workflow->isConnected());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
OVRANT_TEST_MAIN(TestWorkshopTests)
#include "tst_workshop_tests.moc"
