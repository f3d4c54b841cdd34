/*
 * Exercises the tachograph client against a simulated tachograph on a serial port, checking the
 * bytes it sends, the answers it accepts, the time it waits and the error text it leaves. A
 * typical test starts a simulator, scripts its replies by service identifier, points a client at
 * its port, runs one operation and then compares the result with the requests the simulator
 * recorded. Tables of rows feed the larger tests, each _data slot filling the columns that the
 * slot of the same name fetches. The simulator records requests on its own thread, so checks that
 * do not follow an answer first wait for the request to appear. Log output goes to a temporary
 * directory shared by the whole run, and one test reads it back.
 */
#include "logging/application_logger.h"
#include "protocol/tachograph_client.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

using ovrant::protocol::ExchangePolicy;
using ovrant::protocol::ExchangeResult;
using ovrant::protocol::LinkFailure;
using ovrant::protocol::ServiceFrame;
using ovrant::protocol::TachographClient;
using ovrant::test::TachoFrame;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

namespace {

// Stores the line settings without opening the port. The tests for refused requests depend on
// this: they check that isOpen() is still false afterwards, so opening here would break them. The
// client opens the line itself on its first exchange, while tests that only send frames call
// open() first.
void attach(TachographClient& client, const TachoSimulator& tacho)
{
    client.configure(tacho.portName(), 9600, QSerialPort::EvenParity, QSerialPort::Data8,
                     QSerialPort::OneStop);
}

// Builds a decoded frame without going through the line, so the answer check can be tested alone.
// The default addresses are those of a proper answer: target 0xF0 is our side and source 0xEE the
// tachograph, the reverse of the EE F0 seen in requests.
ServiceFrame answerFrame(quint8 sid, const QByteArray& data, quint8 target = 0xF0,
                         quint8 source = 0xEE)
{
    ServiceFrame frame;
    frame.target = target;
    frame.source = source;
    frame.sid = sid;
    frame.data = data;
    return frame;
}

} // namespace

// The slots share no client or simulator, so a stop flag, a queued reply or a late frame from one
// test cannot reach the next. The log directory is the one thing they have in common.
class TestTachographClient : public QObject {
    Q_OBJECT

private:
    // As a member it exists before initTestCase() and is removed only when the test object is
    // destroyed, after cleanupTestCase() has shut the logger down.
    QTemporaryDir m_logDir;

private slots:
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    // One request through exchange() against each way the tachograph may
    // answer, or not.
    void exchangeEndsWithTheKindOfItsOutcome_data()
    {
        QTest::addColumn<TachoReply>("reply");
        // The four numbers go into ExchangePolicy in this order, times in milliseconds. A pending
        // frame time of 0 means that pending answers are not followed but returned.
        QTest::addColumn<QList<int>>("policy"); // attempts, answer, pending frame, pending total
        QTest::addColumn<int>("stopAfterMs");   // -1: no stop
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("answerSid"); // -1: no answer
        // The number of requests the simulator must have seen. It tells a retry from a single try,
        // which the outcome alone would not show.
        QTest::addColumn<int>("requests");
        // Lower bounds sit slightly under the nominal wait, such as 590 for two waits of 300 ms,
        // to allow for timer rounding. They catch a client that gives up too early.
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        const QByteArray value = QByteArray::fromHex("F19041");
        const QByteArray answer = TachoSimulator::encode({0x80, 0xF0, 0xEE, 0x62, value, 0});
        // Rows answered at once wait up to 3000 ms for their answer and must end
        // within 2000 ms: well before that wait, with room for a busy machine.
        QTest::newRow("answer") << TachoReply::positive(0x62, value)
                                << QList<int>{1, 3000, 3000, 3000} << -1 << int(LinkFailure::None)
                                << 0 << 0x62 << 1 << 0 << 2000;
        // Three attempts are allowed but one request is expected: a refusal is an answer, so it
        // ends the exchange at once and is not retried. The code is the last data byte, 0x31, and
        // the answer's identifier is 0x7F.
        QTest::newRow("negative answer")
            << TachoReply::negative(0x22, 0x31) << QList<int>{3, 3000, 3000, 3000} << -1
            << int(LinkFailure::Negative) << 0x31 << 0x7F << 1 << 0 << 2000;
        // The answer comes after about 3 * 150 = 450 ms. Each gap is shorter than the 500 ms
        // allowed for a pending frame and the sum is below the 2000 ms total, so the exchange
        // follows the chain to its end with one request.
        QTest::newRow("pending, then the answer")
            << TachoReply::pending(0x22, 3, 150, TachoReply::positive(0x62, value))
            << QList<int>{1, 500, 500, 2000} << -1 << int(LinkFailure::None) << 0 << 0x62 << 1
            << 400 << 1500;
        // The chain would last about 30 * 100 = 3000 ms, but each attempt ends at the 700 ms
        // total, although every gap is well within 500 ms. Three attempts therefore take about
        // 2100 ms. Pending frames alone do not count as an answer, hence the -1, and the outcome
        // is a timeout that is retried.
        QTest::newRow("pending beyond the pending bound")
            << TachoReply::pending(0x22, 30, 100, TachoReply::positive(0x62, value))
            << QList<int>{3, 500, 500, 700} << -1 << int(LinkFailure::Timeout) << 0 << -1 << 3
            << 3 * 690 << 3 * 700 + 600;
        // With the pending frame time at 0 the first pending frame ends the exchange as a refusal
        // with code 0x78, and the caller gets that frame as the answer.
        QTest::newRow("pending returned as it came when not followed")
            << TachoReply::pending(0x22, 3, 150, TachoReply::positive(0x62, value))
            << QList<int>{1, 3000, 0, 3000} << -1 << int(LinkFailure::Negative) << 0x78 << 0x7F << 1
            << 0 << 2000;
        // Two attempts of 300 ms each give about 600 ms and two requests, so the second attempt
        // gets its full wait and not what is left of the first.
        QTest::newRow("silence") << TachoReply::silence() << QList<int>{2, 300, 300, 300} << -1
                                 << int(LinkFailure::Timeout) << 0 << -1 << 2 << 590 << 1000;
        // A stop ends the wait well before the answer time (5000 ms, 20 000 ms
        // for the pending chain); the upper bounds leave room for a machine
        // busy with the rest of the suite.
        QTest::newRow("stop during the wait")
            << TachoReply::silence() << QList<int>{3, 5000, 5000, 5000} << 150
            << int(LinkFailure::Cancelled) << 0 << -1 << 1 << 140 << 2500;
        // The stop comes after three or so pending frames, which shows that the flag is also
        // watched while a chain is being followed. One request in spite of three attempts means
        // that a stop is not retried.
        QTest::newRow("stop during the pending wait")
            << TachoReply::pending(0x22, 100, 100, TachoReply::positive(0x62, value))
            << QList<int>{3, 5000, 5000, 20000} << 350 << int(LinkFailure::Cancelled) << 0 << -1
            << 1 << 340 << 2500;
        // Both frames arrive in one piece. The first has target 0xEE and source 0xF1, so the
        // reader must skip exactly that frame and still find the answer right behind it.
        QTest::newRow("a frame to another address is passed over")
            << TachoReply::raw(TachoSimulator::encode({0x80, 0xEE, 0xF1, 0x22, value, 0}) + answer)
            << QList<int>{1, 3000, 3000, 3000} << -1 << int(LinkFailure::None) << 0 << 0x62 << 1
            << 0 << 2000;
        // The target 0xF0 is ours but the source 0x11 is not the tachograph. Unlike a frame for
        // another address it is not skipped: it ends the exchange as a protocol failure, and the
        // frame is still handed back as the answer.
        QTest::newRow("an answer from another sender is no answer of ours")
            << TachoReply::frame({0x80, 0xF0, 0x11, 0x62, value, 0})
            << QList<int>{1, 3000, 3000, 3000} << -1 << int(LinkFailure::Protocol) << 0 << 0x62 << 1
            << 0 << 2000;
    }

    void exchangeEndsWithTheKindOfItsOutcome()
    {
        QFETCH(TachoReply, reply);
        QFETCH(QList<int>, policy);
        QFETCH(int, stopAfterMs);
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(int, answerSid);
        QFETCH(int, requests);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setAnswer(0x22, reply);
        TachographClient client;
        attach(client, tacho);
        std::atomic<bool> stop{false};
        // The thread is started in every row and returns at once when no stop is wanted, so the
        // join below needs no condition. The flag is declared before the thread because the thread
        // writes to it.
        std::thread stopper([&] {
            if (stopAfterMs < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stop = true;
        });
        // The line is not open yet, so the measured time includes opening it as well as all
        // attempts and waits.
        QElapsedTimer clock;
        clock.start();
        const ExchangeResult outcome =
            client.exchange(0x22, QByteArray::fromHex("F190"),
                            ExchangePolicy{policy[0], policy[1], policy[2], policy[3]}, &stop);
        const qint64 elapsed = clock.elapsed();
        // The join must come before the first check. A failing QCOMPARE returns from the slot, and
        // destroying a std::thread that is still joinable terminates the whole test program.
        stopper.join();
        QCOMPARE(int(outcome.result.kind), kind);
        QCOMPARE(int(outcome.result.code), code);
        QCOMPARE(outcome.answered, answerSid >= 0);
        if (answerSid >= 0)
            QCOMPARE(int(outcome.answer.sid), answerSid);
        // Compares both directions: a success must leave no text, and a failure of any kind must
        // have one.
        QCOMPARE(outcome.result.text.isEmpty(), kind == int(LinkFailure::None));
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
        // The simulator's thread may record the last request a moment after
        // the exchange has ended on a busy machine.
        tacho.waitForRequests(requests, 1000);
        QCOMPARE(tacho.requests().size(), requests);
    }

    // The frames after which the link changes or ends go out without a wait
    // for an answer, so a silent line costs nothing.
    void framesWithoutAnAnswerAreOnlySent_data()
    {
        QTest::addColumn<bool>("transition");
        QTest::addColumn<QByteArray>("wire");
        // The length byte 03 counts the identifier 87 and the two data bytes 02 03. The last byte
        // is the sum of all bytes before it, cut to 8 bits: 0x2ED gives ED.
        QTest::newRow("LinkControl transition") << true << QByteArray::fromHex("80EEF003870203ED");
        QTest::newRow("StopCommunication") << false << QByteArray::fromHex("80EEF00182E1");
    }

    void framesWithoutAnAnswerAreOnlySent()
    {
        QFETCH(bool, transition);
        QFETCH(QByteArray, wire);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // With a tachograph that does not answer, a client that waited for an answer after sending
        // would run past the 200 ms limit below.
        tacho.setSilent(true);
        TachographClient client;
        attach(client, tacho);
        QString error;
        // Opening is done before the clock starts, so that the limit measures the sending alone.
        QVERIFY2(client.open(&error), qPrintable(error));
        QElapsedTimer clock;
        clock.start();
        const ovrant::protocol::LinkResult sent =
            transition ? client.sendLinkTransition() : client.sendStopCommunication();
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(sent.ok(), qPrintable(sent.text));
        QVERIFY2(elapsed < 200, qPrintable(QString::number(elapsed)));
        // The send may return before the simulator has recorded the frame. The wait also guards
        // the next line, since first() must not be called on an empty list.
        QVERIFY(tacho.waitForRequests(1, 1000));
        QCOMPARE(tacho.requests().first().wire, wire);
    }

    // The rows sit on both sides of each change of frame format. The length counts the identifier
    // as well as the data, so the limits lie one below the round numbers.
    void requestFormatFollowsTheDataSize_data()
    {
        QTest::addColumn<int>("sid");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("wireSize");
        // Format 0x81 carries no length byte: format, two addresses, identifier and checksum make
        // 5 bytes. The three data bytes passed in must not appear on the wire.
        QTest::newRow("StartCommunication drops its data")
            << 0x81 << 3 << QByteArray::fromHex("81EEF081E0") << 5;
        QTest::newRow("no data") << 0x3E << 0 << QByteArray::fromHex("80EEF0013E") << 6;
        // 254 data bytes and the identifier make 255, the most a single length byte can hold. The
        // wire size is 4 header bytes + 255 + 1 checksum = 260.
        QTest::newRow("254 data bytes in 0x80")
            << 0x36 << 254 << QByteArray::fromHex("80EEF0FF36") << 260;
        // One byte more gives a length of 256, which needs two bytes, 01 00, and so format 0xF0.
        // The wire size is 5 header bytes + 256 + 1 checksum = 262.
        QTest::newRow("255 data bytes in 0xF0")
            << 0x36 << 255 << QByteArray::fromHex("F0EEF0010036") << 262;
        // Here the two length bytes are full at FF FF: 65534 data bytes and the identifier. The
        // wire size is 5 + 65535 + 1 = 65541.
        QTest::newRow("65534 data bytes, the most one frame holds")
            << 0x36 << 65534 << QByteArray::fromHex("F0EEF0FFFF36") << 65541;
    }

    void requestFormatFollowsTheDataSize()
    {
        QFETCH(int, sid);
        QFETCH(int, dataSize);
        QFETCH(QByteArray, header);
        QFETCH(int, wireSize);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        TachographClient client;
        attach(client, tacho);
        ServiceFrame response;
        QString error;
        // No reply is scripted, so this relies on the simulator answering such requests by itself.
        // requestFrame() hands back whatever frame came without checking its identifier, which
        // lets one call serve all the rows.
        QVERIFY2(
            client.requestFrame(quint8(sid), QByteArray(dataSize, '\x5A'), response, 2000, &error),
            qPrintable(error));
        const auto requests = tacho.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].checksumOk);
        QCOMPARE(requests[0].wire.size(), wireSize);
        // Only the start is compared, as hex text so that a failure prints readable bytes. The
        // rest is covered by the total size and the checksum flag.
        QCOMPARE(requests[0].wire.left(header.size()).toHex(' '), header.toHex(' '));
    }

    // On the single-wire line our whole request comes back ahead of the answer.
    // Bytes inside it that look like the start of an answer (a length byte of
    // 0xF0 or 0xFF after the source 0xF0, or data holding 80 F0 ...) must not
    // be taken for one.
    void echoOfTheRequestIsPassedOverWhole_data()
    {
        QTest::addColumn<int>("sid");
        QTest::addColumn<QByteArray>("data");
        // The length is 254 + 1 = 255, so the echo holds F0 FF, source followed by length.
        QTest::newRow("254 data bytes, length byte FF") << 0x36 << QByteArray(254, '\x5A');
        // The length is 239 + 1 = 240 = 0xF0, so the echo holds F0 twice in a row, and the second
        // one could pass for the format byte of a long frame.
        QTest::newRow("239 data bytes, length byte F0") << 0x36 << QByteArray(239, '\x5A');
        // The data contain the start of a complete-looking answer: format 80, target F0, source EE
        // and length 05. A reader that searched for this pattern instead of skipping the request
        // by its size would stop inside the echo.
        QTest::newRow("data holding 80 F0 EE 05")
            << 0x2E << QByteArray::fromHex("F19080F0EE0511223344");
        QTest::newRow("data holding 81 FF") << 0x2E << QByteArray::fromHex("F19081FF0102");
        // 255 data bytes switch the request to the two-byte length, so the echo to skip has a
        // longer header than in the other rows.
        QTest::newRow("255 data bytes of FF in 0xF0") << 0x36 << QByteArray(255, '\xFF');
    }

    void echoOfTheRequestIsPassedOverWhole()
    {
        QFETCH(int, sid);
        QFETCH(QByteArray, data);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setEcho(true);
        // A positive answer carries the request's identifier plus 0x40, for example 0x36 gives
        // 0x76. The 5 ms delay puts the answer after the echo.
        tacho.setAnswer(quint8(sid), TachoReply::positive(quint8(sid + 0x40), {}, 5));
        TachographClient client;
        attach(client, tacho);
        ServiceFrame response;
        QString error;
        QVERIFY2(client.requestFrame(quint8(sid), data, response, 2000, &error), qPrintable(error));
        QCOMPARE(response.sid, quint8(sid + 0x40));
        QCOMPARE(tacho.requests().size(), 1);
        // Nothing of the answer was left behind on the line either.
        QVERIFY(!client.transport().readService(response, 100, nullptr, nullptr));
    }

    // Each row's frame column holds target, source and identifier in its first three bytes and the
    // data after them. Expected texts are literal, so a change in the wording or letter case of an
    // error shows up here.
    void answerCheck_data()
    {
        QTest::addColumn<QByteArray>("frame"); // target, source, sid, data
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("positive") << QByteArray::fromHex("F0EE62F190") << 0x62 << true << QString();
        QTest::newRow("target FF") << QByteArray::fromHex("FFEE62F190") << 0x62 << false
                                   << "unexpected tachograph frame address";
        QTest::newRow("foreign source") << QByteArray::fromHex("F0EF62F190") << 0x62 << false
                                        << "unexpected tachograph frame address";
        QTest::newRow("other SID") << QByteArray::fromHex("F0EE7E") << 0x62 << false
                                   << "unexpected response SID: 0x7e, expected 0x62";
        QTest::newRow("negative 22 31") << QByteArray::fromHex("F0EE7F2231") << 0x62 << false
                                        << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X22 NRC=0X31";
        QTest::newRow("negative with description")
            << QByteArray::fromHex("F0EE7F2E13") << 0x6E << false
            << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X2E NRC=0X13 (INCORRECT MESSAGE LENGTH/FORMAT)";
        // A single data byte is read as the code, not as the identifier: 31 gives NRC 0x31, and
        // the identifier is reported as 0x00.
        QTest::newRow("negative with one byte")
            << QByteArray::fromHex("F0EE7F31") << 0x62 << false
            << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X00 NRC=0X31";
        QTest::newRow("negative without data") << QByteArray::fromHex("F0EE7F") << 0x62 << false
                                               << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X00 NRC=0X00";
        // The identifier is taken from the first data byte and the code from the last. With 27 12
        // 35 the code is 0x35 and the byte 12 between them is ignored.
        QTest::newRow("negative, NRC is the last byte")
            << QByteArray::fromHex("F0EE7F271235") << 0x67 << false
            << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X27 NRC=0X35";
    }

    void answerCheck()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, expected);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // Indexing needs at least three bytes in a row's frame. With exactly three, mid(3) gives
        // empty data, as in the row without data.
        const ServiceFrame response =
            answerFrame(quint8(frame[2]), frame.mid(3), quint8(frame[0]), quint8(frame[1]));
        TachographClient client;
        QString error;
        QCOMPARE(client.expectPositive(response, quint8(expected), &error), ok);
        QCOMPARE(error, text);
        // Callers may pass no error pointer, and the verdict must not depend on it.
        QCOMPARE(client.expectPositive(response, quint8(expected), nullptr), ok);
    }

    // Each row names an operation that the test below turns into a client call with fixed
    // arguments. The request column must match those arguments, and the result column is looked at
    // only when the row expects success.
    void servicesOverTheLine_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("answer");  // SID and data from the tachograph
        QTest::addColumn<QByteArray>("request"); // SID and data we must send
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("start communication")
            << "start" << QByteArray::fromHex("C1EA8F") << QByteArray::fromHex("81") << true
            << QString() << QByteArray::fromHex("EA8F");
        // Both key bytes are checked: EA alone is not enough, the second must be 8F.
        QTest::newRow("start communication, other key bytes")
            << "start" << QByteArray::fromHex("C1EA00") << QByteArray::fromHex("81") << false
            << "unexpected StartCommunication payload" << QByteArray();
        // Two forms of this answer are accepted, the single byte 21 and no data at all. Another
        // byte, such as 22 below, is refused even though the identifier C2 is right.
        QTest::newRow("stop communication 21")
            << "stop" << QByteArray::fromHex("C221") << QByteArray::fromHex("82") << true
            << QString() << QByteArray::fromHex("21");
        QTest::newRow("stop communication empty")
            << "stop" << QByteArray::fromHex("C2") << QByteArray::fromHex("82") << true << QString()
            << QByteArray();
        QTest::newRow("stop communication other")
            << "stop" << QByteArray::fromHex("C222") << QByteArray::fromHex("82") << false
            << "unexpected StopCommunication payload" << QByteArray();
        QTest::newRow("diagnostic session")
            << "session" << QByteArray::fromHex("5086") << QByteArray::fromHex("1086") << true
            << QString() << QByteArray::fromHex("86");
        QTest::newRow("diagnostic session other")
            << "session" << QByteArray::fromHex("5085") << QByteArray::fromHex("1086") << false
            << "unexpected diagnostic session payload" << QByteArray();
        QTest::newRow("tester present")
            << "tester" << QByteArray::fromHex("7E") << QByteArray::fromHex("3E01") << true
            << QString() << QByteArray();
        QTest::newRow("security access")
            << "security" << QByteArray::fromHex("6701A1B2C3D4") << QByteArray::fromHex("2701")
            << true << QString() << QByteArray::fromHex("01A1B2C3D4");
        // The answer repeats the identifier F190 before the value. The client checks these two
        // bytes and strips them, so 41 42 43 44 comes out as ABCD.
        QTest::newRow("read identifier")
            << "rdbi" << QByteArray::fromHex("62F19041424344") << QByteArray::fromHex("22F190")
            << true << QString() << QByteArray("ABCD");
        QTest::newRow("read identifier, empty value")
            << "rdbi" << QByteArray::fromHex("62F190") << QByteArray::fromHex("22F190") << true
            << QString() << QByteArray();
        // With only one byte there is no full identifier to compare. The answer must be reported
        // as a mismatch, where an empty value would look like success.
        QTest::newRow("read identifier, one byte")
            << "rdbi" << QByteArray::fromHex("62F1") << QByteArray::fromHex("22F190") << false
            << "RDBI response identifier mismatch" << QByteArray();
        QTest::newRow("read identifier, other identifier")
            << "rdbi" << QByteArray::fromHex("62F19141") << QByteArray::fromHex("22F190") << false
            << "RDBI response identifier mismatch" << QByteArray();
        QTest::newRow("read identifier, negative")
            << "rdbi" << QByteArray::fromHex("7F2231") << QByteArray::fromHex("22F190") << false
            << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X22 NRC=0X31" << QByteArray();
        QTest::newRow("write identifier")
            << "wdbi" << QByteArray::fromHex("6EF190") << QByteArray::fromHex("2EF1900102") << true
            << QString() << QByteArray();
        // The request is 23, then 24 for a two-byte size and a four-byte address, then address 00
        // 01 02 03 and size 00 02. The address goes before the size although the call takes them
        // the other way round.
        QTest::newRow("read memory")
            << "rmba" << QByteArray::fromHex("63AABB") << QByteArray::fromHex("2324000102030002")
            << true << QString() << QByteArray::fromHex("AABB");
        QTest::newRow("write memory")
            << "wmba" << QByteArray::fromHex("7D") << QByteArray::fromHex("3D24000102030002AABB")
            << true << QString() << QByteArray();
        QTest::newRow("crypto module command")
            << "nkm" << QByteArray::fromHex("419000") << QByteArray::fromHex("0100A4") << true
            << QString() << QByteArray::fromHex("9000");
        QTest::newRow("request upload")
            << "upload" << QByteArray::fromHex("75FF") << QByteArray::fromHex("35000000") << true
            << QString() << QByteArray::fromHex("FF");
        QTest::newRow("transfer data")
            << "transfer" << QByteArray::fromHex("760112") << QByteArray::fromHex("3601") << true
            << QString() << QByteArray::fromHex("0112");
        QTest::newRow("transfer exit")
            << "exit" << QByteArray::fromHex("77") << QByteArray::fromHex("37") << true << QString()
            << QByteArray();
        // 0x77 is the positive answer to RequestTransferExit, 0x37 + 0x40. It is well formed and
        // comes from the right address, so only the identifier check can refuse it.
        QTest::newRow("transfer data answered by another service")
            << "transfer" << QByteArray::fromHex("7701") << QByteArray::fromHex("3601") << false
            << "unexpected response SID: 0x77, expected 0x76" << QByteArray();
    }

    void servicesOverTheLine()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, request);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(QByteArray, result);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setEcho(true); // as on the single-wire line
        // The scripted reply is found by the request's identifier. TachoReply::positive() serves
        // here as a plain frame builder: in the negative row it is given 0x7F and the refusal's
        // data.
        tacho.setAnswer(quint8(request[0]), TachoReply::positive(quint8(answer[0]), answer.mid(1)));
        TachographClient client;
        attach(client, tacho);
        QString error;
        QByteArray value;
        ServiceFrame frame;
        bool done = false;
        if (operation == "start") {
            done = client.startCommunication(&frame, &error);
            // This copy is made before success is known. On failure its content does not matter,
            // because value is compared only when the row expects success.
            value = frame.data;
        } else if (operation == "stop") {
            done = client.stopCommunication(&frame, &error);
            value = frame.data;
        } else if (operation == "session") {
            done = client.startDiagnosticSession(0x86, &frame, &error);
            value = frame.data;
        } else if (operation == "tester") {
            done = client.testerPresent(&frame, &error);
            value = frame.data;
        } else if (operation == "security") {
            done = client.securityAccess(0x01, &value, &error);
        } else if (operation == "rdbi") {
            done = client.readDataByIdentifier(0xF190, value, &error);
        } else if (operation == "wdbi") {
            done = client.writeDataByIdentifier(0xF190, QByteArray::fromHex("0102"), &error);
        } else if (operation == "rmba") {
            done = client.readMemoryByAddress(2, 0x00010203, value, &error);
        } else if (operation == "wmba") {
            done = client.writeMemoryByAddress(2, 0x00010203, QByteArray::fromHex("AABB"), &error);
        } else if (operation == "nkm") {
            done = client.externalNkmCommand(QByteArray::fromHex("00A4"), value, &error);
        } else if (operation == "upload") {
            done = client.requestUpload(QByteArray::fromHex("000000"), value, &error);
        } else if (operation == "transfer") {
            done = client.transferData(QByteArray::fromHex("01"), value, &error);
        } else if (operation == "exit") {
            done = client.requestTransferExit({}, value, &error);
        } else {
            QFAIL("unknown operation");
        }
        QCOMPARE(done, ok);
        // These branches have no braces, which works because the QtTest macros expand to single
        // statements.
        if (!ok)
            QCOMPARE(error, text);
        else
            QCOMPARE(value.toHex(' '), result.toHex(' '));
        const auto requests = tacho.requests();
        // Exactly one request also means that a wrong or negative answer was not followed by a
        // retry.
        QCOMPARE(requests.size(), 1);
        QCOMPARE((QByteArray(1, char(requests[0].sid)) + requests[0].data).toHex(' '),
                 request.toHex(' '));
        // The last response is stored before the answer is checked, so it holds the received frame
        // in the failing rows too. After a refusal this lets a caller look at the frame itself.
        QCOMPARE(client.lastResponse().sid, quint8(answer[0]));
    }

    void memoryWriteOfTheWrongSizeSendsNothing()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        TachographClient client;
        attach(client, tacho);
        QString error;
        // The size says 3 bytes but the data has 2. The mismatch must be found before anything is
        // opened or sent, since a memory write of the wrong length could not be taken back.
        QVERIFY(!client.writeMemoryByAddress(3, 0x1000, QByteArray::fromHex("AABB"), &error));
        QCOMPARE(error,
                 QStringLiteral("Размер данных записи памяти не совпадает с длиной запроса"));
        // Here the wait is expected to run out: 150 ms without a recorded request stand for
        // nothing having been sent.
        QVERIFY(!tacho.waitForRequests(1, 150));
        QVERIFY(!client.isOpen());
    }

    void requestTooLongForOneFrameSendsNothing_data()
    {
        QTest::addColumn<bool>("memoryWrite");
        QTest::addColumn<int>("dataSize");
        // 65535 data bytes and the identifier make 65536, one more than two length bytes can
        // express.
        QTest::newRow("65535 data bytes") << false << 65535;
        // The data alone is within the 16-bit size field, but the request also carries one format
        // byte, four address bytes and two size bytes. That gives 65542 data bytes, too many for
        // one frame.
        QTest::newRow("memory write of 65535 bytes") << true << 65535;
    }

    void requestTooLongForOneFrameSendsNothing()
    {
        QFETCH(bool, memoryWrite);
        QFETCH(int, dataSize);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        TachographClient client;
        attach(client, tacho);
        const QByteArray data(dataSize, '\x01');
        QString error;
        ServiceFrame response;
        // 65535 is the largest value that survives the cast to quint16. Size and data therefore
        // agree, and the call gets past the size check to the frame length check under test.
        const bool ok = memoryWrite
                            ? client.writeMemoryByAddress(quint16(dataSize), 0, data, &error)
                            : client.requestFrame(0x2E, data, response, 2000, &error);
        QVERIFY(!ok);
        QVERIFY2(error.startsWith("service request too long: "), qPrintable(error));
        QVERIFY(!tacho.waitForRequests(1, 150));
        QVERIFY(!client.isOpen());
    }

    void responsePendingIsFollowed()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // Three pending frames 100 ms apart come before the answer. Unlike requestFrame(),
        // readDataByIdentifier() follows them without being asked.
        tacho.setAnswer(
            0x22, TachoReply::pending(0x22, 3, 100,
                                      TachoReply::positive(0x62, QByteArray::fromHex("F19041"))));
        TachographClient client;
        attach(client, tacho);
        QByteArray value;
        QString error;
        QVERIFY2(client.readDataByIdentifier(0xF190, value, &error), qPrintable(error));
        QCOMPARE(value, QByteArray("A"));
        QCOMPARE(client.lastResponse().sid, quint8(0x62));
        QCOMPARE(tacho.requests().size(), 1); // no repeat of the request
    }

    void responsePendingEndsAtTheServiceTimeOut()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // The positive answer would come after about 4 * 700 = 2800 ms, while the service allows
        // 2000 ms in all. If each pending frame started the wait anew, the 700 ms gaps would be
        // short enough for the call to succeed, so the failure proves the total bound.
        tacho.setAnswer(0x3E, TachoReply::pending(0x3E, 4, 700, TachoReply::positive(0x7E)));
        TachographClient client;
        attach(client, tacho);
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!client.testerPresent(nullptr, &error));
        QVERIFY2(error.startsWith("service frame timeout; "), qPrintable(error));
        QVERIFY2(clock.elapsed() >= 1990 && clock.elapsed() < 2600,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(client.lastResponse().sid, quint8(0)); // a failed exchange leaves it alone
    }

    void requestFrameReturnsThePendingAnswerAsItCame()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setAnswer(0x36, TachoReply::pending(0x36, 1, 50, TachoReply::positive(0x76, "x")));
        TachographClient client;
        attach(client, tacho);
        ServiceFrame response;
        QString error;
        // Success here means only that a frame came. Callers of requestFrame() must test for a
        // pending answer themselves before they use the data.
        QVERIFY(client.requestFrame(0x36, QByteArray::fromHex("01"), response, 2000, &error));
        QVERIFY(TachographClient::isResponsePending(response));
        QCOMPARE(response.data, QByteArray::fromHex("3678"));
        // The caller reads the rest from the transport, outside the exchange.
        QVERIFY(client.transport().readService(response, 2000, &error, nullptr));
        QCOMPARE(response.sid, quint8(0x76));
    }

    void openAndStartCommunicationAttempts_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("silentFirst");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("requests");
        // An attempt count of 0 is treated as 1, so the line is tried even then.
        QTest::newRow("0 tries once, answered") << 0 << 0 << true << 1;
        QTest::newRow("0 tries once, unanswered") << 0 << 1 << false << 1;
        QTest::newRow("2 recovers from one silence") << 2 << 1 << true << 2;
    }

    void openAndStartCommunicationAttempts()
    {
        QFETCH(int, attempts);
        QFETCH(int, silentFirst);
        QFETCH(bool, ok);
        QFETCH(int, requests);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // Queued replies are used up one request at a time, ahead of the simulator's normal
        // answer. With one silence queued, the second StartCommunication is answered normally.
        for (int i = 0; i < silentFirst; ++i)
            tacho.queueAnswer(0x81, TachoReply::silence());
        TachographClient client;
        attach(client, tacho);
        // Starting with a text in place shows that success clears the error, which an empty string
        // could not prove. In the row that recovers it also shows that the timeout of the first
        // attempt does not remain.
        QString error = QStringLiteral("earlier text");
        QCOMPARE(client.openAndStartCommunication(attempts, &error), ok);
        if (ok)
            QVERIFY(error.isEmpty());
        else
            QVERIFY2(error.startsWith("service frame timeout; "), qPrintable(error));
        QCOMPARE(tacho.requests().size(), requests);
        // The line stays open even when all attempts went unanswered, so a caller that gives up
        // must close it itself or let the client go.
        QVERIFY(client.isOpen());
    }

    // The first StartCommunication is answered after its wait has ended:
    // the retry is answered as well, and neither late frame is taken for the
    // answer to a later request (the session request after it, or the retry).
    void lateStartCommunicationAnswerIsSkipped_data()
    {
        QTest::addColumn<TachoReply>("late");
        QTest::addColumn<int>("starts"); // StartCommunication requests sent
        // A delay of 2150 ms puts the late frame just after the roughly 2000 ms wait of the first
        // attempt, when the retry is already under way.
        QTest::newRow("late positive answer")
            << TachoReply::positive(0xC1, QByteArray::fromHex("EA8F"), 2150) << 2;
        // Taken for the retry's refusal: a third request, whose own answer
        // is the one that counts.
        QTest::newRow("late refusal") << TachoReply::negative(0x81, 0x10, 2150) << 3;
        // A late 7F 81 78 only says that the answer is still to come. It does not refuse the
        // retry, so no third request is sent, unlike in the row above.
        QTest::newRow("late pending answer") << TachoReply::negative(0x81, 0x78, 2150) << 2;
    }

    void lateStartCommunicationAnswerIsSkipped()
    {
        QFETCH(TachoReply, late);
        QFETCH(int, starts);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // Only the first StartCommunication gets the late reply. Retries get the simulator's
        // normal answer without delay.
        tacho.queueAnswer(0x81, late);
        TachographClient client;
        attach(client, tacho);
        QString error;
        // Three attempts are needed for the late refusal: one times out, one takes the refusal,
        // and the third succeeds.
        QVERIFY2(client.openAndStartCommunication(3, &error), qPrintable(error));
        QVERIFY2(client.startDiagnosticSession(0x81, nullptr, &error), qPrintable(error));
        QCOMPARE(client.lastResponse().sid, quint8(0x50));
        QVERIFY2(client.testerPresent(nullptr, &error), qPrintable(error));
        QCOMPARE(client.lastResponse().sid, quint8(0x7E));
        // The 2 stands for the session request and the tester present request. A higher count
        // would mean that one of them had to be repeated because of a leftover frame.
        QCOMPARE(tacho.requests().size(), starts + 2);
    }

    // The acknowledgement of a part is answered by the next part under
    // TransferData's identifier: that is its answer, not a late one.
    void acknowledgementIsAnsweredByTheNextPart()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setAnswer(0x36, TachoReply::positive(0x76, QByteArray::fromHex("0100")));
        tacho.setAnswer(0x83, TachoReply::positive(0x76, QByteArray::fromHex("0200")));
        TachographClient client;
        attach(client, tacho);
        QString error;
        QVERIFY2(client.open(&error), qPrintable(error));
        ExchangeResult outcome =
            client.exchange(0x36, QByteArray::fromHex("01"), ExchangePolicy::within(500));
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.text));
        // 0x76 is also the positive answer to the 0x36 sent just before, so a rule that skips
        // answers to earlier requests would drop this frame and time out. Plain arithmetic would
        // expect 0x83 + 0x40 = 0xC3, and the exchange must accept 0x76 in its place.
        outcome = client.exchange(0x83, QByteArray::fromHex("760002"), ExchangePolicy::within(500));
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.text));
        QCOMPARE(outcome.answer.data, QByteArray::fromHex("0200"));
    }

    // An answer with another identifier that no request of this line asked
    // for is the answer as it came, and fails the check.
    void answerToNoEarlierRequestIsNotSkipped()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // 0x62 would answer a read with 0x22, but this client has sent none. The frame therefore
        // cannot be a late answer and is judged as the answer to this request.
        tacho.setAnswer(0x3E, TachoReply::positive(0x62, QByteArray::fromHex("F190")));
        TachographClient client;
        attach(client, tacho);
        QString error;
        QVERIFY(!client.testerPresent(nullptr, &error));
        QCOMPARE(error, QStringLiteral("unexpected response SID: 0x62, expected 0x7e"));
    }

    // No simulator is used. An open failure must give the port's own error, told apart from an
    // unanswered request by its text, since timeouts start with "service".
    void openAndStartCommunicationReportsAnOpenFailure()
    {
        TachographClient client;
        client.configure("/dev/ovrant-missing-port", 9600, QSerialPort::EvenParity,
                         QSerialPort::Data8, QSerialPort::OneStop);
        QString error;
        QVERIFY(!client.openAndStartCommunication(2, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.startsWith("service"));
    }

    void startThroughTheAdapterChecksThePeer_data()
    {
        QTest::addColumn<QByteArray>("answer"); // wire bytes after the echo
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // Written out byte by byte, so this row does not depend on the simulator's encoder. The
        // bytes before the checksum add up to 0x49B, which leaves 9B.
        QTest::newRow("tachograph's key bytes")
            << QByteArray::fromHex("80F0EE03C1EA8F9B") << true << QString();
        QTest::newRow("negative answer")
            << TachoSimulator::encode({0x80, 0xF0, 0xEE, 0x7F, QByteArray::fromHex("8110"), 0})
            << false << "TACHOGRAPH NEGATIVE RESPONSE: SID=0X81 NRC=0X10";
        QTest::newRow("other key bytes")
            << TachoSimulator::encode({0x80, 0xF0, 0xEE, 0xC1, QByteArray::fromHex("EA00"), 0})
            << false << "unexpected StartCommunication payload";
        QTest::newRow("other service") << TachoSimulator::encode({0x80, 0xF0, 0xEE, 0x7E, {}, 0})
                                       << false << "unexpected response SID: 0x7e, expected 0xc1";
        // The identifier and key bytes are right and only the target is wrong: 0xFF is not
        // accepted in place of our own 0xF0.
        QTest::newRow("broadcast target")
            << TachoSimulator::encode({0x80, 0xFF, 0xEE, 0xC1, QByteArray::fromHex("EA8F"), 0})
            << false << "unexpected tachograph frame address";
        QTest::newRow("foreign source")
            << TachoSimulator::encode({0x80, 0xF0, 0x11, 0xC1, QByteArray::fromHex("EA8F"), 0})
            << false << "unexpected tachograph frame address";
    }

    void startThroughTheAdapterChecksThePeer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setEcho(true); // the adapter's K-line echoes our request
        tacho.setAnswer(0x81, TachoReply::raw(answer));
        TachographClient client;
        attach(client, tacho);
        QString error;
        QCOMPARE(client.openAndStartCommunicationViaPelrin(&error), ok);
        QCOMPARE(error, text);
        QCOMPARE(tacho.requests().at(0).wire, QByteArray::fromHex("81EEF081E0"));
        // In format 0x80 the identifier is the fifth byte, after format, target, source and
        // length. The received frame is kept even when the check refuses it.
        QCOMPARE(client.lastResponse().sid, quint8(answer[4]));
    }

    void startThroughTheAdapterTimesOut()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        TachographClient client;
        attach(client, tacho);
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!client.openAndStartCommunicationViaPelrin(&error));
        QVERIFY2(error.startsWith("service frame timeout; "), qPrintable(error));
        // No upper limit is set here, only that the answer time is waited out in full. A missing
        // answer ends the call as a timeout, like a start without the adapter.
        QVERIFY(clock.elapsed() >= 1990);
    }

    void stopFlagEndsTheWaitForAnAnswer()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        TachographClient client;
        attach(client, tacho);
        std::atomic<bool> stop{false};
        // The client keeps a pointer to this flag and looks at it while waiting. The flag must
        // live as long as it is set, which is why it is taken away again below.
        client.setStopFlag(&stop);
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            stop = true;
        });
        QElapsedTimer clock;
        clock.start();
        QByteArray value;
        QString error;
        const bool ok = client.readDataByIdentifier(0xF190, value, &error);
        const qint64 elapsed = clock.elapsed();
        // Joined before the checks, as a check that fails leaves the slot at once.
        stopper.join();
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("service read stopped"));
        // Far below the 20 s answer time a missed stop would wait; the margin
        // is for a machine busy with the rest of the suite.
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
        // The flag is still true at this point and would end the next request as well. Once it is
        // removed, the same client works again, so a stop does not spoil the line.
        client.setStopFlag(nullptr);
        tacho.setSilent(false);
        QVERIFY(client.testerPresent(nullptr, &error));
    }

    // A stop that comes while the reader waits for the rest of a begun frame
    // ends the exchange with the same text as a stop between frames.
    void stopInsideAFrameIsReportedAsAStop()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        TachographClient client;
        attach(client, tacho);
        std::atomic<bool> stop{false};
        client.setStopFlag(&stop);
        std::thread stopper([&] {
            // The partial frame is sent only after the request has been seen, so it falls inside
            // the client's wait. If no request comes, no stop is raised and the text check below
            // fails instead of the thread hanging.
            if (!tacho.waitForRequests(1, 2000))
                return;
            // These are format, target and source without the length, so the reader has begun a
            // valid frame and cannot yet know how much is to follow.
            tacho.send(TachoReply::raw(QByteArray::fromHex("80F0EE")));
            // The short pause gives the reader time to take the three bytes, so that the stop
            // meets it inside the frame and not between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stop = true;
        });
        QString error;
        const bool ok = client.testerPresent(nullptr, &error);
        stopper.join();
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("service read stopped"));
    }

    // A crypto-module answer cut off on the line: the bytes that came are
    // neither in the failure's text nor in the log; other services keep
    // their bytes in both.
    void cutTunnelAnswerShowsNoBytes_data()
    {
        QTest::addColumn<int>("sid");
        QTest::addColumn<bool>("masked");
        QTest::newRow("crypto-module tunnel") << 0x01 << true;
        QTest::newRow("identifier read") << 0x22 << false;
    }
    void cutTunnelAnswerShowsNoBytes()
    {
        QFETCH(int, sid);
        QFETCH(bool, masked);
        const QString logPath = QDir(m_logDir.path()).filePath(QStringLiteral("Ovrant.log"));
        // The log already holds lines of earlier tests, among them other timeouts. Deleting it
        // limits the checks below to this exchange, and relies on the logger creating the file
        // again when it next writes.
        QFile::remove(logPath);
        const QByteArray secret = QByteArray::fromHex("C36EB37A06BE111D9143");
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // Length 0x20 announces 32 bytes, but only the identifier 41 and ten data bytes follow, so
        // the frame stays incomplete until the time runs out. Both rows get the same bytes, so the
        // masking must depend on the service that was requested.
        tacho.setAnswer(quint8(sid), TachoReply::raw(QByteArray::fromHex("80F0EE2041") + secret));
        TachographClient client;
        attach(client, tacho);
        // The first two bytes of the pattern are also sent in the request, so the log can be
        // checked for outgoing bytes as well as received ones.
        const ExchangeResult outcome = client.exchange(
            quint8(sid), QByteArray::fromHex("0300") + secret.left(2), ExchangePolicy::within(300));
        QCOMPARE(int(outcome.result.kind), int(LinkFailure::Timeout));
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        // Matches how the failure text and the log write bytes: upper case with spaces between
        // them.
        const QByteArray hex = secret.toHex(' ').toUpper();
        // The unmasked row is the control. It proves that the bytes would be found in this
        // notation, so that their absence in the masked row means something.
        QCOMPARE(outcome.result.text.contains(QString::fromLatin1(hex)), !masked);
        QCOMPARE(log.contains(hex), !masked);
        QCOMPARE(log.contains(secret.left(2).toHex(' ').toUpper()), !masked);
        // Masking hides the bytes only. The failure itself must still be in the log.
        QVERIFY(log.contains("service frame timeout"));
    }

    // A service that answers one request with several frames: the request
    // alone, then each frame read on its own; input that came unasked or too
    // late is dropped, so the next answer read is the next request's.
    void manyAnswersAreReadOneByOneAndLateInputIsDropped()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        // One request brings two frames, the second 5 ms after the first. They share the
        // identifier 0x67 and differ only in the last data byte, so the loop below can tell that
        // they were read in order and not merged.
        tacho.setAnswer(0xC7,
                        TachoReply::positive(0x67, QByteArray::fromHex("105300"))
                            .then(TachoReply::positive(0x67, QByteArray::fromHex("105305")), 5));
        TachographClient client;
        attach(client, tacho);
        QString error;
        QVERIFY2(client.open(&error), qPrintable(error));
        // sendRequest() returns after sending and reads nothing. The answers stay on the line
        // until readAnswer() takes them one at a time.
        QVERIFY(client.sendRequest(0xC7, QByteArray::fromHex("1053")).ok());
        for (const char* data : {"105300", "105305"}) {
            ServiceFrame frame;
            const ovrant::protocol::LinkResult got = client.readAnswer(frame, 1000);
            QVERIFY2(got.ok(), qPrintable(got.text));
            QCOMPARE(frame.sid, quint8(0x67));
            QCOMPARE(frame.data, QByteArray::fromHex(data));
        }
        ServiceFrame none;
        // A third read must run into its 100 ms limit, which shows that the reply was two frames
        // and that neither was delivered twice.
        QCOMPARE(int(client.readAnswer(none, 100).kind),
                 int(ovrant::protocol::LinkFailure::Timeout));

        // A late answer waits on the line: dropped, it is not taken for the
        // answer to the next request.
        tacho.send(TachoReply::positive(0x7E));
        // Draining shows that the simulator has written its bytes, and the 50 ms after it lets
        // them reach the client's side. Without both, discardInput() could run before the frame
        // arrives and drop nothing.
        QVERIFY(tacho.waitOutputDrained(1000));
        QTest::qWait(50);
        client.discardInput();
        QVERIFY2(client.stopCommunication(nullptr, &error), qPrintable(error));
        QCOMPARE(client.lastResponse().sid, quint8(0xC2));
        // Without the drop the late frame waits on the line; it answers no
        // request of this line, so the next request takes it and fails.
        tacho.send(TachoReply::positive(0x7E));
        QVERIFY(tacho.waitOutputDrained(1000));
        QTest::qWait(50);
        // 0x7E would answer a 0x3E request, and none has been sent on this line yet. It is
        // therefore not skipped as late but taken as the answer, and the identifier check refuses
        // it.
        QVERIFY(!client.stopCommunication(nullptr, &error));
        QCOMPARE(client.lastResponse().sid, quint8(0x7E));
        // A late answer to a request this line did send is skipped instead
        // (the stop's own answer, still on the line, dropped first).
        QTest::qWait(50);
        // The request that just failed has left its own 0xC2 unread. If it stayed, the last stop
        // below could succeed on this old frame and prove nothing.
        client.discardInput();
        QVERIFY(client.sendRequest(0x3E, QByteArray::fromHex("01")).ok());
        // The fourth request is the 0x3E just sent, after the 0xC7 and two stops. Its answer is
        // left unread on purpose, to be the late frame for the next call.
        QVERIFY(tacho.waitForRequests(4, 1000));
        QVERIFY(tacho.waitOutputDrained(1000));
        QTest::qWait(50);
        // The same 0x7E that caused a failure above is now passed over, because 0x3E is among the
        // requests sent, and the stop finds its own 0xC2 behind it.
        QVERIFY2(client.stopCommunication(nullptr, &error), qPrintable(error));
        QCOMPARE(client.lastResponse().sid, quint8(0xC2));
    }

    void callersFrameIsLeftAloneWhenNoAnswerCame()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        TachographClient client;
        attach(client, tacho);
        // The flag is raised before the call, so the request ends as stopped without an answer
        // being taken.
        std::atomic<bool> stop{true};
        client.setStopFlag(&stop);
        ServiceFrame frame;
        // A marker value that no answer here uses. If the client cleared or filled the caller's
        // frame on failure, 0x55 would be lost.
        frame.sid = 0x55;
        QString error;
        QVERIFY(!client.stopCommunication(&frame, &error));
        QCOMPARE(error, QStringLiteral("service read stopped"));
        QCOMPARE(frame.sid, quint8(0x55));
        // Lowering the flag is enough for the same client to work again. The flag stays attached
        // and is simply read as false.
        stop = false;
        QVERIFY(client.stopCommunication(&frame, &error));
        QCOMPARE(frame.sid, quint8(0xC2));
    }
};

// The generated moc code included after this needs the full class definition, since Q_OBJECT is
// used in a source file and not in a header. The include therefore has to stay below the class.
OVRANT_TEST_MAIN(TestTachographClient)
#include "tst_tachograph_client.moc"
