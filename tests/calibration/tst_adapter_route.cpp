// The calibration link through the Pelrin adapter: probe, K-line, start of
// calibration, the adapter's port reopened for the tachograph link and the
// raw StartCommunication; a failing preparation frees every port it opened.

#include "adapter_simulator.h"
#include "calibration/calibration_workflow.h"
#include "calibration_rig.h"
#include "calibration_sim.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QTest>

using namespace ovrant::calibration;
using namespace ovrant::calibration::test;
using ovrant::test::AdapterReply;
using ovrant::test::AdapterSimulator;
using ovrant::test::CalibrationSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

// QFETCH and addColumn() keep their values by Qt meta type, so a column of AdapterReply needs this
// declaration, at global scope and ahead of its first use.
Q_DECLARE_METATYPE(ovrant::test::AdapterReply)

class TestAdapterRoute : public QObject, protected CalibrationWorkflowRig {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsThroughTheAdapter();
    void failingAdapterFreesItsPort_data();
    void failingAdapterFreesItsPort();
    void silentTachographBehindTheAdapterFreesThePort();
    void blankAdapterPortTouchesNothing();

private:
    CalibrationSettings adapterSettings() const;

    // The tachograph outlives the adapter that passes the line to it.
    AdapterSimulator* m_adapter = nullptr;
};

// Runs before each test and each data row. The rig comes first, because the adapter is then told
// to pass the line on to the rig's m_tacho.
void TestAdapterRoute::init()
{
    QVERIFY(startRig());
    m_adapter = new AdapterSimulator;
    QVERIFY(m_adapter->start());
    m_adapter->setPassThrough(m_tacho);
}

void TestAdapterRoute::cleanup()
{
    // The workflow closes its link while the adapter still passes it on.
    delete m_workflow;
    // Cleared because stopRig() still runs on the same rig and must not meet a pointer to a
    // deleted workflow.
    m_workflow = nullptr;
    delete m_adapter;
    m_adapter = nullptr;
    stopRig();
}

CalibrationSettings TestAdapterRoute::adapterSettings() const
{
    // The direct port must be named but is never opened on this route.
    CalibrationSettings settings = directSettings(m_tacho->portName());
    settings.usePelrin = true;
    settings.pelrinPort = m_adapter->portName();
    settings.pelrinBaud = 10400;
    return settings;
}

void TestAdapterRoute::readsThroughTheAdapter()
{
    m_workflow->configure(adapterSettings());
    QString error;
    QVERIFY2(m_workflow->readCalibration(&error), qPrintable(error));
    QVERIFY(m_workflow->isConnected());

    QList<quint8> codes;
    for (const auto& command : m_adapter->commands())
        codes.append(command.code);
    // The order is fixed: 07 probes the adapter, 02 switches it to the K-line and 01 starts
    // calibration.
    QCOMPARE(codes, (QList<quint8>{0x07, 0x02, 0x01}));
    QVERIFY(m_adapter->calibrationStarted());

    const auto requests = m_tacho->requests();
    // One StartCommunication, one session request and 39 parameter reads make 41; the count is a
    // lower bound because other requests may come between them.
    QVERIFY(requests.size() >= 41);
    // The last byte is the sum of those before it, modulo 256: 81 + EE + F0 + 81 is 2E0, so E0.
    QCOMPARE(requests.at(0).wire, QByteArray::fromHex("81EEF081E0"));
    QCOMPARE(requests.at(1).sid, quint8(0x10));
    QCOMPARE(readIdentifiers(requests).size(), 39);
    // The link runs on the adapter's port at the adapter's rate.
    for (const auto& request : requests)
        QCOMPARE(request.lineBaud, 10400);
    QVERIFY(m_workflow->parameters().at(0).valid);
    // Checked while the link is still up: the tachograph's direct port is named in the settings,
    // yet this route leaves it free.
    QVERIFY(portIsFree(m_tacho->portName()));

    m_workflow->stopCommunication();
    QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    QVERIFY(portIsFree(m_adapter->portName()));
}

// The last column is the number of commands the adapter receives before the workflow gives up: one
// when the probe fails, two when the K-line switch does.
void TestAdapterRoute::failingAdapterFreesItsPort_data()
{
    QTest::addColumn<quint8>("code");
    QTest::addColumn<AdapterReply>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("commands");

    QTest::newRow("probe unanswered")
        << quint8(0x07) << AdapterReply::silence() << QStringLiteral("Pelrin frame timeout") << 1;
    // The reply code 0x87 is the right one for command 0x07 (0x07 + 0x80), so the payload alone
    // causes the refusal.
    QTest::newRow("wrong identification")
        << quint8(0x07) << AdapterReply::answer(0x87, QByteArray("No!!"))
        << QStringLiteral("Pelrin returned an unexpected identification payload") << 1;
    QTest::newRow("K-line switch unanswered")
        << quint8(0x02) << AdapterReply::silence() << QStringLiteral("Pelrin frame timeout") << 2;
}

void TestAdapterRoute::failingAdapterFreesItsPort()
{
    QFETCH(quint8, code);
    QFETCH(AdapterReply, reply);
    QFETCH(QString, error);
    QFETCH(int, commands);

    m_adapter->setAnswer(code, reply);
    m_workflow->configure(adapterSettings());
    QString text;
    QVERIFY(!m_workflow->readCalibration(&text));
    QVERIFY2(text.startsWith(error), qPrintable(text));
    QCOMPARE(m_adapter->commands().size(), commands);
    // The preparation failed before the tachograph link was opened, so nothing may have reached
    // the tachograph.
    QVERIFY(m_tacho->requests().isEmpty());
    QVERIFY(!m_workflow->isConnected());
    QVERIFY(portIsFree(m_adapter->portName()));
}

// The adapter answers all its commands here, so the failure comes later, on the port reopened for
// the tachograph link. That second opening has to be released as well.
void TestAdapterRoute::silentTachographBehindTheAdapterFreesThePort()
{
    m_tacho->setSilent(true);
    m_workflow->configure(adapterSettings());
    QString text;
    QVERIFY(!m_workflow->readCalibration(&text));
    QVERIFY2(text.startsWith(QStringLiteral("service frame timeout")), qPrintable(text));
    QCOMPARE(m_tacho->requests().size(), 1); // the raw StartCommunication, once
    QVERIFY(portIsFree(m_adapter->portName()));
}

void TestAdapterRoute::blankAdapterPortTouchesNothing()
{
    CalibrationSettings settings = adapterSettings();
    // A single space counts as blank, so the port name is not merely tested for being empty.
    settings.pelrinPort = QStringLiteral(" ");
    m_workflow->configure(settings);
    QString text;
    QVERIFY(!m_workflow->readCalibration(&text));
    QCOMPARE(text, QStringLiteral("Не задан порт Пелрины"));

    // A blank calibration port fails first, although this route never uses it.
    settings = adapterSettings();
    settings.port.clear();
    m_workflow->configure(settings);
    QVERIFY(!m_workflow->readCalibration(&text));
    QCOMPARE(text, QStringLiteral("Не задан порт калибровки"));
    // Covers both attempts above: settings are checked before any port is used.
    QVERIFY(m_adapter->commands().isEmpty());
    QVERIFY(m_tacho->requests().isEmpty());
}

OVRANT_TEST_MAIN(TestAdapterRoute)
#include "tst_adapter_route.moc"
