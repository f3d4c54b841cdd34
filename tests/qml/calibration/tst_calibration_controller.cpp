// The calibration controller over a simulated tachograph: the read that
// identifies the tachograph first, the validated write, the edits of the
// working copy, the progress texts and the stop.

#include "adapter_simulator.h"
#include "calibration_controller_rig.h"
#include "file_size_limit.h"
#include "gui_test_main.h"
#include "qml/shell/app_controller.h"
#include "storage/calibration_repository.h"

#include <QSignalSpy>
#include <QTest>

using namespace ovrant::qml;
using namespace ovrant::qml::test;
using ovrant::calibration::CalibrationParameter;
using ovrant::calibration::ParameterAccess;
using ovrant::calibration::test::didBytes;
using ovrant::test::TachoReply;
using ovrant::test::TachoRequest;
using Codec = ovrant::calibration::CalibrationParameterCodec;

namespace {

// Gives the index of the first request with this service whose data begins with the given bytes.
// Empty data matches whatever the request carries, so {} asks just for the service. Without a
// match the result is -1, which callers test before they compare two positions.
int indexOfRequest(const QList<TachoRequest>& requests, quint8 sid, const QByteArray& data)
{
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i).sid == sid && requests.at(i).data.startsWith(data))
            return i;
    }
    return -1;
}

// The rows a write sends: valid and writable, without the clock and the
// odometer (sent only when changed).
QList<quint16> writableRead(const QList<CalibrationParameter>& parameters)
{
    // The result keeps the order of the parameters. The tests compare it as a whole with
    // writtenIdentifiers(), so a row sent twice, left out or sent in another order fails them.
    QList<quint16> out;
    for (const CalibrationParameter& p : parameters) {
        if (p.valid && p.access != ParameterAccess::ReadOnly && p.did != Codec::TD &&
            p.did != Codec::ODOMETER)
            out.append(p.did);
    }
    return out;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so a test
// gets its own settings and calibration controllers, and m_identify is true again. A test changes
// the simulated tachograph or the settings first and then drives the controller. Most waits run
// the event loop, through which the controller's job reports back. The log lasts for the whole
// test case.
class TestCalibrationController : public QObject, protected CalibrationControllerRig {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }
    void cleanupTestCase() { m_log.stop(); }
    // A failed start has to end the test here: the test bodies use m_controller and m_tacho
    // without checking them.
    void init() { QVERIFY(startRig()); }
    void cleanup() { stopRig(); }

    // Qt Test finds a data slot by the test's name with _data added and runs the test once for
    // each row. The slot is not a test itself and need not stand next to its test in this list.
    void readIdentifiesFirst_data();
    void readIdentifiesFirst();
    void writeThroughTheAdapterIsRefusedUnidentified();
    void refusedWriteThenANewReadIdentifiesAgain();
    void writeIsRefusedBeforeAReadWhileBusyAndAfterAWrite();
    void linkFailureShowsItsCause_data();
    void linkFailureShowsItsCause();
    void pendingTextFailsTheValidation();
    void kIsCopiedIntoWOnlyWhenWWasRead();
    void registrationSkipPassesAnInvalidNumber();
    void workshopCodeIsCheckedFromTheSettings();
    void parameterNotReadIsRefused();
    void keepAliveProgressIsNotShown();
    void lostKeepAliveShowsTheReconnectText();
    void stopDuringAReadWaitsForTheJob();
    void stopDuringAWriteLetsTheWriteFinish();
    void writeBlocksTheProgramsClose();
    void writeNotJournalledIsNoSuccess();
    void successListsWhatWasNotWritten_data();
    void localTimeOffsetComesFromTheRead_data();
    void localTimeOffsetComesFromTheRead();
    void successListsWhatWasNotWritten();

private:
};

void TestCalibrationController::readIdentifiesFirst_data()
{
    QTest::addColumn<bool>("identifies");
    QTest::newRow("identified") << true;
    QTest::newRow("identification refused") << false;
}

// The read succeeds whether or not the tachograph identifies itself; the difference shows in the
// write, which goes through in one row and is refused before any parameter is sent in the other.
void TestCalibrationController::readIdentifiesFirst()
{
    QFETCH(bool, identifies);
    // The rig's handler looks at m_identify when a 0x16 request arrives, so setting it now, after
    // startRig(), still decides the answer. With false the handler gives negative code 0x11.
    m_identify = identifies;
    QVERIFY(readAndWait());
    QCOMPARE(m_controller->statusText(), QStringLiteral("Чтение завершено"));
    QVERIFY(m_controller->connected());
    QCOMPARE(m_controller->parameterModel()->rowCount(),
             int(m_controller->workingParameters().size()));
    // Keeps the comparison above from passing on an empty model and an empty working copy.
    QVERIFY(m_controller->parameterModel()->rowCount() > 30);
    const QList<TachoRequest> requests = m_tacho->requests();
    // Both searches give the first match. With the probe found, session > probe also proves that
    // the session request was found, since -1 would fail it.
    const int probe = indexOfRequest(requests, 0x16, {});
    const int session = indexOfRequest(requests, 0x10, QByteArray::fromHex("81"));
    QVERIFY(probe >= 0);
    QVERIFY(session > probe);

    // Drops the read's requests, so that the lists checked below hold what the write sent.
    m_tacho->clearRequests();
    QSignalSpy succeeded(m_controller.get(), &QmlCalibrationController::writeSucceeded);
    QSignalSpy refused(m_controller.get(), &QmlCalibrationController::validationFailed);
    m_controller->write(false);
    // There has been no return to the event loop since write(), so the busy state must be set
    // inside the call. This holds for the unidentified row too: its refusal comes as the result of
    // the operation.
    QVERIFY(m_controller->busy());
    QVERIFY(m_controller->writeInProgress());
    QVERIFY(waitIdle(30000));
    QVERIFY(!m_controller->writeInProgress());
    QCOMPARE(refused.count(), 0);
    // A write uses up the read, whether it succeeded or was refused. Another write needs a new
    // read first.
    QVERIFY(!m_controller->readCompleted());
    if (identifies) {
        QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
        QCOMPARE(succeeded.count(), 1);
        QCOMPARE(succeeded.at(0).at(0).toString(),
                 QStringLiteral("Настройки тахографа успешно записаны."));
        QCOMPARE(m_controller->statusText(), QStringLiteral("Запись завершена"));
        QVERIFY(m_controller->lastError().isEmpty());
        // The working copy is still there after the write, although readCompleted() is already
        // false, so it can serve as the expected list.
        QCOMPARE(writtenIdentifiers(m_tacho->requests()),
                 writableRead(m_controller->workingParameters()));
    } else {
        // A missing identification is reported through lastError() and not through
        // validationFailed, whose count was checked above for both rows.
        QCOMPARE(succeeded.count(), 0);
        QCOMPARE(m_controller->lastError(),
                 QStringLiteral("Тахограф не опознан: запись калибровки не разрешена"));
        QVERIFY(writtenIdentifiers(m_tacho->requests()).isEmpty());
    }
}

void TestCalibrationController::writeThroughTheAdapterIsRefusedUnidentified()
{
    // Through the adapter the tachograph is not probed before the read, so
    // the write has no record of it and sends nothing.
    ovrant::test::AdapterSimulator adapter;
    QVERIFY(adapter.start());
    // The adapter hands the traffic on to the same simulated tachograph, so m_tacho still records
    // the requests. The adapter is local to this function and is gone before cleanup() runs, so
    // the link has to be closed in the test itself.
    adapter.setPassThrough(m_tacho);
    // The controller was made in init() with the direct line, so these settings work because it
    // takes the connection from the settings when the read begins.
    m_settings->setUsePelrin(true);
    m_settings->setPelrinPort(adapter.portName());
    QVERIFY(readAndWait());
    QCOMPARE(indexOfRequest(m_tacho->requests(), 0x16, {}), -1);
    m_tacho->clearRequests();
    QSignalSpy succeeded(m_controller.get(), &QmlCalibrationController::writeSucceeded);
    m_controller->write(false);
    QVERIFY(waitIdle(30000));
    QCOMPARE(succeeded.count(), 0);
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Тахограф не опознан: запись калибровки не разрешена"));
    QVERIFY(writtenIdentifiers(m_tacho->requests()).isEmpty());
    // The link closes while the adapter still passes it on.
    m_controller->stop();
}

// A refused identification must not stick: after the refusal the same controller probes again on
// the next read, and the write that follows is allowed.
void TestCalibrationController::refusedWriteThenANewReadIdentifiesAgain()
{
    m_identify = false;
    QVERIFY(readAndWait());
    m_controller->write(false);
    QVERIFY(waitIdle(30000));
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Тахограф не опознан: запись калибровки не разрешена"));
    m_identify = true;
    // Without this the 0x16 request of the first read would satisfy the search below.
    m_tacho->clearRequests();
    QVERIFY(readAndWait());
    QVERIFY(indexOfRequest(m_tacho->requests(), 0x16, {}) >= 0);
    QSignalSpy succeeded(m_controller.get(), &QmlCalibrationController::writeSucceeded);
    // The argument true leaves the registration number out, which adds the second sentence to the
    // success text.
    m_controller->write(true);
    QVERIFY(waitIdle(30000));
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.at(0).at(0).toString(),
             QStringLiteral("Настройки тахографа успешно записаны. Рег. номер не изменялся."));
}

// Goes through the three states in which write() must start nothing. Before a read and after a
// write the text is the same, because both mean that there is no fresh read to write from.
void TestCalibrationController::writeIsRefusedBeforeAReadWhileBusyAndAfterAWrite()
{
    const QString notRead =
        QStringLiteral("Запись не начата: сначала прочитайте параметры тахографа");
    m_controller->write(false);
    QCOMPARE(m_controller->statusText(), notRead);
    QCOMPARE(m_controller->lastError(), notRead);
    // read() starts the job and returns. The event loop does not run before waitIdle(), so the
    // write below is sure to meet a busy controller.
    m_controller->read();
    m_tacho->clearRequests();
    m_controller->write(false); // busy
    QCOMPARE(m_controller->statusText(),
             QStringLiteral("Запись не начата: дождитесь окончания текущей операции"));
    // The refusal while busy changes the status text and leaves lastError() empty, so the read
    // under way does not look failed. Its own result then replaces the status.
    QVERIFY(m_controller->lastError().isEmpty());
    QVERIFY(waitIdle());
    QVERIFY(m_controller->readCompleted());
    QCOMPARE(m_controller->statusText(), QStringLiteral("Чтение завершено"));
    m_controller->write(false);
    QVERIFY(waitIdle(30000));
    m_tacho->clearRequests();
    m_controller->write(false); // not read since
    QVERIFY(!m_controller->busy());
    QCOMPARE(m_controller->statusText(), notRead);
    // Gives a request sent by mistake the time to reach the simulator. Checked at once, the list
    // could be empty just because nothing had arrived yet.
    QTest::qWait(50);
    QVERIFY(writtenIdentifiers(m_tacho->requests()).isEmpty());
}

// The cable pulled or the tachograph switched off, before the link is up,
// while the parameters are read or while they are written: the line shows the
// cause and what to check, never the transport's counts and bytes.
void TestCalibrationController::linkFailureShowsItsCause_data()
{
    // The first column picks the moment of the fault, the second holds the exact text expected in
    // both lastError() and statusText().
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("shown");
    const QString silent =
        QStringLiteral("Тахограф не отвечает. Проверьте кабель, питание и зажигание.");
    QTest::newRow("silent from the start") << "start" << silent;
    QTest::newRow("silent while reading") << "read" << silent;
    QTest::newRow("silent while writing") << "write" << silent;
    // Here the tachograph does answer, so the text gives the refusal code in place of the advice
    // about cable, power and ignition.
    QTest::newRow("a write refused")
        << "refused"
        << "Тахограф отклонил запрос (код 0x22, условия для команды не выполнены)";
}

void TestCalibrationController::linkFailureShowsItsCause()
{
    QFETCH(QString, when);
    QFETCH(QString, shown);
    if (when == QLatin1String("start"))
        m_tacho->setSilent(true);
    if (when == QLatin1String("read"))
        m_tacho->addHandler([](const TachoRequest& request) -> std::optional<TachoReply> {
            // Service 0x22 is the read of a parameter. The other requests fall through to their
            // usual answers, so the session opens and the silence begins with the first parameter.
            if (request.sid == 0x22)
                return TachoReply::silence();
            return std::nullopt;
        });
    if (when == QLatin1String("write") || when == QLatin1String("refused")) {
        // The read and the edit must succeed before the fault is set, or the failure would belong
        // to the read. In the refused row the first 0x22 in the negative answer's code, after
        // service 0x2E, is a response code and has nothing to do with the read service of the same
        // number.
        QVERIFY(readAndWait());
        QVERIFY(m_controller->setParameterValue(QStringLiteral("VehicleRegistrationNumber"),
                                                QStringLiteral("А123ВС77")));
        if (when == QLatin1String("write"))
            m_tacho->setSilent(true);
        else
            m_tacho->setAnswer(0x2E, TachoReply::negative(0x2E, 0x22));
        m_controller->write(false);
        QVERIFY(waitIdle(30000));
    } else {
        // A read that fails at the start or partway leaves no rows behind: parameters already
        // received are not offered for editing.
        QVERIFY(!readAndWait());
        QVERIFY(!m_controller->readCompleted());
        QCOMPARE(m_controller->parameterModel()->rowCount(), 0);
    }
    QCOMPARE(m_controller->lastError(), shown);
    // For a link failure both texts are the same. A failed validation differs: there the status is
    // a short summary and lastError() has the list.
    QCOMPARE(m_controller->statusText(), m_controller->lastError());
}

// An edit that does not parse is accepted and kept as typed, so the user can go on correcting it.
// It is held against the parameter when write() validates the working copy.
void TestCalibrationController::pendingTextFailsTheValidation()
{
    QVERIFY(readAndWait());
    const QString name = QStringLiteral("kConstantOfRecordingEquipment");
    QVERIFY(m_controller->setParameterValue(name, QStringLiteral("abc")));
    QVERIFY(m_controller->lastError().isEmpty());
    QCOMPARE(m_controller->parameterValue(name), QStringLiteral("abc"));
    QCOMPARE(m_controller->values().value(name).toString(), QStringLiteral("abc"));
    QSignalSpy refused(m_controller.get(), &QmlCalibrationController::validationFailed);
    m_tacho->clearRequests();
    m_controller->write(false);
    // No wait is needed, because validation runs inside write() and emits the signal before the
    // call returns.
    QCOMPARE(refused.count(), 1);
    const QString text = refused.at(0).at(0).toString();
    QVERIFY(text.startsWith(QStringLiteral(
        "Запись не начата. Исправьте отмеченные красным параметры:\n• K (imp/km): ")));
    QCOMPARE(m_controller->lastError(), text);
    QCOMPARE(m_controller->statusText(),
             QStringLiteral("Проверка не пройдена: исправьте параметры"));
    QVERIFY(m_controller->validationErrors().contains(name));
    // A failed validation does not use up the read: the user corrects the value and writes again
    // without reading the tachograph anew.
    QVERIFY(m_controller->readCompleted());
    QVERIFY(!m_controller->busy());
    QVERIFY(writtenIdentifiers(m_tacho->requests()).isEmpty());
    // A good value takes the text's place.
    QVERIFY(m_controller->setParameterValue(name, QStringLiteral("3600")));
    QCOMPARE(m_controller->parameterValue(name), QStringLiteral("3600"));
    // The error mark goes with the edit itself; no second write() is needed to clear it.
    QVERIFY(!m_controller->validationErrors().contains(name));
}

void TestCalibrationController::kIsCopiedIntoWOnlyWhenWWasRead()
{
    QVERIFY(readAndWait());
    const QString w = QStringLiteral("wVehicleCharacteristicConstant");
    // The copy depends on W having been read, so this must hold before the edit of K can prove
    // anything.
    QVERIFY(m_controller->parameterSupported(w));
    QVERIFY(m_controller->setParameterValue(QStringLiteral("kConstantOfRecordingEquipment"),
                                            QStringLiteral("5000")));
    QCOMPARE(m_controller->parameterValue(w), QStringLiteral("5000"));

    // W refused by the tachograph: the K edit leaves it alone.
    m_tacho->setAnswer(0x22, didBytes(Codec::W), ovrant::test::TachoReply::negative(0x22, 0x31));
    // A new read on the same controller replaces the earlier result, so W, supported a moment ago,
    // is now marked as not read.
    QVERIFY(readAndWait());
    QVERIFY(!m_controller->parameterSupported(w));
    // Taken after the second read, because the comparison concerns what the edit of K does and not
    // what the read left in W.
    const QString before = m_controller->parameterValue(w);
    QVERIFY(m_controller->setParameterValue(QStringLiteral("kConstantOfRecordingEquipment"),
                                            QStringLiteral("5100")));
    QCOMPARE(m_controller->parameterValue(w), before);
}

// The same invalid number stops write(false) and lets write(true) pass: the skip takes the
// registration number out of the validation as well as out of the write.
void TestCalibrationController::registrationSkipPassesAnInvalidNumber()
{
    QVERIFY(readAndWait());
    QVERIFY(m_controller->setParameterValue(QStringLiteral("VehicleRegistrationNumber"),
                                            QStringLiteral("ЖЖЖ!!!")));
    QSignalSpy refused(m_controller.get(), &QmlCalibrationController::validationFailed);
    m_controller->write(false);
    QCOMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).toString().contains(QStringLiteral("• Регистрационный номер: ")));
    m_controller->write(true);
    // The count is still 1 from the first attempt, so the second one raised no refusal, and busy()
    // shows that it really started.
    QCOMPARE(refused.count(), 1);
    QVERIFY(m_controller->busy());
    QVERIFY(waitIdle(30000));
}

void TestCalibrationController::workshopCodeIsCheckedFromTheSettings()
{
    QVERIFY(readAndWait());
    const QString code = QStringLiteral("ReadWorkshopCodeFBU");
    QSignalSpy refused(m_controller.get(), &QmlCalibrationController::validationFailed);
    // Whatever was typed, the settings' mark is what the write stores.
    m_controller->setParameterValue(code, QStringLiteral("x"));
    // The mark is changed after the read and no parameter is edited afterwards, so a refusal shows
    // that write() takes the code from the settings at that moment.
    m_settings->setWorkshopMark(QStringLiteral("999999999"));
    m_controller->write(false);
    // The code is validated just when it would be sent, that is, when it was read and is not
    // read-only. Otherwise there is no refusal to look for and the test is skipped.
    const bool codeWritable =
        m_controller->parameterSupported(code) &&
        std::any_of(m_controller->workingParameters().begin(),
                    m_controller->workingParameters().end(), [&](const CalibrationParameter& p) {
                        return p.name == code && p.access != ParameterAccess::ReadOnly;
                    });
    if (!codeWritable)
        QSKIP("the workshop code is not written");
    QCOMPARE(refused.count(), 1);
    QVERIFY(m_controller->validationErrors().contains(code));
    m_settings->setWorkshopMark(QString::number(kWorkshopMark));
    m_controller->write(false);
    // The errors are worked out anew by each write(), so the corrected mark clears this one
    // without another read.
    QVERIFY(!m_controller->validationErrors().contains(code));
    QVERIFY(waitIdle(30000));
}

void TestCalibrationController::parameterNotReadIsRefused()
{
    // A short answer: the parameter is not read, shown with its reason.
    m_tacho->setDataIdentifier(Codec::K, QByteArray::fromHex("01"));
    // One answer of the wrong length does not fail the whole read; that parameter alone is set
    // aside with its reason.
    QVERIFY(readAndWait());
    const QString k = QStringLiteral("kConstantOfRecordingEquipment");
    QVERIFY(!m_controller->parameterSupported(k));
    QVERIFY(!m_controller->parameterNotReadReason(k).isEmpty());
    QVERIFY(m_controller->parameterNotReadReason(QStringLiteral("B6")).isEmpty());
    QAbstractItemModel* model = m_controller->parameterModel();
    int row = -1;
    // Looks the row up by its identifier text, which the model gives in capitals including the X.
    // The row number itself is not fixed, so the test does not rely on it.
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data(CalibrationParameterModel::IdentifierRole).toString() ==
            "0XF918")
            row = i;
    }
    QVERIFY(row >= 0);
    QCOMPARE(model->index(row, 0).data(CalibrationParameterModel::NotReadReasonRole).toString(),
             m_controller->parameterNotReadReason(k));
    QVERIFY(!model->index(row, 0).data(CalibrationParameterModel::EditableRole).toBool());
    // Unlike text that does not parse, which is kept for correction, an edit of a parameter that
    // was not read is turned down at once with false. The value 3600 is a good one, so the reason
    // can only be the missing read.
    QVERIFY(!m_controller->setParameterValue(k, QStringLiteral("3600")));
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Параметр %1 не прочитан из тахографа").arg(k));
    // A measured K reaches the same parameter by another way and must meet the same refusal.
    QVERIFY(!m_controller->saveMeasuredK(3600));
    QCOMPARE(m_controller->lastError(),
             QStringLiteral("Параметр %1 не прочитан из тахографа").arg(k));
}

void TestCalibrationController::keepAliveProgressIsNotShown()
{
    QSignalSpy changed(m_controller.get(), &QmlCalibrationController::stateChanged);
    QStringList shown;
    // Collects the status text at each change, because progress texts are soon replaced and could
    // not be seen by looking at the end.
    connect(m_controller.get(), &QmlCalibrationController::stateChanged, this,
            [&] { shown << m_controller->statusText(); });
    QVERIFY(readAndWait());
    // Shows that the progress of the read did come through, so its absence later is not due to
    // progress texts being lost altogether.
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QString& s) {
        return s.startsWith(QStringLiteral("Вычитывается"));
    }));
    // The keep-alive runs every two seconds on an open session.
    QTest::qWait(2300);
    QCOMPARE(m_controller->statusText(), QStringLiteral("Чтение завершено"));
    // Proves that a 0x3E request was really sent; without one, the unchanged status above would
    // mean nothing.
    QVERIFY(indexOfRequest(m_tacho->requests(), 0x3E, {}) >= 0);
}

void TestCalibrationController::lostKeepAliveShowsTheReconnectText()
{
    QVERIFY(readAndWait());
    m_tacho->setSilent(true);
    // The test starts no operation here: the loss is found by the keep-alive timer alone, so the
    // limit has to be well above its two-second period.
    QVERIFY(QTest::qWaitFor([this] { return !m_controller->lastError().isEmpty(); }, 10000));
    QCOMPARE(
        m_controller->lastError(),
        QStringLiteral("Не удалось подтвердить связь с тахографом. Проверьте, что он включён и "
                       "соединение активно, затем подключитесь повторно."));
    QCOMPARE(m_controller->statusText(), m_controller->lastError());
    // Losing the link after a completed read keeps what was read, in contrast to a read that fails
    // on its way.
    QVERIFY(m_controller->readCompleted());
    bool logged = false;
    // The user sees advice, while the log keeps the technical cause. The message is compared up to
    // its colon, since the cause that follows can vary.
    for (const QJsonObject& entry : m_log.entries(QStringLiteral("calibration"))) {
        logged =
            logged ||
            (entry.value(QStringLiteral("operation")).toString() == "tester-present" &&
             entry.value(QStringLiteral("message"))
                 .toString()
                 .startsWith(QStringLiteral("Не удалось поддержать диагностическую сессию: ")));
    }
    QVERIFY(logged);
}

void TestCalibrationController::stopDuringAReadWaitsForTheJob()
{
    // The stop may fall on any request of the read, the session request
    // included; the next read must find a clean line each time.
    for (int round = 0; round < rounds(); ++round) {
        m_tacho->clearRequests();
        // The slow answers stretch the read, so that the stop below lands in the middle of it and
        // not after its end.
        m_tacho->setResponseDelay(30);
        m_controller->read();
        QVERIFY(m_tacho->waitForRequests(10, 10000));
        m_controller->stop();
        // Checked without a return to the event loop, so stop() must have waited for the job and
        // settled the state before it returned.
        QVERIFY(!m_controller->busy());
        QVERIFY(!m_controller->readCompleted());
        QVERIFY(!m_controller->connected());
        QVERIFY(!m_controller->impulseCounting());
        QCOMPARE(m_controller->parameterModel()->rowCount(), 0);
        QCOMPARE(m_controller->statusText(), QStringLiteral("Связь закрыта"));
        // Nothing of the stopped read comes through afterwards.
        QTest::qWait(200);
        // The event loop has run for 200 ms. A result or progress text still queued from the
        // stopped job would have been delivered by now and would have replaced this text.
        QCOMPARE(m_controller->statusText(), QStringLiteral("Связь закрыта"));
        QVERIFY(!m_controller->readCompleted());
        // The job must have let go of the port as well, or the next read could not open it.
        QVERIFY(ovrant::calibration::test::portIsFree(m_tacho->portName()));
        QVERIFY2(
            readAndWait(),
            qPrintable(QStringLiteral("round %1: %2").arg(round).arg(m_controller->lastError())));
        // Closes the link again, so that the next round also starts by opening the port.
        m_controller->stop();
    }
}

void TestCalibrationController::stopDuringAWriteLetsTheWriteFinish()
{
    QVERIFY(readAndWait());
    // Taken before the stop, because stop() empties the parameter list.
    const QList<quint16> expected = writableRead(m_controller->workingParameters());
    const int rowsBefore = int(ovrant::storage::CalibrationRepository().allCalibrations().size());
    m_tacho->clearRequests();
    m_tacho->setResponseDelay(20);
    m_controller->write(false);
    // Three parameters on the line show that the write is under way; the delay of 20 ms for each
    // answer keeps it from ending before stop() is called.
    QVERIFY(QTest::qWaitFor([this] { return writtenIdentifiers(m_tacho->requests()).size() >= 3; },
                            20000));
    m_controller->stop();
    QVERIFY(!m_controller->writeInProgress());
    // stop() breaks off a read but must let a write run to its end: a calibration cut in the
    // middle would leave the tachograph with a mix of old and new values. The complete list must
    // therefore be there when stop() returns.
    QCOMPARE(writtenIdentifiers(m_tacho->requests()), expected);
    const QList<QVariantMap> rows = ovrant::storage::CalibrationRepository().allCalibrations();
    // The journal gets its row too before stop() returns, and exactly one.
    QCOMPARE(int(rows.size()), rowsBefore + 1);
    bool written = false;
    for (const QVariantMap& row : rows)
        written = written || row.value(QStringLiteral("WriteResult")).toInt() == 1;
    QVERIFY(written);
    QVERIFY(!m_controller->readCompleted());
    QVERIFY(!m_controller->busy());
    QCOMPARE(m_controller->statusText(), QStringLiteral("Связь закрыта"));
}

void TestCalibrationController::writeBlocksTheProgramsClose()
{
    // The application controller brings its own calibration controller, which opens the same port,
    // so the rig's one must be gone first.
    m_controller.reset();
    QmlAppController app(QStringList{QStringLiteral("ovrant")}, nullptr);
    app.settings()->setScanPorts(false);
    app.settings()->setCalibrationPort(m_tacho->portName());
    app.settings()->setUsePelrin(false);
    app.settings()->setWorkshopMark(QString::number(kWorkshopMark));
    QmlCalibrationController* calibration = app.calibration();
    // The rig gave the short waits to its own controller; this one needs them set again.
    ovrant::calibration::CalibrationTimings timings = ovrant::calibration::test::shortTimings();
    timings.writePacingMs = 1;
    calibration->setTimings(timings);
    calibration->read();
    // waitIdle() and readAndWait() work on m_controller, which is null by now, so the waits are
    // written out here.
    QVERIFY(QTest::qWaitFor([&] { return !calibration->busy(); }, 15000));
    QVERIFY2(calibration->readCompleted(), qPrintable(calibration->lastError()));
    QVERIFY(app.closeBlockedReason().isEmpty());
    m_tacho->setResponseDelay(10);
    calibration->write(false);
    // Closing must be barred from the moment write() returns, before the event loop runs, so that
    // a close request cannot slip in ahead of it.
    QCOMPARE(app.closeBlockedReason(), QmlAppController::kCloseBlockedText);
    QVERIFY(QTest::qWaitFor([&] { return !calibration->busy(); }, 30000));
    QVERIFY2(calibration->lastError().isEmpty(), qPrintable(calibration->lastError()));
    QVERIFY(app.closeBlockedReason().isEmpty());
}

void TestCalibrationController::writeNotJournalledIsNoSuccess()
{
    QVERIFY(readAndWait());
    m_tacho->setResponseDelay(10);
    // The disk fills once the parameters go out.
    std::unique_ptr<ovrant::test::FileSizeLimit> fullDisk;
    connect(m_controller.get(), &QmlCalibrationController::stateChanged, this, [&] {
        // The limit begins with the first text that names a parameter being written, so whatever
        // is stored before that still succeeds. The check of fullDisk keeps later progress texts
        // from setting it again.
        if (!fullDisk && m_controller->statusText().startsWith(QStringLiteral("Записывается DID")))
            fullDisk = std::make_unique<ovrant::test::FileSizeLimit>(1);
    });
    QSignalSpy succeeded(m_controller.get(), &QmlCalibrationController::writeSucceeded);
    m_controller->write(false);
    QVERIFY(waitIdle(30000));
    // The state is noted and the limit dropped before the checks, since a failing check returns
    // from the function and its output may itself go to a file.
    const bool limited = fullDisk && fullDisk->active();
    fullDisk.reset();
    QVERIFY(limited);
    QCOMPARE(succeeded.count(), 0);
    // The message has to say both things: the tachograph already holds the new calibration, and
    // the record of it is missing. A plain failure text would hide the first.
    QVERIFY2(m_controller->lastError().startsWith(
                 QStringLiteral("Калибровка записана в тахограф, но журнал не сохранён: ")),
             qPrintable(m_controller->lastError()));
    QCOMPARE(m_controller->statusText(), m_controller->lastError());
    QVERIFY(!m_controller->readCompleted());
}

// The local-time offset shown and written is the one the tachograph holds:
// a write that changes nothing else leaves its clock alone.
void TestCalibrationController::localTimeOffsetComesFromTheRead_data()
{
    // Both parts carry the sign of the offset, so -2:30 is -2 hours and -30 minutes.
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::newRow("+5:00") << 5 << 0;
    QTest::newRow("-2:30") << -2 << -30;
    QTest::newRow("+3:00") << 3 << 0;
}

void TestCalibrationController::localTimeOffsetComesFromTheRead()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    // 10:30:00 01.06.2024, then the minute and hour offsets (bias 125).
    QByteArray clock = QByteArray::fromHex("001E0A0604270000");
    // For -2:30 the minute byte is 125 - 30 = 95 and the hour byte 125 - 2 = 123; for +5:00 they
    // are 125 and 130. The zeros in the last two places above are always replaced.
    clock[6] = char(125 + minutes);
    clock[7] = char(125 + hours);
    m_tacho->setDataIdentifier(Codec::TD, clock);
    QVERIFY(readAndWait());
    // The settings are not touched here, and three different offsets have to come back, so a fixed
    // default could not pass all rows.
    QCOMPARE(m_controller->localTimeHour(), hours);
    QCOMPARE(m_controller->localTimeMinute(), minutes);
    m_tacho->clearRequests();
    m_controller->write(false);
    QVERIFY(waitIdle(30000));
    QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
    // The clock is sent when it was changed. If the offset were taken from elsewhere, it would
    // differ from the one read and count as a change.
    QVERIFY(!writtenIdentifiers(m_tacho->requests()).contains(Codec::TD));
}

// The success dialog names every parameter the write left as it was on the
// tachograph, with the reason: not read, its read refused; the registration
// skip stays in the first line.
void TestCalibrationController::successListsWhatWasNotWritten_data()
{
    QTest::addColumn<bool>("skip");
    QTest::newRow("registration written") << false;
    QTest::newRow("registration skipped") << true;
}

void TestCalibrationController::successListsWhatWasNotWritten()
{
    // Sets up two ways of not being read: SPEED gets a negative answer, while L gets a positive
    // one that holds the identifier and no value, hence the 0 bytes in its reason.
    QFETCH(bool, skip);
    m_tacho->setAnswer(0x22, didBytes(Codec::SPEED),
                       ovrant::test::TachoReply::negative(0x22, 0x31));
    m_tacho->setAnswer(0x22, didBytes(Codec::L),
                       ovrant::test::TachoReply::positive(0x62, didBytes(Codec::L)));
    QVERIFY(readAndWait());
    QSignalSpy succeeded(m_controller.get(), &QmlCalibrationController::writeSucceeded);
    m_controller->write(skip);
    QVERIFY(waitIdle(30000));
    QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
    QCOMPARE(succeeded.count(), 1);
    const QStringList lines = succeeded.at(0).at(0).toString().split(QLatin1Char('\n'));
    // value() gives an empty string past the end of the list, so a message that is too short fails
    // the comparison with the heading instead of breaking off the run.
    QCOMPARE(lines.value(0), skip ? QStringLiteral("Настройки тахографа успешно записаны. Рег. "
                                                   "номер не изменялся.")
                                  : QStringLiteral("Настройки тахографа успешно записаны."));
    QCOMPARE(lines.value(1), QString());
    QCOMPARE(lines.value(2), QStringLiteral("Не записаны, остались в тахографе без изменений:"));
    QVERIFY2(
        lines.contains(QStringLiteral("• Максимальная скорость: тахограф отклонил его чтение")),
        qPrintable(lines.join(" | ")));
    bool lListed = false;
    for (const QString& line : lines)
        lListed = lListed || line.startsWith(QStringLiteral(
                                 "• L (мм): не прочитан (ответ тахографа короче значения: 0 байт"));
    QVERIFY2(lListed, qPrintable(lines.join(" | ")));
    // The list in the dialog must agree with the line: what it calls unchanged was not sent.
    QVERIFY(!writtenIdentifiers(m_tacho->requests()).contains(Codec::SPEED));
    QVERIFY(!writtenIdentifiers(m_tacho->requests()).contains(Codec::L));
}

// The class is declared in this source file and not in a header, so the moc output for its
// Q_OBJECT has to be included after it.
OVRANT_GUI_TEST_MAIN(TestCalibrationController)
#include "tst_calibration_controller.moc"
