/*
 * Runs the USB synchronization session from both ends against a folder that plays the phone's
 * storage, so no device is needed. A session started with true is the computer's side, one started
 * with false the phone's; the test, or a second process, plays the other end by exchanging files.
 * The order is Host_ marker, Join_, Request_, merge, Response_, Result_, Ack_, with each name
 * carrying the id of the session that it belongs to. Storage calls work on whichever profile was
 * activated last, so a test that switches to the phone's profile has to switch back before it
 * looks at the host's data. The log directory is shared by the whole run, and its file is deleted
 * before each test so that log checks see one session only.
 */
#include "sync_profile.h"
#include "test_main.h"
#include "time_zone.h"
#include "usb_sync_phone.h"

#include "logging/application_logger.h"
#include "storage/app_paths.h"
#include "sync/sync_package.h"
#include "sync/synchronization_manager.h"

#include <QCryptographicHash>
#include <QProcess>

#include <csignal>
#include <memory>

using namespace ovrant;
using namespace ovrant::sync;
using namespace ovrant::test;

namespace {

using Profile = ovrant::test::SyncProfile;

// Expected for a cancel in any of the waits, on either side. A cancel that lands during the merge
// has a text of its own, because by then the local data has changed.
const QString kCancelled = QStringLiteral("Синхронизация отменена");
const QString kBadJoin = QStringLiteral("Телефон прислал некорректное подтверждение MTP-сеанса.");
const QString kBadAck =
    QStringLiteral("Телефон прислал некорректное подтверждение завершения слияния.");

// The ids in the file names are made by the session while it runs, so most checks for a leftover
// can only go by the start of the name. An empty list gives false.
bool hasPrefix(const QStringList& names, const QString& prefix)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return name.startsWith(prefix); });
}

// A file that cannot be opened gives "missing", which no hex digest can equal, so a database that
// vanished between two calls shows up as a change.
QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Looks in the synchronization directory of the active profile, so call it with the host active
// when the host's leftovers are meant. A directory that does not exist gives an empty list.
QStringList scratchFiles()
{
    return QDir(SynchronizationManager::syncDirectory())
        .entryList({QStringLiteral("Mtp_*")}, QDir::Files, QDir::Name);
}

} // namespace

class TestUsbSyncSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void hostAgainstPeerProcess();
    void joinTexts_data();
    void joinTexts();
    void acknowledgements_data();
    void acknowledgements();
    void failingImportStillAnswers();
    void cancelDuringTheMergeSaysWhatHappened();
    void resultFollowsTheResponse();
    void failingLookEndsTheWait();
    void refusedPhoneChangesNothing();
    void unansweredConfirmationEndsAtItsBound();
    void cancelEndsEachWait_data();
    void cancelEndsEachWait();
    void failedOpenWritesNothing();
    void recency_data();
    void recency();
    void recencyAcrossTheLocalDay_data();
    void recencyAcrossTheLocalDay();
    void peerTakesTheNewestMarker();
    void peerResultWithoutResponse();
    void peerPassesOverAMarkerOfAnotherText();

private:
    // The package of a second installation that holds one master.
    QByteArray phonePackage(const QString& master);
    // Joins the host's session as phoneId and hands in package.
    bool joinAndSend(const ScriptedPhone& phone, const QString& phoneId, const QByteArray& package);

    // Outlives all the tests of the class, since the logger is opened on it once.
    QTemporaryDir m_logDir;
    // Both profiles are replaced before each test and each data row, so nothing merged in one row
    // is seen by the next.
    std::unique_ptr<Profile> m_host;
    std::unique_ptr<Profile> m_phone;
};

void TestUsbSyncSession::initTestCase()
{
    logging::ApplicationLogger::initialize(m_logDir.path(), true);
}

void TestUsbSyncSession::cleanupTestCase()
{
    // Runs while m_logDir still exists; the directory goes away only with the test object.
    logging::ApplicationLogger::shutdown();
}

void TestUsbSyncSession::init()
{
    // Tests read the last entry, count entries or compare the whole list of operations. Entries
    // left by an earlier row would break all three.
    QFile::remove(QDir(m_logDir.path()).filePath(QStringLiteral("Ovrant.log")));
    m_phone = std::make_unique<Profile>();
    m_host = std::make_unique<Profile>();
    // Has to come before addMaster, which writes to the active profile.
    m_host->activate();
    // Gives the host one record of its own, so a merge with the phone's package must end with two
    // names and a lost host record would be noticed.
    QVERIFY(storage::MasterRepository().addMaster(QStringLiteral("Иванов И.И.")) > 0);
}

// Switches to the phone's profile, adds the master, exports, and reads the exported file into
// memory. Any failure gives an empty array rather than a test failure. Call it before the session
// starts, as the tests here do, because the active profile changes while it runs.
QByteArray TestUsbSyncSession::phonePackage(const QString& master)
{
    m_phone->activate();
    QByteArray bytes;
    if (storage::MasterRepository().addMaster(master) > 0) {
        const SyncResult exported = SynchronizationManager::exportPackage();
        QFile file(exported.packagePath);
        if (exported.ok && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    // Reached on failure too, since nothing above returns early; otherwise the rest of the test
    // would work on the phone's data.
    m_host->activate();
    return bytes;
}

// Waits for the host's marker first, because the join must quote an id that only the host knows.
// The && chain stops at the first failed step, so no request is put in for a session that was not
// joined.
bool TestUsbSyncSession::joinAndSend(const ScriptedPhone& phone, const QString& phoneId,
                                     const QByteArray& package)
{
    const QString hostId = phone.awaitHostId();
    return !hostId.isEmpty() &&
           phone.put(QStringLiteral("Join_%1.txt").arg(hostId),
                     QStringLiteral("OVRANT_MTP_JOIN|%1|%2").arg(hostId, phoneId).toUtf8()) &&
           phone.put(QStringLiteral("Request_%1.osync").arg(phoneId), package);
}

// The full exchange with two real sessions. The phone's side runs in a process of its own because
// the active profile is shared within one process, and two sides here would work on the same
// database.
void TestUsbSyncSession::hostAgainstPeerProcess()
{
    ScriptedPhone phone;
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These two variables point the child at the phone's profile; this process keeps the host's.
    environment.insert(QStringLiteral("LOCALAPPDATA"), m_phone->local());
    environment.insert(QStringLiteral("OVRANT_PROGRAM_DIR"), m_phone->program());
    peer.setProcessEnvironment(environment);
    // Error output goes straight to the test's own, while standard output stays readable below as
    // the peer's closing message.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    SessionRun host;
    host.start(true, folderUsbSetup(phone.root()));
    peer.start(QStringLiteral(OVRANT_USB_SYNC_PEER), {phone.root(), QStringLiteral("Петров П.П.")});
    QVERIFY(peer.waitForStarted(5000));
    // Both results are stored before the first check. A failing QVERIFY returns at once, and the
    // clean-up of a hanging peer would then be skipped.
    const bool hostEnded = host.finish(20000);
    const bool peerEnded = peer.waitForFinished(20000);
    // A process that is not running has the id 0, and kill with 0 signals the caller's whole
    // process group, the test included. Hence the check for a positive id.
    if (!peerEnded && peer.processId() > 0)
        ::kill(pid_t(peer.processId()), SIGKILL);
    QVERIFY(hostEnded);
    QVERIFY2(peerEnded, "the peer did not end within its bound");
    const QString peerMessage = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    QVERIFY2(host.result.ok, qPrintable(host.result.message));
    QVERIFY2(peer.exitCode() == 0, qPrintable(peerMessage));
    QVERIFY(host.result.message.startsWith(QStringLiteral("Слияние по MTP завершено. ")));
    QVERIFY(host.result.localChanged);

    // Each side must end with the union of both: the host's own name from init and the one handed
    // to the peer on its command line.
    const QStringList both{QStringLiteral("Иванов И.И."), QStringLiteral("Петров П.П.")};
    QCOMPARE(masterNames(), both);
    m_phone->activate();
    QCOMPARE(masterNames(), both);
    // Back to the host before scratchFiles, which would otherwise list the phone's directory.
    m_host->activate();
    // After a success neither the exchange folder nor the host's synchronization directory keeps
    // any file of the session.
    QCOMPARE(phone.names(), QStringList());
    QCOMPARE(scratchFiles(), QStringList());
}

void TestUsbSyncSession::joinTexts_data()
{
    QTest::addColumn<QString>("join");
    QTest::addColumn<bool>("accepted");
    // {host} the host id, {phone} the phone id, {other} another valid id,
    // {upper} the phone id in upper case, {short} without its last digit.
    QTest::newRow("four parts") << "OVRANT_MTP_JOIN|{host}|{phone}|x" << false;
    // Blanks around the whole text are accepted, as the last row shows, but not blanks inside it.
    QTest::newRow("blank before separator") << "OVRANT_MTP_JOIN |{host}|{phone}" << false;
    QTest::newRow("another host") << "OVRANT_MTP_JOIN|{other}|{phone}" << false;
    QTest::newRow("upper-case hex") << "OVRANT_MTP_JOIN|{host}|{upper}" << false;
    QTest::newRow("a digit short") << "OVRANT_MTP_JOIN|{host}|{short}" << false;
    // No request follows in this test, so an accepted join also ends in failure. It is told apart
    // by the message: a timeout for the request instead of a bad join.
    QTest::newRow("blank before, line end after") << " OVRANT_MTP_JOIN|{host}|{phone}\n" << true;
}

void TestUsbSyncSession::joinTexts()
{
    QFETCH(QString, join);
    QFETCH(bool, accepted);
    ScriptedPhone phone;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // Bounds the accepted row, which waits in vain for a request. The rejected rows end at the
    // join itself.
    setup.timings.waitForTransferMs = 300;
    SessionRun host;
    host.start(true, setup);
    const QString hostId = phone.awaitHostId();
    QVERIFY(!hostId.isEmpty());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString phoneId = UsbSyncSession::makeSessionId(now);
    // The time stamp and its underscore take 20 characters, as in 20240305_213000_000_, and the
    // hex digits follow. Upper-casing alone could leave the id unchanged if the digits happened to
    // hold no letter, so the first one is forced to A.
    const QString upper =
        phoneId.left(20) + phoneId.mid(20).toUpper().replace(0, 1, QLatin1Char('A'));
    // Makes sure that the upper-case row is refused for its letter case and not because the id it
    // was made from was invalid.
    QVERIFY(UsbSyncSession::isValidSessionId(phoneId));
    QVERIFY(!UsbSyncSession::isValidSessionId(upper));
    // Placeholders are filled in here because the host id exists only once the session runs. A
    // template that lacks one is left as it is by that replace.
    QVERIFY(phone.put(QStringLiteral("Join_%1.txt").arg(hostId),
                      join.replace(QLatin1String("{host}"), hostId)
                          .replace(QLatin1String("{phone}"), phoneId)
                          .replace(QLatin1String("{other}"), UsbSyncSession::makeSessionId(now))
                          .replace(QLatin1String("{upper}"), upper)
                          .replace(QLatin1String("{short}"), phoneId.chopped(1))
                          .toUtf8()));
    QVERIFY(host.finish());
    QVERIFY(!host.result.ok);
    QCOMPARE(host.result.message,
             accepted ? QStringLiteral("Истекло время ожидания файла Request_%1.osync от второго "
                                       "устройства.")
                            .arg(phoneId)
                      : kBadJoin);
    // The host takes back its marker and the join after a failure as well, so a later session does
    // not find them.
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Host_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Join_")));
    const QList<QJsonObject> entries = syncLogEntries(m_logDir.path());
    QVERIFY(!entries.isEmpty());
    // The closing log entry names both files by the host id, even where the join's text quoted
    // another one.
    QCOMPARE(entries.last().value("operation").toString(),
             QStringLiteral("failed; host=Host_%1.txt; join=Join_%1.txt").arg(hostId));
}

void TestUsbSyncSession::acknowledgements_data()
{
    // An empty message stands for success. The answer column separates a phone that sends an empty
    // file from one that sends nothing.
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QByteArray>("ack");
    QTest::addColumn<QString>("message");
    QTest::newRow("ok") << true << QByteArray("OK|1|0") << QString();
    // Whatever follows the bar is appended to the fixed text, so with nothing after it the message
    // ends in a colon and a blank.
    QTest::newRow("error only") << true << QByteArray("ERROR|")
                                << QStringLiteral("Телефон не смог объединить базы: ");
    QTest::newRow("error text") << true << QByteArray("ERROR|сбой")
                                << QStringLiteral("Телефон не смог объединить базы: сбой");
    // The transport refuses an empty object; its own text is passed on.
    QTest::newRow("empty") << true << QByteArray()
                           << QStringLiteral("MTP вернул пустой поток для Ack_");
    // One blank is still one byte, so the transport delivers it and it is the session that refuses
    // the text.
    QTest::newRow("blank") << true << QByteArray(" ") << kBadAck;
    QTest::newRow("other text") << true << QByteArray("DONE") << kBadAck;
    // The keyword is matched with its case.
    QTest::newRow("lower-case ok") << true << QByteArray("ok|1|0") << kBadAck;
    // Nothing is put in, so this row runs until the transfer wait of 2000 ms is over.
    QTest::newRow("none") << false << QByteArray()
                          << QStringLiteral("Телефон не подтвердил завершение слияния.");
}

// Drives the host through a merge that succeeds and varies only the phone's last answer. The
// answer decides the message and the clean-up, but not the merged data, which is checked for every
// row at the end.
void TestUsbSyncSession::acknowledgements()
{
    QFETCH(bool, answer);
    QFETCH(QByteArray, ack);
    QFETCH(QString, message);
    const QByteArray package = phonePackage(QStringLiteral("Петров П.П."));
    QVERIFY(!package.isEmpty());
    ScriptedPhone phone;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    setup.timings.waitForTransferMs = 2000;
    // The hook lives in the session's transport and the test reads the list afterwards. Shared
    // ownership keeps the list valid for both, whichever ends first.
    auto removed = std::make_shared<QStringList>();
    setup.transport = folderTransport(phone.root(), [removed](FolderMtpBackend& backend) {
        backend.setRemovalHook([removed](const QString& name) { *removed << name; });
    });
    SessionRun host;
    host.start(true, setup);
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(joinAndSend(phone, phoneId, package));
    const QString resultName = QStringLiteral("Result_%1.txt").arg(phoneId);
    // Once the result is there, the merge is done and the host has nothing left to wait for but
    // the acknowledgement.
    QCOMPARE(phone.await(resultName), resultName);
    QVERIFY(phone.read(resultName).startsWith("OK|1|0|"));
    QVERIFY(phone.names().contains(QStringLiteral("Response_%1.osync").arg(phoneId)));
    // A phone may have taken its request away already: the clean-up goes on.
    QVERIFY(QFile::remove(
        QDir(phone.folder()).filePath(QStringLiteral("Request_%1.osync").arg(phoneId))));
    // Comes after the request was taken away. The acknowledgement is what sets off the host's
    // clean-up, which would otherwise compete with the test for that file.
    if (answer)
        QVERIFY(phone.put(QStringLiteral("Ack_%1.txt").arg(phoneId), ack));
    QVERIFY(host.finish());

    QCOMPARE(host.result.ok, message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(host.result.message.startsWith(QStringLiteral("Слияние по MTP завершено. ")));
        QCOMPARE(phone.names(), QStringList());
        QCOMPARE(scratchFiles(), QStringList());
        QStringList stages;
        for (const QJsonObject& entry : syncLogEntries(m_logDir.path())) {
            if (entry.value("operation").toString() == QLatin1String("stage"))
                stages << entry.value("message").toString();
        }
        // value() gives an empty string for an index out of range, so a missing stage fails the
        // comparison instead of reading past the list.
        QCOMPARE(stages.value(0), QStringLiteral("Подготовка локальной базы к слиянию…"));
        QCOMPARE(stages.value(1),
                 QStringLiteral("Объявление активного сеанса телефонам через MTP…"));
        // The closing message is reported as a stage too, and must be the same text that the
        // caller gets.
        QCOMPARE(stages.last(), host.result.message);
        // In order; the request the phone took away already is passed over.
        QCOMPARE(removed->size(), 5);
        QCOMPARE(removed->mid(0, 3), QStringList({QStringLiteral("Response_%1.osync").arg(phoneId),
                                                  QStringLiteral("Result_%1.txt").arg(phoneId),
                                                  QStringLiteral("Ack_%1.txt").arg(phoneId)}));
        QVERIFY(removed->at(3).startsWith(QStringLiteral("Host_")));
        // Host_ and Join_ are both five characters long, so mid(5) leaves the id and the
        // extension: Host_H.txt must be followed by Join_H.txt.
        QCOMPARE(removed->at(4), QStringLiteral("Join_") + removed->at(3).mid(5));
    } else if (message.endsWith(QLatin1String("Ack_"))) {
        QVERIFY2(host.result.message.startsWith(message), qPrintable(host.result.message));
    } else {
        QCOMPARE(host.result.message, message);
        QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Host_")));
        QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Join_")));
    }
    // The merge stays whatever the phone answered.
    QVERIFY(host.result.records >= 1);
    QVERIFY(host.result.localChanged);
    QCOMPARE(masterNames(), QStringList({"Иванов И.И.", "Петров П.П."}));
}

// The phone must be told when the host cannot take its package, and the host's database must stay
// as it was.
void TestUsbSyncSession::failingImportStillAnswers()
{
    ScriptedPhone phone;
    QTemporaryDir dir;
    const QString crafted = dir.filePath(QStringLiteral("bad.osync"));
    QString error;
    // The path starts below files/XML but climbs out of it: a, then two steps up, leaves files/x.
    // Such an entry has to stop the import before anything is stored.
    QVERIFY2(writePackage(crafted, {{QStringLiteral("files/XML/a/../../x"), "payload"}}, &error),
             qPrintable(error));
    QFile craftedFile(crafted);
    QVERIFY(craftedFile.open(QIODevice::ReadOnly));
    // Taken before the session starts, to be compared byte for byte at the end.
    const QString storeBefore = sha256(storage::AppPaths::database(QStringLiteral("MasterDB.db")));
    SessionRun host;
    host.start(true, folderUsbSetup(phone.root()));
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(joinAndSend(phone, phoneId, craftedFile.readAll()));
    QVERIFY(host.finish());

    const QString broken = QStringLiteral("Пакет содержит повреждённый путь.");
    QVERIFY(!host.result.ok);
    QCOMPARE(host.result.message, broken);
    QCOMPARE(host.result.records, 0);
    QCOMPARE(host.result.files, 0);
    QVERIFY(!host.result.localChanged);
    // The phone gets the same reason that the host shows, after ERROR|, so it need not wait for a
    // merged package that will not come.
    QCOMPARE(QString::fromUtf8(phone.read(QStringLiteral("Result_%1.txt").arg(phoneId))),
             QStringLiteral("ERROR|") + broken);
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Host_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Join_")));
    // The local copy of the error answer stays in the synchronization directory after the failure,
    // unlike the received package.
    QVERIFY(scratchFiles().contains(QStringLiteral("Mtp_%1_error.txt").arg(phoneId)));
    // The refused package leaves the user's package list.
    QVERIFY(!scratchFiles().contains(QStringLiteral("Mtp_%1_phone.osync").arg(phoneId)));
    QVERIFY(!SynchronizationManager::packageFiles().join('|').contains(phoneId));
    QCOMPARE(sha256(storage::AppPaths::database(QStringLiteral("MasterDB.db"))), storeBefore);
}

void TestUsbSyncSession::cancelDuringTheMergeSaysWhatHappened()
{
    const QByteArray package = phonePackage(QStringLiteral("Петров П.П."));
    ScriptedPhone phone;
    SessionRun host;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // The stage text is reported once the request has arrived, so the cancel lands at the start of
    // the merge without any guess at timing. The flag is stored through the session's own control,
    // just as the other cancel tests do it.
    setup.progress = [&host](const QString& text) {
        if (text == QStringLiteral("Слияние баз и файлов на компьютере…"))
            host.control.cancel.store(true);
    };
    host.start(true, setup);
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(joinAndSend(phone, phoneId, package));
    QVERIFY(host.finish());

    QVERIFY(!host.result.ok);
    // The merge is not broken off: it runs to its end and the cancel takes effect before the
    // upload. The plain cancel text would hide that the local data is already different.
    QCOMPARE(host.result.message,
             QStringLiteral("Данные телефона объединены, передача на телефон отменена"));
    QVERIFY(host.result.localChanged);
    QCOMPARE(masterNames(), QStringList({"Иванов И.И.", "Петров П.П."}));
    // The flag must be down again once the session has ended, also on this path.
    QVERIFY(!host.control.merging.load());
    // Nothing more went to the phone, and its side is cleaned as after a
    // failure.
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Response_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Result_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Host_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Join_")));
    QVERIFY(!scratchFiles().contains(QStringLiteral("Mtp_%1_phone.osync").arg(phoneId)));
}

// A phone acts as soon as it sees the result, so the merged package must be in place before the
// first block of the result is written. The folder is listed during each upload and the lists are
// checked afterwards.
void TestUsbSyncSession::resultFollowsTheResponse()
{
    const QByteArray package = phonePackage(QStringLiteral("Петров П.П."));
    ScriptedPhone phone;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // After each block an upload writes: which exchange files are complete
    // and which are being written.
    auto seen = std::make_shared<QList<QStringList>>();
    setup.transport =
        folderTransport(phone.root(), [folder = phone.folder(), seen](FolderMtpBackend& backend) {
            backend.setTransferHook(
                [folder, seen] { *seen << QDir(folder).entryList(QDir::Files, QDir::Name); });
        });
    SessionRun host;
    host.start(true, setup);
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(joinAndSend(phone, phoneId, package));
    const QString resultName = QStringLiteral("Result_%1.txt").arg(phoneId);
    QCOMPARE(phone.await(resultName), resultName);
    // Without this the session would end in failure for want of an acknowledgement.
    QVERIFY(phone.put(QStringLiteral("Ack_%1.txt").arg(phoneId), "OK|1|0"));
    QVERIFY(host.finish());
    QVERIFY2(host.result.ok, qPrintable(host.result.message));
    const QString response = QStringLiteral("Response_%1.osync").arg(phoneId);
    // Counts the lists that show a result. With none of them the loop would check nothing and the
    // test would pass without proof.
    int resultWrites = 0;
    for (const QStringList& names : std::as_const(*seen)) {
        if (!hasPrefix(names, QStringLiteral("Result_")))
            continue;
        ++resultWrites;
        // The full name is asked for here, not just the prefix.
        QVERIFY2(names.contains(response), qPrintable(names.join(' ')));
    }
    QVERIFY(resultWrites > 0);
}

void TestUsbSyncSession::failingLookEndsTheWait()
{
    ScriptedPhone phone;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // Once the host marker is written, every later look into a folder fails.
    setup.transport = folderTransport(phone.root(), [](FolderMtpBackend& backend) {
        // The hook is kept by the backend that it acts on, so a plain pointer is enough.
        FolderMtpBackend* raw = &backend;
        backend.setTransferHook([raw] {
            // The count is taken when the hook runs: if three listings have been made by then,
            // failures begin with the fourth. The large number covers every poll that could
            // follow.
            raw->failCalls(FolderMtpCall::Children, raw->calls(FolderMtpCall::Children) + 1, 100000,
                           MtpFailure::Failed, QStringLiteral("listing broke"));
        });
    });
    QElapsedTimer timer;
    timer.start();
    SessionRun host;
    host.start(true, setup);
    // The bound is below the 8 s wait, so a host that simply kept polling would fail here.
    QVERIFY(host.finish(4000));
    QVERIFY(!host.result.ok);
    // The failed look is the reason, in Russian; the library's words are the log's.
    QVERIFY2(host.result.message.contains(QStringLiteral(
                 "Не удалось просмотреть папку на телефоне (телефон отклонил операцию)")),
             qPrintable(host.result.message));
    QVERIFY(!host.result.message.contains(QStringLiteral("listing broke")));
    // Far sooner than the wait for the phone (8 s).
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

// Covers the question put to the user: who is asked about, that it is asked once, and that a
// refusal leaves both the database and the phone as they were.
void TestUsbSyncSession::refusedPhoneChangesNothing()
{
    const QByteArray package = phonePackage(QStringLiteral("Петров П.П."));
    ScriptedPhone phone;
    const QString store = storage::AppPaths::database(QStringLiteral("MasterDB.db"));
    const QByteArray before = sha256(store);
    SessionRun host;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // Filled from within the session and read only after finish, so it needs no lock.
    QList<MtpIdentity> asked;
    setup.confirm = [&](const MtpIdentity& identity) {
        asked << identity;
        // The answer goes back through the control and not as a return value, so the session can
        // ask and then wait, as the next test relies on.
        host.control.answer.store(int(UsbSyncAnswer::Refused));
    };
    host.start(true, setup);
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(joinAndSend(phone, phoneId, package));
    QVERIFY(host.finish());

    QVERIFY(!host.result.ok);
    QCOMPARE(host.result.message,
             QStringLiteral("Синхронизация отклонена: телефон не подтверждён."));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].manufacturer, QStringLiteral("Honor"));
    QCOMPARE(asked[0].serial, QStringLiteral("A1B2C3"));
    QCOMPARE(UsbSyncSession::confirmationText(asked[0]),
             QStringLiteral("Подключён телефон: Honor X8, серийный номер A1B2C3. Разрешить "
                            "синхронизацию?"));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Response_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Result_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Host_")));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Join_")));
    QCOMPARE(sha256(store), before);
    // An identity with no fields set still gives a full sentence: each of the three empty fields
    // is replaced by the words for "not reported".
    QCOMPARE(UsbSyncSession::confirmationText({}),
             QStringLiteral("Подключён телефон: не сообщён не сообщён, серийный номер не сообщён. "
                            "Разрешить синхронизацию?"));
}

// The question is asked but stays unanswered. The session must then give up by itself, without
// asking again on each poll.
void TestUsbSyncSession::unansweredConfirmationEndsAtItsBound()
{
    ScriptedPhone phone;
    SessionRun host;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // The same bound that limits the transfers also limits the wait for the answer.
    setup.timings.waitForTransferMs = 400;
    std::atomic<int> asked{0};
    setup.confirm = [&](const MtpIdentity&) { ++asked; };
    host.start(true, setup);
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    // These bytes are no package. The session ends at the question, so they are not imported and
    // cannot change the message.
    QVERIFY(joinAndSend(phone, phoneId, "unused"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(host.finish(3000));
    QCOMPARE(asked.load(), 1);
    QCOMPARE(host.result.message, QStringLiteral("Телефон не был подтверждён вовремя."));
    QVERIFY(timer.elapsed() < 2000);
}

void TestUsbSyncSession::cancelEndsEachWait_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("join") << "join";
    QTest::newRow("confirmation") << "confirmation";
    QTest::newRow("request") << "request";
    QTest::newRow("acknowledgement") << "acknowledgement";
}

// The row decides how far the phone goes before the cancel: nothing for join, a join for
// confirmation and request, and a full exchange without the acknowledgement for the last.
void TestUsbSyncSession::cancelEndsEachWait()
{
    QFETCH(QString, stage);
    const QByteArray package = phonePackage(QStringLiteral("Петров П.П."));
    ScriptedPhone phone;
    SessionRun host;
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    std::atomic<bool> asked{false};
    // Replaces the setup's own handling with one that notes the question and leaves it open. In
    // the other rows the session gets past this step.
    if (stage == QLatin1String("confirmation"))
        setup.confirm = [&](const MtpIdentity&) { asked.store(true); };
    host.start(true, setup);
    const QString hostId = phone.awaitHostId();
    QVERIFY(!hostId.isEmpty());
    const QString phoneId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    if (stage != QLatin1String("join"))
        QVERIFY(phone.put(QStringLiteral("Join_%1.txt").arg(hostId),
                          QStringLiteral("OVRANT_MTP_JOIN|%1|%2").arg(hostId, phoneId).toUtf8()));
    // Polls until the question was put, so the cancel cannot come before that wait has begun.
    if (stage == QLatin1String("confirmation"))
        QTRY_VERIFY(asked.load());
    if (stage == QLatin1String("acknowledgement")) {
        QVERIFY(phone.put(QStringLiteral("Request_%1.osync").arg(phoneId), package));
        // A result on the phone shows that the merge is over and the wait for the acknowledgement
        // is next.
        QVERIFY(!phone.await(QStringLiteral("Result_%1.txt").arg(phoneId)).isEmpty());
    }
    // The waits for the join and the request leave no sign to look for, so the host is given time
    // to settle into them.
    QThread::msleep(150);
    QElapsedTimer timer;
    timer.start();
    host.control.cancel.store(true);
    QVERIFY(host.finish(3000));
    // The text is the same in the last row, although the merge is done by then: the result has
    // already reached the phone.
    QCOMPARE(host.result.message, kCancelled);
    // One poll of 20 ms, one look into the folder and the failure routine.
    QVERIFY2(timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));
}

// An empty directory offers no phone to open. The session must end with a message, having logged
// two operations and created nothing on either side.
void TestUsbSyncSession::failedOpenWritesNothing()
{
    QTemporaryDir empty;
    SessionRun host;
    host.start(true, folderUsbSetup(empty.path()));
    QVERIFY(host.finish());
    QVERIFY(!host.result.ok);
    QVERIFY(!host.result.message.isEmpty());
    const QList<QJsonObject> entries = syncLogEntries(m_logDir.path());
    // Compares the whole list, so any step logged after the failed open would show.
    QCOMPARE(operationsOf(entries), QStringList({"start", "open-failed"}));
    QCOMPARE(entries.last().value("message").toString(), host.result.message);
    QCOMPARE(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(scratchFiles(), QStringList());
}

void TestUsbSyncSession::recency_data()
{
    // Positive values put the id's stamp ahead of this side's clock. Both limits belong to the
    // accepted range, 120000 ms ahead and 300000 ms behind, and one millisecond more is refused.
    QTest::addColumn<qint64>("aheadMs");
    QTest::addColumn<bool>("recent");
    QTest::newRow("120 s ahead") << qint64(120000) << true;
    QTest::newRow("120.001 s ahead") << qint64(120001) << false;
    QTest::newRow("now") << qint64(0) << true;
    QTest::newRow("300 s behind") << qint64(-300000) << true;
    QTest::newRow("300.001 s behind") << qint64(-300001) << false;
}

void TestUsbSyncSession::recency()
{
    QFETCH(qint64, aheadMs);
    QFETCH(bool, recent);
    // A fixed time with a part of a second shows that the stamp keeps its milliseconds: 120001 ms
    // later is 01:32:00.251, one millisecond past the limit.
    const QDateTime now(QDate(2026, 3, 29), QTime(1, 30, 0, 250), Qt::UTC);
    const QString id = UsbSyncSession::makeSessionId(now.addMSecs(aheadMs));
    QCOMPARE(UsbSyncSession::isRecentSessionId(id, now, UsbSyncTimings{}), recent);
}

// The stamp of an id is the other side's UTC clock; this side's clock is
// local time. Near local midnight the two name different days: the rule must
// still count the milliseconds between them, not their texts.
void TestUsbSyncSession::recencyAcrossTheLocalDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("local"); // this side's clock, read in the zone
    QTest::addColumn<QString>("stamp");   // the id's first 19 characters
    QTest::addColumn<bool>("recent");
    const QDateTime march6(QDate(2024, 3, 6), QTime(0, 30));
    const QDateTime march5(QDate(2024, 3, 5), QTime(23, 30));
    // Moscow is three hours ahead of UTC, so 00:30 on 6 March is 21:30 on 5 March there, exactly
    // the stamp.
    QTest::newRow("Moscow 00:30, the UTC day before")
        << QByteArray("Europe/Moscow") << march6 << "20240305_213000_000" << true;
    // Taken as UTC, this stamp lies three hours ahead. It would pass only if the local text were
    // compared with it directly.
    QTest::newRow("Moscow 00:30, the local text read as UTC")
        << QByteArray("Europe/Moscow") << march6 << "20240306_003000_000" << false;
    // 23:30 is 20:30 UTC and the stamp says 20:28, so it is 120 s behind.
    QTest::newRow("Moscow 23:30, two minutes behind")
        << QByteArray("Europe/Moscow") << march5 << "20240305_202800_000" << true;
    QTest::newRow("Moscow 23:30, the local text read as UTC")
        << QByteArray("Europe/Moscow") << march5 << "20240305_233000_000" << false;
    // Sao Paulo is three hours behind UTC: 23:30 on 5 March is 02:30 on 6 March. The stamp 02:26
    // is 240 s behind, inside the limit of 300 s.
    QTest::newRow("Sao Paulo 23:30, the UTC day after")
        << QByteArray("America/Sao_Paulo") << march5 << "20240306_022600_000" << true;
    QTest::newRow("Sao Paulo 23:30, the local text read as UTC")
        << QByteArray("America/Sao_Paulo") << march5 << "20240305_233000_000" << false;
    // 00:30 is 03:30 UTC, so the stamp is 60 s ahead.
    QTest::newRow("Sao Paulo 00:30, a minute ahead")
        << QByteArray("America/Sao_Paulo") << march6 << "20240306_033100_000" << true;
    QTest::newRow("Sao Paulo 00:30, the local text read as UTC")
        << QByteArray("America/Sao_Paulo") << march6 << "20240306_003000_000" << false;
}

void TestUsbSyncSession::recencyAcrossTheLocalDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, local);
    QFETCH(QString, stamp);
    QFETCH(bool, recent);
    // Must be in force before now is built, because a local time is turned into UTC by the zone
    // that is set at that moment.
    const ovrant::test::ScopedTimeZone scoped(zone);
    // Read the wall-clock fields in the zone of the row, as Clock::now() gives them.
    const QDateTime now(local.date(), local.time(), Qt::LocalTime);
    // The 19 characters of the stamp, an underscore and 32 hex digits make a valid id; only the
    // stamp matters to the rule.
    const QString id = stamp + QStringLiteral("_0123456789abcdef0123456789abcdef");
    QVERIFY(UsbSyncSession::isValidSessionId(id));
    QCOMPARE(UsbSyncSession::isRecentSessionId(id, now, UsbSyncTimings{}), recent);
    // An id this side makes from the same clock is UTC, so recent at once.
    QVERIFY(UsbSyncSession::makeSessionId(now).startsWith(
        now.toUTC().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))));
    QVERIFY(UsbSyncSession::isRecentSessionId(UsbSyncSession::makeSessionId(now), now,
                                              UsbSyncTimings{}));
}

// The phone's side must ignore a marker left by an old session, keep looking, and join the newest
// of the recent ones.
void TestUsbSyncSession::peerTakesTheNewestMarker()
{
    ScriptedPhone phone;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 400 s is past the limit of 300 s; the other two ids are well within it.
    const QString stale = UsbSyncSession::makeSessionId(now.addSecs(-400));
    const QString older = UsbSyncSession::makeSessionId(now.addSecs(-20));
    const QString newer = UsbSyncSession::makeSessionId(now.addSecs(-10));
    // The text repeats the id from the file name, since the peer passes over a marker where the
    // two differ.
    auto marker = [&](const QString& id) {
        return phone.put(QStringLiteral("Host_%1.txt").arg(id),
                         QStringLiteral("OVRANT_MTP_HOST|%1").arg(id).toUtf8());
    };
    QVERIFY(marker(stale));
    SessionRun peer;
    peer.start(false, folderUsbSetup(phone.root()));
    // The peer uploads its request before it finds a computer to join, so this shows that it is
    // running.
    QVERIFY(!phone.await(QStringLiteral("Request_")).isEmpty());
    QThread::msleep(200); // several passes see only the stale marker
    // The newer marker goes in first. In the other order the peer could look between the two
    // writes and rightly join the older one, which was all it could see.
    QVERIFY(marker(newer));
    QVERIFY(marker(older));
    const QString join = phone.await(QStringLiteral("Join_"));
    QCOMPARE(join, QStringLiteral("Join_%1.txt").arg(newer));
    // Nobody plays the computer from here on, so the peer is stopped instead of being left to run
    // out its wait.
    peer.control.cancel.store(true);
    QVERIFY(peer.finish());
    QCOMPARE(peer.result.message, kCancelled);
    // The stale marker is met on every pass but must be logged just once.
    int staleEntries = 0;
    for (const QJsonObject& entry : syncLogEntries(m_logDir.path())) {
        if (entry.value("operation").toString() == QLatin1String("stale-host")) {
            ++staleEntries;
            QCOMPARE(
                entry.value("message").toString(),
                QStringLiteral("Пропущен устаревший маркер компьютера Host_%1.txt").arg(stale));
        }
    }
    QCOMPARE(staleEntries, 1);
    // The peer removes nothing after a failure.
    QVERIFY(phone.names().contains(join));
}

// Here the test plays the computer. It reports success without ever sending the merged package,
// and the peer must not take that for a finished synchronization.
void TestUsbSyncSession::peerResultWithoutResponse()
{
    ScriptedPhone phone;
    const QString hostId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(phone.put(QStringLiteral("Host_%1.txt").arg(hostId),
                      QStringLiteral("OVRANT_MTP_HOST|%1").arg(hostId).toUtf8()));
    SessionRun peer;
    peer.start(false, folderUsbSetup(phone.root()));
    const QString join = phone.await(QStringLiteral("Join_"));
    QVERIFY(!join.isEmpty());
    const QStringList parts = QString::fromUtf8(phone.read(join)).split(QLatin1Char('|'));
    QCOMPARE(parts.size(), 3);
    // The third part of the join is the phone's id, which the result must carry in its name for
    // the peer to find it.
    QVERIFY(phone.put(QStringLiteral("Result_%1.txt").arg(parts[2]), "OK|0|0|готово"));
    QVERIFY(peer.finish());
    QVERIFY(!peer.result.ok);
    QCOMPARE(peer.result.message, QStringLiteral("Компьютер не передал объединённую базу."));
}

// A marker counts only if its text quotes the id in its own name. Both ids here are valid and
// recent, so nothing but the mismatch can keep the peer from joining.
void TestUsbSyncSession::peerPassesOverAMarkerOfAnotherText()
{
    ScriptedPhone phone;
    const QString hostId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    const QString otherId = UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(phone.put(QStringLiteral("Host_%1.txt").arg(hostId),
                      QStringLiteral("OVRANT_MTP_HOST|%1").arg(otherId).toUtf8()));
    UsbSyncSetup setup = folderUsbSetup(phone.root());
    // The peer goes on looking after it passes over the marker; this keeps that wait short.
    setup.timings.waitForPeerMs = 300;
    SessionRun peer;
    peer.start(false, setup);
    QVERIFY(peer.finish());
    QCOMPARE(peer.result.message,
             QStringLiteral("Компьютер не объявил активный сеанс. Запустите синхронизацию на ПК."));
    QVERIFY(!hasPrefix(phone.names(), QStringLiteral("Join_")));
    // The request was uploaded before the search for the computer and stays, as the peer leaves
    // its files in place after a failure.
    QVERIFY(hasPrefix(phone.names(), QStringLiteral("Request_")));
}

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it
// has to be included below the class.
OVRANT_TEST_MAIN(TestUsbSyncSession)
#include "tst_usb_sync_session.moc"
