/*
 * Tests how a workshop card and a crypto module authenticate each other, with ExternalCardAuth
 * carrying the data between them. The card sits in a virtual reader, while the module is simulated
 * behind the tachograph link, where each command travels in a request with SID 0x01. A test
 * usually prepares the card and the module's replies, reads the card with readCard() and only then
 * calls authenticate() or eject(). The results are checked from both sides: the commands the
 * module received and the APDUs the card received. The reader rig is shared by all tests, while
 * the simulators, the client and the object under test are created anew for each one.
 */
#include "card_rig.h"
#include "cards/external_card_auth.h"
#include "crypto_module_sim.h"
#include "protocol/tachograph_client.h"
#include "tacho_simulator.h"
#include "test_main.h"
#include "workshop_card_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <thread>

using ovrant::cards::ExternalCardAuth;
using ovrant::protocol::LinkFailure;
using ovrant::protocol::TachographClient;
using ovrant::test::CardRig;
using ovrant::test::CryptoModuleSim;
using ovrant::test::TachoFrame;
using ovrant::test::TachoReply;
using ovrant::test::TachoSimulator;
using ovrant::test::WorkshopCardFixture;

// Lets QTest keep a TachoFrame in a data column, which goes through Qt's meta-type system. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TachoFrame)

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray filled(int size, char byte)
{
    return QByteArray(size, byte);
}

// Bytes that rise by 5 and wrap at 256: seed 1 gives 01, 06, 0B and so on. As 5 is odd, no value
// repeats within 256 bytes, so a shifted or shortened copy cannot compare equal.
QByteArray pattern(int size, int seed)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((i * 5 + seed) & 0xFF));
    return out;
}

// Three 16-byte key identifiers, each filled with a letter of its own, so a failed comparison
// shows at once which key was offered to the card.
const QByteArray kNkmKey = filled(16, 'N');
const QByteArray kCaKey = filled(16, 'C');
const QByteArray kPreviousKey = filled(16, 'P');
const QByteArray kNkmCaCertificate = WorkshopCardFixture::certificate(0x100, 0x31);
const QByteArray kNkmCertificate = WorkshopCardFixture::certificate(0x0C0, 0x41);
const QByteArray kChallenge = pattern(16, 1);
const QByteArray kCryptogram = pattern(80, 2);
const QByteArray kCardAnswer = pattern(128, 3);

// 2026-03-01 13:00:00 wall time in Moscow, stored as if it were UTC.
const QDateTime kNow(QDate(2026, 3, 1), QTime(13, 0), QTimeZone("Europe/Moscow"));
// Moscow is three hours ahead of UTC, so this number is 10800 greater than the true epoch time of
// kNow. The records are expected to hold the local wall time in this form; using
// kNow.toSecsSinceEpoch() here would break them.
const quint32 kNowSeconds =
    quint32(QDateTime(QDate(2026, 3, 1), QTime(13, 0), QTimeZone::utc()).toSecsSinceEpoch());

// Uses the helper of the class under test, high byte first: 0x5F000001 becomes 5F 00 00 01.
QByteArray bigEndian(quint32 value)
{
    QByteArray out;
    ExternalCardAuth::appendBigEndian32(out, value);
    return out;
}

} // namespace

class TestCardAuthentication : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase() and kept for the whole run. Its card therefore carries
    // settings from one test to the next until init() loads it again.
    CardRig rig;
    std::unique_ptr<TachoSimulator> tacho;
    std::unique_ptr<CryptoModuleSim> nkm;
    std::unique_ptr<TachographClient> client;
    std::unique_ptr<ExternalCardAuth> auth;

    // Which keys the card knows and how far the certificate chain gets. CaRejected knows the CA
    // key but has no certificate registered, so the search for a key succeeds and the first
    // certificate is then refused.
    enum Path { OwnKey, CaKey, PreviousKey, NoKey, CaRejected };

    void prepareCard(Path path)
    {
        // Needed because init() has already prepared OwnKey. Without it the card would still know
        // the module's key, and the other paths would never reach their certificates.
        rig.card.clearSecurity();
        switch (path) {
        case OwnKey:
            rig.card.addKnownKey(kNkmKey);
            break;
        case CaKey:
            rig.card.addKnownKey(kCaKey);
            // The arguments are the certificate, the key it is checked with and the key the card
            // knows afterwards. Here the chain runs from the CA key to the module's key; with
            // PreviousKey it starts one step earlier and yields the CA key first.
            rig.card.addCertificate(kNkmCaCertificate, kCaKey, kCaKey);
            rig.card.addCertificate(kNkmCertificate, kCaKey, kNkmKey);
            break;
        case PreviousKey:
            rig.card.addKnownKey(kPreviousKey);
            rig.card.addCertificate(kNkmCaCertificate, kPreviousKey, kCaKey);
            rig.card.addCertificate(kNkmCertificate, kCaKey, kNkmKey);
            break;
        case NoKey:
            break;
        case CaRejected:
            rig.card.addKnownKey(kCaKey);
            break;
        }
    }

    // Reads the card, waiting for pcscd to see it on its first poll.
    void readCard()
    {
        QString error;
        // Bounds the retries, so a card that never shows up fails the test after ten seconds and
        // does not hang it.
        QDeadlineTimer deadline(10000);
        while (!auth->readForAuth(rig.daemon.readerName(0), "1234", &error)) {
            // Only the message that no card is connected is worth another try. Any other error
            // ends the loop at once with its text.
            QVERIFY2(error.startsWith(QStringLiteral("НЕ ПОДКЛЮЧЕНА КАРТА")) &&
                         !deadline.hasExpired(),
                     qPrintable(error));
            QThread::msleep(50);
        }
    }

    QByteArray expectedEnteringRecord() const
    {
        // Builds the 129-byte record by hand. Offsets: 0 to 35 authority, 36 zero, 37 to 71
        // spaces, 72 and 73 the bytes 02 11, 74 to 89 card number, 90 expiry, 94 current time, 98
        // the value 2, 102 to 108 seven FF bytes, 109 to 123 a 15-byte field, 124 a four-byte
        // number and 128 zero.
        const WorkshopCardFixture fixture;
        QByteArray record = fixture.authority;
        record.append(QByteArray(36 - record.size(), ' '));
        record.append('\0');
        record.append(QByteArray(35, ' '));
        record.append(hex("0211") + fixture.cardNumber);
        record.append(bigEndian(fixture.expiry));
        record.append(bigEndian(kNowSeconds));
        // Four bytes with the value 2, then seven FF bytes at offset 102. Those seven are the ones
        // the taking record fills in.
        record.append(hex("00000002FFFFFFFFFFFFFF"));
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // A would become part of it. The size is 1 + 8 + 6 spaces = 15.
        record.append(QByteArray("\x01"
                                 "A101BC77      ",
                                 15));
        record.append(bigEndian(0x5F000001));
        record.append('\0');
        return record;
    }

    // Keeps the order of sending, so at(0) is the first command with this code. The list is empty
    // if there was none; check the codes or the size before indexing.
    QList<CryptoModuleSim::Command> commandsWith(quint8 code) const
    {
        QList<CryptoModuleSim::Command> out;
        for (const auto& command : nkm->commands())
            if (command.command == code)
                out.append(command);
        return out;
    }

private slots:
    void initTestCase()
    {
        QString reason;
        if (!rig.start(&reason))
            OVRANT_RIG_UNAVAILABLE(QStringLiteral("pcscd with the virtual reader cannot run: ") +
                                   reason);
    }

    // The order matters: the simulator has to run before the client opens its port, and the crypto
    // module is built on the simulator. OwnKey is the default path, and tests that need another
    // call prepareCard() again before reading the card.
    void init()
    {
        WorkshopCardFixture().load(rig.card);
        rig.card.setChallenge(kChallenge);
        rig.card.setMutualAuthKey(kNkmKey);
        rig.card.setMutualAuthAnswer(kCardAnswer);
        prepareCard(OwnKey);

        tacho = std::make_unique<TachoSimulator>();
        QVERIFY(tacho->start());
        nkm = std::make_unique<CryptoModuleSim>(*tacho);
        nkm->setKeyIdentifiers(kNkmKey, kCaKey, kPreviousKey);
        nkm->setCertificates(kNkmCaCertificate, kNkmCertificate);
        nkm->setCryptogram(kCryptogram);
        client = std::make_unique<TachographClient>();
        client->configure(tacho->portName(), 115200, QSerialPort::NoParity, QSerialPort::Data8,
                          QSerialPort::OneStop);
        QString error;
        QVERIFY2(client->open(&error), qPrintable(error));
        auth = std::make_unique<ExternalCardAuth>();
        // A fixed clock makes the time fields of the records predictable, so whole records can be
        // compared byte by byte.
        auth->setClock([] { return kNow; });
        rig.card.clearLog();
    }

    void cleanup()
    {
        // Reverse of the order in init(): the users go first, and the crypto module simulator goes
        // before the tachograph simulator it was built on.
        auth.reset();
        client.reset();
        nkm.reset();
        tacho.reset();
    }

    // The tunnel's failures say their kind, so the download can tell a stop
    // or a silent crypto module from a refusal.
    void tunnelFailuresHaveTheirKind_data()
    {
        QTest::addColumn<TachoReply>("reply");
        QTest::addColumn<int>("stopAfterMs"); // -1: no stop
        QTest::addColumn<int>("kind");
        // 0x41 is the positive reply to SID 0x01. Its data opens with a two-byte length, low byte
        // first, then the status: 01 00 00 is a length of 1 and status 0.
        QTest::newRow("answer") << TachoReply::positive(0x41, hex("010000")) << -1
                                << int(LinkFailure::None);
        QTest::newRow("refusal") << TachoReply::negative(0x01, 0x22) << -1
                                 << int(LinkFailure::Negative);
        // The length says 5, but only two bytes follow it.
        QTest::newRow("damaged") << TachoReply::positive(0x41, hex("05000011")) << -1
                                 << int(LinkFailure::Protocol);
        QTest::newRow("pending beyond the deadline")
            << TachoReply::pending(0x01, 100, 100, TachoReply::positive(0x41, hex("010000"))) << -1
            << int(LinkFailure::Timeout);
        // The stop comes at 250 ms, well before the 600 ms deadline set by the test, so the result
        // has to be Cancelled and not Timeout.
        QTest::newRow("stop while pending")
            << TachoReply::pending(0x01, 100, 100, TachoReply::positive(0x41, hex("010000"))) << 250
            << int(LinkFailure::Cancelled);
    }

    void tunnelFailuresHaveTheirKind()
    {
        QFETCH(TachoReply, reply);
        QFETCH(int, stopAfterMs);
        QFETCH(int, kind);
        nkm->setReply(0x32, reply);
        auth->setPendingDeadline(600);
        std::atomic<bool> stop{false};
        // The flag is a local variable and auth keeps its address. That holds because cleanup()
        // destroys auth before another test can use it.
        auth->setStopFlag(&stop);
        std::thread stopper([&] {
            if (stopAfterMs < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stop = true;
        });
        quint8 status = 0;
        QByteArray answer;
        const ovrant::protocol::LinkResult result =
            auth->nkmCommand(*client, 0x32, {}, status, answer);
        // Has to precede the checks: they return on failure, and destroying a joinable thread
        // would end the program.
        stopper.join();
        QCOMPARE(int(result.kind), kind);
        // Text and kind must agree: no text on success and some text for each kind of failure.
        QCOMPARE(result.text.isEmpty(), kind == int(LinkFailure::None));
    }

    void requestCarriesLengthAndCommand()
    {
        const QByteArray payload = pattern(35, 9);
        // The status and reply start with values the answer cannot give, which proves that both
        // are overwritten.
        quint8 status = 0xEE;
        QByteArray reply = "old";
        QString error;
        QVERIFY2(auth->sendNkmCommand(*client, 0x4A, payload, status, reply, &error),
                 qPrintable(error));
        const auto requests = tacho->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].sid, quint8(0x01));
        // The length counts the command byte as well as the payload: 35 + 1 = 36 = 0x24, sent low
        // byte first as 24 00, followed by the command 4A.
        QCOMPARE(requests[0].data, hex("24004A") + payload);
        QCOMPARE(status, quint8(0x00));
        QVERIFY(reply.isEmpty());
    }

    void answersAreChecked_data()
    {
        QTest::addColumn<TachoFrame>("frame");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        // The defaults are the addresses of a proper answer, from 0xEE to 0xF0. Rows about wrong
        // addresses change just one of them.
        auto frame = [](quint8 sid, const QByteArray& data, quint8 target = 0xF0,
                        quint8 source = 0xEE) {
            TachoFrame f;
            f.sid = sid;
            f.data = data;
            f.target = target;
            f.source = source;
            return f;
        };
        QTest::newRow("status only")
            << frame(0x41, hex("010000")) << true << 0 << QByteArray() << QString();
        // Length 3 covers status 07 and the bytes AA BB, so CC is dropped. A status other than
        // zero still counts as a successful exchange; judging it is left to the caller.
        QTest::newRow("bytes beyond the length ignored")
            << frame(0x41, hex("030007AABBCC")) << true << 7 << hex("AABB") << QString();
        QTest::newRow("damaged") << frame(0x41, hex("05000011")) << false << 0 << QByteArray()
                                 << QStringLiteral("СКЗИ ВЕРНУЛ ПОВРЕЖДЁННЫЙ ОТВЕТ НА 0X32");
        // The length must be at least 1, as the status byte is part of it.
        QTest::newRow("zero length") << frame(0x41, hex("000000")) << false << 0 << QByteArray()
                                     << QStringLiteral("СКЗИ ВЕРНУЛ ПОВРЕЖДЁННЫЙ ОТВЕТ НА 0X32");
        // Two bytes hold the length but no status, which is reported as short and not as damaged.
        QTest::newRow("short") << frame(0x41, hex("0100")) << false << 0 << QByteArray()
                               << QStringLiteral("СКЗИ ВЕРНУЛ КОРОТКИЙ ОТВЕТ НА 0X32");
        QTest::newRow("negative") << frame(0x7F, hex("0122")) << false << 0 << QByteArray()
                                  << QStringLiteral("СКЗИ: НЕОЖИДАННЫЙ SID ОТВЕТА 0X7F");
        QTest::newRow("foreign source")
            << frame(0x41, hex("010000"), 0xF0, 0x10) << false << 0 << QByteArray()
            << QStringLiteral("СКЗИ: НЕОЖИДАННЫЕ АДРЕСА ОТВЕТА 0X10 -> 0XF0");
        QTest::newRow("broadcast target")
            << frame(0x41, hex("010000"), 0xFF, 0xEE) << false << 0 << QByteArray()
            << QStringLiteral("СКЗИ: НЕОЖИДАННЫЕ АДРЕСА ОТВЕТА 0XEE -> 0XFF");
        // The addresses are checked before the pending code. Otherwise a pending answer from
        // another unit would prolong the wait.
        QTest::newRow("pending from a foreign source")
            << frame(0x7F, hex("0178"), 0xF0, 0x10) << false << 0 << QByteArray()
            << QStringLiteral("СКЗИ: НЕОЖИДАННЫЕ АДРЕСА ОТВЕТА 0X10 -> 0XF0");
    }

    void answersAreChecked()
    {
        QFETCH(TachoFrame, frame);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        nkm->setReply(0x32, TachoReply::frame(frame));
        quint8 gotStatus = 0xEE;
        QByteArray gotReply;
        QString error;
        QCOMPARE(auth->sendNkmCommand(*client, 0x32, {}, gotStatus, gotReply, &error), ok);
        // Status and reply are compared only on success. For a failure the error text is what
        // counts.
        if (ok) {
            QCOMPARE(int(gotStatus), status);
            QCOMPARE(gotReply, reply);
        } else {
            QCOMPARE(error, text);
        }
    }

    void pendingAnswersAreWaitedFor()
    {
        // Two pending answers come before the real one, and the module's state 05 then arrives as
        // the last of four reply bytes.
        nkm->setPending(0x32, 2, 100);
        nkm->setState(0x05);
        quint8 status = 0xEE;
        QByteArray reply;
        QString error;
        QVERIFY2(auth->sendNkmCommand(*client, 0x32, {}, status, reply, &error), qPrintable(error));
        QCOMPARE(reply, hex("00000005"));
        // Still one request: a pending answer makes the client wait on and must not make it send
        // the command again.
        QCOMPARE(tacho->requests().size(), 1);
    }

    void pendingThenSilenceTimesOut()
    {
        // 0x78 means that the response is pending, but here nothing follows it. The call must not
        // give up before 4900 ms, and it then reports the missing frame, not the refusal.
        nkm->setReply(0x32, TachoReply::negative(0x01, 0x78));
        quint8 status = 0;
        QByteArray reply;
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!auth->sendNkmCommand(*client, 0x32, {}, status, reply, &error));
        QVERIFY2(error.startsWith(QStringLiteral("service frame timeout")), qPrintable(error));
        QVERIFY(timer.elapsed() >= 4900);
    }

    void endlessPendingMeetsTheDeadline()
    {
        // Pending answers keep arriving, so the wait for a single frame never runs out. Only the
        // overall deadline can end this call, and its 700 ms appear in the error text.
        nkm->setReply(
            0x32, TachoReply::pending(0x01, 100, 100, TachoReply::positive(0x41, hex("010000"))));
        auth->setPendingDeadline(700);
        quint8 status = 0;
        QByteArray reply;
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!auth->sendNkmCommand(*client, 0x32, {}, status, reply, &error));
        QCOMPARE(error, QStringLiteral("СКЗИ НЕ ОТВЕТИЛ НА 0X32 ЗА 700 МС"));
        // A wide margin over 700 ms, so a slow machine does not fail the test.
        QVERIFY(timer.elapsed() < 3000);
    }

    void stopFlagEndsThePendingWait()
    {
        nkm->setReply(
            0x32, TachoReply::pending(0x01, 100, 100, TachoReply::positive(0x41, hex("010000"))));
        std::atomic<bool> stop{false};
        auth->setStopFlag(&stop);
        // Sets the flag while pending answers are still coming in, so the wait has to look at it
        // between frames.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            stop = true;
        });
        quint8 status = 0;
        QByteArray reply;
        QString error;
        QElapsedTimer timer;
        timer.start();
        const bool ok = auth->sendNkmCommand(*client, 0x32, {}, status, reply, &error);
        stopper.join();
        QVERIFY(!ok);
        QVERIFY2(error.contains(QStringLiteral("stopped")), qPrintable(error));
        QVERIFY(timer.elapsed() < 2000);
    }

    void authenticates_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("keyStatus");
        QTest::addColumn<QList<quint8>>("codes");
        QTest::addColumn<QList<QByteArray>>("keysSet");
        // The expected command codes in order. Payload checks in the test show what several carry:
        // 0x40 the entering record, 0x4A the card's key identifier, 0x42 a certificate, 0x43 the
        // card's challenge and 0x44 the card's answer. The path with certificates adds 0x49 twice,
        // once for each certificate passed to the card.
        const QList<quint8> direct{0x32, 0x40, 0x4A, 0x42, 0x4B, 0x43, 0x44, 0x32};
        const QList<quint8> withCertificates{0x32, 0x40, 0x4A, 0x42, 0x4B,
                                             0x49, 0x49, 0x43, 0x44, 0x32};
        QTest::newRow("card knows the crypto module's key")
            << int(OwnKey) << 0x00 << direct << QList<QByteArray>{kNkmKey};
        // Status 0x70 is a request and not a refusal: 0x42 is then sent twice, the CA certificate
        // before the card's own.
        QTest::newRow("status 0x70 asks for the CA certificate")
            << int(OwnKey) << 0x70
            << QList<quint8>{0x32, 0x40, 0x4A, 0x42, 0x42, 0x4B, 0x43, 0x44, 0x32}
            << QList<QByteArray>{kNkmKey};
        // The module's key is tried first and refused, then the CA key is accepted. The CA key is
        // set again before the second certificate, and the module's key, known by then, is set
        // last.
        QTest::newRow("through the CA key") << int(CaKey) << 0x00 << withCertificates
                                            << QList<QByteArray>{kNkmKey, kCaKey, kCaKey, kNkmKey};
        // One more refusal than above: module key, CA key, previous CA key. The previous key
        // checks the CA certificate, and the chain then goes on as in the row before.
        QTest::newRow("through the previous CA key")
            << int(PreviousKey) << 0x00 << withCertificates
            << QList<QByteArray>{kNkmKey, kCaKey, kPreviousKey, kCaKey, kNkmKey};
    }

    void authenticates()
    {
        QFETCH(int, path);
        QFETCH(int, keyStatus);
        QFETCH(QList<quint8>, codes);
        QFETCH(QList<QByteArray>, keysSet);
        prepareCard(Path(path));
        nkm->setStatus(0x4A, quint8(keyStatus));
        readCard();
        // Drops the APDUs of the reading, so the checks below see only those of the
        // authentication.
        rig.card.clearLog();

        QString error;
        QVERIFY2(auth->authenticate(*client, &error), qPrintable(error));
        QCOMPARE(nkm->commandCodes(), codes);
        QCOMPARE(auth->state(), quint8(0x20));

        const WorkshopCardFixture fixture;
        const QByteArray number = fixture.fullCardNumber;
        QCOMPARE(commandsWith(0x40).at(0).payload, expectedEnteringRecord());
        QCOMPARE(commandsWith(0x4A).at(0).payload, number + hex("80") + fixture.keyIdentifier);
        const auto certificates = commandsWith(0x42);
        // The byte after the card number tells the two certificates apart: 01 for the card's own,
        // 00 for that of its CA.
        QCOMPARE(certificates.last().payload, number + hex("01") + fixture.certificateFile);
        if (keyStatus == 0x70)
            QCOMPARE(certificates.first().payload, number + hex("00") + fixture.caCertificate);
        QCOMPARE(commandsWith(0x43).at(0).payload, number + kChallenge);
        QCOMPARE(commandsWith(0x44).at(0).payload, number + kCardAnswer);

        QList<QByteArray> mse;
        // Skips seven bytes: the five-byte APDU header with its length, then the tag and length of
        // the key reference. What remains is the 16-byte identifier.
        for (const QByteArray& apdu : rig.card.apdusWithIns(0x22))
            mse.append(apdu.mid(7));
        QCOMPARE(mse, keysSet);
        QByteArray certificatesSent;
        // Here only the five header bytes go. Joined together, the data must be the CA certificate
        // followed by the module's, or nothing if the card already knew the key.
        for (const QByteArray& apdu : rig.card.apdusWithIns(0x2A))
            certificatesSent += apdu.mid(5);
        QCOMPARE(certificatesSent,
                 path == OwnKey ? QByteArray() : kNkmCaCertificate + kNkmCertificate);
        // 0x50 is 80, the size of the cryptogram.
        QCOMPARE(rig.card.apdusWithIns(0x82), QList<QByteArray>{hex("0082000050") + kCryptogram});
        // The answer is fetched with a separate command that asks for 0x80 = 128 bytes, the size
        // of kCardAnswer.
        QCOMPARE(rig.card.apdusWithIns(0xC0), QList<QByteArray>{hex("00C0000080")});
    }

    void failedAuthenticationWithdrawsTheCard_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        // Three identifiers of 16 bytes make 48, so 47 is one byte short.
        QTest::newRow("47-byte key list")
            << 0 << QStringLiteral("СКЗИ вернул неполный список идентификаторов ключей");
        QTest::newRow("key identifier refused")
            << 1 << QStringLiteral("СКЗИ НЕ ПРИНЯЛ ИДЕНТИФИКАТОР КЛЮЧА КАРТЫ: 0X05");
        QTest::newRow("no key accepted by the card")
            << 2 << QStringLiteral("Идентификаторы СКЗИ не приняты картой");
        QTest::newRow("CA certificate refused")
            << 3 << QStringLiteral("Карта не приняла сертификат CA НКМ");
        QTest::newRow("mutual authentication refused")
            << 4 << QStringLiteral("Не получена криптограмма карты");
        QTest::newRow("crypto module silent on the cryptogram")
            << 5 << QStringLiteral("service frame timeout");
    }

    void failedAuthenticationWithdrawsTheCard()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        // The cases follow the fault numbers of the data rows. Each breaks a later step than
        // entering the card, so the card has to be withdrawn in all of them.
        switch (fault) {
        case 0:
            nkm->setKeyIdentifierList(pattern(47, 4));
            break;
        case 1:
            nkm->setStatus(0x4A, 0x05);
            break;
        case 2:
            prepareCard(NoKey);
            break;
        case 3:
            prepareCard(CaRejected);
            break;
        case 4:
            // The card now expects another key for the mutual authentication than the one the
            // module's key path leads to, so it refuses the cryptogram.
            rig.card.setMutualAuthKey(kCaKey);
            break;
        case 5:
            nkm->setReply(0x43, TachoReply::silence());
            break;
        }
        // Before the card is entered the crypto module reports no card: the
        // state byte alone would not make eject() withdraw it.
        nkm->setState(0x00);
        readCard();
        QString error;
        QVERIFY(!auth->authenticate(*client, &error));
        QVERIFY2(error.startsWith(text), qPrintable(error));
        const QList<quint8> codes = nkm->commandCodes();
        // Makes sure that the first two and the last two codes are different commands, so the
        // comparisons below do not overlap.
        QVERIFY(codes.size() >= 4);
        QCOMPARE(codes.mid(0, 2), (QList<quint8>{0x32, 0x40}));
        // After a failure the card is withdrawn with 0x41 and the state is read again, while the
        // error still names the original cause.
        QCOMPARE(codes.mid(codes.size() - 2), (QList<quint8>{0x41, 0x32}));
        QCOMPARE(commandsWith(0x41).size(), 1);
        const QByteArray taking = commandsWith(0x41).at(0).payload;
        QCOMPARE(taking.size(), 129);
        QCOMPARE(taking.mid(102, 4), bigEndian(kNowSeconds));
        // A refused mutual authentication leaves a short answer: six bytes are fetched, not 128.
        if (fault == 4)
            QCOMPARE(rig.card.apdusWithIns(0xC0), QList<QByteArray>{hex("00C0000006")});

        // With the log emptied, a further eject must succeed without sending anything, since the
        // failed authentication has already withdrawn the card.
        nkm->clear();
        QVERIFY(auth->eject(*client, &error));
        QVERIFY(nkm->commands().isEmpty());
    }

    void failedEnteringIsNotWithdrawn()
    {
        // Silence on 0x40 means that the card was never confirmed as entered. No 0x41 may follow,
        // so the list ends after two commands.
        nkm->setReply(0x40, TachoReply::silence());
        readCard();
        QString error;
        QVERIFY(!auth->authenticate(*client, &error));
        QVERIFY2(error.startsWith(QStringLiteral("service frame timeout")), qPrintable(error));
        QCOMPARE(nkm->commandCodes(), (QList<quint8>{0x32, 0x40}));
    }

    void nonWorkshopCardIsRefusedBeforeEntering()
    {
        WorkshopCardFixture fixture;
        // The first byte alone makes this no workshop card. Reading it still succeeds; the card
        // number stays empty and the refusal comes from authenticate().
        fixture.fullCardNumber[0] = 0x01;
        fixture.load(rig.card);
        readCard();
        QVERIFY(auth->cardData().fileFullCardNumber.isEmpty());
        // Whatever the card held, the record keeps its length.
        QCOMPARE(auth->serializeEnteringRecord().size(), 129);
        QString error;
        QVERIFY(!auth->authenticate(*client, &error));
        QCOMPARE(error, QStringLiteral("Карта не является картой мастерской"));
        // Refused before the first command, so the tachograph sees no request at all.
        QVERIFY(tacho->requests().isEmpty());
    }

    void cardMustBeConnected()
    {
        QString error;
        // Nothing has been read in this test. Authentication needs a card, while eject counts as
        // done when there is none to withdraw.
        QVERIFY(!auth->authenticate(*client, &error));
        QCOMPARE(error, QStringLiteral("Карта не подключена"));
        QVERIFY(tacho->requests().isEmpty());
        QVERIFY(auth->eject(*client, &error));
        QVERIFY(tacho->requests().isEmpty());
    }

    void ejectOnlyWithTheCardInTheModule()
    {
        // Three ejects in turn: before authentication, when nothing is entered, then after it, and
        // once more after the withdrawal. Only the second may send commands.
        nkm->setState(0x00);
        readCard();
        QString error;
        QVERIFY(auth->eject(*client, &error));
        QVERIFY(nkm->commands().isEmpty());

        QVERIFY2(auth->authenticate(*client, &error), qPrintable(error));
        QCOMPARE(auth->state(), quint8(0x20));
        nkm->clear();
        QVERIFY2(auth->eject(*client, &error), qPrintable(error));
        // The state is read again after the withdrawal; that is how it gets from 0x20 to 0x00.
        QCOMPARE(nkm->commandCodes(), (QList<quint8>{0x41, 0x32}));
        QCOMPARE(auth->state(), quint8(0x00));
        const QByteArray taking = commandsWith(0x41).at(0).payload;
        QByteArray expected = expectedEnteringRecord();
        // The taking record is the entering record with bytes 102 to 105 set to the time and 106
        // to 108 set to zero, in place of the seven FF bytes.
        expected.replace(102, 4, bigEndian(kNowSeconds));
        expected.replace(106, 3, QByteArray(3, '\0'));
        QCOMPARE(taking, expected);
        nkm->clear();
        QVERIFY(auth->eject(*client, &error));
        QVERIFY(nkm->commands().isEmpty());
    }

    void recordsDifferOnlyInTheTakingBytes()
    {
        readCard();
        const QByteArray entering = auth->serializeEnteringRecord();
        const QByteArray taking = auth->serializeTakingRecord();
        QCOMPARE(entering, expectedEnteringRecord());
        QCOMPARE(taking.size(), entering.size());
        // The two comparisons enclose the only range that may differ, 102 to 108: everything
        // before it and everything from 109 on must be equal.
        QCOMPARE(taking.left(102), entering.left(102));
        QCOMPARE(taking.mid(109), entering.mid(109));
        QCOMPARE(taking.mid(102, 7), bigEndian(kNowSeconds) + hex("000000"));
        QCOMPARE(auth->serializeFullCardNumber(), WorkshopCardFixture().fullCardNumber);
    }
};

OVRANT_TEST_MAIN(TestCardAuthentication)
#include "tst_card_authentication.moc"
