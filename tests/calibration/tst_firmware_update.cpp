// The tachograph firmware update against a simulated loader: the checks made
// before any port opens, the device identification, the SPI erase with its
// acknowledgements, the block transfer with its retries, the two-stage restart
// and the StopCommunication of a transfer that did not reach the restart.

#include "calibration/firmware_handshake.h"
#include "calibration/firmware_update_worker.h"
#include "calibration/tachograph_firmware_workflow.h"
#include "calibration_rig.h"
#include "firmware_sim.h"
#include "tacho_simulator.h"
#include "test_main.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ovrant::calibration;
using ovrant::calibration::test::portIsFree;
using ovrant::calibration::test::serviceIds;
using ovrant::test::FirmwareSim;
using ovrant::test::TachoReply;
using ovrant::test::TachoRequest;
using ovrant::test::TachoSimulator;
using Stage = TachographFirmwareWorkflow::ProgressStage;

// addColumn and QFETCH pass a TachoReply through Qt's meta-type system, which has to know the type
// first. The macro has to stand at global scope, outside the namespaces, and ahead of the data
// functions that use it.
Q_DECLARE_METATYPE(ovrant::test::TachoReply)

namespace {

// One call of the progress callback. Calls are kept in the order they arrive, and current counts
// from one: the block with index 7 is reported as 8.
struct Step {
    Stage stage;
    int current;
    int total;
};

// The fixed seed makes calls of the same size return the same bytes, so a test can build the image
// again and still compare with the flash. The bytes vary, so a block stored at a wrong address
// changes the digest.
QByteArray makeImage(int size = kImageSize)
{
    QByteArray image(size, '\0');
    QRandomGenerator generator(29);
    for (char& byte : image)
        byte = char(generator.bounded(256));
    return image;
}

// Waits cut down so that a lost answer costs a fraction of a second.
FirmwareUpdatePolicy shortPolicy()
{
    // Only the three waits below are shortened; the other members of the policy keep their
    // defaults.
    FirmwareUpdatePolicy policy;
    policy.eraseAckMs = 500;
    policy.blockAckMs = 300;
    policy.resetAnswerMs = 300;
    return policy;
}

// Keeps the order of arrival, so indexes into the result have a meaning: among the 0xC7 requests
// of one complete update, 0 is the erase and 1 and 2 are the two restart stages.
QList<TachoRequest> withSid(const QList<TachoRequest>& requests, quint8 sid)
{
    QList<TachoRequest> out;
    for (const TachoRequest& request : requests) {
        if (request.sid == sid)
            out.append(request);
    }
    return out;
}

// Lets a failed comparison print two digests of 32 bytes instead of two images of 671744 bytes.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. init and cleanup run around each row, so a fault set in the simulator by
// one row does not reach the next.
class TestFirmwareUpdate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void directTransport_data();
    void directTransport();
    void wrongSizeRefusedBeforeThePortOpens_data();
    void wrongSizeRefusedBeforeThePortOpens();
    void deviceNotForTheImageIsNotErased_data();
    void deviceNotForTheImageIsNotErased();
    void successWritesTheImageAndRestarts();
    void sectorOutOfOrderStopsTheErase();
    void refusedBlockStopsCommunication_data();
    void refusedBlockStopsCommunication();
    void lostAcknowledgementIsRetried_data();
    void lostAcknowledgementIsRetried();
    void acknowledgementWaitCoversTheBlocksWireTime();
    void lateAcknowledgementIsNotTakenForALaterBlock_data();
    void lateAcknowledgementIsNotTakenForALaterBlock();
    void restartFailuresSendNoStopCommunication_data();
    void restartFailuresSendNoStopCommunication();
    void stageTwoAnswerMustRepeatItsStage_data();
    void stageTwoAnswerMustRepeatItsStage();
    void workerRunsTheUpdateOffTheOwnersThread();
    void workerDestroyedMidUpdateLetsItFinish();
    void workerReportsTheFailureKind_data();
    void workerReportsTheFailureKind();

private:
    // Runs one update in the calling thread and returns its result. The default policy is the
    // shortened one; a test that depends on the line speed passes its own baud rate and policy.
    bool update(const QByteArray& image, QString* error, int baud = 115200,
                const FirmwareUpdatePolicy& policy = shortPolicy());

    TachoSimulator* m_tacho = nullptr;
    FirmwareSim* m_sim = nullptr;
    // Filled by the callback in update and cleared in init only, so a second update within one
    // test appends to the steps of the first. The worker tests collect their steps separately.
    QList<Step> m_progress;
};

void TestFirmwareUpdate::init()
{
    m_tacho = new TachoSimulator;
    QVERIFY(m_tacho->start());
    m_sim = new FirmwareSim(*m_tacho);
    m_progress.clear();
}

void TestFirmwareUpdate::cleanup()
{
    // The firmware simulator was built on a reference to the tachograph simulator, so it goes
    // first.
    delete m_sim;
    delete m_tacho;
    m_sim = nullptr;
    m_tacho = nullptr;
}

bool TestFirmwareUpdate::update(const QByteArray& image, QString* error, int baud,
                                const FirmwareUpdatePolicy& policy)
{
    return TachographFirmwareWorkflow::writeImage(
        m_tacho->portName(), baud, image,
        [this](Stage stage, int current, int total) {
            m_progress.append({stage, current, total});
        },
        error, policy);
}

void TestFirmwareUpdate::directTransport_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("direct");
    QTest::newRow("USB serial") << "ttyUSB0" << true;
    QTest::newRow("blanks around") << "  ttyS12 " << true;
    QTest::newRow("device path") << "/dev/ttyACM3" << true;
    QTest::newRow("board UART") << "ttyAMA0" << true;
    // The display form a pseudo-terminal's port is stored in.
    QTest::newRow("pseudo-terminal") << "pts/7" << true;
    QTest::newRow("pseudo-terminal without number") << "pts/" << false;
    QTest::newRow("Bluetooth") << "rfcomm0" << false;
    QTest::newRow("no number") << "ttyUSB" << false;
    QTest::newRow("trailing letter") << "ttyS3A" << false;
    // The name would pass, as ttyUSB0 does above; the directory in front of it is what rules the
    // port out.
    QTest::newRow("outside /dev") << "/tmp/ttyUSB0" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFirmwareUpdate::directTransport()
{
    QFETCH(QString, port);
    QFETCH(bool, direct);
    QCOMPARE(TachographFirmwareWorkflow::isDirectTransport(port), direct);
}

void TestFirmwareUpdate::wrongSizeRefusedBeforeThePortOpens_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one byte short") << kImageSize - 1;
    QTest::newRow("one byte over") << kImageSize + 1;
}

void TestFirmwareUpdate::wrongSizeRefusedBeforeThePortOpens()
{
    QFETCH(int, size);
    // The simulator's pseudo-terminal is a direct port, also through a link.
    QVERIFY(TachographFirmwareWorkflow::isDirectTransport(m_tacho->portName()));
    QTemporaryDir dir;
    // The link lies outside /dev and its name has no tty and no number, so it can count as direct
    // only by the port it points to.
    const QString link = dir.filePath(QStringLiteral("tachograph"));
    QVERIFY(QFile::link(m_tacho->portName(), link));
    QVERIFY(TachographFirmwareWorkflow::isDirectTransport(link));

    QString error;
    QVERIFY(!update(makeImage(size), &error));
    QCOMPARE(error, QStringLiteral("Неверный размер файла прошивки: %1 байт; требуется ровно "
                                   "671744 байт")
                        .arg(size));
    // A request sent by mistake would be recorded by the simulator a little later; without this
    // pause the empty list below could pass too early.
    QTest::qWait(50);
    QVERIFY(m_tacho->requests().isEmpty()); // not even the identification went out
    QVERIFY(m_progress.isEmpty());
}

void TestFirmwareUpdate::deviceNotForTheImageIsNotErased_data()
{
    QTest::addColumn<QByteArray>("partNumber");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("error");
    // The part number is padded with blanks to 16 characters, and the message has to show it
    // without them.
    QTest::newRow("another tachograph")
        << QByteArray("47.5191000-1    ") << false
        << QStringLiteral("Прошивка предназначена для тахографа 47.5190000-1, подключён "
                          "47.5191000-1; прошивка не записывалась");
    QTest::newRow("no identification")
        << QByteArray() << true
        << QStringLiteral("Тахограф не опознан; прошивка не записывалась: read: ");
}

void TestFirmwareUpdate::deviceNotForTheImageIsNotErased()
{
    QFETCH(QByteArray, partNumber);
    QFETCH(bool, silent);
    QFETCH(QString, error);
    if (silent)
        m_tacho->setAnswer(0x16, TachoReply::silence());
    else
        m_sim->setPartNumber(partNumber);

    QString text;
    QVERIFY(!update(makeImage(), &text));
    // Only the beginning is compared, because the text of the read failure follows "read: " in the
    // silent row.
    QVERIFY2(text.startsWith(error), qPrintable(text));
    // The identification is the only request. No session was opened with 0x81, so no 0x82 is
    // expected to close one.
    QCOMPARE(serviceIds(m_tacho->requests()), QList<quint8>{0x16});
    QVERIFY(!m_sim->erased());
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestFirmwareUpdate::successWritesTheImageAndRestarts()
{
    const QByteArray image = makeImage();
    // Starts with old text so that the check for an empty error proves that a successful update
    // clears it.
    QString error = QStringLiteral("stale");
    QVERIFY2(update(image, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(sha256(m_sim->flash()), sha256(image));
    QVERIFY(m_sim->resetConfirmed());

    // 52 erase steps: sectors 0, 5, ..., 250, 255, then the 328 blocks.
    QCOMPARE(m_progress.size(), 52 + 328);
    // Step i acknowledges sector 5 * i and reports that number plus one: 1 for sector 0, 6 for
    // sector 5, 251 for sector 250 and 256 for sector 255.
    for (int i = 0; i < 52; ++i) {
        QCOMPARE(m_progress.at(i).stage, Stage::SpiErase);
        QCOMPARE(m_progress.at(i).current, i < 51 ? i * 5 + 1 : 256);
        QCOMPARE(m_progress.at(i).total, 256);
    }
    for (int i = 0; i < 328; ++i) {
        QCOMPARE(m_progress.at(52 + i).stage, Stage::BlockTransfer);
        QCOMPARE(m_progress.at(52 + i).current, i + 1);
        QCOMPARE(m_progress.at(52 + i).total, 328);
    }

    const QList<TachoRequest> requests = m_tacho->requests();
    const QList<quint8> ids = serviceIds(requests);
    // These four requests take indexes 0 to 3, the blocks 4 to 331 and the two restart stages 332
    // and 333. The offsets 4 + 328 below depend on this layout, so another request before the
    // transfer would shift them.
    QCOMPARE(ids.mid(0, 4), (QList<quint8>{0x16, 0x81, 0x10, 0xC7}));
    QCOMPARE(requests.at(2).data, QByteArray(1, char(0x85)));
    QCOMPARE(requests.at(3).data, QByteArray::fromHex("1053"));
    QCOMPARE(ids.count(0x3D), 328);
    QCOMPARE(ids.mid(4 + 328), (QList<quint8>{0xC7, 0xC7})); // the restart, no StopCommunication
    const QList<TachoRequest> blocks = withSid(requests, 0x3D);
    // The image is sent in 671744 / 328 = 2048 = 0x0800 byte blocks. The block with index 2 starts
    // 2 * 0x0800 = 0x1000 after 0x00600000, hence 00601000, followed by the length 0800.
    QCOMPARE(blocks.at(2).data.left(7),
             QByteArray::fromHex("2400601000") + QByteArray::fromHex("0800"));
    // The last index is 327, and 327 * 0x0800 = 0xA3800, which gives the address 006A3800.
    QCOMPARE(blocks.last().data.left(5), QByteArray::fromHex("24006A3800"));
    QVERIFY(portIsFree(m_tacho->portName()));

    // A fresh word opens every restart.
    const QByteArray firstWord = requests.at(4 + 328).data.mid(3);
    QVERIFY(update(image, &error));
    // The simulator's list now holds both updates with three 0xC7 requests each. Index 3 is the
    // second erase, so index 4 is stage one of the second restart; its word starts at the same
    // offset 3 as firstWord.
    const QList<TachoRequest> again = withSid(m_tacho->requests(), 0xC7);
    QCOMPARE(again.size(), 6);
    QVERIFY(again.at(4).data.mid(3) != firstWord);
}

void TestFirmwareUpdate::sectorOutOfOrderStopsTheErase()
{
    m_sim->setEraseAcks({0, 5, 7});
    QString error;
    QVERIFY(!update(makeImage(), &error));
    QCOMPARE(error,
             QStringLiteral("Нарушен порядок пакетов очистки SPI Flash: получен сектор 7 после 5"));
    // Sectors 0 and 5 were reported as 1 and 6. Sector 7 breaks the order and must not be reported
    // as progress before the erase stops.
    QCOMPARE(m_progress.size(), 2);
    QCOMPARE(m_progress.last().current, 6);
    const QList<quint8> ids = serviceIds(m_tacho->requests());
    // A failed erase must not be followed by any block, yet the session is open by then and has to
    // be closed with 0x82.
    QVERIFY(!ids.contains(0x3D));
    QCOMPARE(ids.last(), quint8(0x82));
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestFirmwareUpdate::refusedBlockStopsCommunication_data()
{
    QTest::addColumn<TachoReply>("stopReply");
    // What a failed StopCommunication adds to the message. The refusal of the block stays in
    // front, so the second failure does not hide the first.
    QTest::addColumn<QString>("stopText");
    QTest::newRow("StopCommunication confirmed") << TachoReply::positive(0xC2) << QString();
    QTest::newRow("StopCommunication refused too")
        << TachoReply::negative(0x82, 0x22)
        << QStringLiteral("; StopCommunication: TACHOGRAPH NEGATIVE RESPONSE: SID=0X82 NRC=0X22");
}

void TestFirmwareUpdate::refusedBlockStopsCommunication()
{
    QFETCH(TachoReply, stopReply);
    QFETCH(QString, stopText);
    m_tacho->setAnswer(0x82, stopReply);
    m_sim->refuseBlock(99, 0x72); // block 100 of 328

    QString error;
    QVERIFY(!update(makeImage(), &error));
    // The simulator counts blocks from zero and the message from one, so index 99 appears as
    // 100/328.
    QCOMPARE(error, QStringLiteral("TACHOGRAPH NEGATIVE RESPONSE: SID=0X3D NRC=0X72; блок 100/328 "
                                   "не подтверждён, обновление можно повторить") +
                        stopText);
    QCOMPARE(m_sim->totalBlockWrites(), 100); // a refusal is not sent again
    QCOMPARE(m_progress.last().stage, Stage::BlockTransfer);
    // Block 100 was sent but not acknowledged, so progress ends at 99.
    QCOMPARE(m_progress.last().current, 99);
    const QList<quint8> ids = serviceIds(m_tacho->requests());
    QCOMPARE(ids.last(), quint8(0x82));
    QCOMPARE(ids.count(0xC7), 1); // the erase only: no restart
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestFirmwareUpdate::lostAcknowledgementIsRetried_data()
{
    QTest::addColumn<int>("lost");
    QTest::addColumn<bool>("ok");
    QTest::newRow("one lost") << 1 << true;
    QTest::newRow("two lost") << 2 << true;
    QTest::newRow("three lost") << 3 << false;
}

// A block is sent three times at most. One lost acknowledgement means two sends and two mean
// three; with three lost, qMin(4, 3) holds the count at three and the update fails.
void TestFirmwareUpdate::lostAcknowledgementIsRetried()
{
    QFETCH(int, lost);
    QFETCH(bool, ok);
    m_sim->dropBlockAcks(7, lost);
    const QByteArray image = makeImage();
    QString error;
    QCOMPARE(update(image, &error), ok);
    QCOMPARE(m_sim->blockWrites(7), qMin(lost + 1, 3));
    // The block before it was acknowledged at once, so a retry must repeat the current block only
    // and not step back.
    QCOMPARE(m_sim->blockWrites(6), 1);
    if (ok) {
        QCOMPARE(sha256(m_sim->flash()), sha256(image));
        return;
    }
    // The message has to open with the cause, the timeout, and then name the block, index 7 being
    // shown as 8.
    QVERIFY2(error.startsWith(QStringLiteral("service frame timeout")), qPrintable(error));
    QVERIFY2(
        error.contains(QStringLiteral("блок 8/328 не подтверждён, обновление можно повторить")),
        qPrintable(error));
    QCOMPARE(serviceIds(m_tacho->requests()).last(), quint8(0x82));
}

void TestFirmwareUpdate::acknowledgementWaitCoversTheBlocksWireTime()
{
    // At 9600 baud a block takes about 2.36 s on the wire: an acknowledgement
    // 2.2 s after the request is in time and the block is sent once.
    m_sim->delayBlockAck(3, 2200);
    // The delay of 2200 ms is longer than blockAckMs alone, so the update gets by with one send
    // only if the wait also allows for the time the block spends on the wire.
    FirmwareUpdatePolicy policy = shortPolicy();
    policy.blockAckMs = 2000;
    const QByteArray image = makeImage();
    QString error;
    QVERIFY2(update(image, &error, 9600, policy), qPrintable(error));
    QCOMPARE(m_sim->blockWrites(3), 1);
    QCOMPARE(m_sim->totalBlockWrites(), 328);
    // Checked on the first request: the chosen speed already applies to the identification, not
    // just to the blocks.
    QCOMPARE(m_tacho->requests().first().lineBaud, 9600);
    QCOMPARE(sha256(m_sim->flash()), sha256(image));
}

void TestFirmwareUpdate::lateAcknowledgementIsNotTakenForALaterBlock_data()
{
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QList<int>>("lostOnce");
    QTest::addColumn<QString>("error"); // empty: the update succeeds
    QTest::newRow("late only") << true << QList<int>{} << QString();
    QTest::newRow("late, then two lost") << true << QList<int>{199, 249} << QString();
    // A bare acknowledgement after the retry may be the first send's, late:
    // the one for the retry could then be taken for the next block.
    QTest::newRow("bare acknowledgements, late")
        << false << QList<int>{}
        << QStringLiteral("блок 8/328 не подтверждён, обновление можно повторить");
}

// At 115200 baud a block takes a twelfth of its time at 9600, about 0.2 s. Together with the 300
// ms of the short policy that is still less than the 700 ms delay, so block 8 runs out of time and
// is sent a second time.
void TestFirmwareUpdate::lateAcknowledgementIsNotTakenForALaterBlock()
{
    QFETCH(bool, echo);
    QFETCH(QList<int>, lostOnce);
    QFETCH(QString, error);
    m_sim->setBlockAckEcho(echo);
    // Block 8 answers after its wait: it is sent again, and the answer to
    // the first send arrives while the retry's is still to come.
    m_sim->delayBlockAck(7, 700);
    for (const int index : lostOnce)
        m_sim->dropBlockAcks(index, 1);
    const QByteArray image = makeImage();
    QString text;
    const bool ok = update(image, &text);
    // Taken before the branch because both outcomes need it: success must not contain 0x82,
    // failure must end with it.
    const QList<quint8> ids = serviceIds(m_tacho->requests());
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(text));
        // The loader answers in order, so the block after the late one may
        // wait too long as well; a lost acknowledgement is always sent again.
        QCOMPARE(m_sim->blockWrites(7), 2);
        for (const int index : lostOnce)
            QVERIFY(m_sim->blockWrites(index) >= 2);
        // The limit is 330 sends for the late answer alone and 334 with two lost ones: each
        // disturbance may repeat its own block and the one after it, but the repeats must not
        // spread through the rest of the transfer.
        QVERIFY(m_sim->totalBlockWrites() <= 328 + 2 + 2 * lostOnce.size());
        QCOMPARE(sha256(m_sim->flash()), sha256(image));
        QVERIFY(m_sim->resetConfirmed());
        QVERIFY(!ids.contains(0x82));
        return;
    }
    QVERIFY(!ok);
    QVERIFY2(text.contains(error), qPrintable(text));
    // Blocks 1 to 7 were sent once and block 8 twice. The third send that a plain timeout would
    // get is not made, because a bare acknowledgement no longer shows which send it answers.
    QCOMPARE(m_sim->totalBlockWrites(), 7 + 2);
    QVERIFY(!m_sim->resetConfirmed());
    QCOMPARE(ids.last(), quint8(0x82)); // the loader is told the session is over
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestFirmwareUpdate::restartFailuresSendNoStopCommunication_data()
{
    QTest::addColumn<bool>("checksumMismatch");
    QTest::addColumn<TachoReply>("stageOne");
    QTest::addColumn<QString>("error");
    QTest::newRow("checksum refused at stage 2")
        << true << TachoReply()
        << QStringLiteral("Тахограф не подтвердил вторую стадию сброса (SID=0X7F; DATA=C7 35)");
    QTest::newRow("stage 1 answer of four bytes")
        << false << TachoReply::positive(kResetTachoPositive, QByteArray::fromHex("01020304"))
        << QStringLiteral("Некорректный ответ первой стадии сброса (SID=0X67; DATA=01 02 03 04)");
    QTest::newRow("stage 1 unanswered")
        << false << TachoReply::silence()
        << QStringLiteral("Не удалось получить ответ первой стадии сброса: service frame timeout");
}

void TestFirmwareUpdate::restartFailuresSendNoStopCommunication()
{
    QFETCH(bool, checksumMismatch);
    QFETCH(TachoReply, stageOne);
    QFETCH(QString, error);
    m_sim->setChecksumMismatch(checksumMismatch);
    // In the checksum row the stage one reply stays the simulator's own, since stage one has to
    // succeed for the refusal to come from stage two. The default TachoReply of that row is never
    // used.
    if (!checksumMismatch)
        m_sim->setStageOneReply(stageOne);

    QString text;
    QVERIFY(!update(makeImage(), &text));
    QVERIFY2(text.startsWith(error), qPrintable(text));
    QVERIFY(!m_sim->resetConfirmed());
    const QList<quint8> ids = serviceIds(m_tacho->requests());
    // By now all 328 blocks have been acknowledged and the restart has begun, so the failure is
    // reported without closing the session.
    QVERIFY(!ids.contains(0x82));
    QCOMPARE(ids.count(0x3D), 328);
    QVERIFY(portIsFree(m_tacho->portName()));
}

void TestFirmwareUpdate::stageTwoAnswerMustRepeatItsStage_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error"); // empty: the restart is confirmed
    QTest::newRow("the stage byte") << QByteArray::fromHex("02") << QString();
    QTest::newRow("stage one's byte")
        << QByteArray::fromHex("01")
        << QStringLiteral("Тахограф не подтвердил вторую стадию сброса (SID=0X67; DATA=01)");
    QTest::newRow("a byte too many")
        << QByteArray::fromHex("0200")
        << QStringLiteral("Тахограф не подтвердил вторую стадию сброса (SID=0X67; DATA=02 00)");
    QTest::newRow("five bytes like stage one")
        << QByteArray::fromHex("0211223344")
        << QStringLiteral(
               "Тахограф не подтвердил вторую стадию сброса (SID=0X67; DATA=02 11 22 33 44)");
}

// An accepted answer is exactly the byte 02. The rows vary its value and its length separately, so
// a check of the first byte alone or of the length alone would let one of them through.
void TestFirmwareUpdate::stageTwoAnswerMustRepeatItsStage()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    m_sim->setStageTwoReply(TachoReply::positive(kResetTachoPositive, data));
    QString text;
    const bool ok = update(makeImage(), &text);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(text, error);
    // The same count holds for the failing rows: an answer that is not accepted does not make the
    // workflow send stage two again.
    QCOMPARE(serviceIds(m_tacho->requests()).count(0xC7), 3); // erase and both stages
}

void TestFirmwareUpdate::workerRunsTheUpdateOffTheOwnersThread()
{
    const QByteArray image = makeImage();
    FirmwareUpdateWorker worker;
    QList<Step> steps;
    QList<std::pair<bool, QString>> outcomes;
    QThread* const owner = QThread::currentThread();
    // Once false it stays false, so a single signal from another thread is still seen at the end
    // of the test.
    bool onOwnerThread = true;
    // Direct receivers: they still run on the owner's thread.
    connect(
        &worker, &FirmwareUpdateWorker::progress, this,
        [&](int stage, int current, int total) {
            onOwnerThread = onOwnerThread && QThread::currentThread() == owner;
            steps.append({Stage(stage), current, total});
        },
        Qt::DirectConnection);
    // The signal also carries the kind of failure as a third argument; Qt lets a receiver take
    // fewer arguments than the signal has.
    connect(
        &worker, &FirmwareUpdateWorker::finished, this,
        [&](bool ok, const QString& error) {
            onOwnerThread = onOwnerThread && QThread::currentThread() == owner;
            outcomes.append({ok, error});
        },
        Qt::DirectConnection);
    worker.start(m_tacho->portName(), 115200, image, shortPolicy());
    // The owner's thread stays free: its event loop delivers the progress
    // while the update runs.
    QTRY_VERIFY_WITH_TIMEOUT(!steps.isEmpty(), 10000);
    // Progress has arrived and the result has not, which shows that the steps are delivered during
    // the update and not all together at its end.
    QVERIFY(outcomes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 1, 60000);
    QVERIFY2(outcomes.first().first, qPrintable(outcomes.first().second));
    QVERIFY(onOwnerThread);
    QCOMPARE(steps.size(), 52 + 328);
    QCOMPARE(steps.last().stage, Stage::BlockTransfer);
    QCOMPARE(steps.last().current, 328);
    QCOMPARE(sha256(m_sim->flash()), sha256(image));
}

void TestFirmwareUpdate::workerDestroyedMidUpdateLetsItFinish()
{
    const QByteArray image = makeImage();
    {
        FirmwareUpdateWorker worker;
        worker.start(m_tacho->portName(), 115200, image, shortPolicy());
        // Four requests open the session and start the erase, so with ten the transfer has begun
        // when the worker goes out of scope.
        QVERIFY(m_tacho->waitForRequests(10, 10000)); // under way
    }
    // The destructor waited: the update was not cut short.
    QVERIFY(m_sim->resetConfirmed());
    QCOMPARE(sha256(m_sim->flash()), sha256(image));
}

void TestFirmwareUpdate::workerReportsTheFailureKind_data()
{
    // 0 port, 1 image size, 2 refused block, 3 lost acks, 4 no answer at all
    QTest::addColumn<int>("fault");
    QTest::addColumn<ovrant::protocol::LinkFailure>("kind");
    QTest::newRow("not a direct port") << 0 << ovrant::protocol::LinkFailure::Io;
    QTest::newRow("image of the wrong size") << 1 << ovrant::protocol::LinkFailure::Protocol;
    QTest::newRow("block refused") << 2 << ovrant::protocol::LinkFailure::Negative;
    QTest::newRow("acknowledgements lost") << 3 << ovrant::protocol::LinkFailure::Timeout;
    QTest::newRow("silent tachograph") << 4 << ovrant::protocol::LinkFailure::Timeout;
}

void TestFirmwareUpdate::workerReportsTheFailureKind()
{
    QFETCH(int, fault);
    QFETCH(ovrant::protocol::LinkFailure, kind);
    // Faults 2 to 4 are set in the simulators. Faults 0 and 1 need nothing there, as they change
    // the port name or the image size passed to start.
    if (fault == 2)
        m_sim->refuseBlock(0, 0x72);
    else if (fault == 3)
        m_sim->dropBlockAcks(0, 3);
    else if (fault == 4)
        m_tacho->setSilent(true);
    FirmwareUpdateWorker worker;
    QSignalSpy finished(&worker, &FirmwareUpdateWorker::finished);
    worker.start(fault == 0 ? QStringLiteral("rfcomm0") : m_tacho->portName(), 115200,
                 makeImage(fault == 1 ? kImageSize - 1 : kImageSize), shortPolicy());
    // wait counts only signals emitted after it is entered. Even a refusal that opens no port
    // therefore has to arrive through the event loop, after start has returned.
    QVERIFY(finished.wait(30000));
    const QList<QVariant> outcome = finished.takeFirst();
    QVERIFY(!outcome.at(0).toBool());
    QVERIFY(!outcome.at(1).toString().isEmpty());
    QCOMPARE(outcome.at(2).value<ovrant::protocol::LinkFailure>(), kind);
}

OVRANT_TEST_MAIN(TestFirmwareUpdate)
#include "tst_firmware_update.moc"
