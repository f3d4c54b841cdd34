/*
 * Runs PelrinClient against a simulated adapter and checks both ends of each exchange: the result
 * and error text the client gives, and the command bytes, route and line settings the simulator
 * recorded. A test starts the simulator first, since the client is configured with its port name,
 * and may replace the answer to one command code before the client sends it. An answer is expected
 * to carry the command's code with bit 7 set, so 0x07 is answered by 0x87. The port opens with the
 * first command, stays open after a rejected answer, and is closed by a successful switch to
 * RS-232.
 */
#include "adapter_simulator.h"
#include "logging/application_logger.h"
#include "protocol/pelrin_client.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using ovrant::protocol::PelrinClient;
using ovrant::test::AdapterReply;
using ovrant::test::AdapterSimulator;

class TestPelrinClient : public QObject {
    Q_OBJECT

private:
    // Folder for the log that initTestCase opens; as a member it outlives every test and the
    // logger's shutdown.
    QTemporaryDir m_logDir;

private slots:
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void probe_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the adapter's own "Yes!"
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes!") << QByteArray() << true << QString();
        // Code and checksum are good here, so the payload alone causes the refusal.
        QTest::newRow("other identification")
            << AdapterSimulator::encode(0x87, "Yes?") << false
            << "Pelrin returned an unexpected identification payload";
        // The payload is the right "Yes!", which leaves the response code as the one thing to
        // object to.
        QTest::newRow("other code") << AdapterSimulator::encode(0x82, "Yes!") << false
                                    << "unexpected Pelrin response: 0x82, expected 0x87";
        // Code and payload match a good answer; the extra argument makes encode() put a wrong
        // checksum on the wire.
        QTest::newRow("bad checksum")
            << AdapterSimulator::encode(0x87, "Yes!", 1) << false << "Pelrin checksum mismatch";
    }

    void probe()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        // An empty column leaves the simulator's built-in answer in place; otherwise the raw bytes
        // replace its answer to command 0x07.
        if (!answer.isEmpty())
            adapter.setAnswer(0x07, AdapterReply::raw(answer));
        PelrinClient client;
        client.configure(adapter.portName(), 10400);
        // configure() alone does not open the port; probe() below does so itself.
        QVERIFY(!client.isOpen());
        QString error;
        QCOMPARE(client.probe(100, &error), ok);
        QCOMPARE(error, text);
        // Holds for the failing rows too: a rejected answer does not close the port.
        QVERIFY(client.isOpen());
        // A command without data is four bytes: 55 AA, the code, and a checksum that is here the
        // inverted code, ~0x07 = F8.
        QCOMPARE(adapter.commands().at(0).wire, QByteArray::fromHex("55AA07F8"));
        QCOMPARE(adapter.lineSettings().baud, 10400);
    }

    void silentAdapterTimesOut()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        adapter.setSilent(true);
        PelrinClient client;
        client.configure(adapter.portName(), 10400);
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!client.probe(50, &error));
        QCOMPARE(error, QStringLiteral("Pelrin frame timeout"));
        // The bound of 300 ms is the 50 ms asked for plus 250 ms of scheduling slack.
        QVERIFY(clock.elapsed() < 50 + 250); // the caller's time-out, not a fixed one
    }

    void commands_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("answer"); // empty: the adapter's own answer
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("K-line") << "kline" << 0x02 << QByteArray() << true << QString();
        // A well-formed frame with four zero data bytes, but it answers command 0x03. The client
        // must compare the code with the command it sent, not just accept a valid frame.
        QTest::newRow("K-line answered for RS-232")
            << "kline" << 0x02 << AdapterSimulator::encode(0x83, QByteArray(4, '\0')) << false
            << "unexpected Pelrin response: 0x83, expected 0x82";
        QTest::newRow("counter start") << "start" << 0x04 << QByteArray() << true << QString();
        QTest::newRow("counter stop") << "stop" << 0x05 << QByteArray() << true << QString();
        QTest::newRow("counter read") << "read" << 0x06 << QByteArray() << true << QString();
        QTest::newRow("counter read, wrong code")
            << "read" << 0x06 << AdapterSimulator::encode(0x85, QByteArray(4, '\0')) << false
            << "unexpected Pelrin response: 0x85, expected 0x86";
    }

    void commands()
    {
        QFETCH(QString, operation);
        QFETCH(int, code);
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        // Leading zeros are chosen on purpose for the read row: the client must return all four
        // bytes, high byte first, as 00 01 23 45.
        adapter.setCounter(0x00012345);
        if (!answer.isEmpty())
            adapter.setAnswer(quint8(code), AdapterReply::raw(answer));
        PelrinClient client;
        client.configure(adapter.portName(), 9600);
        QString error;
        QByteArray counter;
        bool done = false;
        // Any operation without a branch of its own falls to the counter read, the one call that
        // also fills the output array.
        if (operation == "kline")
            done = client.setKLine(&error);
        else if (operation == "start")
            done = client.startCounter(&error);
        else if (operation == "stop")
            done = client.stopCounter(&error);
        else
            done = client.getCounter(counter, &error);
        QCOMPARE(done, ok);
        QCOMPARE(error, text);
        // Index 0 is the first command the adapter saw, so this also shows that the client sends
        // no probe of its own beforehand.
        QCOMPARE(adapter.commands().at(0).code, quint8(code));
        QVERIFY(adapter.commands().at(0).data.isEmpty());
        if (ok && operation == "read")
            QCOMPARE(counter, QByteArray::fromHex("00012345"));
        if (ok && operation == "kline")
            QCOMPARE(adapter.route(), AdapterSimulator::Route::KLine);
        if (ok && operation == "start")
            QVERIFY(adapter.counterRunning());
        QVERIFY(client.isOpen());
    }

    void setRs232ClosesTheAdapterPort()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        PelrinClient client;
        client.configure(adapter.portName(), 9600);
        QString error;
        // Probing first makes sure the port is open, so the closed state checked below is the work
        // of setRs232().
        QVERIFY(client.probe(50, &error));
        QVERIFY2(client.setRs232(&error), qPrintable(error));
        QVERIFY(!client.isOpen());
        QCOMPARE(adapter.route(), AdapterSimulator::Route::Rs232);
        // The last response is still readable after the port was closed.
        QCOMPARE(client.lastResponse().code, quint8(0x83));
    }

    void failedSetRs232KeepsThePortOpen()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        // An intact answer with the K-line code 0x82. The client may give up the port only once
        // 0x83 confirms the switch; after a refusal the caller still needs it.
        adapter.setAnswer(0x03, AdapterReply::answer(0x82));
        PelrinClient client;
        client.configure(adapter.portName(), 9600);
        QString error;
        QVERIFY(!client.setRs232(&error));
        QCOMPARE(error, QStringLiteral("unexpected Pelrin response: 0x82, expected 0x83"));
        QVERIFY(client.isOpen());
    }

    void startCalibrationAwaitsNoAnswer()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        // With a silent adapter, any wait for an answer would show as a time-out error or as lost
        // time.
        adapter.setSilent(true);
        PelrinClient client;
        client.configure(adapter.portName(), 10400);
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(client.startCalibration(&error), qPrintable(error));
        QVERIFY(clock.elapsed() < 300);
        // The call returns without an answer to wait for, so the simulator may not have read the
        // command yet; the list is looked at only after it has arrived.
        QVERIFY(adapter.waitForCommands(1, 1000));
        QCOMPARE(adapter.commands().at(0).wire, QByteArray::fromHex("55AA01FE"));
    }

    void calibrationSequenceThroughTheAdapter()
    {
        // The calibration route: probe, K-line, calibration mode, adapter closed.
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        PelrinClient client;
        client.configure(adapter.portName(), 10400);
        QString error;
        QVERIFY(client.open(&error));
        QVERIFY(client.probe(100, &error));
        QVERIFY(client.setKLine(&error));
        QVERIFY(client.startCalibration(&error));
        client.close();
        // Three commands are due: probe, K-line and calibration start. The port was closed right
        // after the last one, so its arrival shows that closing did not cut it off.
        QVERIFY(adapter.waitForCommands(3, 1000));
        QVERIFY(adapter.calibrationStarted());
        QCOMPARE(adapter.route(), AdapterSimulator::Route::KLine);
        QVERIFY(!client.isOpen());
    }
};

OVRANT_TEST_MAIN(TestPelrinClient)
#include "tst_pelrin_client.moc"
