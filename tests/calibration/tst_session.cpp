// The calibration session on the direct link: reading every parameter, the
// parameters a tachograph does not serve, failures, and the close.

#include "calibration/calibration_parameter_codec.h"
#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;
using Codec = CalibrationParameterCodec;

// Lets QVariant carry a TachoReply, which the "reply" column of
// oneAnswerDecidesOneParameter_data() and the QFETCH that takes it back depend on. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(ovrant::test::TachoReply)

namespace {

// Rebuilds the list from the codec's descriptors on each call, so the tests follow the table when
// it changes. Its order serves twice: as the expected order of read requests and as the row order
// of the workflow's parameters.
QList<quint16> tableIdentifiers()
{
    QList<quint16> out;
    for (const CalibrationParameter& parameter : Codec::descriptors())
        out.append(parameter.did);
    return out;
}

// Gives the row of an identifier in the workflow's list, or -1 when the table lacks it. Callers
// pass the result straight to at() or [], so only identifiers from the table may be asked for.
int indexOf(quint16 did)
{
    return int(tableIdentifiers().indexOf(did));
}

} // namespace

// Runs a whole read against a simulated tachograph and judges it from two sides: what the workflow
// reports and which requests m_tacho recorded. A test sets its special answers first, then calls
// readCalibration(), then inspects parameters and requests; identifiers without a special answer
// get the simulator's usual one. A failed read has to leave the link closed, so the failure tests
// also check the port or the connection state.
class TestSession : public QObject, protected CalibrationWorkflowRig {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullReadAsksEveryIdentifierInTableOrder();
    void oneAnswerDecidesOneParameter_data();
    void oneAnswerDecidesOneParameter();
    void shortAnswerMarksOneParameterNotRead_data();
    void shortAnswerMarksOneParameterNotRead();
    void unservedIdentifierThenTimeoutFailsTheRead();
    void refusedSessionStopsTheLink();
    void refusedStartCommunicationLeavesThePortFree();
    void blankPortOpensNothing();
    void configureKeepsAnEditedListAndReadStartsAfresh();
    void stopWithoutConnectionSendsNothing();
};

// Qt Test runs this before each test function and each data row, so answers, requests and
// parameters never carry over. The direct link is configured here already; a test that needs
// another port calls configure() again.
void TestSession::init()
{
    QVERIFY(startRig());
    m_workflow->configure(directSettings(m_tacho->portName()));
}

// Runs after a failed test too. QVERIFY and QCOMPARE return from the test at once, so teardown at
// the end of a test body would be skipped.
void TestSession::cleanup()
{
    stopRig();
}

void TestSession::fullReadAsksEveryIdentifierInTableOrder()
{
    QSignalSpy progress(m_workflow, &CalibrationWorkflow::progress);
    // Filled beforehand so that the isEmpty() check below shows a successful read clears the text
    // rather than just leaving it alone.
    QString error = QStringLiteral("stale");
    QVERIFY2(m_workflow->readCalibration(&error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(m_workflow->isConnected());
    QVERIFY(m_workflow->isSessionRead());
    QVERIFY(m_workflow->testerPresentRunning());
    QVERIFY(!portIsFree(m_tacho->portName())); // the session holds its port

    const auto requests = m_tacho->requests();
    // 1 StartCommunication + 1 session request + 39 reads = 41. More is allowed because the
    // keep-alive is already running by now.
    QVERIFY(requests.size() >= 41);
    QCOMPARE(requests.at(0).sid, quint8(0x81));
    QCOMPARE(requests.at(1).sid, quint8(0x10));
    QCOMPARE(requests.at(1).data, QByteArray(1, char(0x81)));
    // Comparing whole lists catches a missing, repeated or misplaced identifier in one step.
    QCOMPARE(readIdentifiers(requests), tableIdentifiers());

    // Each payload decoded in its own layout.
    const auto& parameters = m_workflow->parameters();
    QCOMPARE(parameters.size(), 39);
    for (const CalibrationParameter& parameter : parameters)
        QVERIFY2(parameter.valid, qPrintable(parameter.name));
    QCOMPARE(parameters.at(indexOf(Codec::VIN)).value,
             QVariant(QStringLiteral("WVWZZZ1JZXW000001")));
    QCOMPARE(parameters.at(indexOf(Codec::WORKSHOP)).value, QVariant(19));
    // Seven numbers arrive in one payload and are shown as a single text joined by semicolons.
    QCOMPARE(parameters.at(indexOf(Codec::PTO)).value,
             QVariant(QStringLiteral("255;270;525;540;15;45;540")));

    // Progress: the session, then two texts per parameter with the DID in
    // upper case, prefix included, then the keep-alive start.
    QCOMPARE(progress.at(0).at(0).toString(),
             QStringLiteral("Открываем стандартную диагностическую сессию"));
    // The third argument is the total, known from the first signal on; the second counts the
    // parameters finished so far.
    QCOMPARE(progress.at(0).at(2).toInt(), 39);
    const QString name = parameters.at(0).name;
    // Row i reports at signals 2i+1 (being read) and 2i+2 (read). The first still counts i
    // finished parameters, the second i+1, hence 0 and then 1 for row 0.
    QCOMPARE(progress.at(1).at(0).toString(),
             QStringLiteral("Вычитывается DID 0XF90B (%1)").arg(name));
    QCOMPARE(progress.at(1).at(1).toInt(), 0);
    QCOMPARE(progress.at(2).at(0).toString(), QStringLiteral("Прочитан DID 0XF90B (%1)").arg(name));
    QCOMPARE(progress.at(2).at(1).toInt(), 1);
    // The last row is i = 38, so its second text is signal 2*38+2 = 78 and carries the full count
    // of 39.
    QCOMPARE(progress.at(78).at(1).toInt(), 39);
    QCOMPARE(progress.last().at(0).toString(), QStringLiteral("TesterPresent: поток запущен"));

    // Drops the requests of the read, so the comparison below sees only what stopCommunication()
    // sends.
    m_tacho->clearRequests();
    m_workflow->stopCommunication();
    QCOMPARE(serviceIds(m_tacho->requests()), QList<quint8>{0x82});
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(!m_workflow->testerPresentRunning());
    QVERIFY(portIsFree(m_tacho->portName()));
}

// Each row gives the VIN read one reply and states the outcome: whether the whole read succeeds,
// whether the VIN row is valid, and how the error text starts. Only a refusal of the read service
// itself leaves the row invalid without failing the read.
void TestSession::oneAnswerDecidesOneParameter_data()
{
    QTest::addColumn<TachoReply>("reply");
    QTest::addColumn<bool>("readOk");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("error");

    // A positive answer repeats the identifier before the value, so the 17 characters of the VIN
    // follow its identifier bytes.
    const QByteArray vin = didBytes(Codec::VIN) + QByteArray("XTA210990Y2766389");
    QTest::newRow("refused: not served")
        << TachoReply::negative(0x22, 0x31) << true << false << QString();
    // A pending reply is not a final one: the read has to go on waiting and take the value that
    // follows.
    QTest::newRow("pending, then the answer")
        << TachoReply::pending(0x22, 3, 60, TachoReply::positive(0x62, vin)) << true << true
        << QString();
    QTest::newRow("pending, then silence fails")
        << TachoReply::pending(0x22, 1, 50, TachoReply::silence()) << false << false
        << QStringLiteral("service frame timeout");
    QTest::newRow("silence fails")
        << TachoReply::silence() << false << false << QStringLiteral("service frame timeout");
    // Same refusal code 0x31 as in the first row, but for service 0x2E instead of 0x22. It does
    // not answer the question asked, so it must not pass for "not served".
    QTest::newRow("refusal naming another service fails")
        << TachoReply::negative(0x2E, 0x31) << false << false
        << QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X2E NRC=0X31");
    QTest::newRow("another identifier echoed fails")
        << TachoReply::positive(0x62, didBytes(Codec::HWN) + "X") << false << false
        << QStringLiteral("RDBI response identifier mismatch");
}

// Changes the answer to the VIN only, so whatever differs from a normal read comes from that one
// reply.
void TestSession::oneAnswerDecidesOneParameter()
{
    QFETCH(TachoReply, reply);
    QFETCH(bool, readOk);
    QFETCH(bool, valid);
    QFETCH(QString, error);

    m_tacho->setAnswer(0x22, didBytes(Codec::VIN), reply);
    QSignalSpy progress(m_workflow, &CalibrationWorkflow::progress);
    QString text;
    QCOMPARE(m_workflow->readCalibration(&text), readOk);
    // Only the start is compared; the empty text of the successful rows matches whatever came
    // back.
    QVERIFY2(text.startsWith(error), qPrintable(text));
    const CalibrationParameter& vinRow = m_workflow->parameters().at(indexOf(Codec::VIN));
    QCOMPARE(vinRow.valid, valid);
    if (valid)
        QCOMPARE(vinRow.value, QVariant(QStringLiteral("XTA210990Y2766389")));
    // An identifier that is not served leaves no raw bytes and no value, yet its progress text
    // still appears, so the count reaches the end. The signals are searched because the VIN's
    // position depends on the table.
    if (readOk && !valid) {
        QVERIFY(vinRow.raw.isEmpty());
        QVERIFY(vinRow.value.isNull());
        bool reported = false;
        for (const auto& signal : progress)
            reported |= signal.at(0).toString().startsWith(QStringLiteral("Прочитан DID 0XF190"));
        QVERIFY(reported);
    }
    // A failed read closes the link itself: StopCommunication is the last request and the port is
    // released without a call to stopCommunication().
    if (!readOk) {
        QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
        QVERIFY(!m_workflow->isConnected());
        QVERIFY(portIsFree(m_tacho->portName()));
        // Nothing after the failing identifier was asked for.
        QCOMPARE(readIdentifiers(m_tacho->requests()).last(), Codec::VIN);
    }
}

// Each payload is shorter than its layout needs, and the expected reason is built from both
// lengths. For the speed limit, "5A" is 1 byte of 2, which gives "1 байт из 2".
void TestSession::shortAnswerMarksOneParameterNotRead_data()
{
    QTest::addColumn<quint16>("did");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    const auto row = [](const char* name, quint16 did, const QByteArray& payload, int needed) {
        QTest::newRow(name) << did << payload
                            << QStringLiteral("ответ тахографа короче значения: %1 байт из %2")
                                   .arg(payload.size())
                                   .arg(needed);
    };
    row("speed limit, one byte", Codec::SPEED, QByteArray::fromHex("5A"), 2);
    row("workshop code, one byte", Codec::WORKSHOP, QByteArray::fromHex("13"), 2);
    row("K, one byte", Codec::K, QByteArray::fromHex("1F"), 2);
    row("W, one byte", Codec::W, QByteArray::fromHex("1F"), 2);
    row("L, one byte", Codec::L, QByteArray::fromHex("1F"), 2);
    row("pulses, one byte", Codec::PULSES, QByteArray::fromHex("04"), 2);
    row("verify date, three bytes", Codec::VERIFY, QByteArray::fromHex("010203"), 4);
    row("odometer, two bytes", Codec::ODOMETER, QByteArray::fromHex("00C8"), 4);
    // Text needs at least one byte, so an answer with nothing after the identifier reads as 0 of
    // 1.
    row("VIN, no value at all", Codec::VIN, QByteArray(), 1);
}

// The answer is positive and repeats the right identifier; only its length is wrong. That costs
// one parameter, while the session and all other rows stay good.
void TestSession::shortAnswerMarksOneParameterNotRead()
{
    QFETCH(quint16, did);
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    m_tacho->setAnswer(0x22, didBytes(did), TachoReply::positive(0x62, didBytes(did) + payload));
    QString error = QStringLiteral("stale");
    QVERIFY2(m_workflow->readCalibration(&error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(m_workflow->isSessionRead());
    // Every identifier was asked for: the short answer did not stop the read.
    QCOMPARE(readIdentifiers(m_tacho->requests()), tableIdentifiers());

    QList<CalibrationParameter>& parameters = m_workflow->parameters();
    // std::as_const keeps the loop from detaching the shared Qt list, which a range-for over a
    // non-const list can do.
    for (const CalibrationParameter& parameter : std::as_const(parameters)) {
        if (parameter.did == did)
            continue;
        QVERIFY2(parameter.valid && !parameter.notRead, qPrintable(parameter.name));
    }
    // A reference into the workflow's own list, so it shows what setDisplayValue() does to the
    // row. It is not used after the second read below; the row is looked up again there.
    CalibrationParameter& unread = parameters[indexOf(did)];
    QVERIFY(!unread.valid);
    QVERIFY(unread.notRead);
    QCOMPARE(unread.notReadReason, reason);
    QVERIFY(unread.value.isNull()); // no value is guessed, not even 0
    QVERIFY(unread.raw.isEmpty());
    // No input is taken for it.
    QVERIFY(!m_workflow->setDisplayValue(indexOf(did), QStringLiteral("20"), &error));
    QCOMPARE(error, QStringLiteral("Параметр не прочитан из тахографа: ") + reason);
    QVERIFY(!unread.modified);
    QVERIFY(unread.value.isNull());

    // The next read that gets the whole value reads it.
    m_tacho->clearAnswers();
    // Without the special answer the same row has to become valid and lose its notRead mark, so
    // the mark must not outlive a new read.
    QVERIFY2(m_workflow->readCalibration(&error), qPrintable(error));
    QVERIFY(m_workflow->parameters().at(indexOf(did)).valid);
    QVERIFY(!m_workflow->parameters().at(indexOf(did)).notRead);
}

void TestSession::unservedIdentifierThenTimeoutFailsTheRead()
{
    // The refusal of the third identifier stays the client's last answer; the
    // silence on the fifth must still fail the read.
    const QList<quint16> table = tableIdentifiers();
    // Index 2 is refused and index 4 stays silent. Index 3 between them answers normally, which
    // shows the read went on after the refusal.
    m_tacho->setAnswer(0x22, didBytes(table.at(2)), TachoReply::negative(0x22, 0x31));
    m_tacho->setAnswer(0x22, didBytes(table.at(4)), TachoReply::silence());

    QString error;
    QVERIFY(!m_workflow->readCalibration(&error));
    QVERIFY2(error.startsWith(QStringLiteral("service frame timeout")), qPrintable(error));
    const auto& parameters = m_workflow->parameters();
    QCOMPARE(parameters.size(), 39);
    QVERIFY(parameters.at(0).valid);
    QVERIFY(parameters.at(1).valid);
    QVERIFY(!parameters.at(2).valid);
    QVERIFY(parameters.at(3).valid);
    // Row 4 got no answer and rows 5 to 38 were never asked for, but the list keeps its full
    // length with these rows empty.
    for (int i = 4; i < 39; ++i) {
        QVERIFY(!parameters.at(i).valid);
        QVERIFY(parameters.at(i).raw.isEmpty());
    }
    QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(!m_workflow->testerPresentRunning());
}

// The link is already up when the session is refused, so it must be closed with 0x82, and no
// parameter is asked for.
void TestSession::refusedSessionStopsTheLink()
{
    m_tacho->setAnswer(0x10, TachoReply::negative(0x10, 0x12));
    QString error;
    QVERIFY(!m_workflow->readCalibration(&error));
    QCOMPARE(error, QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X10 NRC=0X12"));
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(serviceIds(m_tacho->requests()), (QList<quint8>{0x81, 0x10, 0x82}));
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestSession::refusedStartCommunicationLeavesThePortFree()
{
    m_tacho->setAnswer(0x81, TachoReply::negative(0x81, 0x10));
    QString error;
    QVERIFY(!m_workflow->readCalibration(&error));
    QCOMPARE(error, QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X81 NRC=0X10"));
    // Two attempts, then nothing: no StopCommunication on a link never started.
    QCOMPARE(serviceIds(m_tacho->requests()), (QList<quint8>{0x81, 0x81}));
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(portIsFree(m_tacho->portName()));
}

// A port name of nothing but spaces counts as not set and ends the read before anything is sent.
// The second call shows that a null error pointer is accepted on this path.
void TestSession::blankPortOpensNothing()
{
    CalibrationSettings settings = directSettings(QStringLiteral("  "));
    m_workflow->configure(settings);
    QString error;
    QVERIFY(!m_workflow->readCalibration(&error));
    QCOMPARE(error, QStringLiteral("Не задан порт калибровки"));
    QVERIFY(!m_workflow->readCalibration(nullptr));
    QVERIFY(m_tacho->requests().isEmpty());
}

// configure() leaves the parameter list alone, edits included, whereas readCalibration() starts
// from a clean one.
void TestSession::configureKeepsAnEditedListAndReadStartsAfresh()
{
    QList<CalibrationParameter> edited = Codec::descriptors();
    edited[0].modified = true;
    m_workflow->replaceParameters(edited);
    m_workflow->configure(directSettings(m_tacho->portName()));
    QVERIFY(m_workflow->parameters().at(0).modified);

    // Row 0 is TD. With its read refused no new value arrives for it, so the cleared modified flag
    // below comes from the fresh list and not from an answer.
    m_tacho->setAnswer(0x22, didBytes(Codec::TD), TachoReply::negative(0x22, 0x31));
    QVERIFY(m_workflow->readCalibration(nullptr));
    QVERIFY(!m_workflow->parameters().at(0).modified);
    QVERIFY(!m_workflow->parameters().at(0).valid);
}

// Stopping is allowed at any time: with no link open it returns without sending 0x82.
void TestSession::stopWithoutConnectionSendsNothing()
{
    m_workflow->stopCommunication();
    QVERIFY(m_tacho->requests().isEmpty());
    QVERIFY(!m_workflow->isConnected());
}

OVRANT_TEST_MAIN(TestSession)
#include "tst_session.moc"
