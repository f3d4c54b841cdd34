// The session's real waits, once: the 20 s answer time of a parameter read,
// the 20 s speed-source search and the 100 polls of the CAN detection. The
// other tests shorten these waits.

#include "calibration/calibration_parameter_codec.h"
#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTest>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

// Measures the workflow with its default timings by clocking one call per test and checking the
// elapsed time against a window. The lower bound shows the wait is really kept; an upper bound,
// where given, shows it is not repeated. These tests take tens of seconds by design.
class TestSessionDefaults : public QObject, protected CalibrationWorkflowRig {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readWaitsTwentySecondsForAnAnswer();
    void speedSourceSearchGivesUpAfterTwentySeconds();
    void canDetectionGivesUpAfterAHundredPolls();
};

// The timings are passed explicitly because startRig() without an argument, as the other tests
// call it, does not use the defaults.
void TestSessionDefaults::init()
{
    QVERIFY(startRig(CalibrationTimings())); // the default timings
    m_workflow->configure(directSettings(m_tacho->portName()));
}

void TestSessionDefaults::cleanup()
{
    stopRig();
}

// Two waits add up: 19 s for the late first answer plus 20 s of silence on the fifth identifier
// give the lower bound of 39 s. The upper bound of 45 s leaves no room for a second 20 s wait.
void TestSessionDefaults::readWaitsTwentySecondsForAnAnswer()
{
    const quint16 fifth = CalibrationParameterCodec::descriptors().at(4).did;
    // An answer after 19 s still counts; the next identifier never comes.
    m_tacho->setAnswer(0x22, didBytes(CalibrationParameterCodec::TD),
                       TachoReply::positive(0x62,
                                            didBytes(CalibrationParameterCodec::TD) +
                                                QByteArray::fromHex("001E0C0974297D80"),
                                            19000));
    m_tacho->setAnswer(0x22, didBytes(fifth), TachoReply::silence());
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_workflow->readCalibration(&error));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(error.startsWith(QStringLiteral("service frame timeout")), qPrintable(error));
    // Row 0 is the parameter answered after 19 s; being valid shows the late answer was taken and
    // not dropped.
    QVERIFY(m_workflow->parameters().at(0).valid);
    QVERIFY2(elapsed >= 39000 && elapsed < 45000, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
}

// The simulated answer never completes the search, so only the time limit can end it. The callback
// adds one status per report, which lets the test check the polling rate as well.
void TestSessionDefaults::speedSourceSearchGivesUpAfterTwentySeconds()
{
    QVERIFY(m_workflow->readCalibration(nullptr));
    m_sim->setSourceSpeedAnswers({QByteArray::fromHex("0031")});
    QList<quint8> statuses;
    QByteArray result;
    QString error;
    // Started after the full read, so the time spent reading parameters is not counted.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_workflow->findSourceSpeed(result, &error,
                                         [&](quint8 found) { statuses.append(found); }));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(error, QStringLiteral("Поиск источников скорости не завершен"));
    // The last poll may begin just before the limit, so the end can fall somewhat after 20 s.
    QVERIFY2(elapsed >= 20000 && elapsed < 23500, qPrintable(QString::number(elapsed)));
    // About one read a second after the first two seconds.
    QVERIFY2(statuses.size() >= 17 && statuses.size() <= 20,
             qPrintable(QString::number(statuses.size())));
}

void TestSessionDefaults::canDetectionGivesUpAfterAHundredPolls()
{
    QVERIFY(m_workflow->readCalibration(nullptr));
    m_sim->setCanAnswers({QByteArray::fromHex("20")});
    // The read before has already filled the request list; only the difference from here on
    // belongs to the detection.
    const qsizetype before = m_tacho->requests().size();
    QByteArray result;
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_workflow->detectCanSpeed(1, result, &error));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(error, QStringLiteral("Таймаут автоопределения скорости CAN"));
    // Exactly 100 polls plus three other requests; one poll more or fewer fails the test.
    QCOMPARE(m_tacho->requests().size() - before, 3 + 100);
    // 10500 ms over 100 polls is about 105 ms each, so a loop that polled without pausing would
    // end far too early.
    QVERIFY2(elapsed >= 10500, qPrintable(QString::number(elapsed)));
}

OVRANT_TEST_MAIN(TestSessionDefaults)
#include "tst_session_defaults.moc"
