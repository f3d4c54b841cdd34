/*
 * Drives the settings controller through package export, package import and USB sessions, with the
 * file dialog, folder opening and phone replaced by fakes. Work runs in the background, so a test
 * starts it, waits with QTRY for the busy or active flag to fall and then looks at status, error
 * and stored data. The phone is a folder in which the test writes the phone's files by hand. The
 * tests share one installation, and masters merged by one remain for the next, so the order of the
 * slots matters.
 */
#include "../sync/held_import.h"
#include "../sync/usb_sync_phone.h"
#include "file_size_limit.h"
#include "gui_test_main.h"
#include "no_devices.h"

#include "qml/settings/settings_controller.h"
#include "qml/settings/settings_sync.h"
#include "storage/app_paths.h"
#include "storage/settings_repository.h"
#include "sync/sync_package.h"
#include "sync/synchronization_manager.h"

#include <QBuffer>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace ovrant;
using namespace ovrant::qml;
using namespace ovrant::test;

namespace {

// The one refusal expected for everything that may not start during a USB session: a second
// session, an export and both ways of importing.
const QString kUsbBusy = QStringLiteral("Синхронизация по MTP уже выполняется.");

// A USB session does not start with an empty workshop name, so each controller gets a complete
// set. The city given here is also the value the session tests expect to see again once a merge
// has replaced an unsaved edit.
void fillWorkshop(QmlSettingsController& c)
{
    c.setWorkshopName(QStringLiteral("Мастерская Тахограф"));
    c.setWorkshopPost(QStringLiteral("420111"));
    c.setWorkshopCity(QStringLiteral("Казань"));
    c.setWorkshopStreet(QStringLiteral("ул. Баумана, д. 15/2"));
    c.setWorkshopPhone(QStringLiteral("+7 (495) 123-45-67"));
    c.setWorkshopMark(QStringLiteral("00012"));
}

} // namespace

class TestSettingsSync : public QObject {
    Q_OBJECT

private slots:
    void init();
    void percentKeywords_data();
    void percentKeywords();
    void packagesAndTheirFolder();
    void packageJobsEndWithTheirText();
    void cancelledDialogSaysNothing();
    void emptyWorkshopNameStartsNothing();
    void cancelWithoutSessionChangesNothing();
    // Expects the phone's master to be the only one, and Qt Test runs slots in the order declared,
    // so this has to stay ahead of the tests that merge other masters.
    void sessionEndsWithTheMergedValues();
    void mergeOfTheSessionHoldsTheClose();
    void silentPhoneAfterImportStillReloads();
    void destroyedMidSession();
    void lateDeliveryIsDropped();
    // Last: its master stays in the installation the tests share.
    void failedImportReloadsThePage();

private:
    // The package of a second installation with one master; the test's own
    // installation is active again afterwards.
    QByteArray phonePackage(const QString& master);
    // An empty phoneRoot will do for tests that never start a USB session. transferMs limits the
    // wait for the phone's transfers; a test with a phone that falls silent passes a small value
    // to end sooner.
    std::unique_ptr<QmlSettingsController> controller(const QString& phoneRoot,
                                                      int transferMs = 4000);

    // Filled by the fakes that controller() installs, which hold a pointer to this test object.
    // init() clears both lists, so each test sees only its own requests.
    QList<QUrl> m_opened;
    QList<QStringList> m_dialogs;
};

// Clears the recordings and makes sure the folders exist, but does not empty the installation:
// packages and masters from earlier tests are still there.
void TestSettingsSync::init()
{
    m_opened.clear();
    m_dialogs.clear();
    storage::AppPaths::ensureDirectories();
    QDir().mkpath(sync::SynchronizationManager::syncDirectory());
}

// Switches both environment variables to temporary folders, adds the master there, exports and
// switches back. The result is empty if the master cannot be added, the export fails or the file
// cannot be opened. There is no early return in between, so the variables are restored on each of
// these paths.
QByteArray TestSettingsSync::phonePackage(const QString& master)
{
    const QByteArray local = qgetenv("LOCALAPPDATA");
    const QByteArray program = qgetenv("OVRANT_PROGRAM_DIR");
    QTemporaryDir phoneLocal;
    QTemporaryDir phoneProgram;
    qputenv("LOCALAPPDATA", phoneLocal.path().toUtf8());
    qputenv("OVRANT_PROGRAM_DIR", phoneProgram.path().toUtf8());
    storage::AppPaths::ensureDirectories();
    QByteArray bytes;
    if (storage::MasterRepository().addMaster(master) > 0) {
        const sync::SyncResult exported = sync::SynchronizationManager::exportPackage();
        QFile file(exported.packagePath);
        // The package is read into memory here because its folder disappears with the temporary
        // directories when the function ends.
        if (exported.ok && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    qputenv("LOCALAPPDATA", local);
    qputenv("OVRANT_PROGRAM_DIR", program);
    return bytes;
}

std::unique_ptr<QmlSettingsController> TestSettingsSync::controller(const QString& phoneRoot,
                                                                    int transferMs)
{
    auto c = std::make_unique<QmlSettingsController>(noDevices());
    SyncSeams seams = SyncSeams::system();
    // Records what the dialog was asked to show and returns an empty path, which the controller
    // must take as a cancelled dialog.
    seams.pickPackage = [this](const QString& caption, const QString& folder,
                               const QString& filter) {
        m_dialogs << QStringList{caption, folder, filter};
        return QString();
    };
    seams.openFolder = [this](const QUrl& url) {
        m_opened << url;
        return true;
    };
    // Called later, when a session needs its setup, so the root and the time limit are captured by
    // value.
    seams.usbSetup = [phoneRoot, transferMs] {
        sync::UsbSyncSetup setup = folderUsbSetup(phoneRoot);
        setup.timings.waitForTransferMs = transferMs;
        return setup;
    };
    c->setSyncSeams(seams);
    fillWorkshop(*c);
    return c;
}

// Several texts contain more than one keyword, so the order of the checks counts. The first row
// speaks of both waiting and merging and must give 10, not the 85 of the merge; the third mentions
// merging as well but gives 35 for the preparation. A text without a keyword gives -1.
void TestSettingsSync::percentKeywords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("percent");
    QTest::newRow("waiting first") << "Ожидание подтверждения слияния на телефоне…" << 10;
    QTest::newRow("merge") << "Слияние баз и файлов на компьютере…" << 85;
    QTest::newRow("preparing") << "Подготовка локальной базы к слиянию…" << 35;
    QTest::newRow("sending") << "Передача данных телефона через MTP…" << 55;
    QTest::newRow("connection, any case") << "СОЕДИНЕНИЕ с телефоном" << 20;
    QTest::newRow("none") << "Получение пакета телефона…" << -1;
}

void TestSettingsSync::percentKeywords()
{
    QFETCH(QString, text);
    QFETCH(int, percent);
    QCOMPARE(usbSyncPercentFor(text), percent);
}

void TestSettingsSync::packagesAndTheirFolder()
{
    auto c = controller(QString());
    // A package already lying in the folder does not count as one this controller has created:
    // sharing without a path must still fail, and the folder must not be opened.
    QFile stray(QDir(c->syncDirectory()).filePath(QStringLiteral("old.osync")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    QCOMPARE(c->syncDirectory(), sync::SynchronizationManager::syncDirectory());
    QVERIFY(!c->shareSyncPackage(QString()));
    QCOMPARE(c->lastError(), QStringLiteral("Сначала создайте пакет синхронизации."));
    QVERIFY(m_opened.isEmpty());

    QVERIFY(c->createSyncPackage());
    QTRY_VERIFY(!c->syncBusy());
    QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
    QVERIFY(!c->lastSyncPackage().isEmpty());
    // The new package comes first in the list, ahead of old.osync.
    QCOMPARE(c->syncPackages().value(0), c->lastSyncPackage());
    QCOMPARE(c->syncStatus(), QStringLiteral("Пакет создан: %1").arg(c->lastSyncPackage()));

    // The spy is attached after the export, so it counts only the refresh. As the folder has not
    // changed, the refresh must not signal.
    QSignalSpy sync(c.get(), &QmlSettingsController::syncChanged);
    c->refreshSyncPackages();
    QCOMPARE(sync.count(), 0);
    QVERIFY(c->shareSyncPackage(QString()));
    // Sharing opens the folder that holds the packages, not the package file itself.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(c->syncDirectory())});

    QVERIFY(c->importSyncPackage(c->lastSyncPackage()));
    QVERIFY(!c->createSyncPackage()); // one package job at a time
    QTRY_VERIFY(!c->syncBusy());
    QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
    QVERIFY(c->syncStatus().startsWith(QStringLiteral("Синхронизация завершена.")));
}

// Follows an export that succeeds and an import that fails on one controller. Each job must emit
// syncJobFinished once with its closing text, so the count goes from 1 to 2. A failure goes to
// lastError and does not overwrite the status of the last success.
void TestSettingsSync::packageJobsEndWithTheirText()
{
    auto c = controller(QString());
    QSignalSpy finished(c.get(), &QmlSettingsController::syncJobFinished);
    QVERIFY(c->createSyncPackage());
    QCOMPARE(c->syncStatus(), QStringLiteral("Создание пакета синхронизации..."));
    QCOMPARE(c->syncCloseBlockedReason(), QString()); // an export may be left
    QTRY_VERIFY(!c->syncBusy());
    const QString created = QStringLiteral("Пакет создан: %1").arg(c->lastSyncPackage());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.last().value(0).toString(), created);

    const QString bad = QDir(c->syncDirectory()).filePath(QStringLiteral("bad.osync"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a package");
    file.close();
    QVERIFY(c->importSyncPackage(bad));
    // Unlike the export above, a running import holds the program open, and the reason must be
    // gone as soon as the job ends.
    QCOMPARE(c->syncCloseBlockedReason(),
             QStringLiteral("Идёт импорт пакета синхронизации. Дождитесь его завершения, затем "
                            "закройте программу."));
    QTRY_VERIFY(!c->syncBusy());
    QCOMPARE(c->syncCloseBlockedReason(), QString());
    const QString refused = QStringLiteral("Файл не является пакетом Ovrant.");
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.last().value(0).toString(), refused);
    QCOMPARE(c->lastError(), refused);
    // The last success stands.
    QCOMPARE(c->syncStatus(), created);
}

// Makes an import fail halfway: the databases are merged first, then a file cannot be written. The
// merge stays in storage, so the page has to reload even though the job reports an error.
void TestSettingsSync::failedImportReloadsThePage()
{
    QList<sync::PackageEntry> entries;
    {
        QByteArray bytes = phonePackage(QStringLiteral("Кузнецов К.К."));
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString error;
        QVERIFY2(sync::readPackageFrom(buffer, &entries, &error), qPrintable(error));
    }
    // A file the disk cannot take, after the databases have been merged.
    entries.append({QStringLiteral("files/DATA/big.ddd"), QByteArray(2 << 20, 'b')});
    // Written before the size limit is in force, so that only the import runs into it.
    const QString package =
        QDir(sync::SynchronizationManager::syncDirectory()).filePath(QStringLiteral("half.osync"));
    QString error;
    QVERIFY2(sync::writePackage(package, entries, &error), qPrintable(error));
    auto c = controller(QString());
    // Shows that the master is not known yet, so finding it at the end proves that this import
    // merged it.
    QVERIFY(!masterNames().contains(QStringLiteral("Кузнецов К.К.")));
    c->setWorkshopCity(QStringLiteral("Не сохранено"));
    {
        // The limit is 1 MiB (1 << 20) and the added entry has 2 MiB (2 << 20), so that entry
        // cannot be written in full. The wait stays inside this block because the limit has to
        // last for the whole import.
        ovrant::test::FileSizeLimit limit(1 << 20);
        QVERIFY(limit.active());
        QVERIFY(c->importSyncPackage(package));
        QTRY_VERIFY_WITH_TIMEOUT(!c->syncBusy(), 10000);
    }
    QVERIFY2(c->lastError().startsWith(QStringLiteral("Не удалось записать файл: ")),
             qPrintable(c->lastError()));
    // The page shows what is stored now: the merged master, no unsaved edit.
    QCOMPARE(c->workshopCity(), storage::SettingsRepository().value("WORKSHOP", "city"));
    QVERIFY(masterNames().contains(QStringLiteral("Кузнецов К.К.")));
    // Compares the page's list with storage by length, so a page that had kept its old list would
    // fall short by the merged master.
    QCOMPARE(c->masters().size(), masterNames().size());
}

// Choosing nothing is not an error: the call returns false, yet lastError stays empty and no job
// starts. The dialog must have been shown once, opening in the sync folder.
void TestSettingsSync::cancelledDialogSaysNothing()
{
    auto c = controller(QString());
    QVERIFY(!c->selectAndImportSyncPackage());
    QCOMPARE(c->lastError(), QString());
    QVERIFY(!c->syncBusy());
    const QList<QStringList> expected{{QStringLiteral("Выбрать пакет синхронизации"),
                                       c->syncDirectory(),
                                       QStringLiteral("Пакет Ovrant (*.osync)")}};
    QCOMPARE(m_dialogs, expected);
}

// The phone folder is valid, so the missing name is what stops the start. The refusal must come
// before a session exists, which is why the session status stays empty too.
void TestSettingsSync::emptyWorkshopNameStartsNothing()
{
    QTemporaryDir empty;
    auto c = controller(empty.path());
    c->setWorkshopName(QString());
    QVERIFY(!c->startUsbSync());
    QVERIFY(c->lastError().startsWith(QStringLiteral("Заполните обязательное поле")));
    QVERIFY(!c->usbSyncActive());
    QCOMPARE(c->usbSyncStatus(), QString());
}

// Both calls must do nothing when no session runs; even a change signal would be wrong.
void TestSettingsSync::cancelWithoutSessionChangesNothing()
{
    auto c = controller(QString());
    QSignalSpy sync(c.get(), &QmlSettingsController::syncChanged);
    c->cancelUsbSync();
    c->confirmUsbSyncPeer(true);
    QCOMPARE(sync.count(), 0);
    QCOMPARE(c->usbSyncStatus(), QString());
}

// Plays a full session from the phone's side. The phone answers the host id with a Join file, the
// user confirms the peer, the phone sends its package as Request, the host replies with Result and
// the phone closes with Ack. Each step waits for a sign of the one before.
void TestSettingsSync::sessionEndsWithTheMergedValues()
{
    const QByteArray package = phonePackage(QStringLiteral("Петров П.П."));
    QVERIFY(!package.isEmpty());
    ScriptedPhone phone;
    auto c = controller(phone.root());
    QVERIFY2(c->startUsbSync(), qPrintable(c->lastError()));
    QVERIFY(c->usbSyncActive());
    QVERIFY(!c->startUsbSync());
    QCOMPARE(c->lastError(), kUsbBusy);
    QVERIFY(!c->createSyncPackage());
    QCOMPARE(c->lastError(), kUsbBusy);
    // The path does not exist, yet the error is about the running session, so that check comes
    // before the file is looked at. In the same way the selection below is refused before a dialog
    // opens.
    QVERIFY(!c->importSyncPackage(QStringLiteral("/nowhere.osync")));
    QCOMPARE(c->lastError(), kUsbBusy);
    QVERIFY(!c->selectAndImportSyncPackage());
    QCOMPARE(c->lastError(), kUsbBusy);
    QCOMPARE(m_dialogs.size(), 0);

    const QString hostId = phone.awaitHostId();
    QVERIFY(!hostId.isEmpty());
    const QString phoneId = sync::UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    // The Join file is named after the host id and carries both ids. The files that follow are
    // named after the phone id alone.
    QVERIFY(phone.put(QStringLiteral("Join_%1.txt").arg(hostId),
                      QStringLiteral("OVRANT_MTP_JOIN|%1|%2").arg(hostId, phoneId).toUtf8()));
    QTRY_VERIFY(c->usbSyncPeerPending());
    QCOMPARE(c->usbSyncPeer(),
             QStringLiteral("Подключён телефон: Honor X8, серийный номер A1B2C3. Разрешить "
                            "синхронизацию?"));
    QCOMPARE(c->usbSyncProgress(), 10);
    c->confirmUsbSyncPeer(true);
    QVERIFY(!c->usbSyncPeerPending());
    c->setWorkshopCity(QStringLiteral("Не сохранено")); // an edit the merge replaces
    QVERIFY(phone.put(QStringLiteral("Request_%1.osync").arg(phoneId), package));
    const QString result = QStringLiteral("Result_%1.txt").arg(phoneId);
    // The Ack is written only once the Result file is there, since it confirms that result.
    QTRY_VERIFY2(phone.names().contains(result), qPrintable(c->usbSyncStatus()));
    QVERIFY(phone.put(QStringLiteral("Ack_%1.txt").arg(phoneId), "OK|0|0"));
    QTRY_VERIFY_WITH_TIMEOUT(!c->usbSyncActive(), 10000);

    QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
    QCOMPARE(c->usbSyncProgress(), 100);
    QVERIFY(c->usbSyncStatus().startsWith(QStringLiteral("Слияние по MTP завершено. ")));
    QCOMPARE(c->syncStatus(), c->usbSyncStatus());
    QCOMPARE(masterNames(), QStringList{QStringLiteral("Петров П.П.")});
    QCOMPARE(c->workshopCity(), QStringLiteral("Казань"));
    // When the session ends the exchange folder must be empty, including the files the test put
    // there itself.
    QCOMPARE(phone.names(), QStringList());
    QVERIFY(c->createSyncPackage()); // free again
    QTRY_VERIFY(!c->syncBusy());
}

// While the phone's package is merged the program must not close; before
// and after the merge it may.
void TestSettingsSync::mergeOfTheSessionHoldsTheClose()
{
    using InProgress = QmlSettingsController::SyncInProgress;
    // This installation's own package: the merge adds nothing the other
    // tests would see.
    const sync::SyncResult own = sync::SynchronizationManager::exportPackage();
    QVERIFY2(own.ok, qPrintable(own.message));
    QFile ownFile(own.packagePath);
    QVERIFY(ownFile.open(QIODevice::ReadOnly));
    const QByteArray package = ownFile.readAll();
    ownFile.close();
    // The bytes are already in memory, so the exported file is removed and does not stay in the
    // sync folder.
    QVERIFY(QFile::remove(own.packagePath));
    ScriptedPhone phone;
    auto c = controller(phone.root());
    // Set up before the session starts, so that the import cannot run through before the test gets
    // to look at it.
    test::HeldImport held;
    QVERIFY2(c->startUsbSync(), qPrintable(c->lastError()));
    const QString phoneId = phone.join();
    QVERIFY(!phoneId.isEmpty());
    QTRY_VERIFY(c->usbSyncPeerPending());
    QCOMPARE(c->syncInProgress(), InProgress::None); // a session not yet merging
    QCOMPARE(c->syncCloseBlockedReason(), QString());
    c->confirmUsbSyncPeer(true);
    QVERIFY(phone.put(QStringLiteral("Request_%1.osync").arg(phoneId), package));
    QVERIFY(held.waitUntilHeld());
    QCOMPARE(c->syncInProgress(), InProgress::UsbMerge);
    QCOMPARE(c->syncCloseBlockedReason(),
             QStringLiteral("Идёт объединение данных USB-синхронизации. Дождитесь его завершения, "
                            "затем закройте программу."));
    // The host writes its Result after the merge, so waiting for that file while the import is
    // still held would only run into the timeout.
    held.release();
    const QString result = QStringLiteral("Result_%1.txt").arg(phoneId);
    QTRY_VERIFY2(phone.names().contains(result), qPrintable(c->usbSyncStatus()));
    // The session is still open here, waiting for the Ack, but the merge is over and closing is
    // allowed again.
    QCOMPARE(c->syncInProgress(), InProgress::None);
    QVERIFY(phone.put(QStringLiteral("Ack_%1.txt").arg(phoneId), "OK|0|0"));
    QTRY_VERIFY_WITH_TIMEOUT(!c->usbSyncActive(), 10000);
    QVERIFY2(c->lastError().isEmpty(), qPrintable(c->lastError()));
}

// The phone sends its package and then never writes an Ack, so the session ends when the shortened
// wait of 800 ms runs out. The error and the progress of 0 describe the session only: the merged
// master stays, and the unsaved city is replaced as after a success.
void TestSettingsSync::silentPhoneAfterImportStillReloads()
{
    const QByteArray package = phonePackage(QStringLiteral("Сидоров С.С."));
    ScriptedPhone phone;
    auto c = controller(phone.root(), 800);
    QVERIFY2(c->startUsbSync(), qPrintable(c->lastError()));
    const QString hostId = phone.awaitHostId();
    const QString phoneId = sync::UsbSyncSession::makeSessionId(QDateTime::currentDateTimeUtc());
    QVERIFY(phone.put(QStringLiteral("Join_%1.txt").arg(hostId),
                      QStringLiteral("OVRANT_MTP_JOIN|%1|%2").arg(hostId, phoneId).toUtf8()));
    QTRY_VERIFY(c->usbSyncPeerPending());
    c->confirmUsbSyncPeer(true);
    c->setWorkshopCity(QStringLiteral("Не сохранено"));
    QVERIFY(phone.put(QStringLiteral("Request_%1.osync").arg(phoneId), package));
    QTRY_VERIFY_WITH_TIMEOUT(!c->usbSyncActive(), 10000);

    const QString silent = QStringLiteral("Телефон не подтвердил завершение слияния.");
    QCOMPARE(c->lastError(), silent);
    QCOMPARE(c->usbSyncStatus(), silent);
    QCOMPARE(c->usbSyncProgress(), 0);
    // The merge stays, and the page shows the stored values again.
    QVERIFY(masterNames().contains(QStringLiteral("Сидоров С.С.")));
    QCOMPARE(c->workshopCity(), QStringLiteral("Казань"));
}

// Destroys the controller while its session waits for a phone. The bound of 2000 ms lies below the
// 4000 ms transfer wait set by controller(), so the destructor cannot pass by sitting that wait
// out.
void TestSettingsSync::destroyedMidSession()
{
    ScriptedPhone phone;
    auto c = controller(phone.root());
    QVERIFY2(c->startUsbSync(), qPrintable(c->lastError()));
    QVERIFY(!phone.awaitHostId().isEmpty()); // the phone never answers
    QElapsedTimer timer;
    timer.start();
    c.reset();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

// Lets the session outlive the controller: creating the transport takes 600 ms, while the
// controller is given 100 ms to shut down. What the session delivers afterwards must not reach the
// destroyed object.
void TestSettingsSync::lateDeliveryIsDropped()
{
    QTemporaryDir empty;
    auto c = controller(empty.path());
    SyncSeams seams = SyncSeams::system();
    seams.shutdownMs = 100;
    // Atomic because the session's thread sets them while the test reads them. The lambdas hold
    // references to these locals, so the test waits for `ended` before it returns.
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    seams.usbSetup = [root = empty.path(), &started, &ended] {
        sync::UsbSyncSetup setup = folderUsbSetup(root);
        // A phone that holds the session past the controller's bound.
        setup.transport = [root, &started, &ended] {
            started.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            ended.store(true);
            return folderUsbSetup(root).transport();
        };
        return setup;
    };
    c->setSyncSeams(seams);
    QVERIFY2(c->startUsbSync(), qPrintable(c->lastError()));
    // Destroying the controller earlier could end the session before it reaches the slow
    // transport, and nothing would be delivered late.
    QTRY_VERIFY(started.load());
    QElapsedTimer timer;
    timer.start();
    c.reset();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 3000);
    // The session's progress and result arrive after the controller has gone.
    QTest::qWait(1200);
}

OVRANT_GUI_TEST_MAIN(TestSettingsSync)
#include "tst_settings_sync.moc"
