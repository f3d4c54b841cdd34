// The device simulators under every link test: their own frame encoders must
// give the same golden bytes as the codecs, and their line handling must do
// what the link tests rely on (answers, echo, pacing, request log).
#include "adapter_simulator.h"
#include "frame_vectors.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using ovrant::test::AdapterReply;
using ovrant::test::AdapterSimulator;
using ovrant::test::TachoFrame;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

namespace {

// A bare POSIX view of the program's end of the line, so that these tests do
// not depend on the transport they are meant to test.
class RawPort {
public:
    // Opens the terminal at path without making it the controlling terminal and without blocking.
    // A failed open leaves m_fd negative, which isOpen() reports and which the destructor checks
    // before it closes anything.
    explicit RawPort(const QString& path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios t{};
            ::tcgetattr(m_fd, &t);
            // Raw mode keeps the terminal layer from touching the bytes. Without it, input could
            // be held back until a newline, carriage returns could be translated and the binary
            // frames would arrive changed.
            cfmakeraw(&t);
            ::tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~RawPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // Reads the current settings first and changes only the speed in them, so the raw mode set by
    // the constructor stays in force. Any failing step makes the result false.
    bool setSpeed(speed_t speed)
    {
        termios t{};
        return ::tcgetattr(m_fd, &t) == 0 && ::cfsetspeed(&t, speed) == 0 &&
               ::tcsetattr(m_fd, TCSANOW, &t) == 0;
    }
    bool write(const QByteArray& bytes)
    {
        // A write that takes only part of the bytes counts as a failure, because half a frame
        // would make the later comparisons meaningless.
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Reads until count bytes came or timeoutMs passed.
    QByteArray read(int count, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        // The descriptor does not block, so poll does the waiting in slices of 5 ms. The deadline
        // is looked at between slices and can be overrun by about one of them. Bytes left over
        // from an earlier call count first, so the loop may not run at all.
        while (m_pending.size() < count && clock.elapsed() < timeoutMs) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 5) > 0) {
                char buffer[512];
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0)
                    m_pending.append(buffer, int(n));
            }
        }
        // Hands out at most count bytes and keeps the rest for the next call. A test can thus read
        // 5 bytes of a frame and then its checksum alone. After a timeout the result is shorter
        // than count, or empty, which is how the tests check for silence.
        const QByteArray out = m_pending.left(count);
        m_pending.remove(0, out.size());
        return out;
    }

private:
    int m_fd = -1;
    QByteArray m_pending;
};

} // namespace

// Tests that need a line start their own simulator and open a RawPort on it afterwards. Locals are
// destroyed in reverse order, so the port closes before the simulator goes away.
class TestDeviceSimulators : public QObject {
    Q_OBJECT

private slots:
    void tachoEncoderGivesTheGoldenBytes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("sid");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        for (const auto& v : ovrant::test::serviceVectors())
            QTest::newRow(v.name) << int(v.format) << int(v.target) << int(v.source) << int(v.sid)
                                  << v.data << v.wire;
    }

    void tachoEncoderGivesTheGoldenBytes()
    {
        QFETCH(int, format);
        QFETCH(int, target);
        QFETCH(int, source);
        QFETCH(int, sid);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        TachoFrame frame;
        frame.format = quint8(format);
        frame.target = quint8(target);
        frame.source = quint8(source);
        frame.sid = quint8(sid);
        frame.data = data;
        // Both sides are compared as spaced hex, so a failure prints readable byte values.
        QCOMPARE(TachoSimulator::encode(frame).toHex(' '), wire.toHex(' '));
    }

    // The length counts the service byte as well as the data. With 254 data bytes it is 255, which
    // still fits the single byte FF. With 255 it is 256, so the format turns to F0 and the length
    // follows the addresses as 01 00.
    void tachoEncoderChoosesTheLongFormAbove254DataBytes()
    {
        // Only sid and data are set here. The expected bytes F0 and EE for target and source come
        // from the defaults of TachoFrame.
        TachoFrame frame;
        frame.sid = 0x56;
        frame.data = QByteArray(254, '\x01');
        QCOMPARE(TachoSimulator::encode(frame).left(4), QByteArray::fromHex("80F0EEFF"));
        frame.data = QByteArray(255, '\x01');
        QCOMPARE(TachoSimulator::encode(frame).left(5), QByteArray::fromHex("F0F0EE0100"));
    }

    void adapterEncoderGivesTheGoldenBytes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        for (const auto& v : ovrant::test::pelrinVectors())
            QTest::newRow(v.name) << int(v.code) << v.data << v.wire;
    }

    void adapterEncoderGivesTheGoldenBytes()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        QCOMPARE(AdapterSimulator::encode(quint8(code), data).toHex(' '), wire.toHex(' '));
    }

    void tachoAnswersAndRecordsRequests()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setEcho(true);
        tacho.setDataIdentifier(0xF190, "VIN");
        RawPort port(tacho.portName());
        QVERIFY(port.isOpen());
        // The checksum is the low byte of the sum of all bytes before it. Here the sum is 0x404,
        // so the request ends in 04.
        const QByteArray request = QByteArray::fromHex("80EEF00322F190") +
                                   char(0x80 + 0xEE + 0xF0 + 0x03 + 0x22 + 0xF1 + 0x90);
        // The two bytes in front are noise. The simulator has to find the request behind them, and
        // the echo compared below starts with the request itself.
        QVERIFY(port.write(QByteArray::fromHex("0011") + request));
        const QByteArray answer = QByteArray::fromHex("80F0EE0662F190") + QByteArray("VIN");
        // The zero only holds the place of the answer's checksum, so that the read asks for the
        // right number of bytes. The checksum itself is not compared. The length 06 in the answer
        // is one service byte, two identifier bytes and three letters.
        const QByteArray expected = request + answer + char(0);
        QByteArray got = port.read(expected.size(), 2000);
        QCOMPARE(got.left(request.size()), request); // echo first
        QCOMPARE(got.mid(request.size(), answer.size()), answer);
        QVERIFY(tacho.waitForRequests(1, 1000));
        const auto requests = tacho.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].sid, quint8(0x22));
        QCOMPARE(requests[0].data, QByteArray::fromHex("F190"));
        QVERIFY(requests[0].checksumOk);
    }

    // Sends the same request twice to show who answers. The first time the queued answer wins and
    // is used up. The second time the handler added before it replies with a negative answer.
    void tachoScriptOrderAndFaults()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        RawPort port(tacho.portName());
        const QByteArray testerPresent = QByteArray::fromHex("80EEF0023E019F");
        // A handler beats the standard service; a queued answer beats the handler once.
        tacho.addHandler([](const ovrant::test::TachoRequest& r) -> std::optional<TachoReply> {
            if (r.sid == 0x3E)
                return TachoReply::negative(0x3E, 0x22);
            return std::nullopt;
        });
        // The last value is added to the computed checksum. The target FF also differs from the
        // usual F0, so the simulator can be made to send a wrongly addressed and damaged frame.
        tacho.queueAnswer(0x3E, TachoReply::frame({0x80, 0xFF, 0xEE, 0x7E, {}, 1}));
        QVERIFY(port.write(testerPresent));
        QCOMPARE(port.read(5, 2000), QByteArray::fromHex("80FFEE017E"));
        QCOMPARE(port.read(1, 2000), QByteArray::fromHex("ED")); // 0xEC + 1: bad checksum
        QVERIFY(port.write(testerPresent));
        QCOMPARE(port.read(8, 2000), QByteArray::fromHex("80F0EE037F3E2240"));
        // A request with a bad checksum is logged and not answered.
        QVERIFY(port.write(QByteArray::fromHex("80EEF0023E0100")));
        // The log counts all three requests, the damaged one included. Waiting for it first makes
        // the silence check below mean that the request was seen and left unanswered.
        QVERIFY(tacho.waitForRequests(3, 1000));
        QVERIFY(!tacho.requests().at(2).checksumOk);
        QVERIFY(port.read(1, 150).isEmpty());
    }

    void tachoPacesBytesAtTheNominalRate_data()
    {
        QTest::addColumn<int>("pacing");
        QTest::addColumn<int>("lineSpeed"); // termios constant set on the line
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // The line itself is set to 115200 here, so the slow arrival can only come from the fixed
        // pacing value and not from the speed of the line.
        QTest::newRow("fixed 9600") << 9600 << int(B115200) << 200 << 5000;
        QTest::newRow("follows a 9600 line")
            << ovrant::test::SimulatorLine::pacingFollowsLine << int(B9600) << 200 << 5000;
        QTest::newRow("follows a 115200 line")
            << ovrant::test::SimulatorLine::pacingFollowsLine << int(B115200) << 0 << 150;
    }

    void tachoPacesBytesAtTheNominalRate()
    {
        QFETCH(int, pacing);
        QFETCH(int, lineSpeed);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        RawPort port(tacho.portName());
        // The line speed has to be set before the answer is sent, because two of the rows take
        // their pacing from it.
        QVERIFY(port.setSpeed(speed_t(lineSpeed)));
        tacho.setPacingBaud(pacing); // 9600: about 1.04 ms a byte
        QElapsedTimer clock;
        clock.start();
        tacho.send(TachoReply::positive(0x76, QByteArray(200, '\x55')));
        // The frame has 206 bytes: four of header, the service byte, 200 of data and the checksum.
        // This reads all but the checksum. At 9600 baud 205 bytes take about 213 ms, just above
        // the lower bound of 200. At 115200 they take about 18 ms, well below 150.
        const QByteArray got = port.read(205, 3000);
        QCOMPARE(got.size(), 205);
        QVERIFY2(clock.elapsed() >= minMs && clock.elapsed() < maxMs,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void pendingChainKeepsItsIntervals()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        RawPort port(tacho.portName());
        QElapsedTimer clock;
        clock.start();
        tacho.send(TachoReply::pending(0x22, 2, 60, TachoReply::positive(0x62, {})));
        QCOMPARE(port.read(8, 1000), QByteArray::fromHex("80F0EE037F22787A"));
        QCOMPARE(port.read(8, 1000), QByteArray::fromHex("80F0EE037F22787A"));
        QCOMPARE(port.read(6, 1000), QByteArray::fromHex("80F0EE0162C1"));
        // Three waits of 60 ms, one before each frame, give 180 ms, and the bound leaves 10 ms of
        // slack. A chain that sent its first frame at once would need only about 120 ms and fail.
        QVERIFY(clock.elapsed() >= 170);
    }

    // No tachograph is attached here, so the adapter goes on answering for itself even after the
    // K-line and calibration commands.
    void adapterOwnBehaviour()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        // The four bytes differ from one another so that the answer to command 06 also proves the
        // order, highest byte first.
        adapter.setCounter(0x01020304);
        RawPort port(adapter.portName());
        QVERIFY(port.write(QByteArray::fromHex("55AA07F8")));
        QCOMPARE(port.read(8, 1000), QByteArray::fromHex("55AA875965732116"));
        QVERIFY(port.write(QByteArray::fromHex("55AA02FD")));
        QCOMPARE(port.read(8, 1000), QByteArray::fromHex("55AA82000000007D"));
        QCOMPARE(adapter.route(), AdapterSimulator::Route::KLine);
        QVERIFY(port.write(AdapterSimulator::encode(0x06, {})));
        QCOMPARE(port.read(8, 1000),
                 AdapterSimulator::encode(0x86, QByteArray::fromHex("01020304")));
        QVERIFY(port.write(AdapterSimulator::encode(0x01, {})));
        // Command 01 gets no answer, so there is nothing to read as a sign that it arrived. The
        // test waits for the command log instead. It is the fourth command since the start.
        QVERIFY(adapter.waitForCommands(4, 1000));
        QVERIFY(adapter.calibrationStarted());
        QVERIFY(port.read(1, 150).isEmpty());
        // A scripted answer takes the place of the built-in one for the same command, which was
        // seen at the top of this test.
        adapter.setAnswer(0x07, AdapterReply::answer(0x87, "No!!"));
        QVERIFY(port.write(QByteArray::fromHex("55AA07F8")));
        QCOMPARE(port.read(8, 1000), AdapterSimulator::encode(0x87, "No!!"));
    }

    void adapterHandsTheLineToTheTachograph_data()
    {
        QTest::addColumn<QList<quint8>>("commands");
        QTest::addColumn<bool>("handedOver");
        // Command 02 chooses the K-line but hands it over only once 01 follows. Command 03 hands
        // over at once, and 01 without a chosen line does nothing, as the last row shows.
        QTest::newRow("K-line, then calibration") << QList<quint8>{0x07, 0x02, 0x01} << true;
        QTest::newRow("RS-232") << QList<quint8>{0x07, 0x03} << true;
        QTest::newRow("K-line alone") << QList<quint8>{0x07, 0x02} << false;
        QTest::newRow("no switch") << QList<quint8>{0x07, 0x01} << false;
    }
    void adapterHandsTheLineToTheTachograph()
    {
        QFETCH(QList<quint8>, commands);
        QFETCH(bool, handedOver);

        TachoSimulator tacho; // outlives the adapter that passes the line to it
        QVERIFY(tacho.start());
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        adapter.setPassThrough(&tacho);
        RawPort port(adapter.portName());
        for (const quint8 code : commands) {
            QVERIFY(port.write(AdapterSimulator::encode(code, {})));
            if (code != 0x01)
                QCOMPARE(port.read(8, 1000).size(), 8);
        }
        // The last command may be 01, which is not answered, so the state is read only after the
        // log shows that all commands were taken in.
        QVERIFY(adapter.waitForCommands(int(commands.size()), 1000));
        QCOMPARE(adapter.passingThrough(), handedOver);

        TachoFrame request;
        request.format = 0x80;
        request.target = 0xEE;
        request.source = 0xF0;
        request.sid = 0x3E;
        request.data = QByteArray(1, char(0x01));
        QVERIFY(port.write(TachoSimulator::encode(request)));
        TachoFrame answer;
        answer.sid = 0x7E;
        const QByteArray expected = handedOver ? TachoSimulator::encode(answer) : QByteArray();
        // When the line was not handed over, the read runs its full 300 ms and must come back
        // empty. The adapter must not answer the tachograph's request itself.
        QCOMPARE(port.read(int(TachoSimulator::encode(answer).size()), 300), expected);
        QCOMPARE(tacho.requests().size(), handedOver ? 1 : 0);
        // Nothing reaches the tachograph's own line.
        RawPort own(tacho.portName());
        QVERIFY(own.read(1, 50).isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included at its end.
OVRANT_TEST_MAIN(TestDeviceSimulators)
#include "tst_device_simulators.moc"
