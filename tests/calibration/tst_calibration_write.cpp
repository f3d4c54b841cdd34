// The calibration write against a simulated tachograph: the parameters sent in
// the programming session, the journal row filled as they go out, the abort
// path, the device's permission, and the clock and odometer that are sent only
// when the user changed them.

#include "calibration/calibration_parameter_codec.h"
#include "calibration/calibration_worker.h"
#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "calibration_test_rows.h"
#include "file_size_limit.h"
#include "identification_answer.h"
#include "storage/app_paths.h"
#include "storage/calibration_repository.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::storage::CalibrationRepository;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoRequest;
using ovrant::test::TachoSimulator;
using Codec = CalibrationParameterCodec;

namespace {

// 4242 is 0x1092, the two bytes expected in the tachograph's workshop parameter after a write.
constexpr int kWorkshopMark = 4242;

// Stands in for the current date in the codec, so that results that depend on today do not change
// with the day the tests run.
QDate fixedToday()
{
    return QDate(2024, 6, 1);
}

// The identifiers of the WriteDataByIdentifier requests, in the order sent.
QList<quint16> writtenIdentifiers(const QList<TachoRequest>& requests)
{
    QList<quint16> out;
    for (const TachoRequest& request : requests) {
        // A write carries the identifier and then the value, hence at least two bytes, where a
        // read request has exactly two. The quint8 casts matter: a signed char of 0x80 or more
        // would otherwise spread ones over the upper byte.
        if (request.sid == 0x2E && request.data.size() >= 2)
            out.append(quint16((quint8(request.data.at(0)) << 8) | quint8(request.data.at(1))));
    }
    return out;
}

// The writable rows of the table in table order, without the clock and the
// odometer (sent only when changed).
QList<quint16> writableIdentifiers()
{
    // Built from the codec's own table, so the expected list follows when a row is added or its
    // access changes. Callers remove the rows their case leaves out.
    QList<quint16> out;
    for (const CalibrationParameter& parameter : Codec::descriptors()) {
        if (parameter.access != ParameterAccess::ReadOnly && parameter.did != Codec::TD &&
            parameter.did != Codec::ODOMETER)
            out.append(parameter.did);
    }
    return out;
}

// The position serves for the workflow's parameter list too, which keeps the table's order. An
// identifier outside the table gives -1, and callers use the result unchecked, so pass only
// identifiers the table has.
int indexOf(quint16 did)
{
    const QList<CalibrationParameter> table = Codec::descriptors();
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).did == did)
            return i;
    }
    return -1;
}

// Compared before and after a refused write to show that no journal record was opened.
int journalRows()
{
    return int(CalibrationRepository().allCalibrations().size());
}

} // namespace

class TestCalibrationWrite : public QObject, protected CalibrationWorkflowRig {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void writeSendsEveryWritableParameterAndClosesTheRecord();
    void clockAndOdometerOnlyWhenChanged_data();
    void clockAndOdometerOnlyWhenChanged();
    void refusalAtTheThirdWritableParameter();
    void clockWrittenIsTheMomentOfWriting();
    void parameterNotReadIsNeverWrittenBack();
    void readOnlyParameterIsNeitherCheckedNorWritten();
    void skippedRegistrationNumber();
    void refusedChecksSendNothing();
    void writeWithoutReadFails();
    void deviceMustPermitCalibration_data();
    void deviceMustPermitCalibration();
    void securityAccessAskingForAKeyStops();
    void refusedProgrammingSessionClosesTheRecord();
    void journalThatCannotOpenKeepsTheSessionAlive();
    void journalFailingAfterItsRecordOpenedFailsTheWrite();
    void stopFromAnotherThreadAbortsTheWrite();
    void timeDateCorrectionsAndIndexedInput();
    void workerIdentifiesReadsAndWrites();
    void workerWriteFailuresCarryTheirKind_data();
    void workerWriteFailuresCarryTheirKind();

private:
    bool identifyAndRead();

    // What the simulated tachograph reports about its module and its left card slot. The handler
    // set in init() reads both at each identification request, so a test can change them any time
    // before it identifies the device.
    quint8 m_moduleStatus = 0x01;
    quint8 m_leftSlot = 2;
};

void TestCalibrationWrite::initTestCase()
{
    // The source is static in the codec and applies to all tests of this class, so
    // cleanupTestCase() has to take it away again.
    Codec::setTodaySource(&fixedToday);
}

void TestCalibrationWrite::cleanupTestCase()
{
    Codec::setTodaySource(nullptr);
}

// Runs before each test and each data row, so every case starts with a fresh simulator, stored
// values that pass the input rules, a module status and card that permit calibration, and a
// configured but unopened workflow.
void TestCalibrationWrite::init()
{
    m_moduleStatus = 0x01;
    m_leftSlot = 2;
    CalibrationTimings timings = shortTimings();
    // shortTimings() leaves this wait alone, and it would add up over a whole table of writes.
    timings.writePacingMs = 1;
    QVERIFY(startRig(timings));
    // Values that every input rule accepts, so that a write goes ahead.
    m_tacho->setDataIdentifier(Codec::CAN1_INTERVAL, hex("00"));
    m_tacho->setDataIdentifier(Codec::CAN2_INTERVAL, hex("01"));
    m_tacho->setDataIdentifier(Codec::BRIGHTNESS, hex("02"));
    // The handler sees requests before the default answers matter to it: returning nullopt leaves
    // a request to the rest of the simulator. It captures this rather than copies of the fields,
    // so later changes to m_moduleStatus and m_leftSlot take effect.
    m_tacho->addHandler([this](const TachoRequest& request) -> std::optional<TachoReply> {
        // The speed-source parameter shares its identifier with the search:
        // a write of anything but the search's start stores the parameter.
        if (request.sid == 0x2E && request.data.startsWith(didBytes(Codec::SOURCE_SPEED)) &&
            request.data.mid(2) != hex("00AA")) {
            // Stored by hand because the handler answers in place of the simulator; otherwise the
            // written value would be lost. The reply is the service number plus 0x40, so 0x2E
            // gives 0x6E, followed by the two identifier bytes.
            m_tacho->setDataIdentifier(Codec::SOURCE_SPEED, request.data.mid(2));
            return TachoReply::positive(0x6E, request.data.left(2));
        }
        if (request.sid != 0x16)
            return std::nullopt;
        // The answer depends on the line rate the request came in at, so that rate is passed on
        // with the status and the slot.
        return TachoReply::positive(0x56, ovrant::test::identificationAnswer(request.lineBaud, 1333,
                                                                             m_moduleStatus, 2,
                                                                             m_leftSlot));
    });
    // Neither the master card nor the module number is set here. The journal must then take both
    // from the identified device, which the first write test checks.
    CalibrationSettings settings = directSettings(m_tacho->portName());
    settings.workshopMark = kWorkshopMark;
    settings.workshopName = QStringLiteral("Мастерская");
    settings.workshopAddress = QStringLiteral("101000, Москва, Мясницкая 1");
    m_workflow->configure(settings);
}

void TestCalibrationWrite::cleanup()
{
    stopRig();
}

// Brings the workflow to the state a write needs. The order matters: identification opens the port
// itself and is refused once readCalibration() holds the link. On failure the reason goes to the
// test log, since callers check only the bool.
bool TestCalibrationWrite::identifyAndRead()
{
    QString error;
    if (!m_workflow->identifyDevice(&error)) {
        qWarning("identify: %s", qPrintable(error));
        return false;
    }
    if (!m_workflow->readCalibration(&error)) {
        qWarning("read: %s", qPrintable(error));
        return false;
    }
    // Drops the requests of the identification and the read, so that tests can index and count the
    // requests of the write alone.
    m_tacho->clearRequests();
    return true;
}

// The complete successful path: programming session, SecurityAccess, the writable parameters in
// table order, StopCommunication, then the closed port and the finished journal record.
void TestCalibrationWrite::writeSendsEveryWritableParameterAndClosesTheRecord()
{
    QVERIFY(identifyAndRead());
    QSignalSpy progress(m_workflow, &CalibrationWorkflow::progress);
    // Filled beforehand to show that a successful write empties the text and does not leave an old
    // message standing.
    QString error = QStringLiteral("stale");
    QVERIFY2(m_workflow->writeCalibration(&error, false), qPrintable(error));
    QVERIFY(error.isEmpty());

    const QList<TachoRequest> requests = m_tacho->requests();
    // The session has to be opened before access is requested, and both before the first
    // parameter, so the positions of the requests are checked and not just their presence.
    QCOMPARE(requests.at(0).sid, quint8(0x10));
    QCOMPARE(requests.at(0).data, QByteArray(1, char(0x85)));
    QCOMPARE(requests.at(1).sid, quint8(0x27));
    QCOMPARE(requests.at(1).data, QByteArray(1, char(0x7D)));
    QCOMPARE(writtenIdentifiers(requests), writableIdentifiers());
    QCOMPARE(requests.last().sid, quint8(0x82));
    // The workshop code of the settings, whatever the tachograph held.
    QCOMPARE(m_tacho->dataIdentifier(Codec::WORKSHOP), hex("1092"));
    QCOMPARE(progress.first().at(0).toString(), QStringLiteral("Запрашиваем SecurityAccess"));

    // A successful write ends the session, and the values read no longer count as read. Another
    // write therefore needs a new read first.
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(!m_workflow->isSessionRead());
    QVERIFY(portIsFree(m_tacho->portName()));

    // recordId() still names the record after the link is closed. In WriteResult 1 stands for
    // success and 0 for failure, with the text in WriteError.
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 1);
    QCOMPARE(row.value("WriteError").toString(), QStringLiteral("Успешно"));
    QCOMPARE(row.value("CalibrationPurpose").toInt(), 4);
    QCOMPARE(row.value("WorkshopCodeFBU").toInt(), kWorkshopMark);
    QCOMPARE(row.value("WorkshopName").toString(), QStringLiteral("Мастерская"));
    QCOMPARE(row.value("VuSerialNumber").toString(), QStringLiteral("12345678"));
    QCOMPARE(row.value("VehicleIdentificationNumber").toString(),
             QStringLiteral("WVWZZZ1JZXW000001"));
    QVERIFY(!row.value("PTO_RestValue").isNull());
    // Known from the device, since the settings name neither.
    QCOMPARE(row.value("MasterCardNumber").toString(), QStringLiteral("EB20000002000005"));
    QCOMPARE(row.value("SkziNumber").toString(), QStringLiteral("SKZI12-0042"));
}

void TestCalibrationWrite::clockAndOdometerOnlyWhenChanged_data()
{
    QTest::addColumn<bool>("changeClock");
    QTest::addColumn<bool>("changeOdometer");
    QTest::newRow("neither changed") << false << false;
    QTest::newRow("clock corrections changed") << true << false;
    QTest::newRow("odometer edited") << false << true;
}

// Setting corrections equal to the present ones must not mark the clock as changed. The
// expectation is exact in both directions: each of the two parameters is sent if and only if its
// own value was changed.
void TestCalibrationWrite::clockAndOdometerOnlyWhenChanged()
{
    QFETCH(bool, changeClock);
    QFETCH(bool, changeOdometer);
    QVERIFY(identifyAndRead());
    // The page sets the corrections before every write, changed or not.
    const int hour = m_workflow->timeDateCorrectionHour();
    const int minute = m_workflow->timeDateCorrectionMinute();
    // One hour less is a real change; passing back the hour that was read is not.
    m_workflow->setTimeDateCorrections(changeClock ? hour - 1 : hour, minute);
    if (changeOdometer) {
        QString error;
        QVERIFY2(
            m_workflow->setDisplayValue(indexOf(Codec::ODOMETER), QStringLiteral("250"), &error),
            qPrintable(error));
    }
    const QByteArray clockBefore = m_tacho->dataIdentifier(Codec::TD);
    QString error;
    QVERIFY2(m_workflow->writeCalibration(&error, false), qPrintable(error));

    const QList<quint16> written = writtenIdentifiers(m_tacho->requests());
    QCOMPARE(written.contains(Codec::TD), changeClock);
    QCOMPARE(written.contains(Codec::ODOMETER), changeOdometer);
    if (changeClock) {
        // The clock is the first row of the table, so it goes out ahead of the workshop code when
        // it is sent at all.
        QCOMPARE(written.first(), Codec::TD); // table order: the clock first
        QVERIFY(m_tacho->dataIdentifier(Codec::TD) != clockBefore);
    }
    // The stored bytes before the edit are 000000C8, that is 200. The test asks only that they
    // changed, and says nothing about how the typed 250 is scaled.
    if (changeOdometer)
        QVERIFY(m_tacho->dataIdentifier(Codec::ODOMETER) != hex("000000C8"));
    else
        QCOMPARE(m_tacho->dataIdentifier(Codec::ODOMETER), hex("000000C8"));
}

void TestCalibrationWrite::refusalAtTheThirdWritableParameter()
{
    // Writable in table order: TimeDate, the workshop code, the VIN.
    QVERIFY(identifyAndRead());
    // Changing the hour makes the clock part of this write. Without it the VIN would be the second
    // parameter sent, not the third.
    m_workflow->setTimeDateCorrections(m_workflow->timeDateCorrectionHour() + 1, 0);
    // The answer is tied to the identifier, so other writes still succeed. The code 0x31 means
    // request out of range.
    m_tacho->setAnswer(0x2E, didBytes(Codec::VIN), TachoReply::negative(0x2E, 0x31));
    QString error;
    QVERIFY(!m_workflow->writeCalibration(&error, false));
    // The message names the parameter that failed and then gives the link's own error, and the
    // same text has to reach the journal.
    const QString expected =
        QStringLiteral("Ошибка записи параметра vehicleIdentificationNumber: TACHOGRAPH "
                       "NEGATIVE RESPONSE: SID=0X2E NRC=0X31");
    QCOMPARE(error, expected);

    const QList<TachoRequest> requests = m_tacho->requests();
    // The refused parameter is the last one attempted. The write does not go on with the rest of
    // the table, but the link is still closed in order with 0x82.
    QCOMPARE(writtenIdentifiers(requests),
             (QList<quint16>{Codec::TD, Codec::WORKSHOP, Codec::VIN}));
    QCOMPARE(requests.last().sid, quint8(0x82));
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(portIsFree(m_tacho->portName()));

    // The record is opened before the first request and filled as the write proceeds, so a failed
    // write leaves a partial row with WriteResult 0 and not an empty one.
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 0);
    QCOMPARE(row.value("WriteError").toString(), expected);
    // The columns of the parameters before it, read-only ones included.
    QVERIFY(!row.value("TimeDate").isNull());
    QCOMPARE(row.value("WorkshopCodeFBU").toInt(), kWorkshopMark);
    QCOMPARE(row.value("VuSerialNumber").toString(), QStringLiteral("12345678"));
    QVERIFY(!row.value("VuPartNumber").isNull());
    QVERIFY(!row.value("VerifyDate").isNull());
    // Nothing of it or after it.
    for (const char* column : {"VehicleIdentificationNumber", "VehicleRegistrationNation",
                               "KConstantOfRecordingEquipment", "PTO_RestValue", "EnableDM1",
                               "MasterCardNumber", "SkziNumber"})
        QVERIFY2(row.value(column).isNull(), column);
}

// The clock sent must be the one read plus the time that has passed since, or the tachograph would
// be set back by as long as the user spent editing.
void TestCalibrationWrite::clockWrittenIsTheMomentOfWriting()
{
    QVERIFY(identifyAndRead());
    const int at = indexOf(Codec::TD);
    const QDateTime read = m_workflow->parameters().at(at).value.toDateTime();
    QVERIFY(read.isValid());
    QElapsedTimer editing;
    editing.start();
    // Longer than a second, because the value sent has no finer step: a shorter wait could pass
    // without any visible advance.
    QTest::qWait(1300); // the user edits the offsets meanwhile
    const int hour = m_workflow->timeDateCorrectionHour() - 1;
    m_workflow->setTimeDateCorrections(hour, 15);
    QString error;
    QVERIFY2(m_workflow->writeCalibration(&error, false), qPrintable(error));
    const qint64 spent = editing.elapsed();

    // A fresh table row decoded from the bytes the tachograph now holds, so the check rests on
    // what was sent and not on the workflow's own copy.
    CalibrationParameter sent = Codec::descriptors().at(at);
    QVERIFY2(Codec::decode(sent, m_tacho->dataIdentifier(Codec::TD), &error), qPrintable(error));
    const qint64 advanced = read.msecsTo(sent.value.toDateTime());
    // Whole seconds on the wire; the read itself took well under a second.
    QVERIFY2(advanced >= 1000 && advanced <= spent + 1000,
             qPrintable(QStringLiteral("advanced %1 ms, %2 ms spent").arg(advanced).arg(spent)));
    QCOMPARE(sent.hourCorrection, hour);
    QCOMPARE(sent.minuteCorrection, 15);
    // The journal and the kept outcome hold the clock that went out.
    QCOMPARE(m_workflow->lastWrite().parameters.at(at).value.toDateTime().toSecsSinceEpoch(),
             sent.value.toDateTime().toSecsSinceEpoch());
}

void TestCalibrationWrite::parameterNotReadIsNeverWrittenBack()
{
    // One data byte, where this parameter takes two (3000 is stored as 0BB8). The read as a whole
    // still succeeds and only this row is marked notRead.
    m_tacho->setAnswer(0x22, didBytes(Codec::K),
                       TachoReply::positive(0x62, didBytes(Codec::K) + hex("1F")));
    QVERIFY(identifyAndRead());
    QVERIFY(m_workflow->parameters().at(indexOf(Codec::K)).notRead);
    QString error;
    QVERIFY2(m_workflow->writeCalibration(&error, false), qPrintable(error));
    QList<quint16> expected = writableIdentifiers();
    // A row that was not read holds no value of the device, so writing it would overwrite a real
    // setting with a default. It is left out of the requests and its journal column stays null,
    // yet the write counts as successful.
    expected.removeAll(Codec::K);
    QCOMPARE(writtenIdentifiers(m_tacho->requests()), expected);
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 1);
    QVERIFY(row.value("KConstantOfRecordingEquipment").isNull());
    QVERIFY(!row.value("VehicleIdentificationNumber").isNull());
}

// A read-only parameter goes through neither the input rules nor the write,
// whatever its value: the table's read-only rows have no rule of their own,
// so the case is built from a row that has one, made read-only.
void TestCalibrationWrite::readOnlyParameterIsNeitherCheckedNorWritten()
{
    QVERIFY(identifyAndRead());
    // A reference into the workflow's own list, so the edits below act on the very row that
    // writeCalibration() will look at.
    CalibrationParameter& k = m_workflow->parameters()[indexOf(Codec::K)];
    k.access = ParameterAccess::ReadOnly;
    k.value = QStringLiteral("-5");
    k.modified = true;
    QString rule;
    // The rule itself ignores the access and still refuses the value. The write succeeding below
    // therefore shows that it passes over read-only rows before applying the rules.
    QVERIFY(!Codec::validate(k, &rule)); // a writable K would be refused
    QString error;
    QVERIFY2(m_workflow->writeCalibration(&error, false), qPrintable(error));
    QList<quint16> expected = writableIdentifiers();
    expected.removeAll(Codec::K);
    QCOMPARE(writtenIdentifiers(m_tacho->requests()), expected);
}

void TestCalibrationWrite::skippedRegistrationNumber()
{
    QVERIFY(identifyAndRead());
    const int index = indexOf(Codec::VRN);
    m_workflow->parameters()[index].value = QStringLiteral("@@@"); // refused by its rule
    QSignalSpy progress(m_workflow, &CalibrationWorkflow::progress);
    QString error;
    // The second argument is the user's consent to leave out the registration number. It takes the
    // row out of the input check as well, or the invalid value set above would stop the write.
    QVERIFY2(m_workflow->writeCalibration(&error, true), qPrintable(error));

    QVERIFY(!writtenIdentifiers(m_tacho->requests()).contains(Codec::VRN));
    bool reported = false;
    for (const auto& signal : progress) {
        if (signal.at(0).toString() ==
            QStringLiteral("Запись рег. номера пропущена по подтверждению пользователя")) {
            reported = true;
            // The step reported with the message counts from 1, so the row at index i is reported
            // as i + 1. A skipped row still takes its step.
            QCOMPARE(signal.at(1).toInt(), index + 1);
        }
    }
    QVERIFY(reported);
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 1);
    QVERIFY(row.value("VehicleRegistrationNumber").isNull());
    // Only the number is skipped. The registration nation is a separate parameter and is still
    // written and recorded.
    QVERIFY(!row.value("VehicleRegistrationNation").isNull());
}

// All rows are checked before anything is sent, so one attempt names every faulty parameter and
// leaves the tachograph and the journal untouched.
void TestCalibrationWrite::refusedChecksSendNothing()
{
    QVERIFY(identifyAndRead());
    m_workflow->parameters()[indexOf(Codec::VRN)].value = QStringLiteral("@@@");
    m_workflow->parameters()[indexOf(Codec::K)].value = QStringLiteral("-5");
    const int rows = journalRows();
    QString error;
    QVERIFY(!m_workflow->writeCalibration(&error, false));
    const QStringList lines = error.split(QLatin1Char('\n'));
    // One heading and one line for each refused parameter, in table order: the registration number
    // comes before K although neither was marked as modified.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Запись не начата. Исправьте параметры:"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("VehicleRegistrationNumber: ")),
             qPrintable(error));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("kConstantOfRecordingEquipment: ")),
             qPrintable(error));
    // Gives a request sent late the time to arrive, so that the empty list means something.
    QTest::qWait(30);
    QVERIFY(m_tacho->requests().isEmpty());
    QCOMPARE(journalRows(), rows);
    // The link and its keep-alive stay up, so the values can be corrected and written without
    // reading again.
    QVERIFY(m_workflow->isConnected());
    QVERIFY(m_workflow->testerPresentRunning());
}

// The device is not identified here either, yet the message speaks of the missing read: that check
// comes before the one for permission.
void TestCalibrationWrite::writeWithoutReadFails()
{
    const int rows = journalRows();
    QString error;
    QVERIFY(!m_workflow->writeCalibration(&error, false));
    QCOMPARE(error, QStringLiteral("Сначала необходимо прочитать параметры тахографа"));
    QVERIFY(m_tacho->requests().isEmpty());
    QCOMPARE(journalRows(), rows);
}

// In the column record, none means no identification, other a device identified on a different
// port, and this the device on the port in use. The first two give the same message, because a
// record of another port counts as no record.
void TestCalibrationWrite::deviceMustPermitCalibration_data()
{
    QTest::addColumn<QString>("record"); // none, this port, another port
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("leftSlot");
    QTest::addColumn<QString>("error");
    const QString unknown = QStringLiteral("Тахограф не опознан: запись калибровки не разрешена");
    QTest::newRow("not identified") << "none" << 0x01 << 2 << unknown;
    QTest::newRow("record of another port") << "other" << 0x01 << 2 << unknown;
    // Status 0x0F reads as activated, and slot value 0 as no master card. With the value 2, as in
    // the next row, the card is reported in the left slot.
    QTest::newRow("activated module, no master card")
        << "this" << 0x0F << 0
        << QStringLiteral("Тахограф не разрешает запись калибровки: СКЗИ — Активированный; "
                          "карта — Вставьте карту мастера");
    // The master card is present here, so an expired module is enough to refuse the write on its
    // own.
    QTest::newRow("expired module")
        << "this" << 0x1F << 2
        << QStringLiteral("Тахограф не разрешает запись калибровки: СКЗИ — Истек срок; карта — "
                          "Левый слот. №: EB20000002000005");
}

// Permission is decided from the identification made before the read. A refusal comes before the
// journal record and before any request, and leaves the link up with its keep-alive running.
void TestCalibrationWrite::deviceMustPermitCalibration()
{
    QFETCH(QString, record);
    QFETCH(int, status);
    QFETCH(int, leftSlot);
    QFETCH(QString, error);
    // Set before identifyDevice(), because the handler puts them into the answer at that moment.
    m_moduleStatus = quint8(status);
    m_leftSlot = quint8(leftSlot);
    QString text;
    if (record != QLatin1String("none"))
        QVERIFY2(m_workflow->identifyDevice(&text), qPrintable(text));
    // Only the port of the stored record is changed, so status and card would still permit the
    // write. The refusal rests on the port alone.
    if (record == QLatin1String("other")) {
        ovrant::protocol::DownloadDeviceInfo elsewhere = m_workflow->deviceInfo();
        elsewhere.port = QStringLiteral("/dev/ttyUSB7");
        m_workflow->setDeviceInfo(elsewhere);
    }
    QVERIFY2(m_workflow->readCalibration(&text), qPrintable(text));
    // The probe opens the port itself: not while the link holds it.
    QVERIFY(!m_workflow->identifyDevice(&text));
    QCOMPARE(text, QStringLiteral("Тахограф опознаётся до открытия связи с ним"));
    // Clears away the requests of the identification and the read, so that the empty list below
    // speaks for the write.
    m_tacho->clearRequests();
    const int rows = journalRows();

    QVERIFY(!m_workflow->writeCalibration(&text, false));
    QCOMPARE(text, error);
    QTest::qWait(30);
    QVERIFY(m_tacho->requests().isEmpty());
    QCOMPARE(journalRows(), rows);
    QVERIFY(m_workflow->isConnected());
    QVERIFY(m_workflow->testerPresentRunning());
}

void TestCalibrationWrite::securityAccessAskingForAKeyStops()
{
    QVERIFY(identifyAndRead());
    // The bytes after 7D are a seed that the tester would have to answer with a key. The workflow
    // has none to send, so it must stop there and not treat the positive answer as access granted.
    m_tacho->setAnswer(0x27, TachoReply::positive(0x67, hex("7D12345678")));
    QString error;
    QVERIFY(!m_workflow->writeCalibration(&error, false));
    QCOMPARE(error, QStringLiteral("Тахограф запросил ключ доступа (SecurityAccess); запись без "
                                   "ключа невозможна"));
    // No parameter goes out without access, but the programming session is already open, so the
    // link is closed with 0x82 and the record is completed as failed.
    QVERIFY(writtenIdentifiers(m_tacho->requests()).isEmpty());
    QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 0);
    QCOMPARE(row.value("WriteError").toString(), error);
}

void TestCalibrationWrite::refusedProgrammingSessionClosesTheRecord()
{
    QVERIFY(identifyAndRead());
    // Tied to the data byte 0x85, so only the request for the programming session is refused. The
    // code 0x22 means conditions not correct.
    m_tacho->setAnswer(0x10, QByteArray(1, char(0x85)), TachoReply::negative(0x10, 0x22));
    QString error;
    QVERIFY(!m_workflow->writeCalibration(&error, false));
    QCOMPARE(error, QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X10 NRC=0X22"));
    // The full list of services: after the refusal SecurityAccess is not even tried, and the close
    // follows at once.
    QCOMPARE(serviceIds(m_tacho->requests()), (QList<quint8>{0x10, 0x82}));
    QVERIFY(portIsFree(m_tacho->portName()));
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 0);
    QCOMPARE(row.value("WriteError").toString(), error);
}

void TestCalibrationWrite::journalThatCannotOpenKeepsTheSessionAlive()
{
    QVERIFY(identifyAndRead());
    // A folder where the journal file belongs: the journal cannot open.
    const QString path = ovrant::storage::AppPaths::database(QStringLiteral("CalibrationDB.db"));
    // An existing journal file has to go first, because a folder cannot be created where a file of
    // that name stands.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    QString error;
    // The result is kept and the folder removed before any check. A failing QVERIFY returns from
    // the test at once and would leave the folder in the way of later tests.
    const bool written = m_workflow->writeCalibration(&error, false);
    QDir(path).removeRecursively();
    QVERIFY(!written);
    QVERIFY2(error.startsWith(QStringLiteral("Не удалось открыть запись калибровки: ")),
             qPrintable(error));
    // The journal record is opened before the first request, so a journal that fails at this point
    // costs nothing on the device and the write can be tried again.
    QVERIFY(m_tacho->requests().isEmpty());
    QVERIFY(m_workflow->isConnected());
    QVERIFY(m_workflow->isSessionRead());
    QVERIFY(m_workflow->testerPresentRunning()); // the link does not time out unseen
}

// Once writing has begun, a journal failure must not cut it short and leave the tachograph half
// written. The parameters go out to the end, and the loss is reported afterwards.
void TestCalibrationWrite::journalFailingAfterItsRecordOpenedFailsTheWrite()
{
    QVERIFY(identifyAndRead());
    // The disk fills once the record is open, before its first column.
    std::unique_ptr<ovrant::test::FileSizeLimit> fullDisk;
    // The signal is emitted on this thread, so the slot runs at once and the limit is in force
    // before the write continues. The test of fullDisk keeps later progress messages from setting
    // the limit again.
    const QMetaObject::Connection watch =
        connect(m_workflow, &CalibrationWorkflow::progress, this, [&](const QString& message) {
            if (!fullDisk && message.startsWith(QStringLiteral("Записывается DID")))
                fullDisk = std::make_unique<ovrant::test::FileSizeLimit>(1);
        });
    QString error;
    const bool written = m_workflow->writeCalibration(&error, false);
    // Noted while the limit still exists: without it the test could pass or fail for reasons that
    // have nothing to do with a full disk.
    const bool limited = fullDisk && fullDisk->active();
    // Lifted before the checks, as the limit would also hit other files written from here on.
    fullDisk.reset();
    // The slot refers to the local fullDisk and would set the limit again during the second write
    // below, which has to succeed.
    disconnect(watch);
    QVERIFY(limited);

    QVERIFY(!written);
    QVERIFY2(
        error.startsWith(QStringLiteral("Калибровка записана в тахограф, но журнал не сохранён: ")),
        qPrintable(error));
    // The opening checked above is 55 characters long, so a size over 56 means that at least two
    // more follow it.
    QVERIFY(error.size() > 56); // the journal's own reason follows
    // The tachograph was written to the end all the same, and the link closed.
    const QList<TachoRequest> requests = m_tacho->requests();
    QCOMPARE(writtenIdentifiers(requests), writableIdentifiers());
    QCOMPARE(requests.last().sid, quint8(0x82));
    QVERIFY(!m_workflow->isConnected());

    // What was written is kept for the page and for a later journal entry.
    const CalibrationWriteOutcome& kept = m_workflow->lastWrite();
    QVERIFY(!kept.journalSaved);
    QVERIFY(!kept.journalError.isEmpty());
    QCOMPARE(kept.journalColumns.value("VehicleIdentificationNumber").toString(),
             QStringLiteral("WVWZZZ1JZXW000001"));
    QCOMPARE(kept.journalColumns.value("WorkshopCodeFBU").toInt(), kWorkshopMark);
    QCOMPARE(kept.journalColumns.value("VuSerialNumber").toString(), QStringLiteral("12345678"));
    QCOMPARE(kept.journalColumns.value("MasterCardNumber").toString(),
             QStringLiteral("EB20000002000005"));
    QVERIFY(kept.journalColumns.contains("PTO_RestValue"));
    QCOMPARE(kept.parameters.size(), m_workflow->parameters().size());

    // With room again, a write records as before.
    QVERIFY(identifyAndRead());
    QVERIFY2(m_workflow->writeCalibration(&error, false), qPrintable(error));
    QVERIFY(m_workflow->lastWrite().journalSaved);
    QCOMPARE(
        CalibrationRepository().calibration(m_workflow->recordId()).value("WriteResult").toInt(),
        1);
}

// writeCalibration() blocks this thread while it waits for an answer, so the stop has to come from
// a second one. It ends the wait for the VIN but not the orderly close of the link or of the
// journal record.
void TestCalibrationWrite::stopFromAnotherThreadAbortsTheWrite()
{
    QVERIFY(identifyAndRead());
    // The VIN's write goes unanswered; the owner's stop ends the wait.
    m_tacho->setAnswer(0x2E, didBytes(Codec::VIN), TachoReply::silence());
    std::thread owner([this] {
        // The clock is unchanged and not sent, so the fourth request is the VIN's, after the
        // workshop code. The wait is limited to five seconds, so the thread ends even if the write
        // stops early.
        if (m_tacho->waitForRequests(4, 5000)) // session, SecurityAccess, two writes
            m_workflow->requestStop();
    });
    QElapsedTimer clock;
    clock.start();
    QString error;
    const bool written = m_workflow->writeCalibration(&error, false);
    // Joined before the first check: a failing QVERIFY returns, and destroying a thread that is
    // still joinable ends the program.
    owner.join();
    QVERIFY(!written);
    QVERIFY(clock.elapsed() < 1500); // well before the answer time of 2000 ms
    QCOMPARE(error, QStringLiteral("Ошибка записи параметра vehicleIdentificationNumber: service "
                                   "read stopped"));
    QCOMPARE(m_tacho->requests().last().sid, quint8(0x82)); // the close is not cut short
    QVERIFY(portIsFree(m_tacho->portName()));
    const QVariantMap row = CalibrationRepository().calibration(m_workflow->recordId());
    QCOMPARE(row.value("WriteResult").toInt(), 0);
    QCOMPARE(row.value("WriteError").toString(), error);
}

// Covers input that needs no tachograph: the limits of the clock corrections, indexes outside the
// table and a parameter list without a clock.
void TestCalibrationWrite::timeDateCorrectionsAndIndexedInput()
{
    // Out-of-range corrections are cut to the nearest limit and not refused or carried over: 30
    // hours become 23, and -75 minutes become -59 without touching the hour.
    m_workflow->setTimeDateCorrections(30, -75);
    QCOMPARE(m_workflow->timeDateCorrectionHour(), 23);
    QCOMPARE(m_workflow->timeDateCorrectionMinute(), -59);
    QVERIFY(m_workflow->parameters().at(0).modified);

    QString error;
    QVERIFY(!m_workflow->setDisplayValue(-1, QStringLiteral("1"), &error));
    QCOMPARE(error, QStringLiteral("Неверный индекс параметра"));
    error.clear();
    // The table has 39 rows, numbered 0 to 38, so 39 is the first index past its end. The error
    // was cleared before, which proves that this call sets the message itself.
    QVERIFY(!m_workflow->setDisplayValue(39, QStringLiteral("1"), &error));
    QCOMPARE(error, QStringLiteral("Неверный индекс параметра"));

    QList<CalibrationParameter> withoutClock = Codec::descriptors();
    // The clock is the first row of the table, so this leaves a list with nothing to hold the
    // corrections.
    withoutClock.removeFirst();
    m_workflow->replaceParameters(withoutClock);
    m_workflow->setTimeDateCorrections(5, 5);
    // Without a clock row, setting corrections has no effect and reading them gives 3 hours and 0
    // minutes. No other row may be marked as changed in its place.
    QCOMPARE(m_workflow->timeDateCorrectionHour(), 3);
    QCOMPARE(m_workflow->timeDateCorrectionMinute(), 0);
    for (const CalibrationParameter& parameter : m_workflow->parameters())
        QVERIFY(!parameter.modified);
}

// The same path as a write through the workflow, but driven through the worker, whose results
// arrive as signals from another thread. An edited value is followed from the list handed back by
// the read to the tachograph and the journal.
void TestCalibrationWrite::workerIdentifiesReadsAndWrites()
{
    // The worker's own thread opens the port, so this test's workflow stays
    // closed.
    CalibrationWorker worker;
    CalibrationTimings timings = shortTimings();
    timings.writePacingMs = 1;
    worker.setTimings(timings);
    CalibrationSettings settings = m_workflow->settings();
    QSignalSpy identified(&worker, &CalibrationWorker::identifyFinished);
    QSignalSpy read(&worker, &CalibrationWorker::readFinished);
    QSignalSpy written(&worker, &CalibrationWorker::writeFinished);

    // Both jobs are queued without waiting. They run in the order given, so once the read has
    // reported, the identification must have reported too.
    worker.identify(settings);
    worker.read(settings);
    // Runs the event loop while it waits; the worker's signals come from its own thread and would
    // not be delivered to a blocked one.
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 10000);
    QCOMPARE(identified.size(), 1);
    QVERIFY2(identified.first().at(0).toBool(), qPrintable(identified.first().at(1).toString()));
    QVERIFY2(read.first().at(0).toBool(), qPrintable(read.first().at(3).toString()));
    auto parameters = read.first().at(1).value<QList<CalibrationParameter>>();
    // The edit is made in the test's copy of the list, so it has to be marked as modified and
    // handed back to write(). 3000 is 0x0BB8, the bytes expected in the tachograph at the end.
    parameters[indexOf(Codec::K)].value = 3000; // the page's edit
    parameters[indexOf(Codec::K)].modified = true;
    m_tacho->clearRequests();

    worker.write(parameters, 3, 0, false);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    // The arguments are success, whether the link is still open, the journal record's number and
    // the error text; the next test also uses the fifth, the kind of failure.
    const QList<QVariant> outcome = written.first();
    QVERIFY2(outcome.at(0).toBool(), qPrintable(outcome.at(3).toString()));
    QVERIFY(!outcome.at(1).toBool()); // the link is closed after a write
    const QVariantMap row = CalibrationRepository().calibration(outcome.at(2).toInt());
    QCOMPARE(row.value("WriteResult").toInt(), 1);
    QCOMPARE(row.value("KConstantOfRecordingEquipment").toInt(), 3000);
    QCOMPARE(m_tacho->dataIdentifier(Codec::K), hex("0BB8"));
}

void TestCalibrationWrite::workerWriteFailuresCarryTheirKind_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<ovrant::protocol::LinkFailure>("kind");
    QTest::newRow("programming session refused") << true << ovrant::protocol::LinkFailure::Negative;
    QTest::newRow("programming session unanswered")
        << false << ovrant::protocol::LinkFailure::Timeout;
}

// The kind separates a tachograph that refused from one that did not answer, which a caller could
// otherwise learn only from the wording of the error.
void TestCalibrationWrite::workerWriteFailuresCarryTheirKind()
{
    QFETCH(bool, refused);
    QFETCH(ovrant::protocol::LinkFailure, kind);
    CalibrationWorker worker;
    CalibrationTimings timings = shortTimings();
    timings.writePacingMs = 1;
    worker.setTimings(timings);
    const CalibrationSettings settings = m_workflow->settings();
    QSignalSpy read(&worker, &CalibrationWorker::readFinished);
    QSignalSpy written(&worker, &CalibrationWorker::writeFinished);
    worker.identify(settings);
    worker.read(settings);
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 10000);
    QVERIFY2(read.first().at(0).toBool(), qPrintable(read.first().at(3).toString()));
    auto parameters = read.first().at(1).value<QList<CalibrationParameter>>();
    parameters[indexOf(Codec::K)].value = 3000;
    parameters[indexOf(Codec::K)].modified = true;
    // Set only after the read has succeeded, so that the failure falls in the write, at its first
    // request. Silence has to run into the answer time, while a refusal arrives at once.
    m_tacho->setAnswer(0x10, hex("85"),
                       refused ? TachoReply::negative(0x10, 0x22) : TachoReply::silence());

    worker.write(parameters, 3, 0, false);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    const QList<QVariant> outcome = written.first();
    QCOMPARE(outcome.at(0).toBool(), false);
    QVERIFY(!outcome.at(3).toString().isEmpty());
    QCOMPARE(outcome.at(4).value<ovrant::protocol::LinkFailure>(), kind);
}

OVRANT_TEST_MAIN(TestCalibrationWrite)
#include "tst_calibration_write.moc"
