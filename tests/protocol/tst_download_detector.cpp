/*
 * Tests DownloadDeviceDetector at two levels. The parsing tests build identification data in
 * memory, wrap it in a frame with answer() and hand it to parseResponse, so no port is involved.
 * The probing tests give the same kind of data to a TachoSimulator as its answer to service 0x16
 * and let probe open the simulator's port, send the request and parse what comes back. The
 * simulator has to be started and given its answer before the probe runs. Further tests cover
 * ports that cannot open, a stop request and calls from other threads.
 */
#include "identification_answer.h"
#include "jobs/worker_thread.h"
#include "protocol/download_detector.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <optional>
#include <thread>

using namespace ovrant::protocol;
using ovrant::test::identificationAnswer;
using ovrant::test::putBytes;

namespace {

// Builds an already decoded frame from the tachograph (EE) to the program (F0). It has no length
// or checksum, because parseResponse works on the fields and not on wire bytes. The default 0x56
// is the positive answer to 0x16, the request plus 0x40.
ServiceFrame answer(const QByteArray& data, quint8 sid = 0x56, quint8 format = 0xF0)
{
    ServiceFrame frame;
    frame.format = format;
    frame.target = 0xF0;
    frame.source = 0xEE;
    frame.sid = sid;
    frame.data = data;
    return frame;
}

} // namespace

class TestDownloadDetector : public QObject {
    Q_OBJECT

private slots:
    void longAnswerAt115200()
    {
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "ttyUSB0", 115200, answer(identificationAnswer(115200, 1333)));
        QVERIFY(info.matched);
        QCOMPARE(info.partNumber, QString("47.5190000-1"));
        QCOMPARE(info.serial, QString("0102030405060708"));
        QCOMPARE(info.softwareVersion, QString("01020304"));
        QCOMPARE(info.skziNumber, QString("SKZI12-0042"));
        QCOMPARE(info.skziStatus, QString("Неактивированный"));
        // No port was opened, so the parity follows from the speed alone. The value 2 is Qt's even
        // parity.
        QCOMPARE(info.parity, 2);
        QVERIFY(info.diagnostic.isEmpty());
    }

    // The layout used at 9600 is much shorter and has no module number. That must leave the field
    // empty without spoiling the match, and the software version must still be found.
    void shortAnswerAt9600HasNoModuleNumber()
    {
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "ttyUSB0", 9600, answer(identificationAnswer(9600, 107)));
        QVERIFY(info.matched);
        QVERIFY(info.skziNumber.isEmpty());
        QCOMPARE(info.softwareVersion, QString("01020304"));
        QCOMPARE(info.parity, 2);
    }

    // The part number field is 16 characters wide, filled up with spaces. It matches when it
    // begins with the known number in its plain or its spaced form, and what comes after that does
    // not matter, such as XYZ or a.
    void partNumberPrefix_data()
    {
        QTest::addColumn<QByteArray>("partNumber");
        QTest::addColumn<bool>("matched");
        QTest::newRow("plain") << QByteArray("47.5190000-1    ") << true;
        QTest::newRow("spaced form continues") << QByteArray("47.5190 000-1XYZ") << true;
        QTest::newRow("differs inside") << QByteArray("47.5191000-1    ") << false;
        QTest::newRow("lower case is another text") << QByteArray("47.5190000-1a   ") << true;
    }

    void partNumberPrefix()
    {
        QFETCH(QByteArray, partNumber);
        QFETCH(bool, matched);
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "p", 115200, answer(identificationAnswer(115200, 1333, 0x01, 2, 0, 0, partNumber)));
        QCOMPARE(info.matched, matched);
        // A mismatch reports the text that was read, without its padding, so that an unknown
        // device can be recognised from the message.
        if (!matched)
            QCOMPARE(info.diagnostic,
                     QString("part number: ") + QString::fromLatin1(partNumber).trimmed());
    }

    void moduleStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("calibrationBlocked");
        QTest::addColumn<bool>("downloadBlocked");
        QTest::addColumn<bool>("activated");
        // Expired and activated differ in a single bit, 0x1F against 0x0F, so the status byte has
        // to be compared as a whole. Expiry blocks calibration but leaves the download open.
        QTest::newRow("expired 0x1F") << 0x1F << "Истек срок" << true << false << false;
        // This state blocks both operations. Its text shows four bytes in hex: the status itself
        // and the three bytes that follow it in the test data.
        QTest::newRow("check 0x02")
            << 0x02 << "Проверьте СКЗИ. Статус: 0x02AABBCC" << true << true << false;
        QTest::newRow("activated 0x0F") << 0x0F << "Активированный" << false << false << true;
        QTest::newRow("not activated 0x01")
            << 0x01 << "Неактивированный" << false << false << false;
        QTest::newRow("other 0x05") << 0x05 << "Неизвестен" << false << false << false;
    }

    void moduleStates()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, calibrationBlocked);
        QFETCH(bool, downloadBlocked);
        QFETCH(bool, activated);
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "p", 115200, answer(identificationAnswer(115200, 1333, quint8(status))));
        QCOMPARE(info.skziStatus, text);
        QCOMPARE(info.calibrationBlocked, calibrationBlocked);
        QCOMPARE(info.downloadBlocked, downloadBlocked);
        QCOMPARE(info.skziActivated, activated);
    }

    // Permissions depend on two things: whether the module state blocks the operation, and whether
    // an activated module has a master card. A slot counts as holding one when its type is 2.
    void cardSlotsAndPermissions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("leftType");
        QTest::addColumn<int>("rightType");
        QTest::addColumn<QString>("cardStatus");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("calibration");
        QTest::newRow("activated, no card")
            << 0x0F << 2 << 0 << 0 << "Вставьте карту мастера" << false << false;
        // Both slots hold type 2, and the left one wins.
        QTest::newRow("activated, left card")
            << 0x0F << 2 << 2 << 2 << "Левый слот. №: EB20000002000005" << true << true;
        // Type 1 in the left slot is not accepted, so the search goes on to the right one.
        QTest::newRow("activated, right card")
            << 0x0F << 2 << 1 << 2 << "Правый слот. №: RIGHT0000000001" << true << true;
        // The slots are looked at only in mode 2. In any other mode the cards in them do not
        // count, and an activated module then permits nothing.
        QTest::newRow("mode not 2 ignores slots")
            << 0x0F << 1 << 2 << 2 << "Вставьте карту мастера" << false << false;
        // Without activation a missing card neither blocks anything nor asks the user to insert
        // one. The card text just stays unknown.
        QTest::newRow("not activated needs no card")
            << 0x01 << 2 << 0 << 0 << "Неизвестен" << true << true;
        QTest::newRow("expired blocks calibration")
            << 0x1F << 2 << 0 << 0 << "Неизвестен" << true << false;
        // The card is found and named, but it does not lift the block that comes from the module
        // state.
        QTest::newRow("check status blocks both")
            << 0x02 << 2 << 2 << 0 << "Левый слот. №: EB20000002000005" << false << false;
    }

    void cardSlotsAndPermissions()
    {
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(int, leftType);
        QFETCH(int, rightType);
        QFETCH(QString, cardStatus);
        QFETCH(bool, download);
        QFETCH(bool, calibration);
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "p", 115200,
            answer(identificationAnswer(115200, 1333, quint8(status), quint8(mode),
                                        quint8(leftType), quint8(rightType))));
        QCOMPARE(info.cardStatus, cardStatus);
        QCOMPARE(info.downloadPermitted(), download);
        QCOMPARE(info.calibrationPermitted(), calibration);
    }

    // The length is checked in stages and the message names the first part that does not fit. The
    // part number comes first, then serial and mode together, so 95 and 146 bytes give the same
    // wording with a different size.
    void shortAnswers_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("negative answer data") << 2 << "response too short for part number: 2 bytes";
        QTest::newRow("no serial") << 95 << "response too short for serial/mode: 95 bytes";
        QTest::newRow("no mode") << 146 << "response too short for serial/mode: 146 bytes";
    }

    void shortAnswers()
    {
        QFETCH(int, size);
        QFETCH(QString, diagnostic);
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "p", 115200, answer(identificationAnswer(115200, size)));
        QVERIFY(!info.matched);
        QCOMPARE(info.diagnostic, diagnostic);
    }

    void zeroSoftwareVersionStaysEmpty()
    {
        QByteArray data = identificationAnswer(115200, 1333);
        // The version is the last four bytes of the long answer, 1329 + 4 = 1333. All zeros mean
        // that no version is given, so the result is an empty text and not 00000000, and the
        // device still matches.
        putBytes(data, 1329, QByteArray(4, '\0'));
        const DownloadDeviceInfo info =
            DownloadDeviceDetector::parseResponse("p", 115200, answer(data));
        QVERIFY(info.matched);
        QVERIFY(info.softwareVersion.isEmpty());
    }

    // The rows run against a text of five bytes. An empty range may start at offset 5, directly
    // behind the last byte, but not at 6.
    void ranges_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("inside");
        QTest::newRow("empty range at the end") << qint64(5) << qint64(0) << true;
        QTest::newRow("past the end") << qint64(6) << qint64(0) << false;
        QTest::newRow("whole") << qint64(0) << qint64(5) << true;
        QTest::newRow("negative offset") << qint64(-1) << qint64(1) << false;
        // Offset plus length would overflow a signed 64-bit number here. The range check has to
        // reject such a length without relying on that sum.
        QTest::newRow("huge length") << qint64(1) << qint64(0x7fffffffffffffff) << false;
    }

    void ranges()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(bool, inside);
        // The marker shows that a refused range leaves the output as it was, so a caller keeps its
        // earlier value.
        QByteArray out = "untouched";
        QCOMPARE(DownloadDeviceDetector::readBytes("12345", offset, length, out), inside);
        if (!inside)
            QCOMPARE(out, QByteArray("untouched"));
    }

    void texts()
    {
        // Control bytes and 0x7F turn into question marks, one for one, while the tab is kept.
        QCOMPARE(DownloadDeviceDetector::asciiString(QByteArray("A\x01\tB\x7f", 5)),
                 QString("A?\tB?"));
        QCOMPARE(DownloadDeviceDetector::hexString(QByteArray::fromHex("0aff")), QString("0AFF"));
        QCOMPARE(DownloadDeviceDetector::hexString(QByteArray()), QString());
    }

    // The path cannot be opened, so a probe that tried it would report an open failure. Getting
    // Cancelled instead proves that the flag is looked at first.
    void stopFlagSetBeforeOpening()
    {
        std::atomic<bool> stop{true};
        const DownloadDeviceInfo info =
            DownloadDeviceDetector::probe("/dev/does-not-exist", 115200, &stop);
        QCOMPARE(info.diagnostic, QString("probe stopped"));
        QCOMPARE(info.failure, LinkFailure::Cancelled);
    }

    void probesTheSimulator_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("size");
        QTest::newRow("long answer at 115200") << 115200 << 1333;
        QTest::newRow("short answer at 9600") << 9600 << 107;
    }

    void probesTheSimulator()
    {
        QFETCH(int, baud);
        QFETCH(int, size);
        ovrant::test::TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        // Status 0x0F is an activated module, which permits the download only with a master card.
        // The two values 2 set the mode and the left slot so that one is found.
        tacho.setAnswer(0x16, ovrant::test::TachoReply::positive(
                                  0x56, identificationAnswer(baud, size, 0x0F, 2, 2)));
        // No stop flag is given, -1 lets the probe choose the parity from the speed, and 0x56 is
        // the only service byte it may accept.
        const DownloadDeviceInfo info =
            DownloadDeviceDetector::probe(tacho.portName(), baud, nullptr, -1, 0x56);
        QVERIFY2(info.matched, qPrintable(info.diagnostic));
        QCOMPARE(info.failure, LinkFailure::None);
        QCOMPARE(info.partNumber, QString("47.5190000-1"));
        QCOMPARE(info.serial, QString("0102030405060708"));
        QCOMPARE(info.masterCardNumber, QString("EB20000002000005"));
        QVERIFY(info.downloadPermitted());
        QCOMPARE(info.port, tacho.portName());
        const QList<ovrant::test::TachoRequest> requests = tacho.requests();
        // One successful probe costs exactly one request, and its bytes are those of the
        // identification request in the table of golden frames.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().wire, QByteArray::fromHex("80EEF0011675"));
        tacho.stop();
    }

    void probesFromAThreadWithoutEventLoop()
    {
        // The port scan calls the probe on a plain worker thread, which has no
        // Qt event dispatcher of its own.
        ovrant::test::TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        tacho.setAnswer(
            0x16, ovrant::test::TachoReply::positive(0x56, identificationAnswer(115200, 1333)));
        DownloadDeviceInfo info;
        // Starts as true so that the check below can pass only if the worker really ran and found
        // no dispatcher.
        bool hadDispatcher = true;
        std::thread worker([&] {
            hadDispatcher = QThread::currentThread()->eventDispatcher() != nullptr;
            info = DownloadDeviceDetector::probe(tacho.portName(), 115200);
        });
        // The join comes before any look at the results. It makes the worker's writes to info and
        // hadDispatcher visible here and rules out a race.
        worker.join();
        QVERIFY(!hadDispatcher);
        QVERIFY2(info.matched, qPrintable(info.diagnostic));
        QCOMPARE(info.serial, QString("0102030405060708"));
        tacho.stop();
    }

    void probesOnAWorkerThreadOfTheJobHost()
    {
        // A thread of the job host has the dispatcher the port needs: the
        // probe runs there on blocking waits, without a loop of its own, and
        // Qt has nothing to warn about.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".+")));
        // From here on any Qt warning with text fails the test, including one about timers or
        // notifiers used on the wrong thread.
        ovrant::test::TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        tacho.setAnswer(
            0x16, ovrant::test::TachoReply::positive(0x56, identificationAnswer(115200, 1333)));
        QObject owner;
        std::optional<DownloadDeviceInfo> info;
        QThread* probedOn = nullptr;
        ovrant::jobs::WorkerThread worker(&owner, QStringLiteral("probe"));
        // The port name is copied on the test's thread, so the job does not touch the simulator
        // object from the worker.
        worker.post([link = worker.link(), port = tacho.portName(), &info, &probedOn] {
            DownloadDeviceInfo found = DownloadDeviceDetector::probe(port, 115200);
            QThread* thread = QThread::currentThread();
            // The result goes back by value; only the owner's thread writes
            // the test's variables.
            link.deliver([found, thread, &info, &probedOn] {
                info = found;
                probedOn = thread;
            });
        });
        // The macro keeps processing events while it waits. The delivered result needs that to run
        // on this thread; a plain blocking wait would never see it.
        QTRY_VERIFY(info.has_value());
        QVERIFY(probedOn && probedOn != QThread::currentThread());
        QVERIFY2(info->matched, qPrintable(info->diagnostic));
        QCOMPARE(info->serial, QString("0102030405060708"));
        tacho.stop();
    }

    void probeFailures_data()
    {
        QTest::addColumn<int>("mode"); // 0 silent, 1 negative, 2 wrong part number
        QTest::addColumn<int>("expectedSid");
        QTest::addColumn<QString>("diagnostic");
        QTest::addColumn<LinkFailure>("failure");
        // A required service byte of -1 means that any is accepted. Only the start of the message
        // is given, since the text behind "read: " comes from a lower layer.
        QTest::newRow("silence") << 0 << -1 << "read: " << LinkFailure::Timeout;
        QTest::newRow("negative answer, SID required")
            << 1 << 0x56 << "UNEXPECTED SID IN 0X16 RESPONSE: 0X7F" << LinkFailure::Protocol;
        // Without a required service byte the negative answer gets as far as the parser. Its data
        // are the two bytes 16 11, hence the 2 in the message.
        QTest::newRow("negative answer, any SID")
            << 1 << -1 << "response too short for part number: 2 bytes" << LinkFailure::Protocol;
        QTest::newRow("wrong part number")
            << 2 << -1 << "part number: 12.3456789-0" << LinkFailure::Protocol;
    }

    void probeFailures()
    {
        QFETCH(int, mode);
        QFETCH(int, expectedSid);
        QFETCH(QString, diagnostic);
        ovrant::test::TachoSimulator tacho;
        QVERIFY(tacho.start());
        if (mode == 0)
            tacho.setSilent(true);
        else if (mode == 1)
            tacho.setAnswer(0x16, ovrant::test::TachoReply::negative(0x16, 0x11));
        else
            tacho.setAnswer(
                0x16, ovrant::test::TachoReply::positive(
                          0x56, identificationAnswer(115200, 1333, 0x01, 2, 0, 0, "12.3456789-0")));
        QElapsedTimer timer;
        timer.start();
        const DownloadDeviceInfo info =
            DownloadDeviceDetector::probe(tacho.portName(), 115200, nullptr, -1, expectedSid);
        QVERIFY(!info.matched);
        QVERIFY2(info.diagnostic.startsWith(diagnostic), qPrintable(info.diagnostic));
        QFETCH(LinkFailure, failure);
        QCOMPARE(info.failure, failure);
        // The probe of a silent device also has to end within this limit.
        QVERIFY(timer.elapsed() < 2000);
        tacho.stop();
    }

    // The parity to be used is settled before the port is opened, so it is reported even when
    // opening fails. By default 9600 and 115200 take even parity (2) and 10400 takes none (0). A
    // value given by the caller, here odd (3), overrides that choice.
    void portThatCannotOpen_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("used");
        QTest::newRow("9600 chosen") << 9600 << -1 << 2;
        QTest::newRow("115200 chosen") << 115200 << -1 << 2;
        QTest::newRow("10400 chosen") << 10400 << -1 << 0;
        QTest::newRow("odd given") << 10400 << 3 << 3;
    }

    void portThatCannotOpen()
    {
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, used);
        const DownloadDeviceInfo info =
            DownloadDeviceDetector::probe("/dev/does-not-exist", baud, nullptr, parity);
        QVERIFY(!info.matched);
        QVERIFY2(info.diagnostic.startsWith("open: "), qPrintable(info.diagnostic));
        QCOMPARE(info.failure, LinkFailure::Io);
        QCOMPARE(info.parity, used);
    }

    // At 10400 the data have the same short layout as at 9600, but the parity differs, so the two
    // must not be tied together.
    void shortLayoutAt10400()
    {
        const DownloadDeviceInfo info = DownloadDeviceDetector::parseResponse(
            "ttyS0", 10400, answer(identificationAnswer(10400, 107)));
        QVERIFY2(info.matched, qPrintable(info.diagnostic));
        QCOMPARE(info.parity, 0);
        QCOMPARE(info.serial, QString("0102030405060708"));
    }
};

OVRANT_TEST_MAIN(TestDownloadDetector)
#include "tst_download_detector.moc"
