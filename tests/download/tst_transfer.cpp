/*
 * Exercises the request layer of DownloadWorkflow on its own, without a whole download around it.
 * sendService() is checked for attempts, stopping and the code it takes from an answer;
 * transferData() for joining parts, acknowledging them and encoding parameters; transferRequest()
 * and appendTemp() for the block files they leave on disk. Each test gets a new simulator and an
 * open client from init(), while the workflow object and the download folder live on across tests,
 * so tests that write block files remove them again.
 */
#include "download/download_workflow.h"
#include "download_sim.h"
#include "logging/application_logger.h"
#include "protocol/tachograph_client.h"
#include "storage/app_paths.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using ovrant::download::DownloadWorkflow;
using ovrant::protocol::TachographClient;
using ovrant::storage::AppPaths;
using ovrant::test::DownloadSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;

// QTest::addColumn and QFETCH carry values through QVariant, which needs this type registered. The
// macro has to stand outside every namespace.
Q_DECLARE_METATYPE(ovrant::test::TachoReply)

namespace {

// Neighbouring bytes differ by 3 and the sequence repeats only after 256 bytes, so a lost, doubled
// or swapped part shows up in a comparison. With seed 5 it starts 5, 8, 11.
QByteArray pattern(int size, int seed)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((i * 3 + seed) & 0xFF));
    return out;
}

// A file that cannot be opened reads as empty. The callers compare with non-empty data, so an
// absent file still fails the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The request layer of the download against the simulated tachograph.
class TestDownloadTransfer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<TachoSimulator> m_tacho;
    std::unique_ptr<TachographClient> m_client;
    DownloadWorkflow m_workflow;
    const std::atomic<bool> m_noStop{false};

private slots:
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void init()
    {
        m_tacho = std::make_unique<TachoSimulator>();
        QVERIFY(m_tacho->start());
        m_client = std::make_unique<TachographClient>();
        m_client->configure(m_tacho->portName(), 921600, QSerialPort::EvenParity,
                            QSerialPort::Data8, QSerialPort::OneStop);
        QString error;
        QVERIFY2(m_client->open(&error), qPrintable(error));
    }

    void cleanup()
    {
        // The client goes first because its open port belongs to the simulator.
        m_client.reset();
        m_tacho.reset();
    }

    void attemptsWithoutAnswer_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("sent");
        // Zero and negative attempt counts are raised to one, so a request is sent at least once
        // unless stop is already set.
        QTest::newRow("zero gives one") << 0 << 1;
        QTest::newRow("negative gives one") << -3 << 1;
        QTest::newRow("three") << 3 << 3;
    }
    void attemptsWithoutAnswer()
    {
        QFETCH(int, attempts);
        QFETCH(int, sent);
        m_tacho->setSilent(true);
        const auto result =
            m_workflow.sendService(*m_client, 0x35, {}, m_noStop, attempts, 100, false);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(m_tacho->requests().size(), sent);
    }

    void stopBeforeTheFirstAttemptSendsNothing()
    {
        const std::atomic<bool> stop{true};
        const auto result = m_workflow.sendService(*m_client, 0x35, {}, stop, 3, 2000, false);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("Операция остановлена"));
        // Gives the simulator time to record a request that was sent by mistake; without the pause
        // the list could be empty just because it was read too early.
        QThread::msleep(50);
        QVERIFY(m_tacho->requests().isEmpty());
    }

    void answerCodes_data()
    {
        QTest::addColumn<TachoReply>("reply");
        QTest::addColumn<int>("sid");
        QTest::addColumn<int>("code");
        QTest::newRow("positive") << TachoReply::positive(0x75, QByteArray::fromHex("FF")) << 0x75
                                  << 0x75;
        QTest::newRow("refusal") << TachoReply::negative(0x35, 0x31) << 0x7F << 0x31;
        // The answer is 7F 35 with no reason byte behind it. There is nothing to take a code from,
        // so the code falls back to the service id 0x7F.
        QTest::newRow("negative with one byte")
            << TachoReply::positive(0x7F, QByteArray::fromHex("35")) << 0x7F << 0x7F;
        // The two pending answers are swallowed by the wait; only the final 0x75 reaches the
        // caller.
        QTest::newRow("pending twice, then positive")
            << TachoReply::pending(0x35, 2, 30, TachoReply::positive(0x75)) << 0x75 << 0x75;
    }
    void answerCodes()
    {
        QFETCH(TachoReply, reply);
        QFETCH(int, sid);
        QFETCH(int, code);
        m_tacho->setAnswer(0x35, reply);
        const auto result = m_workflow.sendService(*m_client, 0x35, {}, m_noStop, 3, 2000, false);
        // ok means that an answer arrived, not that the tachograph agreed: the refusal row passes
        // here as well. Callers have to look at sid and code to tell the two apart.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(int(result.frame.sid), sid);
        QCOMPARE(result.code, code);
        // One request even in the pending row: a pending answer prolongs the wait and does not
        // trigger another attempt.
        QCOMPARE(m_tacho->requests().size(), 1);
    }

    void stopEndsTheWaitAfterAPendingAnswer()
    {
        std::atomic<bool> stop{false};
        // 0x78 announces a later answer that never follows here, so only the stop flag can end the
        // wait early.
        m_tacho->setAnswer(0x36, TachoReply::negative(0x36, 0x78));
        std::thread stopper([&stop] {
            QThread::msleep(200);
            stop = true;
        });
        QElapsedTimer clock;
        clock.start();
        const auto result =
            m_workflow.sendService(*m_client, 0x36, QByteArray::fromHex("06"), stop, 3, 2000, true);
        const qint64 elapsed = clock.elapsed();
        // Joined before the first check. A failing QVERIFY returns from the function, and
        // destroying a thread that is still joinable ends the program.
        stopper.join();
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("Операция остановлена"));
        // The stop comes after about 200 ms. A result below 1500 shows that the wait did not run
        // through the full 2000.
        QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));
        QCOMPARE(m_tacho->requests().size(), 1);
    }

    void transferResults_data()
    {
        QTest::addColumn<int>("trep");
        QTest::addColumn<TachoReply>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("archive has no more")
            << 0x85 << TachoReply::negative(0x36, 0xFA) << 0xFA << QByteArray();
        // 0xFA counts as the end of data only for TREP 0x85. For 0x01 the same answer is reported
        // as 0x7F, like other refusals.
        QTest::newRow("0xFA to another request is a refusal")
            << 0x01 << TachoReply::negative(0x36, 0xFA) << 0x7F << QByteArray();
        // An answer of 76 03 with nothing behind it is a success with no data, not an error.
        QTest::newRow("only the TREP")
            << 0x03 << TachoReply::positive(0x76, QByteArray::fromHex("03")) << 0 << QByteArray();
        QTest::newRow("single frame")
            << 0x04 << TachoReply::positive(0x76, QByteArray::fromHex("04AABB")) << 0
            << QByteArray::fromHex("AABB");
        QTest::newRow("another service")
            << 0x05 << TachoReply::positive(0x55, QByteArray::fromHex("05")) << 0x12345678
            << QByteArray();
    }
    void transferResults()
    {
        QFETCH(int, trep);
        QFETCH(TachoReply, reply);
        QFETCH(int, result);
        QFETCH(QByteArray, data);
        m_tacho->setAnswer(0x36, reply);
        // The x stands for data collected earlier. transferData() has to append to it, and in the
        // rows without data it has to leave it as it was.
        QByteArray out = "x";
        QList<std::pair<bool, bool>> frames;
        const int code = m_workflow.transferData(*m_client, quint8(trep), 0, 0, out, m_noStop, {},
                                                 [&frames](bool payload, bool positive) {
                                                     frames.append({payload, positive});
                                                 });
        QCOMPARE(code, result);
        QCOMPARE(out, QByteArray("x") + data);
        // The frame callback fires once for refusals and foreign answers too; its first flag tells
        // whether the frame brought any data.
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().first, !data.isEmpty());
    }

    // Parts of length 302 in the two-byte-length format are long answers too.
    void longAnswerInWideFrames()
    {
        DownloadSim sim(*m_tacho);
        // 700 bytes split into 298, 298 and 104. A full part leaves four of its 302 bytes for the
        // fields in front of the data.
        sim.setPartSize(298);
        const QByteArray data = pattern(700, 5);
        sim.setBlock(0x03, data);
        QByteArray out;
        QStringList lines;
        QList<std::pair<bool, bool>> frames;
        const int code = m_workflow.transferData(
            *m_client, 0x03, 0, 0, out, m_noStop, [&lines](const QString& l) { lines.append(l); },
            [&frames](bool payload, bool positive) {
                frames.append({payload, positive});
            });
        QCOMPARE(code, 0);
        QCOMPARE(out, data);
        // An acknowledgement names the part wanted next: 2 after the first, 3 after the second.
        // The last part gets none.
        QCOMPARE(sim.acknowledgements(), (QList<int>{2, 3}));
        QCOMPARE(lines, (QStringList{QStringLiteral("Получен пакет передачи 2"),
                                     QStringLiteral("Получен пакет передачи 3")}));
        // The second flag is true for the first frame alone, although all three frames bring data.
        QCOMPARE(frames,
                 (QList<std::pair<bool, bool>>{{true, true}, {true, false}, {true, false}}));
    }

    void refusedAcknowledgementFailsTheTransfer()
    {
        DownloadSim sim(*m_tacho);
        // 400 bytes do not fit one frame, so the transfer has to send an acknowledgement (0x83),
        // and that is what gets refused.
        sim.setBlock(0x01, pattern(400, 1));
        m_tacho->setAnswer(0x83, TachoReply::negative(0x83, 0x22));
        QByteArray out;
        QCOMPARE(m_workflow.transferData(*m_client, 0x01, 0, 0, out, m_noStop, {}, {}),
                 DownloadWorkflow::kTransferUnexpected);
    }

    void requestParameters()
    {
        DownloadSim sim(*m_tacho);
        QByteArray out;
        // TREP 0x02 sends its first parameter as four bytes, highest first, and ignores the 7.
        // TREP 0x84 sends both parameters, and 0x05 sends neither. No blocks are served, since
        // only the request bytes matter here.
        m_workflow.transferData(*m_client, 0x02, 0x65E11A80, 7, out, m_noStop, {}, {});
        m_workflow.transferData(*m_client, 0x84, 0x65E11A80, 0x65E3BD80, out, m_noStop, {}, {});
        m_workflow.transferData(*m_client, 0x05, 1, 2, out, m_noStop, {}, {});
        const auto requests = m_tacho->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].data, QByteArray::fromHex("0265E11A80"));
        QCOMPARE(requests[1].data, QByteArray::fromHex("8465E11A8065E3BD80"));
        QCOMPARE(requests[2].data, QByteArray::fromHex("05"));
    }

    void transferRequestFramesAndStores()
    {
        DownloadSim sim(*m_tacho);
        sim.setBlock(0x04, pattern(30, 4));
        sim.setBlock(0x06, pattern(20, 6));
        QByteArray total;
        QCOMPARE(m_workflow.transferRequest(*m_client, 0x04, QStringLiteral("SPEED"), 0, 0, total,
                                            m_noStop, {}),
                 0);
        QCOMPARE(m_workflow.transferRequest(*m_client, 0x06, QStringLiteral("CARD"), 0, 0, total,
                                            m_noStop, {}),
                 0);
        // The speed block gets 76 04 in front, whereas the card data are stored as they came. Both
        // are appended to total, and each also goes to its own file.
        const QByteArray speed = QByteArray::fromHex("7604") + pattern(30, 4);
        QCOMPARE(total, speed + pattern(20, 6));
        const QDir folder(AppPaths::downloadDirectory());
        QCOMPARE(readAll(folder.filePath("SPEED.tmp")), speed);
        QCOMPARE(readAll(folder.filePath("CARD.tmp")), pattern(20, 6));
        QFile::remove(folder.filePath("SPEED.tmp"));
        QFile::remove(folder.filePath("CARD.tmp"));
    }

    void appendTempAppendsAndReportsFailures()
    {
        const QDir folder(AppPaths::downloadDirectory());
        QString error;
        QVERIFY(m_workflow.appendTemp(QStringLiteral("PART"), "ab", error));
        QVERIFY(m_workflow.appendTemp(QStringLiteral("PART"), "cd", error));
        QCOMPARE(readAll(folder.filePath("PART.tmp")), QByteArray("abcd"));
        // appendTemp() adds to whatever exists, so a PART.tmp left behind would make the next run
        // read abcdabcd.
        QFile::remove(folder.filePath("PART.tmp"));

        // A folder under the block file's name makes opening it for writing fail, whatever rights
        // the user has.
        QVERIFY(folder.mkpath(QStringLiteral("BLOCKED.tmp")));
        error.clear();
        QVERIFY(!m_workflow.appendTemp(QStringLiteral("BLOCKED"), "ab", error));
        QVERIFY(!error.isEmpty());
        QVERIFY(folder.rmdir(QStringLiteral("BLOCKED.tmp")));
    }
};

OVRANT_TEST_MAIN(TestDownloadTransfer)
#include "tst_transfer.moc"
