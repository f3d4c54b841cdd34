/*
 * Exercises SerialTransport over real port handles whose far end is a simulated tachograph, a
 * simulated adapter or a bare pseudo-terminal pair. It covers configuring and opening, writing,
 * finding frames in a noisy byte stream, time-outs, stop flags and the Russian wording of port
 * failures. The far end has to exist before its port name can be configured; after that, reads and
 * writes open the port by themselves. All tests share one log file, which serves as a second
 * witness: a test notes its length first and then looks only at the entries added since.
 */
#include "adapter_simulator.h"
#include "logging/application_logger.h"
#include "protocol/serial_transport.h"
#include "pty_pair.h"
#include "tacho_simulator.h"
#include "test_main.h"
#include "user_text_checks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <ctime>
#include <memory>
#include <thread>

using ovrant::logging::ApplicationLogger;
using ovrant::protocol::PelrinFrame;
using ovrant::protocol::portFailureText;
using ovrant::protocol::SerialTransport;
using ovrant::protocol::ServiceFrame;
using ovrant::test::AdapterReply;
using ovrant::test::AdapterSimulator;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

namespace {

// Reads the whole current log afresh, one JSON object per line. An unreadable file gives an empty
// list, and a line that is not JSON gives an empty object, which then matches no message.
QList<QJsonObject> logEntries()
{
    QList<QJsonObject> entries;
    QFile file(ApplicationLogger::currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline at the end of the file leaves an empty last piece after the split.
        if (!line.trimmed().isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

// Finds the first entry whose message equals the text exactly, or gives -1. Callers compare two
// returned positions to prove the order of events.
int indexOfMessage(const QList<QJsonObject>& entries, const QString& message, int from = 0)
{
    for (int i = from; i < entries.size(); ++i) {
        if (entries[i].value("message").toString() == message)
            return i;
    }
    return -1;
}

// Fixes eight data bits and one stop bit, so a test names just what it varies; the defaults are
// 9600 baud without parity.
void configureFor(SerialTransport& transport, const QString& port, int baud = 9600,
                  QSerialPort::Parity parity = QSerialPort::NoParity)
{
    transport.configure(port, baud, parity, QSerialPort::Data8, QSerialPort::OneStop);
}

} // namespace

class TestSerialTransport : public QObject {
    Q_OBJECT

private:
    // Folder of the shared log; it must outlast the logger that writes into it.
    QTemporaryDir m_logDir;

private slots:
    void initTestCase() { ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ApplicationLogger::shutdown(); }

    void configureSetsTheLineBeforeOpening_data()
    {
        QTest::addColumn<int>("baud");
        // Carried as an int because the log message prints parity as that number too.
        QTest::addColumn<int>("parity");
        QTest::newRow("10400 none") << 10400 << int(QSerialPort::NoParity);
        QTest::newRow("9600 even") << 9600 << int(QSerialPort::EvenParity);
        QTest::newRow("115200 odd") << 115200 << int(QSerialPort::OddParity);
    }

    void configureSetsTheLineBeforeOpening()
    {
        QFETCH(int, baud);
        QFETCH(int, parity);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName(), baud, QSerialPort::Parity(parity));
        // The settings are only remembered at this point and reach the line when the port opens.
        QVERIFY(!transport.isOpen());
        QString error;
        QVERIFY2(transport.open(&error), qPrintable(error));
        // Baud is read back from the far end of the line, parity from the log entry below.
        QCOMPARE(tacho.lineSettings().baud, baud);
        const auto entries = logEntries();
        const int configured =
            indexOfMessage(entries, QStringLiteral("Порт настроен: %1, baud=%2, parity=%3")
                                        .arg(tacho.portName())
                                        .arg(baud)
                                        .arg(parity));
        QVERIFY(configured >= 0);
        QCOMPARE(entries[configured].value("category").toString(), QStringLiteral("serial"));
        QCOMPARE(entries[configured].value("operation").toString(), QStringLiteral("configure"));
    }

    void writeOpensAConfiguredPortAndLogsTraffic()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        // Taken after configuring, so the entries looked at later begin with the opening of the
        // port.
        const int before = logEntries().size();
        ServiceFrame frame;
        // Only the service id and the data are set; format, addresses, length and checksum on the
        // wire come from the frame's defaults and the encoder.
        frame.sid = 0x3E;
        frame.data = QByteArray::fromHex("01");
        QString error;
        QVERIFY2(transport.writeService(frame, &error), qPrintable(error));
        QVERIFY(transport.isOpen());
        QVERIFY(tacho.waitForRequests(1, 1000));
        // Length 02 counts the service id and one data byte. The checksum is the low byte of the
        // sum of all bytes before it: 80+EE+F0+02+3E+01 = 29F, so 9F.
        QCOMPARE(tacho.requests().at(0).wire, QByteArray::fromHex("80EEF0023E019F"));
        const auto entries = logEntries().mid(before);
        const int opened = indexOfMessage(entries, QStringLiteral("Порт открыт"));
        QVERIFY(opened >= 0);
        QCOMPARE(entries[opened].value("operation").toString(), "open; port=" + tacho.portName());
        const int sent =
            indexOfMessage(entries, QStringLiteral("TX 7 bytes: 80 EE F0 02 3E 01 9F"));
        // The port was never opened explicitly, so the log must show the opening ahead of the
        // first bytes sent.
        QVERIFY(sent > opened);
        QCOMPARE(entries[sent].value("category").toString(), QStringLiteral("protocol"));
        QCOMPARE(entries[sent].value("level").toString(), QStringLiteral("debug"));
    }

    void configureOnAnOpenPortLogsTheCloseFirst()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        QVERIFY(transport.open(nullptr));
        const int before = logEntries().size();
        // Configuring an open port closes it, and the new settings wait for the next opening. The
        // log must tell it in that order, the close before the new configuration.
        configureFor(transport, tacho.portName(), 115200);
        QVERIFY(!transport.isOpen());
        const auto entries = logEntries().mid(before);
        const int closed = indexOfMessage(entries, QStringLiteral("Порт закрыт"));
        QVERIFY(closed >= 0);
        QCOMPARE(entries[closed].value("operation").toString(), "close; port=" + tacho.portName());
        QVERIFY(indexOfMessage(entries, QStringLiteral("Порт настроен: %1, baud=115200, parity=0")
                                            .arg(tacho.portName())) > closed);
    }

    void openFailureSaysWhyInRussian_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("exact");
        QTest::newRow("no such port") << QStringLiteral("/dev/ovrant-no-such-port")
                                      << QStringLiteral("порт не найден") << true;
        // No kind says more: the system's words, in brackets.
        QTest::newRow("a folder") << QDir::tempPath() << QStringLiteral("ошибка порта (") << false;
    }

    // The port and the reason in the program's language, not the system's.
    void openFailureSaysWhyInRussian()
    {
        QFETCH(QString, port);
        QFETCH(QString, reason);
        QFETCH(bool, exact);
        SerialTransport transport;
        configureFor(transport, port);
        QString error;
        QVERIFY(!transport.open(&error));
        // For an inexact row this is a prefix, as the reason column stops right after the opening
        // bracket.
        const QString expected = QStringLiteral("Не удалось открыть порт %1: %2").arg(port, reason);
        if (exact)
            QCOMPARE(error, expected);
        else
            QVERIFY2(error.startsWith(expected) && error.endsWith(QLatin1Char(')')),
                     qPrintable(error));
    }

    void openFailureGivesThePortsText()
    {
        SerialTransport transport;
        configureFor(transport, QStringLiteral("/dev/ovrant-no-such-port"));
        QString error;
        QVERIFY(!transport.open(&error));
        QVERIFY(!error.isEmpty());
        const auto entries = logEntries();
        QCOMPARE(entries.last().value("level").toString(), QStringLiteral("error"));
        QCOMPARE(entries.last().value("message").toString(), error);
        quint8 byte = 0;
        QString readError;
        // The port is still closed, so the read tries to open it again and must hand on the same
        // text instead of reporting a time-out.
        QVERIFY(!transport.readByte(byte, 10, &readError, nullptr));
        QCOMPARE(readError, error);
        // The frame readers give open's text too, at once rather than at the deadline.
        QElapsedTimer clock;
        clock.start();
        QByteArray raw;
        // Cleared before each call, or the text left by the previous one would satisfy the
        // comparison.
        readError.clear();
        QVERIFY(!transport.readServiceWire(raw, 1000, &readError, nullptr));
        QCOMPARE(readError, error);
        readError.clear();
        QVERIFY(!transport.readPelrinWire(raw, 1000, &readError));
        QCOMPARE(readError, error);
        // Both readers were allowed 1000 ms each; staying under 500 ms together shows that neither
        // waited for its deadline.
        QVERIFY(clock.elapsed() < 500);
        readError.clear();
        QVERIFY(!transport.writeRaw(QByteArray::fromHex("00"), &readError));
        QCOMPARE(readError, error);
    }

    void customLogCategoryReplacesTheDefaults()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        // A category set this way overrides whatever default a log call names, as the next check
        // shows for "serial".
        transport.setLogCategory(QStringLiteral("firmware.update"));
        QCOMPARE(transport.logCategory(QStringLiteral("serial")),
                 QStringLiteral("firmware.update"));
        configureFor(transport, tacho.portName());
        const int before = logEntries().size();
        QVERIFY(transport.writeRaw(QByteArray::fromHex("80EEF0023E019F"), nullptr));
        ServiceFrame answer;
        QVERIFY(transport.readService(answer, 1000, nullptr, nullptr));
        // No request is outstanding, so this read runs into its 60 ms limit and adds the time-out
        // entry to the log.
        QVERIFY(!transport.readService(answer, 60, nullptr, nullptr));
        const auto entries = logEntries().mid(before);
        QVERIFY(entries.size() >= 4); // open, TX, RX, time-out
        for (const auto& entry : entries)
            QCOMPARE(entry.value("category").toString(), QStringLiteral("firmware.update"));
        // Without a category of its own, a transport hands back the default it was asked about.
        SerialTransport plain;
        QCOMPARE(plain.logCategory(QStringLiteral("serial.io")), QStringLiteral("serial.io"));
    }

    void serviceWireFindsTheFrame_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("frame");
        // The pattern for the rows below: format 80, target F0, source EE, length 03, three bytes
        // from the service id on, checksum. The sum before the checksum is 49B, so it is 9B, and
        // the frame is 4+3+1 = 8 bytes long.
        const QByteArray answer = QByteArray::fromHex("80F0EE03C1EA8F9B");
        QTest::newRow("plain answer") << answer << answer;
        // The request goes to EE and the answer to F0. The second byte tells them apart, so the
        // echo is passed over although it is a valid frame.
        QTest::newRow("echo of the request skipped")
            << QByteArray::fromHex("80EEF0023E019F") + answer << answer;
        // The second 80 is no target address but may itself be a format byte, so the search must
        // restart from it instead of throwing it away.
        QTest::newRow("format byte where the target should be")
            << QByteArray::fromHex("80") + answer << answer;
        // A frame holds at least its service id; a length of zero marks a false start, and the
        // search goes on behind it.
        QTest::newRow("zero length discarded")
            << QByteArray::fromHex("80F0EE00") + answer << answer;
        QTest::newRow("noise before") << QByteArray::fromHex("0011C1EA") + answer << answer;
        // The format byte carries the length here and no length byte follows: three header bytes,
        // one service id, one checksum. The sixth byte must stay out of the frame.
        QTest::newRow("81 form after 5 bytes")
            << QByteArray::fromHex("81F0EE81EF80") << QByteArray::fromHex("81F0EE81EF");
        QTest::newRow("F1 form after 5 bytes")
            << QByteArray::fromHex("F1F0EE8150") << QByteArray::fromHex("F1F0EE8150");
        // The long form has a two-byte length, 00 03, so the frame is 5+3+1 = 9 bytes. Its target
        // is FF rather than F0 and is accepted as well.
        QTest::newRow("F0 long form") << QByteArray::fromHex("F0FFEE000362123488")
                                      << QByteArray::fromHex("F0FFEE000362123488");
        // The checksum should be 9B. Finding the frame and judging it are separate steps, and
        // readServiceWire() does only the first.
        QTest::newRow("bad checksum still assembled")
            << QByteArray::fromHex("80F0EE03C1EA8F00") << QByteArray::fromHex("80F0EE03C1EA8F00");
    }

    void serviceWireFindsTheFrame()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, frame);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        QVERIFY(transport.open(nullptr));
        tacho.send(TachoReply::raw(stream));
        QByteArray raw;
        QString error;
        QVERIFY2(transport.readServiceWire(raw, 1000, &error, nullptr), qPrintable(error));
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(raw.toHex(' '), frame.toHex(' '));
    }

    void echoThatBreaksOffLeavesTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray answer = QByteArray::fromHex("80F0EE03C1EA8F9B");
        const QByteArray longForm = QByteArray::fromHex("F0F0EE000362123479");
        QTest::newRow("whole echo") << QByteArray::fromHex("80EEF0023E019F") + answer << answer;
        // The cut echo still announces two bytes. Trusting that length would swallow 80 F0 EE from
        // the answer as its contents and checksum, and the answer would be lost.
        QTest::newRow("echo cut before its SID")
            << QByteArray::fromHex("80EEF002") + answer << answer;
        // The hard case: the answer's format byte F0 equals the source address the echo would have
        // next. Read as an echo, the header becomes 80 EE F0 F0 with a length of 240, so the
        // reader must be able to go back into bytes it has already taken.
        QTest::newRow("echo cut after its target, then an F0 answer")
            << QByteArray::fromHex("80EE") + longForm << longForm;
        QTest::newRow("no echo") << answer << answer;
    }

    void echoThatBreaksOffLeavesTheAnswer()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, answer);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setSilent(true);
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        // The request is really written, as an echo only makes sense for a transport that has sent
        // something. The simulator is silent and adds nothing of its own to the stream sent below.
        QVERIFY(transport.writeRaw(QByteArray::fromHex("80EEF0023E019F"), nullptr));
        QVERIFY(tacho.waitForRequests(1, 1000));
        tacho.send(TachoReply::raw(stream));
        QByteArray raw;
        QString error;
        QVERIFY2(transport.readServiceWire(raw, 1000, &error, nullptr), qPrintable(error));
        QCOMPARE(raw.toHex(' '), answer.toHex(' '));
    }

    void frameAddressedToTheTachographIsNoAnswer()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        QVERIFY(transport.open(nullptr));
        // Well formed and with a good checksum, but addressed to EE. This transport has sent
        // nothing, so the frame is refused for its address and not as a known echo.
        tacho.send(TachoReply::raw(QByteArray::fromHex("80EEF0023E019F")));
        QByteArray raw;
        QString error;
        QVERIFY(!transport.readServiceWire(raw, 200, &error, nullptr));
        QVERIFY2(error.startsWith("service frame timeout; "), qPrintable(error));
        // All seven bytes are counted and shown in the tail, though none formed an answer; one of
        // them is still held as the possible start of a frame.
        QVERIFY2(error.endsWith("rawBytes=7; partialFrameBytes=1; rxTail=80 EE F0 02 3E 01 9F"),
                 qPrintable(error));
    }

    void gapInsideAFrame_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("complete");
        QTest::newRow("15 ms gap kept") << 15 << true;
        // Far longer than the short hesitation above: after such silence the begun frame counts as
        // broken off, and the bytes that follow are not joined to it.
        QTest::newRow("90 ms gap drops the frame") << 90 << false;
    }

    void gapInsideAFrame()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, complete);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        QVERIFY(transport.open(nullptr));
        const QByteArray answer = QByteArray::fromHex("80F0EE03C1EA8F9B");
        tacho.send(TachoReply::raw(answer).withGap(3, gapMs));
        QByteArray raw;
        QString error;
        QElapsedTimer clock;
        clock.start();
        const bool ok = transport.readServiceWire(raw, 400, &error, nullptr);
        QCOMPARE(ok, complete);
        if (complete) {
            QCOMPARE(raw, answer);
            // The rest describes the time-out and its log entry, which a completed frame does not
            // produce.
            return;
        }
        // Dropping the frame does not end the read; the reader keeps listening until its 400 ms
        // are over.
        QVERIFY(clock.elapsed() >= 400);
        QVERIFY2(
            error.contains("; rawBytes=8; partialFrameBytes=4; rxTail=80 F0 EE 03 C1 EA 8F 9B"),
            qPrintable(error));
        // The time-out is logged as a warning with the same text the caller gets, so a message
        // seen by one can be found in the other.
        const auto entries = logEntries();
        QCOMPARE(entries.last().value("message").toString(), error);
        QCOMPARE(entries.last().value("level").toString(), QStringLiteral("warning"));
        QCOMPARE(entries.last().value("category").toString(), QStringLiteral("serial.io"));
        QCOMPARE(entries.last().value("operation").toString(),
                 "service-frame-timeout; endpoint=" + tacho.portName());
    }

    void gapDropsTheFrameAndTheHuntGoesOn()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        QVERIFY(transport.open(nullptr));
        // A short answer: length 01 and the service id 7E alone. 80+F0+EE+01+7E = 2DD gives the
        // checksum DD.
        const QByteArray answer = QByteArray::fromHex("80F0EE017EDD");
        // The 80 ms pause breaks this frame in two. The part that arrives after the pause must not
        // be mistaken for a frame or hide the good answer sent behind it.
        tacho.send(TachoReply::raw(QByteArray::fromHex("80F0EE03C1EA8F9B")).withGap(4, 80));
        tacho.send(TachoReply::raw(answer, 20));
        QByteArray raw;
        QString error;
        QVERIFY2(transport.readServiceWire(raw, 1000, &error, nullptr), qPrintable(error));
        QCOMPARE(raw, answer);
    }

    void longAnswerAtLineSpeedIsAssembled()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        tacho.setPacingBaud(ovrant::test::SimulatorLine::pacingFollowsLine);
        SerialTransport transport;
        configureFor(transport, tacho.portName(), 115200, QSerialPort::EvenParity);
        QVERIFY(transport.open(nullptr));
        // With the service id the length is 1331, more than one length byte can hold, so the
        // answer has to use the long F0 form. At 115200 baud and 11 bits per byte its 1337 bytes
        // take about 128 ms.
        QByteArray data(1330, '\0');
        // 31 is odd, so the low bytes run through all 256 values before repeating; a byte lost,
        // doubled or moved on the way shows up in the comparison.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 31);
        tacho.send(TachoReply::positive(0x56, data));
        ServiceFrame frame;
        QString error;
        QVERIFY2(transport.readService(frame, 2000, &error, nullptr), qPrintable(error));
        QCOMPARE(frame.format, quint8(0xF0));
        QCOMPARE(frame.data, data);
    }

    void readServiceJudgesTheChecksum()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        // Sent before the transport has opened the port; readService() opens it and must still
        // find the bytes.
        tacho.send(TachoReply::raw(QByteArray::fromHex("80F0EE03C1EA8F00")));
        ServiceFrame frame;
        QString error;
        QVERIFY(!transport.readService(frame, 1000, &error, nullptr));
        QCOMPARE(error, QStringLiteral("checksum mismatch"));
        // The same frame with its right checksum: the refused one was taken off the stream whole,
        // so the next read starts at a frame boundary.
        tacho.send(TachoReply::raw(QByteArray::fromHex("80F0EE03C1EA8F9B")));
        QVERIFY(transport.readService(frame, 1000, &error, nullptr));
        QCOMPARE(frame.sid, quint8(0xC1));
        QCOMPARE(frame.data, QByteArray::fromHex("EA8F"));
    }

    void stopFlagBeforeAnyRead()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        std::atomic<bool> stop{true};
        quint8 byte = 0;
        QString error;
        QVERIFY(!transport.readByte(byte, 100, &error, &stop));
        QCOMPARE(error, QStringLiteral("serial read stopped"));
        // The flag is looked at before the port is opened, so a job already stopped does not touch
        // the device.
        QVERIFY(!transport.isOpen());
        QByteArray raw;
        QVERIFY(!transport.readServiceWire(raw, 100, &error, &stop));
        QCOMPARE(error, QStringLiteral("service read stopped"));
        // With no time at all the deadline is judged ahead of the flag, and the result is a
        // time-out although the flag is set.
        QVERIFY(!transport.readServiceWire(raw, 0, &error, &stop));
        QVERIFY2(error.startsWith("service frame timeout; elapsedMs="), qPrintable(error));
    }

    void stopFlagEndsAWait_data()
    {
        QTest::addColumn<bool>("serviceRead");
        QTest::newRow("byte read") << false;
        QTest::newRow("service frame read") << true;
    }

    void stopFlagEndsAWait()
    {
        QFETCH(bool, serviceRead);
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        QVERIFY(transport.open(nullptr));
        std::atomic<bool> stop{false};
        // Raises the flag from another thread after 150 ms. The reads below are given 10 seconds,
        // so it is the flag that ends them and not the deadline.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stop = true;
        });
        QElapsedTimer clock;
        clock.start();
        QString error;
        bool ok = false;
        if (serviceRead) {
            QByteArray raw;
            ok = transport.readServiceWire(raw, 10000, &error, &stop);
        } else {
            quint8 byte = 0;
            ok = transport.readByte(byte, 10000, &error, &stop);
        }
        // Taken before the join, which could add the thread's own ending to the figure. The join
        // in turn comes before any check, because a failed check returns while the thread would
        // still be joinable.
        const qint64 elapsed = clock.elapsed();
        stopper.join();
        QVERIFY(!ok);
        QCOMPARE(error, serviceRead ? QStringLiteral("service read stopped")
                                    : QStringLiteral("serial read stopped"));
        // Noticed within one 40 ms wait step (plus scheduling slack).
        QVERIFY2(elapsed >= 150 && elapsed < 150 + 40 + 150, qPrintable(QString::number(elapsed)));
    }

    // A line that is gone (an unplugged device, a hung-up pseudo-terminal)
    // makes every wait fail at once; the readers must still wait out their
    // time rather than spin on the processor.
    void aLineThatIsGoneIsWaitedOutWithoutSpinning_data()
    {
        QTest::addColumn<bool>("withStop");
        QTest::newRow("without a stop flag") << false;
        QTest::newRow("with a stop flag") << true;
    }

    void aLineThatIsGoneIsWaitedOutWithoutSpinning()
    {
        QFETCH(bool, withStop);
        // Held by pointer so that the far end can be destroyed while the transport still has its
        // side open.
        auto pty = std::make_unique<ovrant::test::PtyPair>();
        QVERIFY(pty->isValid());
        SerialTransport transport;
        configureFor(transport, pty->slavePath());
        QVERIFY(transport.open(nullptr));
        pty.reset(); // the far end hangs up
        std::atomic<bool> stop{false};
        // Processor time of this thread, not time on the clock: a loop that retries at once would
        // burn close to the full 400 ms, while a sleeping reader uses next to nothing.
        timespec cpu0{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        QElapsedTimer clock;
        clock.start();
        QByteArray raw;
        QString error;
        QVERIFY(!transport.readServiceWire(raw, 400, &error, withStop ? &stop : nullptr));
        const qint64 elapsed = clock.elapsed();
        timespec cpu1{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        // The difference in nanoseconds may be negative and is made good by the seconds: from 1.9
        // s to 2.1 s gives 1000 - 800 = 200 ms.
        const qint64 cpuMs =
            (cpu1.tv_sec - cpu0.tv_sec) * 1000 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1000000;
        QVERIFY2(error.startsWith("service frame timeout; "), qPrintable(error));
        QVERIFY(elapsed >= 400);
        QVERIFY2(cpuMs < 150, qPrintable(QString::number(cpuMs)));
        // The adapter's reader faces the same dead line and must also end with its ordinary
        // time-out.
        QVERIFY(!transport.readPelrinWire(raw, 300, &error));
        QCOMPARE(error, QStringLiteral("Pelrin frame timeout"));
    }

    // A port that fails once open reads as its kind in Russian; the port's
    // own English text is in the log entry of the same failure.
    void portFailureReadsAsItsKind_data()
    {
        QTest::addColumn<int>("kind");
        // The errno value seen with the failure; 0 means that the system gave none.
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("shown");
        const QString gone = QStringLiteral("Порт ttyUSB0 недоступен: устройство отключено. "
                                            "Проверьте кабель и подключение адаптера.");
        const QString rights = QStringLiteral("Нет прав на запись в порт ttyUSB0");
        const QString io = QStringLiteral("Ошибка обмена через порт ttyUSB0");
        QTest::newRow("device gone") << int(QSerialPort::ResourceError) << 0 << gone;
        QTest::newRow("device not found") << int(QSerialPort::DeviceNotFoundError) << 0 << gone;
        // Four rows share the kind WriteError and differ in errno alone. EIO and ENXIO mean the
        // device is gone, EACCES means missing rights, and 0 leaves the general wording.
        QTest::newRow("hung up (EIO)") << int(QSerialPort::WriteError) << EIO << gone;
        QTest::newRow("unplugged (ENXIO)") << int(QSerialPort::WriteError) << ENXIO << gone;
        QTest::newRow("no rights") << int(QSerialPort::PermissionError) << 0 << rights;
        QTest::newRow("no rights (EACCES)") << int(QSerialPort::WriteError) << EACCES << rights;
        QTest::newRow("write error") << int(QSerialPort::WriteError) << 0 << io;
        // An errno without a meaning of its own here falls back to the general exchange error.
        QTest::newRow("read error") << int(QSerialPort::ReadError) << EINVAL << io;
    }

    void portFailureReadsAsItsKind()
    {
        QFETCH(int, kind);
        QFETCH(int, systemError);
        QFETCH(QString, shown);
        // Stands for the port's English text: it has to reach the log, and the check for Latin
        // words shows that it stays out of the text for the user.
        const QString detail = QStringLiteral("Input/output error %1").arg(kind);
        const QString text = portFailureText(QSerialPort::SerialPortError(kind), systemError,
                                             QStringLiteral("ttyUSB0"), detail);
        QCOMPARE(text, shown);
        QVERIFY2(ovrant::test::latinWords(text, {QStringLiteral("ttyUSB0")}).isEmpty(),
                 qPrintable(text));
        QVERIFY(ovrant::test::currentLogText().contains(detail));
    }

    // The cable pulled while a frame goes out: the write says the device is
    // gone, never the system's English text or a time-out.
    void writeToALineThatIsGoneSaysTheDeviceIsGone()
    {
        auto pty = std::make_unique<ovrant::test::PtyPair>();
        QVERIFY(pty->isValid());
        // Kept as a copy, because the pair that knows the path is destroyed before the expected
        // text is put together.
        const QString port = pty->slavePath();
        SerialTransport transport;
        configureFor(transport, port);
        QVERIFY(transport.open(nullptr));
        // Hung up after the opening, so it is the write that meets the dead line and not the
        // attempt to open it.
        pty.reset(); // the far end hangs up
        QString error;
        QVERIFY(!transport.writeBytes(QByteArray(16, 'x'), &error));
        QCOMPARE(error, QStringLiteral("Порт %1 недоступен: устройство отключено. Проверьте "
                                       "кабель и подключение адаптера.")
                            .arg(port));
        QVERIFY2(ovrant::test::latinWords(error, {port}).isEmpty(), qPrintable(error));
    }

    void byteReadTimesOut()
    {
        TachoSimulator tacho;
        QVERIFY(tacho.start());
        SerialTransport transport;
        configureFor(transport, tacho.portName());
        quint8 byte = 0;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!transport.readByte(byte, 80, &error, nullptr));
        QCOMPARE(error, QStringLiteral("serial read timeout"));
        // One millisecond less than asked for, to allow for rounding in the clock.
        QVERIFY(clock.elapsed() >= 79);
        // After a time-out the port stays usable, and a byte that arrives later is read normally.
        tacho.send(TachoReply::raw(QByteArray::fromHex("A5")));
        QVERIFY(transport.readByte(byte, 1000, &error, nullptr));
        QCOMPARE(byte, quint8(0xA5));
    }

    void pelrinWriteIsPaced()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        SerialTransport transport;
        configureFor(transport, adapter.portName(), 10400);
        PelrinFrame probe;
        // A code without data makes the shortest frame, 55 AA 07 F8, hence the four bytes and the
        // bound of 4 ms, written as 4,000,000 ns.
        probe.code = 0x07;
        const int before = logEntries().size();
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(transport.writePelrin(probe, &error), qPrintable(error));
        // A pause of at least 1 ms follows each of the 4 bytes.
        QVERIFY2(clock.nsecsElapsed() >= 4000000,
                 qPrintable(QString::number(clock.nsecsElapsed())));
        QVERIFY(adapter.waitForCommands(1, 1000));
        QCOMPARE(adapter.commands().at(0).wire, QByteArray::fromHex("55AA07F8"));
        // Adapter traffic has its own marker, TX-PELRIN, which sets it apart from the plain TX of
        // service frames.
        QVERIFY(indexOfMessage(logEntries().mid(before),
                               QStringLiteral("TX-PELRIN 4 bytes: 55 AA 07 F8")) >= 0);
    }

    void pelrinWireFindsTheAnswer_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces"); // sent 80 ms apart
        QTest::addColumn<QByteArray>("frame");
        const QByteArray yes = QByteArray::fromHex("55AA875965732116");
        QTest::newRow("plain") << QList<QByteArray>{yes} << yes;
        // 55 AA looks like a start, but 07 has bit 7 clear and so is a command, not an answer. The
        // search must move on to the next 55.
        QTest::newRow("noise and command bytes before")
            << QList<QByteArray>{QByteArray::fromHex("0055AA07") + yes} << yes;
        // The pause has to discard the first three bytes. Joined to what follows, they would take
        // 55 AA 87 59 as data and 65 as checksum, giving a false frame.
        QTest::newRow("answer cut after its code, then a whole one")
            << QList<QByteArray>{QByteArray::fromHex("55AA87"), yes} << yes;
        // The second 55 must be kept as a new start; dropping both would lose the prefix of a good
        // answer.
        QTest::newRow("repeated 55") << QList<QByteArray>{QByteArray::fromHex("55") + yes} << yes;
        QTest::newRow("bad checksum still assembled")
            << QList<QByteArray>{QByteArray::fromHex("55AA875965732100")}
            << QByteArray::fromHex("55AA875965732100");
    }

    void pelrinWireFindsTheAnswer()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, frame);
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        SerialTransport transport;
        configureFor(transport, adapter.portName(), 10400);
        QVERIFY(transport.open(nullptr));
        // The first piece goes out at once and each later one 80 ms behind, which leaves a pause
        // inside the broken answer.
        for (int i = 0; i < pieces.size(); ++i)
            adapter.send(AdapterReply::raw(pieces[i], i == 0 ? 0 : 80));
        QByteArray raw;
        QString error;
        QVERIFY2(transport.readPelrinWire(raw, 1000, &error), qPrintable(error));
        QCOMPARE(raw.toHex(' '), frame.toHex(' '));
    }

    void pelrinAnswerCutShortTimesOut()
    {
        AdapterSimulator adapter;
        QVERIFY(adapter.start());
        SerialTransport transport;
        configureFor(transport, adapter.portName(), 10400);
        QVERIFY(transport.open(nullptr));
        // Three of the eight bytes and nothing after them, so the reader waits out its full 300
        // ms.
        adapter.send(AdapterReply::raw(QByteArray::fromHex("55AA87")));
        PelrinFrame frame;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!transport.readPelrin(frame, 300, &error));
        QCOMPARE(error, QStringLiteral("Pelrin frame timeout"));
        QVERIFY(clock.elapsed() >= 300);
        // A whole frame whose checksum should be 7D. It is assembled and then refused, which
        // readPelrin() reports as a mismatch and not as a time-out.
        adapter.send(AdapterReply::raw(QByteArray::fromHex("55AA82000000007E")));
        QVERIFY(!transport.readPelrin(frame, 300, &error));
        QCOMPARE(error, QStringLiteral("Pelrin checksum mismatch"));
    }
};

OVRANT_TEST_MAIN(TestSerialTransport)
#include "tst_serial_transport.moc"
