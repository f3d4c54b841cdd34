/*
 * Runs complete downloads against a simulated tachograph and crypto module, with the workshop card
 * answering from memory, and judges them by the result, the recorded requests, the log and the
 * files left on disk. The simulators are built afresh for each test and the card is loaded again,
 * so a test changes just the reply it is about and then calls download(). The order of requests
 * matters as much as their presence: authentication, upload, transfer exit, card withdrawal, end
 * of communication.
 */
#include "crypto_module_sim.h"
#include "download/download_workflow.h"
#include "download_sim.h"
#include "logging/application_logger.h"
#include "memory_card_reader.h"
#include "protocol/pelrin_client.h"
#include "protocol/tachograph_client.h"
#include "storage/app_paths.h"
#include "tacho_simulator.h"
#include "test_main.h"
#include "workshop_card_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using ovrant::download::DownloadOptions;
using ovrant::download::DownloadResult;
using ovrant::download::DownloadSettings;
using ovrant::download::DownloadWorkflow;
using ovrant::storage::AppPaths;
using ovrant::test::CryptoModuleSim;
using ovrant::test::DownloadSim;
using ovrant::test::MemoryCardReader;
using ovrant::test::TachoReply;
using ovrant::test::TachoRequest;
using ovrant::test::TachoSimulator;
using ovrant::test::WorkshopCardFixture;

namespace {

QByteArray pattern(int size, int seed)
{
    // Each byte is the last plus 5, modulo 256: pattern(80, 7) starts 07 0C 11. As 5 is odd, a
    // value returns only after 256 bytes, beyond the sizes used here.
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((i * 5 + seed) & 0xFF));
    return out;
}

// Three different fill bytes keep the keys distinguishable. The card is given the first one alone,
// both as its known key and for mutual authentication.
const QByteArray kNkmKey(16, 'N');
const QByteArray kCaKey(16, 'C');
const QByteArray kPreviousKey(16, 'P');

QStringList filesIn(const QString& filter)
{
    // A directory that does not exist gives an empty list, so this also works right after init()
    // has removed it.
    return QDir(AppPaths::downloadDirectory()).entryList({filter}, QDir::Files);
}

// Index of the first request with this SID (and first data byte, when given), else -1.
qsizetype indexOf(const QList<TachoRequest>& requests, quint8 sid, int firstByte = -1,
                  qsizetype from = 0)
{
    for (qsizetype i = from; i < requests.size(); ++i) {
        const TachoRequest& r = requests.at(i);
        // The cast to quint8 matters where char is signed: a byte of 0x81 would otherwise compare
        // as a negative number. A request without data cannot match once a first byte is asked
        // for.
        if (r.sid == sid &&
            (firstByte < 0 || (!r.data.isEmpty() && quint8(r.data.at(0)) == firstByte)))
            return i;
    }
    return -1;
}

// Crypto-module tunnel requests 01 len-lo len-hi command: the command byte.
int tunnelCommand(const TachoRequest& r)
{
    // The service byte is kept apart from the data, so the command is the third data byte: service
    // 01 with data 05 00 41 gives 0x41. Anything else, or a shorter request, gives -1.
    return r.sid == 0x01 && r.data.size() >= 3 ? quint8(r.data.at(2)) : -1;
}

} // namespace

// The workshop card in the PC's reader stands in for a card in the
// tachograph: read before the link opens, authenticated to the crypto
// module before the upload, withdrawn after the file is written.
class TestDownloadExternalCard : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    MemoryCardReader m_reader; // the workshop card, answering in memory
    // Declared before the two simulators built on it, so that they are destroyed first.
    std::unique_ptr<TachoSimulator> m_tacho;
    std::unique_ptr<DownloadSim> m_sim;
    std::unique_ptr<CryptoModuleSim> m_nkm;

    DownloadResult download()
    {
        DownloadSettings settings;
        settings.port = m_tacho->portName();
        settings.startBaud = 921600;
        settings.maxBaud = 921600;
        settings.cardReader = QStringLiteral("memory");
        // Four ASCII digits filled up with FF to eight bytes; the log test searches for both the
        // whole value and the digits.
        settings.cardPin = QByteArray::fromHex("31323334FFFFFFFF");
        settings.fileBaseName = QStringLiteral("card-");
        DownloadOptions options;
        options.fromDate = QDate(2024, 3, 1);
        options.toDate = QDate(2024, 3, 1);
        options.requestActivities = false;
        options.requestEvents = false;
        options.requestDetailedSpeed = false;
        options.requestTechnicalData = false;
        options.externalCard = true;
        // Stays false for the whole run, so no test here ends through cancellation.
        const std::atomic<bool> stop{false};
        ovrant::protocol::TachographClient client;
        ovrant::protocol::PelrinClient adapter;
        DownloadWorkflow workflow;
        return workflow.run({client, adapter, m_reader}, settings, options, stop, {}, {});
    }

private slots:
    void initTestCase() { ovrant::logging::ApplicationLogger::initialize(m_logDir.path(), true); }
    void cleanupTestCase() { ovrant::logging::ApplicationLogger::shutdown(); }

    void init()
    {
        QDir(AppPaths::downloadDirectory()).removeRecursively();
        // The reader outlives the single test, and the log test changes the card's challenge and
        // answer, so everything is set again here.
        WorkshopCardFixture().load(m_reader.card());
        m_reader.card().setChallenge(pattern(16, 1));
        m_reader.card().setMutualAuthKey(kNkmKey);
        m_reader.card().setMutualAuthAnswer(pattern(128, 3));
        m_reader.card().clearSecurity();
        m_reader.card().addKnownKey(kNkmKey);

        m_tacho = std::make_unique<TachoSimulator>();
        // A failed check here makes Qt Test skip the test function, so no download runs without a
        // started simulator.
        QVERIFY(m_tacho->start());
        m_sim = std::make_unique<DownloadSim>(*m_tacho);
        m_sim->setBlock(0x01, pattern(80, 7));
        m_sim->setBlock(0x81, pattern(40, 8));
        m_nkm = std::make_unique<CryptoModuleSim>(*m_tacho);
        m_nkm->setKeyIdentifiers(kNkmKey, kCaKey, kPreviousKey);
        m_nkm->setCertificates(WorkshopCardFixture::certificate(0x100, 0x31),
                               WorkshopCardFixture::certificate(0x0C0, 0x41));
        m_nkm->setCryptogram(pattern(80, 2));
    }

    void cleanup()
    {
        // Reverse order of creation: both were constructed from a reference to the tachograph
        // simulator.
        m_nkm.reset();
        m_sim.reset();
        m_tacho.reset();
    }

    void cardAuthenticatedBeforeTheUploadAndWithdrawnAfterTheFile()
    {
        const DownloadResult result = download();
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(QFile::exists(result.output));
        const QList<TachoRequest> requests = m_tacho->requests();
        const qsizetype session = indexOf(requests, 0x10);
        const qsizetype entering = indexOf(requests, 0x01);
        const qsizetype upload = indexOf(requests, 0x35);
        const qsizetype exit = indexOf(requests, 0x37);
        const qsizetype stopCommunication = indexOf(requests, 0x82);
        // A missing request has index -1, so the chain of comparisons also proves that every one
        // of the five was sent.
        QVERIFY(session >= 0 && entering > session && upload > entering);
        QVERIFY(exit > upload && stopCommunication > exit);
        // The crypto module saw the card's answer, and the taking record after
        // the transfer ended.
        const QList<quint8> codes = m_nkm->commandCodes();
        QVERIFY(codes.contains(0x44));
        // Keeps the last 0x41 command, not the first, so it is the final one that must lie between
        // transfer exit and stop. If none was sent, -1 fails the check.
        qsizetype taking = -1;
        for (qsizetype i = 0; i < requests.size(); ++i)
            if (tunnelCommand(requests.at(i)) == 0x41)
                taking = i;
        QVERIFY(taking > exit && taking < stopCommunication);
    }

    // Whoever reads the log learns nothing that would let a card be
    // impersonated: the tunnel's frames are there by service, sub-command and
    // size, without the challenge, the answers, the card number or the PIN.
    void logHoldsNoAuthenticationMaterial()
    {
        // Bytes found nowhere else in the session, unlike the patterns.
        const auto noise = [](int size, quint32 seed) {
            // A xorshift generator that emits the top byte of each step. The fixed, nonzero seeds
            // give the same bytes on every run, and the state cannot fall to zero.
            QByteArray out;
            for (int i = 0; i < size; ++i) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                out.append(char(seed >> 24));
            }
            return out;
        };
        // The usual patterns overlap: the challenge pattern(16, 1) also occurs in block 0x01,
        // pattern(80, 7), from byte 50, where 7 + 250 wraps to 1. A search for it could hit
        // ordinary block data.
        const QByteArray challenge = noise(16, 0x9E3779B9u);
        const QByteArray cryptogram = noise(80, 0x7F4A7C15u);
        const QByteArray cardAnswer = noise(128, 0xF39CC060u);
        m_reader.card().setChallenge(challenge);
        m_reader.card().setMutualAuthAnswer(cardAnswer);
        m_nkm->setCryptogram(cryptogram);
        const QString logPath = QDir(m_logDir.path()).filePath(QStringLiteral("Ovrant.log"));
        // Limits the search to this session. Opening with ReadOnly creates nothing, so once the
        // old log is gone the logger must have made a new one.
        QFile::remove(logPath);
        const DownloadResult result = download();
        QVERIFY2(result.success, qPrintable(result.error));
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        // Spaced upper-case hex, the form in which the log prints its frames.
        const auto hex = [](const QByteArray& bytes) { return bytes.toHex(' ').toUpper(); };
        // The frames are there: plain ones in full, the tunnel's masked.
        QVERIFY(log.contains("TX 15 bytes: 80 EE F0 0A 35 00 00 00 00 00 FF FF FF FF 99"));
        // These checks come before the search for secrets, which an empty log would pass. In the
        // reply, service 41 is the positive answer to 01, not the command 0x41. Its 89 bytes are 5
        // of framing, 4 for service, length and sub-command, and the 80-byte cryptogram.
        QVERIFY(log.contains("TX 155 bytes: service 01, sub-command 44, payload masked"));
        QVERIFY(log.contains("RX 89 bytes: service 41, sub-command 43, payload masked"));
        const WorkshopCardFixture card;
        const QList<std::pair<const char*, QByteArray>> secrets{
            {"card challenge", challenge},
            {"crypto-module cryptogram", cryptogram},
            {"card answer", cardAnswer},
            {"PIN", QByteArray::fromHex("31323334FFFFFFFF")},
            {"PIN digits", QByteArray::fromHex("31323334")},
            {"full card number", card.fullCardNumber},
            {"card number", card.cardNumber.mid(4)},
        };
        for (const auto& [what, bytes] : secrets) {
            QVERIFY2(!log.contains(hex(bytes)), what);
            QVERIFY2(!log.contains(bytes), what);
        }
    }

    void refusedAuthenticationEndsTheSession()
    {
        m_nkm->setStatus(0x4A, 0x05);
        const DownloadResult result = download();
        QVERIFY(!result.success);
        QVERIFY2(result.error.startsWith(QStringLiteral("СКЗИ НЕ ПРИНЯЛ ИДЕНТИФИКАТОР КЛЮЧА")),
                 qPrintable(result.error));
        const QList<TachoRequest> requests = m_tacho->requests();
        // The refusal must come before any upload, yet the link is still closed with 0x82. Neither
        // a finished nor a temporary file may remain.
        QCOMPARE(indexOf(requests, 0x35), qsizetype(-1));
        QCOMPARE(requests.last().sid, quint8(0x82));
        QVERIFY(filesIn("*.ddd").isEmpty());
        QVERIFY(filesIn("*.tmp").isEmpty());
    }

    void failedWithdrawalKeepsTheFileButReportsTheFailure()
    {
        m_nkm->setReply(0x41, TachoReply::negative(0x01, 0x22));
        const DownloadResult result = download();
        QVERIFY(!result.success);
        QVERIFY(!result.error.isEmpty());
        // The transfer is already on disk when the withdrawal fails, so the file stays although
        // output is empty. Its brackets are empty because the 80-byte block 0x01 is too short to
        // hold a registration.
        QVERIFY(result.output.isEmpty());
        QCOMPARE(filesIn("*.ddd"), QStringList{QStringLiteral("card-[].ddd")});
        QCOMPARE(m_tacho->requests().last().sid, quint8(0x82));
    }
};

OVRANT_TEST_MAIN(TestDownloadExternalCard)
#include "tst_external_card.moc"
