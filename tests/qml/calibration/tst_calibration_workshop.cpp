// The calibration controller's workshop tests over a simulated tachograph:
// the impulse count and the measured K, the CAN detection and its status
// byte, the speed-source search with its live mask and cancel, and what a
// stop leaves of them.

#include "calibration_controller_rig.h"
#include "gui_test_main.h"
#include "user_text_checks.h"

#include <QSignalSpy>
#include <QTest>

using namespace ovrant::qml;
using namespace ovrant::qml::test;
using ovrant::calibration::test::didBytes;
using ovrant::test::TachoFrame;
using ovrant::test::TachoReply;
using Codec = ovrant::calibration::CalibrationParameterCodec;

namespace {

// Two digits make one byte. fromHex() skips characters that are not hex digits, so a typing error
// gives other or fewer bytes, not a failure.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Expected when the status byte reports no traffic and also when the detection never becomes
// ready.
const QString kNoTraffic = QStringLiteral(
    "Не удалось определить скорость CAN: выбранная шина может быть не подключена или на ней нет "
    "обмена данными. Проверьте подключение CAN и убедитесь, что блоки автомобиля передают "
    "сообщения по этой шине, затем повторите поиск.");
// Expected only when the start itself is refused; refused polls after a good start give the
// general text below.
const QString kRefusal =
    QStringLiteral("Тахограф не разрешил запустить автоопределение CAN. Возможно, эта функция не "
                   "поддерживается моделью или недоступна в текущем режиме.");
const QString kGeneric =
    QStringLiteral("Не удалось определить скорость CAN. Проверьте подключение и активность обмена "
                   "на выбранной CAN-шине, затем повторите поиск.");

} // namespace

// init() starts the rig anew for each test and each data row, so no measurement carries over. The
// log is started once for the whole run, so tests that search it must clear it or remember where
// they began.
class TestCalibrationWorkshop : public QObject, protected CalibrationControllerRig {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }
    void cleanupTestCase() { m_log.stop(); }
    void init() { QVERIFY(startRig()); }
    void cleanup() { stopRig(); }

    void adjustmentSession();
    void impulsesAndTheMeasuredK();
    void canDetection_data();
    void canDetection();
    void detectedCanIsApplied_data();
    void detectedCanIsApplied();
    void sourceSpeedMaskGrowsAndSurvivesACancel();
    void sourceSpeedSearch_data();
    void sourceSpeedSearch();
    void refusedParametersTakeNoMeasurement();
    void stopOrANewReadForgetsTheMeasurements_data();
    void stopOrANewReadForgetsTheMeasurements();
    void failedStopKeepsCountingAndTheCount();
    void measuredKLimits_data();
    void measuredKLimits();
    void linkFailureShowsItsCause_data();
    void linkFailureShowsItsCause();

private:
    bool detect(int can);
};

// True means only that the controller became idle in time. A failed detection also returns true,
// so callers check canDetectionAvailable() themselves.
bool TestCalibrationWorkshop::detect(int can)
{
    m_controller->detectCan(can);
    return waitIdle();
}

void TestCalibrationWorkshop::adjustmentSession()
{
    QVERIFY(readAndWait());
    // Drops the requests made by the read, so the search below sees only what the adjustment sent.
    m_tacho->clearRequests();
    m_controller->startAdjustment();
    // Checked before waiting, because the text of the running job is replaced as soon as the job
    // ends.
    QCOMPARE(m_controller->statusText(), QStringLiteral("Переключение в режим настройки..."));
    QVERIFY(waitIdle());
    QCOMPARE(m_controller->statusText(), QStringLiteral("Режим настройки тахографа включён"));
    // The request may stand anywhere among those sent; the test does not fix its position or what
    // surrounds it.
    bool adjustment = false;
    for (const auto& request : m_tacho->requests())
        adjustment = adjustment || (request.sid == 0x10 && request.data == hex("87"));
    QVERIFY(adjustment);
}

void TestCalibrationWorkshop::impulsesAndTheMeasuredK()
{
    QVERIFY(readAndWait());
    // Four bytes, highest first: 0x0E10 is 14 * 256 + 16 = 3600.
    m_sim->setImpulseAnswer(hex("00000E10"));
    m_controller->startImpulses();
    QVERIFY(waitIdle());
    QVERIFY(m_controller->impulseCounting());
    QCOMPARE(m_controller->statusText(), QStringLiteral("Подсчёт импульсов запущен"));
    // 2400 lies within the accepted range, so the refusal can only come from the count that is
    // still running.
    QVERIFY(!m_controller->saveMeasuredK(2400));
    QCOMPARE(m_controller->lastError(), QStringLiteral("Сначала остановите подсчёт импульсов"));
    // Counting: no read, no write, no second start.
    m_controller->read();
    m_controller->startImpulses();
    QVERIFY(!m_controller->busy());
    // A reset during the count is refused with the same message as saving K.
    m_controller->resetImpulseMeasurement();
    QCOMPARE(m_controller->lastError(), QStringLiteral("Сначала остановите подсчёт импульсов"));
    // Cleared so that any identifier found written below would have to come from the refused
    // write.
    m_tacho->clearRequests();
    m_controller->write(false);
    QVERIFY(!m_controller->busy());
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Запись не начата: сначала остановите подсчёт импульсов"));
    QCOMPARE(m_controller->statusText(), m_controller->lastError());
    // Leaves time for a request that should not have been sent to reach the simulator before the
    // record is checked.
    QTest::qWait(50);
    QVERIFY(writtenIdentifiers(m_tacho->requests()).isEmpty());
    m_controller->stopImpulses();
    QVERIFY(waitIdle());
    QVERIFY(!m_controller->impulseCounting());
    QCOMPARE(m_controller->impulses(), 3600);
    QCOMPARE(m_controller->statusText(), QStringLiteral("Импульсы: 3600"));
    // One measured K goes into two parameters, and both are checked below because they have to
    // stay equal.
    QVERIFY(m_controller->saveMeasuredK(3600));
    QCOMPARE(m_controller->statusText(), QStringLiteral("Кф сохранён: 3600"));
    QVERIFY(m_controller->lastError().isEmpty());
    QCOMPARE(m_controller->parameterValue(QStringLiteral("kConstantOfRecordingEquipment")),
             QStringLiteral("3600"));
    QCOMPARE(m_controller->parameterValue(QStringLiteral("wVehicleCharacteristicConstant")),
             QStringLiteral("3600"));
    // The same call that was refused during the count now clears the result.
    m_controller->resetImpulseMeasurement();
    QCOMPARE(m_controller->impulses(), 0);
}

void TestCalibrationWorkshop::canDetection_data()
{
    QTest::addColumn<int>("can");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("startRefusal");
    QTest::addColumn<bool>("pollsRefused");
    QTest::addColumn<bool>("detected");
    QTest::addColumn<QString>("text");
    // E9 is 1110 1001 in bits: bit 4 is 0 for CAN1, bit 3 is 1 for the 29-bit identifier, and the
    // low three bits give speed 1.
    QTest::newRow("CAN1, 29 bit, 250")
        << 0 << hex("E9") << QByteArray() << false << true << "CAN1: E9";
    // Any number above zero means the second bus. F8 has bit 4 set, which gives "CAN2" in the
    // result as well.
    QTest::newRow("asked for CAN5")
        << 5 << hex("F8") << QByteArray() << false << true << "CAN2: F8";
    // The low three bits of B2 hold 2, a speed that is accepted in other records. The speed bits
    // alone therefore do not make a detection successful.
    QTest::newRow("no traffic") << 0 << hex("B2") << QByteArray() << false << false << kNoTraffic;
    // EC differs from E9 only in its low three bits, which hold 4 instead of 1. That is enough to
    // turn the result into a failure.
    QTest::newRow("no bit rate") << 0 << hex("EC") << QByteArray() << false << false << kGeneric;
    QTest::newRow("never ready") << 1 << hex("00") << QByteArray() << false << false << kNoTraffic;
    // The record would be a good one, as in the first row, so only the refusal can cause the
    // failure. The same holds for the refused polls below.
    QTest::newRow("start refused") << 0 << hex("E9") << hex("2E22") << false << false << kRefusal;
    QTest::newRow("polls refused") << 0 << hex("E9") << QByteArray() << true << false << kGeneric;
}

void TestCalibrationWorkshop::canDetection()
{
    QFETCH(int, can);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, startRefusal);
    QFETCH(bool, pollsRefused);
    QFETCH(bool, detected);
    QFETCH(QString, text);
    QVERIFY(readAndWait());
    m_sim->setCanAnswers({record});
    if (!startRefusal.isEmpty())
        m_sim->refuseCanStart(startRefusal);
    if (pollsRefused)
        m_sim->refuseCanPolls(0x31);
    // Entries of earlier tests may already be in the log. Only those from this position on can
    // count for this row.
    const int before = int(m_log.entries(QStringLiteral("can")).size());
    m_controller->detectCan(can);
    QCOMPARE(m_controller->statusText(),
             QStringLiteral("Автоопределение CAN%1...").arg(can > 0 ? 2 : 1));
    QVERIFY(waitIdle());
    // The bus number sent is limited to 0 or 1, so the request for 5 arrives as 1.
    QCOMPARE(m_sim->canBus(), qBound(0, can, 1));
    QCOMPARE(m_controller->canDetectionAvailable(), detected);
    if (detected) {
        // The expected parts are worked out from the raw byte: bus in bit 4, identifier in bit 3,
        // speed in bits 0 to 2. For F8 that is 1, 1 and 0.
        const quint8 status = quint8(record.at(0));
        QCOMPARE(m_controller->canResult(), text);
        QCOMPARE(m_controller->canDetectedBus(), (status >> 4) & 1);
        QCOMPARE(m_controller->canDetectedIdentifier(), (status >> 3) & 1);
        QCOMPARE(m_controller->canDetectedSpeed(), status & 7);
        QCOMPARE(m_controller->statusText(), QStringLiteral("Автоопределение CAN завершено"));
        QVERIFY(m_controller->lastError().isEmpty());
        return;
    }
    QCOMPARE(m_controller->lastError(), text);
    // After a failure the speed is -1, because 0 is a valid speed, as the F8 row shows. There is
    // no result text and nothing that could be applied.
    QCOMPARE(m_controller->canDetectedSpeed(), -1);
    QVERIFY(m_controller->canResult().isEmpty());
    QVERIFY(!m_controller->applyDetectedCan(0));
    const QList<QJsonObject> logged = m_log.entries(QStringLiteral("can"));
    // The cause follows the fixed beginning of the message, so only the beginning is compared.
    bool found = false;
    for (qsizetype i = before; i < logged.size(); ++i)
        found =
            found || logged.at(i)
                         .value(QStringLiteral("message"))
                         .toString()
                         .startsWith(QStringLiteral("Автоопределение скорости CAN не удалось: "));
    QVERIFY(found);
}

void TestCalibrationWorkshop::detectedCanIsApplied_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("applied");
    // The record used is EA, with speed 2 and identifier 1. They replace the second and third
    // fields, while the first stays as typed: "1;0;0" becomes "1;2;1". An empty value counts as 0
    // in the first field.
    QTest::newRow("enabled") << "1;0;0"
                             << "1;2;1";
    QTest::newRow("empty") << ""
                           << "0;2;1";
}

void TestCalibrationWorkshop::detectedCanIsApplied()
{
    QFETCH(QString, typed);
    QFETCH(QString, applied);
    QVERIFY(readAndWait());
    QVERIFY(m_controller->setParameterValue(QStringLiteral("CAN1"), typed));
    QCOMPARE(m_controller->parameterValue(QStringLiteral("CAN1")), typed);
    m_sim->setCanAnswers({hex("EA")});
    QVERIFY(detect(0));
    QVERIFY(m_controller->canDetectionAvailable());
    // The argument is the bus the result is applied to; 0 stands for CAN1 here, as it does in
    // detectCan().
    QVERIFY(m_controller->applyDetectedCan(0));
    QCOMPARE(m_controller->parameterValue(QStringLiteral("CAN1")), applied);
    QCOMPARE(m_controller->statusText(),
             QStringLiteral("CAN1: параметры автоопределения применены"));
}

void TestCalibrationWorkshop::sourceSpeedMaskGrowsAndSurvivesACancel()
{
    ovrant::calibration::CalibrationTimings timings = ovrant::calibration::test::shortTimings();
    // The search must still be running when the test cancels it. With the short limit it could end
    // by itself first and report a failure instead of a cancel.
    timings.sourceSpeedTotalMs = 20000;
    m_controller->setTimings(timings);
    QVERIFY(readAndWait());
    // The low four bits of each answer are the sources seen: 0031 gives 1 and 0033 gives 3.
    m_sim->setSourceSpeedAnswers({hex("0031"), hex("0031"), hex("0033")});
    QList<int> masks;
    connect(m_controller.get(), &QmlCalibrationController::stateChanged, this, [&] {
        // Each state change may repeat the same mask, so only changes are recorded. The list then
        // shows the order in which the mask grew.
        if (masks.isEmpty() || masks.last() != m_controller->sourceSpeedMask())
            masks << m_controller->sourceSpeedMask();
    });
    m_controller->findSourceSpeed();
    QVERIFY(m_controller->sourceSpeedSearching());
    // Two of the four sources are not enough to finish, so the search goes on after the mask
    // reaches 3.
    QVERIFY(QTest::qWaitFor([this] { return m_controller->sourceSpeedMask() == 3; }, 10000));
    QVERIFY(m_controller->applyDetectedSourceSpeed(1)); // chosen while the search runs
    // The argument 1 is written as 2 in the first field.
    QCOMPARE(m_controller->parameterValue(QStringLiteral("SourceSpeed")), QStringLiteral("2;0"));
    m_controller->cancelSourceSpeedSearch();
    QVERIFY(waitIdle());
    QVERIFY(!m_controller->sourceSpeedSearching());
    // A cancel is not a failure: the sources seen so far stay and no error is set.
    QCOMPARE(m_controller->sourceSpeedMask(), 3);
    QCOMPARE(m_controller->statusText(), QStringLiteral("Поиск источников скорости отменён"));
    QVERIFY(m_controller->lastError().isEmpty());
    QVERIFY(masks.contains(1));
    // The smaller mask must have been shown first. A controller that published the mask only at
    // the end would fail here.
    QVERIFY(masks.indexOf(1) < masks.indexOf(3));
    // The next job starts with a clear stop flag.
    m_controller->startAdjustment();
    QVERIFY(waitIdle());
    QCOMPARE(m_controller->statusText(), QStringLiteral("Режим настройки тахографа включён"));
    // A second search adds what it sees to what the first one saw.
    m_sim->setSourceSpeedAnswers({hex("0034"), hex("0034")});
    m_controller->findSourceSpeed();
    // The new answers contribute only 4. Joined with the 3 from before they give 7; a search that
    // started afresh would stop at 4.
    QVERIFY(QTest::qWaitFor([this] { return m_controller->sourceSpeedMask() == 7; }, 10000));
    m_controller->cancelSourceSpeedSearch();
    QVERIFY(waitIdle());
    QCOMPARE(m_controller->sourceSpeedMask(), 7);
}

void TestCalibrationWorkshop::sourceSpeedSearch_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("failed");
    // 003F sets all four low bits, so the mask is 15 and the search ends early with success.
    QTest::newRow("every source") << QList<QByteArray>{hex("0031"), hex("003F")} << 15 << false;
    // The time limit makes this a failure, yet the source that was seen stays available in the
    // mask.
    QTest::newRow("only the sensor until the limit") << QList<QByteArray>{hex("0031")} << 1 << true;
    // With nothing seen the mask stays at -1, not 0.
    QTest::newRow("nothing seen") << QList<QByteArray>{hex("0030")} << -1 << true;
    // The low bits of FFFF would read as all four sources. The answer is taken as a whole instead,
    // and gives no mask.
    QTest::newRow("refused") << QList<QByteArray>{hex("FFFF")} << -1 << true;
}

void TestCalibrationWorkshop::sourceSpeedSearch()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, mask);
    QFETCH(bool, failed);
    QVERIFY(readAndWait());
    m_sim->setSourceSpeedAnswers(answers);
    m_controller->findSourceSpeed();
    QCOMPARE(m_controller->statusText(), QStringLiteral("Поиск источников скорости..."));
    QVERIFY(waitIdle());
    QCOMPARE(m_controller->sourceSpeedMask(), mask);
    // A partial result sets the error too, so the mask alone does not tell success from failure.
    QCOMPARE(m_controller->lastError().isEmpty(), !failed);
    if (!failed)
        QCOMPARE(m_controller->statusText(), QStringLiteral("Источники скорости определены"));
}

void TestCalibrationWorkshop::refusedParametersTakeNoMeasurement()
{
    // Single parameters are refused, yet the read as a whole still has to succeed below.
    for (quint16 did : {Codec::K, Codec::CAN1, Codec::SOURCE_SPEED})
        m_tacho->setAnswer(0x22, didBytes(did), TachoReply::negative(0x22, 0x31));
    QVERIFY(readAndWait());
    const auto notRead = [](const char* name) {
        return QStringLiteral("Параметр %1 не прочитан из тахографа").arg(QLatin1String(name));
    };
    // 3600 is within the limits, so the refusal comes from the parameter that was never read.
    QVERIFY(!m_controller->saveMeasuredK(3600));
    QCOMPARE(m_controller->lastError(), notRead("kConstantOfRecordingEquipment"));
    m_sim->setCanAnswers({hex("E9")});
    QVERIFY(detect(0));
    // The detection does not depend on the CAN1 parameter. Only applying its result does.
    QVERIFY(m_controller->canDetectionAvailable());
    QVERIFY(!m_controller->applyDetectedCan(0));
    QCOMPARE(m_controller->lastError(), notRead("CAN1"));
    // The line must not claim that the settings were applied.
    QVERIFY(!m_controller->statusText().contains(QStringLiteral("применены")));
}

void TestCalibrationWorkshop::stopOrANewReadForgetsTheMeasurements_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("stop, then a read") << true;
    QTest::newRow("a new read") << false;
}

// A read starts from nothing measured: the impulses, the CAN result and the
// speed sources of the session before are gone, whether or not it was
// stopped first.
void TestCalibrationWorkshop::stopOrANewReadForgetsTheMeasurements()
{
    QFETCH(bool, stopFirst);
    QVERIFY(readAndWait());
    m_sim->setCanAnswers({hex("E9")});
    QVERIFY(detect(0));
    // The second answer completes the mask, so the search ends by itself and needs no cancel.
    m_sim->setSourceSpeedAnswers({hex("0031"), hex("003F")});
    m_controller->findSourceSpeed();
    QVERIFY(waitIdle());
    m_sim->setImpulseAnswer(hex("00000E10"));
    m_controller->startImpulses();
    QVERIFY(waitIdle());
    m_controller->stopImpulses();
    QVERIFY(waitIdle());
    // All three results have to exist before the second read; otherwise finding them gone would
    // prove nothing.
    QCOMPARE(m_controller->impulses(), 3600);
    QVERIFY(m_controller->canDetectionAvailable());
    QCOMPARE(m_controller->sourceSpeedMask(), 15);
    // The row without a stop shows that the read itself clears the results and does not rely on
    // stop() for it.
    if (stopFirst)
        m_controller->stop();
    QVERIFY(readAndWait());
    QVERIFY(!m_controller->canDetectionAvailable());
    QCOMPARE(m_controller->canDetectedSpeed(), -1);
    QVERIFY(m_controller->canResult().isEmpty());
    QCOMPARE(m_controller->sourceSpeedMask(), -1);
    QCOMPARE(m_controller->impulses(), 0);
    QVERIFY(!m_controller->sourceSpeedSearching());
}

// A stop whose answer is unusable leaves the count running and the count
// of the measurement before it as it was.
void TestCalibrationWorkshop::failedStopKeepsCountingAndTheCount()
{
    QVERIFY(readAndWait());
    // A first complete measurement provides the 3600 that the failed stop must leave in place. Had
    // no count come before, the result would be 0 and could not show this.
    m_sim->setImpulseAnswer(hex("00000E10"));
    m_controller->startImpulses();
    QVERIFY(waitIdle());
    m_controller->stopImpulses();
    QVERIFY(waitIdle());
    QCOMPARE(m_controller->impulses(), 3600);
    m_controller->startImpulses();
    QVERIFY(waitIdle());
    QVERIFY(m_controller->impulseCounting());
    // A single byte, where the count takes four.
    m_sim->setImpulseAnswer(hex("0E"));
    m_controller->stopImpulses();
    QVERIFY(waitIdle());
    QCOMPARE(m_controller->lastError(), QStringLiteral("Счетчик импульсов вернул меньше 4 байт"));
    QVERIFY(m_controller->impulseCounting());
    QCOMPARE(m_controller->impulses(), 3600);
    // 0x1C20 is 28 * 256 + 32 = 7200. The second stop is sent without a new start, which works
    // only because the failed one left the count running.
    m_sim->setImpulseAnswer(hex("00001C20"));
    m_controller->stopImpulses();
    QVERIFY(waitIdle());
    QVERIFY(!m_controller->impulseCounting());
    QCOMPARE(m_controller->impulses(), 7200);
}

void TestCalibrationWorkshop::measuredKLimits_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("saved");
    // The rows stand on both sides of each limit: 2400 and 64255 are the first and last values
    // accepted.
    QTest::newRow("2399") << 2399 << false;
    QTest::newRow("2400") << 2400 << true;
    QTest::newRow("64255") << 64255 << true;
    QTest::newRow("64256") << 64256 << false;
}

void TestCalibrationWorkshop::measuredKLimits()
{
    QFETCH(int, k);
    QFETCH(bool, saved);
    QVERIFY(readAndWait());
    // Taken from the read, so a refused K can be shown to leave the parameter as it was.
    const QString before =
        m_controller->parameterValue(QStringLiteral("kConstantOfRecordingEquipment"));
    QCOMPARE(m_controller->saveMeasuredK(k), saved);
    QCOMPARE(m_controller->parameterValue(QStringLiteral("kConstantOfRecordingEquipment")),
             saved ? QString::number(k) : before);
    // A successful save leaves the error empty; a refused one sets the message.
    QCOMPARE(m_controller->lastError(), saved ? QString() : QStringLiteral("Недопустимый Кф!!!"));
}

// The cable pulled, a refusal or an answer of the wrong shape during a
// workshop test: the line shows the cause in Russian, the link's own detail
// goes to the log entry of the same failure.
void TestCalibrationWorkshop::linkFailureShowsItsCause_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    const QString silent =
        QStringLiteral("Тахограф не отвечает. Проверьте кабель, питание и зажигание.");
    const QString conditions =
        QStringLiteral("Тахограф отклонил запрос (код 0x22, условия для команды не выполнены)");
    const QString unexpected = QStringLiteral("Тахограф прислал неожиданный ответ");
    // Four jobs with three faults each make twelve rows, named for example "impulse stop,
    // refused".
    for (const char* job : {"adjustment", "impulse start", "impulse stop", "source speed"}) {
        QTest::addRow("%s, silent", job) << job << "silent" << silent;
        // The source search is refused with the code 0x31 and the other jobs with 0x22, matching
        // the codes the test sets up below. The expected text names the code, so both places have
        // to change together.
        QTest::addRow("%s, refused", job)
            << job << "refused"
            << (QLatin1String(job) == QLatin1String("source speed")
                    ? QStringLiteral(
                          "Тахограф отклонил запрос (код 0x31, значение вне допустимого диапазона)")
                    : conditions);
        QTest::addRow("%s, malformed", job) << job << "malformed" << unexpected;
    }
}

void TestCalibrationWorkshop::linkFailureShowsItsCause()
{
    QFETCH(QString, job);
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QVERIFY(readAndWait());
    m_sim->setImpulseAnswer(hex("00000E10"));
    // A count can fail to stop only if it runs, so it is started while the link still works. The
    // faults are set up after this.
    if (job == QLatin1String("impulse stop")) {
        m_controller->startImpulses();
        QVERIFY(waitIdle());
        QVERIFY(m_controller->impulseCounting());
    }
    // An answer from another address is no answer to the request.
    const auto fromElsewhere = [](quint8 sid, const QByteArray& data) {
        return TachoReply::frame(TachoFrame{0x80, 0xF0, 0x11, sid, data, 0});
    };
    const bool silent = fault == QLatin1String("silent");
    const bool refused = fault == QLatin1String("refused");
    if (silent) {
        // Silence affects the whole link, so it needs no distinction by job.
        m_tacho->setSilent(true);
    } else if (job == QLatin1String("adjustment")) {
        // A positive answer carries the service number plus 0x40, so 0x50 belongs to 0x10 and 0x6E
        // to 0x2E. The malformed frames are thus right in content and wrong only in their address.
        m_tacho->setAnswer(0x10, refused ? TachoReply::negative(0x10, 0x22)
                                         : fromElsewhere(0x50, hex("87")));
    } else if (job == QLatin1String("impulse start")) {
        m_tacho->setAnswer(0x2E, hex("FD04"),
                           refused ? TachoReply::negative(0x2E, 0x22)
                                   : fromElsewhere(0x6E, hex("FD04")));
    } else if (job == QLatin1String("impulse stop")) {
        // Malformed: the count of another identifier.
        m_tacho->setAnswer(0x22, hex("FD04"),
                           refused ? TachoReply::negative(0x22, 0x22)
                                   : TachoReply::positive(0x62, hex("FD0500000E10")));
    } else if (refused) {
        // The refusal hits the reads of the search, while the malformed answer below hits the
        // request FD1000AA written to service 0x2E.
        m_sim->refuseSourceSpeedReads(0x31);
    } else {
        m_tacho->setAnswer(0x2E, hex("FD1000AA"), fromElsewhere(0x6E, hex("FD10")));
    }
    // Cleared after the preparation, so an entry found below must come from the failing job.
    m_log.clear();
    if (job == QLatin1String("adjustment"))
        m_controller->startAdjustment();
    else if (job == QLatin1String("impulse start"))
        m_controller->startImpulses();
    else if (job == QLatin1String("impulse stop"))
        m_controller->stopImpulses();
    else
        m_controller->findSourceSpeed();
    // A silent tachograph is noticed only when time runs out, so the wait has to leave room for
    // that.
    QVERIFY(waitIdle(30000));
    QCOMPARE(m_controller->lastError(), shown);
    QCOMPARE(m_controller->statusText(), shown);
    QVERIFY2(ovrant::test::latinWords(shown).isEmpty(), qPrintable(shown));
    // A count that failed to stop is still running, one that failed to start
    // is not.
    QCOMPARE(m_controller->impulseCounting(), job == QLatin1String("impulse stop"));
    // The malformed answer to the stop carries 0E10, which would be 3600 under the right
    // identifier. The count staying at 0 shows that it was not taken.
    QCOMPARE(m_controller->impulses(), 0);
    // The link's detail is in the log entry of the same failure.
    bool logged = false;
    // One entry has to meet both conditions: the text shown to the user and an operation field
    // longer than the bare prefix. Only the length is compared, so the wording of the detail is
    // free to change.
    for (const QJsonObject& entry : m_log.entries(QStringLiteral("link")))
        logged = logged || (entry.value(QStringLiteral("message")).toString() == shown &&
                            entry.value(QStringLiteral("operation")).toString().size() >
                                QStringLiteral("detail: ").size());
    QVERIFY(logged);
}

// Supplies the entry point for this class; the moc output is included after it because the class
// is declared in this source file.
OVRANT_GUI_TEST_MAIN(TestCalibrationWorkshop)
#include "tst_calibration_workshop.moc"
