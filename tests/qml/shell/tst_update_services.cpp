// The firmware update and the program's self-update on the application
// controller, against the maker's site on a loopback HTTPS server, keys made
// by gpg for the test and the simulated tachograph's firmware loader.
#include "../sync/held_import.h"
#include "../sync/usb_sync_phone.h"
#include "bare_workstation.h"
#include "firmware_sim.h"
#include "gui_test_main.h"
#include "qml/settings/settings_controller.h"
#include "qml/settings/settings_sync.h"
#include "qml/shell/app_controller.h"
#include "qml_test_log.h"
#include "storage/app_paths.h"
#include "sync/synchronization_manager.h"
#include "tacho_simulator.h"
#include "update_site_rig.h"
#include "updates/update_site.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

using ovrant::qml::QmlAppController;
using ovrant::qml::QmlSettingsController;
using ovrant::qml::SyncSeams;
using ovrant::test::FirmwareSim;
using ovrant::test::HttpsTestServer;
using ovrant::test::TachoSimulator;
using ovrant::test::TestCertificates;
using ovrant::test::TestResponse;
using ovrant::test::TestSigner;
using ovrant::test::TrustingNetwork;

namespace {

// The exact length of an acceptable image: the refusal table below tries one byte less and one
// byte more. The status texts count 328 blocks, which makes 2048 bytes a block.
constexpr int kImageBytes = 671744;
// The firmware link and the installer link are both looked for on this one page.
const QString kPagePath = QStringLiteral("/tachographs/zephal-product-page/");
const QString kSignatureRefused =
    QStringLiteral("Подпись прошивки не подтверждена. Тахограф не затронут.");
const QString kInstallerRefused =
    QStringLiteral("Подпись установщика не подтверждена. Установка отменена.");

// The seed is fixed, so two calls with the same size give equal bytes and a shorter image is the
// beginning of a longer one. The tests rely on this when they compare the flash with the image or
// build a near copy.
QByteArray makeImage(int size = kImageBytes)
{
    QByteArray image(size, '\0');
    QRandomGenerator generator(52);
    for (char& byte : image) {
        byte = char(generator.bounded(256));
    }
    return image;
}

// The link follows the heading closely, as the search for a version depends on the distance
// between the two. The digits go in as given, so a caller can test either letter case.
QByteArray firmwarePage(const QString& digits)
{
    return QStringLiteral("<html><h2>Актуальная прошивка тахографа</h2><p><a "
                          "href=\"/userfiles/tachographs/tacho_101_%1.bin\">скачать</a></html>")
        .arg(digits)
        .toUtf8();
}

// A shell script that writes its arguments, one a line, into `out`; padded
// with a comment to the size an installer has at least.
QByteArray fakeInstaller(const QString& out, int size)
{
    // The script exits before the shell gets to the padding, and the final # makes the padding a
    // comment in any case. The path stands in single quotes, so it must not contain one itself.
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.toUtf8() + "'\nexit 0\n#";
    // One byte is kept back for the closing newline. A 100-byte script padded to 1048676 gets
    // 1048575 fillers and the newline, which adds up exactly. A size below the script's own length
    // adds no filler.
    script += QByteArray(std::max<qsizetype>(0, size - script.size() - 1), 'x');
    script += '\n';
    return script;
}

} // namespace

// The certificates and the signing keys are made once for the run, while the HTTPS server, the
// simulated tachograph and its firmware loader are new for each test. Both update paths go the
// same way: a version check reads the product page, then a start downloads the file and its
// signature and checks them, and after that the tachograph is written or the installer launched.
// The tests publish files on the server, start a step on a controller and watch its status, the
// server's requests and the simulator.
class TestUpdateServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firmwareVersionCheck_data();
    void firmwareVersionCheck();
    void unreachableNetworkIsNotAsked();
    void refusedImageNeverReachesTheTachograph_data();
    void refusedImageNeverReachesTheTachograph();
    void calibrationAdapterInUseGivesNoDownload();
    void redirectToAnotherHostIsRefused();
    void fullUpdateIsConfirmedByTheRestartedTachograph();
    void writerFailureTextsByKind_data();
    void writerFailureTextsByKind();
    void transferWaitsForAScanInFlight();
    void versionMismatchOverAShortWindow();

    void programVersionCheck_data();
    void programVersionCheck();
    void installerIsStartedAndTheProgramQuits();
    void refusedInstallerIsNotStarted_data();
    void refusedInstallerIsNotStarted();
    void brokenDownloadKeepsTheEarlierFile();
    void noLaunchWhileAWriteRuns();
    void quitWaitsForAWriteBegunAfterTheStart();
    void launchWaitsForAnImportOrAMerge_data();
    void launchWaitsForAnImportOrAMerge();
    void installerSaveAndCheckLeaveTheInterfaceFree();
    void oversizedProductPageIsRefused_data();
    void oversizedProductPageIsRefused();
    void transportLostDuringTheDownloadStopsBeforeTheTachograph();

private:
    std::unique_ptr<QmlAppController> makeController();
    void publishImage(const QString& digits, const QByteArray& image, const QByteArray& signature);
    bool waitIdle(QmlAppController& app, int ms = 20000);
    // A controller that has found the published firmware newer than the
    // simulated tachograph's `installed` version.
    std::unique_ptr<QmlAppController> offeredUpdate(const QString& installed);
    void publishInstaller(const QString& link, const QByteArray& installer,
                          const QByteArray& signature);
    // The installer is counted instead of started, the quit noted instead of done.
    static void watchLaunch(QmlAppController& app, int* starts, bool* quit);

    TestCertificates* m_certificates = nullptr;
    TestSigner* m_signer = nullptr;
    HttpsTestServer* m_server = nullptr;
    TachoSimulator* m_tacho = nullptr;
    // Works on the object behind m_tacho, so it is created after it and deleted before it.
    FirmwareSim* m_sim = nullptr;
    // Holds what the fake installers write, and is removed with the test object.
    QTemporaryDir m_work;
    ovrant::test::TestLog m_log;
};

void TestUpdateServices::initTestCase()
{
    // Sizes are written in the default locale's notation: a workshop's own.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ovrant::test::useBareWorkstation();
    // The installed version that the program check compares with. It also appears in the
    // User-Agent header that firmwareVersionCheck() expects.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.189"));
    QVERIFY(m_log.start());
    m_certificates = new TestCertificates;
    if (!m_certificates->isValid()) {
        OVRANT_RIG_UNAVAILABLE(QStringLiteral("openssl: ") + m_certificates->error());
    }
    m_signer = new TestSigner;
    if (!m_signer->isValid()) {
        OVRANT_RIG_UNAVAILABLE(QStringLiteral("gpg: ") + m_signer->error());
    }
}

void TestUpdateServices::cleanupTestCase()
{
    delete m_signer; // ends its gpg-agent
    delete m_certificates;
    m_log.stop();
}

void TestUpdateServices::init()
{
    // Each test reads only its own log entries.
    m_log.clear();
    m_server = new HttpsTestServer(*m_certificates);
    // The server listens before its base address is written into the settings below, so the
    // controller gets an address that already answers.
    QVERIFY(m_server->listen());
    // The update code takes the site address and the keyring from this file. Pointing both at the
    // test's own server and keys is what keeps the real site out of the run.
    QSettings ini(QDir(ovrant::storage::AppPaths::programDirectory())
                      .filePath(QStringLiteral("Settings.ini")),
                  QSettings::IniFormat);
    ini.setValue(QLatin1String(ovrant::updates::kBaseUrlKey), m_server->base().toString());
    ini.setValue(QLatin1String(ovrant::updates::kKeyringKey), m_signer->keyringPath());
    // Writes the file at once, so that another settings object reading it gets these values.
    ini.sync();
    m_tacho = new TachoSimulator;
    QVERIFY(m_tacho->start());
    m_sim = new FirmwareSim(*m_tacho);
}

void TestUpdateServices::cleanup()
{
    // The loader refers to the tachograph, so it is deleted first.
    delete m_sim;
    m_sim = nullptr;
    delete m_tacho;
    m_tacho = nullptr;
    delete m_server;
    m_server = nullptr;
}

// `starts` must point to a counter, while `quit` may be null for a test that does not look at
// quitting. The starter returns true to report a successful start, since the controller goes on to
// quit only after one.
void TestUpdateServices::watchLaunch(QmlAppController& app, int* starts, bool* quit)
{
    app.setInstallerStarter([starts](const QString&, const QStringList&) {
        ++*starts;
        return true;
    });
    app.setQuitHandler([quit] {
        if (quit)
            *quit = true;
    });
}

std::unique_ptr<QmlAppController> TestUpdateServices::makeController()
{
    auto app = std::make_unique<QmlAppController>(QStringList{}, nullptr);
    const QSslCertificate ca = m_certificates->ca();
    // The certificate is captured by value, so the factory does not depend on the local variable.
    // The network it returns accepts the test server's certificate through this authority and
    // belongs to the parent it is given.
    app->setUpdateNetworkFactory([ca](QObject* parent) { return new TrustingNetwork(ca, parent); });
    // No network-information backend: the check runs anyway.
    app->setReachability([] { return std::optional<bool>(); });
    // Short times keep the failure cases quick. With a window of 3000 ms and a probe every 200 ms
    // there is room for about 15 probes of the restarted tachograph.
    QmlAppController::FirmwareTimings timings;
    timings.verificationWindowMs = 3000;
    timings.probeIntervalMs = 200;
    timings.policy.eraseAckMs = 500;
    timings.policy.blockAckMs = 300;
    timings.policy.resetAnswerMs = 300;
    app->setFirmwareTimings(timings);
    return app;
}

// Publishes the page, the image and, if given, its signature. The page carries the digits as
// passed, but the file is served under the lower-case name, because that is the one the update
// asks for: 0102ABCD is fetched as tacho_101_0102abcd.bin.
void TestUpdateServices::publishImage(const QString& digits, const QByteArray& image,
                                      const QByteArray& signature)
{
    m_server->setBody(kPagePath, firmwarePage(digits));
    const QString path =
        QStringLiteral("/userfiles/tachographs/tacho_101_%1.bin").arg(digits.toLower());
    m_server->setBody(path, image);
    // A null signature means that no .sig file is published, which is how the "no signature" row
    // is made.
    if (!signature.isNull()) {
        m_server->setBody(path + QStringLiteral(".sig"), signature);
    }
}

std::unique_ptr<QmlAppController> TestUpdateServices::offeredUpdate(const QString& installed)
{
    auto app = makeController();
    // Reports a tachograph on the simulator's port with the given version, without a scan having
    // found it.
    app->setConnectedDeviceForTest(m_tacho->portName(), installed);
    app->startFirmwareVersionCheck();
    // The caller checks that the update is offered.
    (void)QTest::qWaitFor([&app] { return app->firmwareUpdateAvailable(); }, 10000);
    return app;
}

// The condition is tested at once, so this is meant to be called after a start has set the running
// flag. It returns false if the update is still running when the time is up.
bool TestUpdateServices::waitIdle(QmlAppController& app, int ms)
{
    return QTest::qWaitFor([&app] { return !app.firmwareUpdateRunning(); }, ms);
}

void TestUpdateServices::firmwareVersionCheck_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("updateAvailable");
    // The installed 0102ABCC is one below the published 0102ABCD, read as hexadecimal numbers. The
    // version found comes back in capitals although the link has small letters.
    QTest::newRow("lower-case link, one below")
        << firmwarePage(QStringLiteral("0102abcd")) << "0102ABCC"
        << "0102ABCD"
        << "обн." << true;
    QTest::newRow("equal") << firmwarePage(QStringLiteral("0102ABCD")) << "0102abcd"
                           << "0102ABCD"
                           << "акт." << false;
    // The third character is the letter O and not a zero, so the installed version is no number.
    // The published one is still shown, but no comparison is made and no update offered.
    QTest::newRow("not hex installed") << firmwarePage(QStringLiteral("0102ABCD")) << "01O2ABCD"
                                       << "0102ABCD"
                                       << "" << false;
    // The version stands 8001 spaces after the heading, which is beyond the stretch searched, so
    // nothing is found.
    QTest::newRow("8001 characters on")
        << (QStringLiteral("Актуальная прошивка тахографа") + QString(8001, QLatin1Char(' ')) +
            QStringLiteral("tacho_101_0102abcd.bin"))
               .toUtf8()
        << "0102ABCC"
        << ""
        << "" << false;
}

void TestUpdateServices::firmwareVersionCheck()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, installed);
    QFETCH(QString, available);
    QFETCH(QString, status);
    QFETCH(bool, updateAvailable);
    m_server->setBody(kPagePath, page);
    auto app = makeController();
    app->setConnectedDeviceForTest(m_tacho->portName(), installed);
    app->startFirmwareVersionCheck();
    QVERIFY(QTest::qWaitFor([this] { return m_server->wasRequested(kPagePath); }, 10000));
    // The request being seen does not mean that the reply has been read. The extra wait lets the
    // controller handle it.
    QTest::qWait(200);
    QCOMPARE(app->availableFirmwareVersion(), available);
    QCOMPARE(app->tachographFirmwareStatus(), status);
    QCOMPARE(app->firmwareUpdateAvailable(), updateAvailable);
    QCOMPARE(m_server->requests().constLast().userAgent, QByteArray("Ovrant/2.5.0.189"));
    // Once per run.
    app->startFirmwareVersionCheck();
    QTest::qWait(100);
    // The second check sent nothing: the page is asked for once in a run.
    QCOMPARE(m_server->requests().size(), 1);
}

// A definite "no" differs from having no answer. With an empty optional, as makeController() sets
// it, the check goes ahead, but with false it sends no request and leaves the version and the
// status empty.
void TestUpdateServices::unreachableNetworkIsNotAsked()
{
    m_server->setBody(kPagePath, firmwarePage(QStringLiteral("0102ABCD")));
    auto app = makeController();
    // A backend that says the site cannot be reached: the check waits for it.
    app->setReachability([] { return std::optional<bool>(false); });
    app->setConnectedDeviceForTest(m_tacho->portName(), QStringLiteral("0102ABCC"));
    app->startFirmwareVersionCheck();
    QTest::qWait(300);
    QVERIFY(!m_server->wasRequested(kPagePath));
    QVERIFY(app->availableFirmwareVersion().isEmpty());
    QVERIFY(app->tachographFirmwareStatus().isEmpty());
}

void TestUpdateServices::refusedImageNeverReachesTheTachograph_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("signing");
    QTest::addColumn<QString>("status");
    // The signature is good in both size rows, so the length alone causes the refusal. A short
    // image is noticed once it is complete.
    QTest::newRow("one byte short")
        << kImageBytes - 1 << "good"
        << QStringLiteral("Размер прошивки — 671743 байт; ожидается ровно 671744 байта. "
                          "Тахограф не затронут.");
    // An image that is too long is refused by the download itself, hence the different text.
    QTest::newRow("one byte over") << kImageBytes + 1 << "good"
                                   << QStringLiteral("Не удалось скачать прошивку: файл больше "
                                                     "671744 байт");
    QTest::newRow("no signature") << kImageBytes << "none" << kSignatureRefused;
    QTest::newRow("unknown key") << kImageBytes << "other key" << kSignatureRefused;
    QTest::newRow("other bytes") << kImageBytes << "other bytes" << kSignatureRefused;
    // The key is the right one, but the result is a signed message that carries its data with it.
    // A detached signature is required.
    QTest::newRow("not detached") << kImageBytes << "attached" << kSignatureRefused;
}

void TestUpdateServices::refusedImageNeverReachesTheTachograph()
{
    QFETCH(int, size);
    QFETCH(QString, signing);
    QFETCH(QString, status);
    const QByteArray image = makeImage(size);
    // Stays null for the "none" row, and publishImage() then serves no signature file.
    QByteArray signature;
    if (signing == QLatin1String("good")) {
        signature = m_signer->sign(image);
    } else if (signing == QLatin1String("other key")) {
        signature = m_signer->signWithOtherKey(image);
    } else if (signing == QLatin1String("other bytes")) {
        // Signs a near copy with the right key: the image without its last byte, followed by an x.
        // It has the same length, so the size check cannot be what refuses it.
        signature = m_signer->sign(makeImage(size - 1) + 'x');
    } else if (signing == QLatin1String("attached")) {
        signature = m_signer->signAttached(image);
    }
    publishImage(QStringLiteral("0102ABCD"), image, signature);
    auto app = offeredUpdate(QStringLiteral("0102ABCC"));
    QVERIFY(app->firmwareUpdateAvailable());
    app->startTachographFirmwareUpdate();
    // The running flag is set within the start call. waitIdle() depends on this, as it would
    // otherwise return before anything had begun.
    QVERIFY(app->firmwareUpdateRunning());
    QVERIFY(waitIdle(*app));
    QCOMPARE(app->firmwareUpdateStatus(), status);
    // An update refused before the transfer does not count as finished. A failure during writing
    // does, as writerFailureTextsByKind() checks.
    QVERIFY(!app->firmwareUpdateFinished());
    // Shows that the download was really tried, so the empty list of tachograph requests below
    // means something.
    QVERIFY(
        m_server->wasRequested(QStringLiteral("/userfiles/tachographs/tacho_101_0102abcd.bin")));
    // Nothing reached the tachograph and monitoring was never paused.
    QVERIFY(m_tacho->requests().isEmpty());
    QVERIFY(!m_sim->erased());
    QCOMPARE(app->pauseDepth(), 0);
}

void TestUpdateServices::calibrationAdapterInUseGivesNoDownload()
{
    const QByteArray image = makeImage();
    publishImage(QStringLiteral("0102ABCD"), image, m_signer->sign(image));
    auto app = makeController();
    // With the adapter switched on, the newer version is still found and offered, but there is no
    // direct connection for sending it.
    app->settings()->setUsePelrin(true);
    app->setConnectedDeviceForTest(m_tacho->portName(), QStringLiteral("0102ABCC"));
    app->startFirmwareVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->firmwareUpdateAvailable(); }, 10000));
    QVERIFY(!app->firmwareUpdateTransportAvailable());
    app->startTachographFirmwareUpdate();
    QCOMPARE(app->firmwareUpdateStatus(),
             QStringLiteral("Подключите тахограф напрямую по COM или USB VCOM; Bluetooth и "
                            "Пелрина не поддерживаются"));
    // The refusal comes before a download is begun, so the update does not enter the running state
    // at all.
    QVERIFY(!app->firmwareUpdateRunning());
    // Leaves time for a request that should not come before the server's list is checked.
    QTest::qWait(200);
    QVERIFY(
        !m_server->wasRequested(QStringLiteral("/userfiles/tachographs/tacho_101_0102abcd.bin")));
}

void TestUpdateServices::redirectToAnotherHostIsRefused()
{
    const QByteArray image = makeImage();
    publishImage(QStringLiteral("0102ABCD"), image, m_signer->sign(image));
    QUrl elsewhere = m_server->base();
    // The address still leads to the test server, but under another host name. The copy placed
    // there would be delivered if the redirect were followed, so a request for it would show in
    // the server's list.
    elsewhere.setHost(QStringLiteral("localhost"));
    elsewhere.setPath(QStringLiteral("/mirror/tacho_101_0102abcd.bin"));
    m_server->setBody(elsewhere.path(), image);
    TestResponse moved;
    moved.status = 302;
    moved.headers = {{"Location", elsewhere.toEncoded()}};
    // Replaces the image that publishImage() put at this path, so it has to come after that call.
    m_server->setResponse(QStringLiteral("/userfiles/tachographs/tacho_101_0102abcd.bin"), moved);
    auto app = offeredUpdate(QStringLiteral("0102ABCC"));
    QVERIFY(app->firmwareUpdateAvailable());
    app->startTachographFirmwareUpdate();
    QVERIFY(waitIdle(*app));
    QVERIFY(
        app->firmwareUpdateStatus().startsWith(QStringLiteral("Не удалось скачать прошивку: ")));
    QVERIFY(!m_server->wasRequested(elsewhere.path()));
    QVERIFY(m_tacho->requests().isEmpty());
}

void TestUpdateServices::fullUpdateIsConfirmedByTheRestartedTachograph()
{
    const QByteArray image = makeImage();
    // The simulated tachograph names 01020304 once it answers.
    publishImage(QStringLiteral("01020304"), image, m_signer->sign(image));
    auto app = offeredUpdate(QStringLiteral("01020303"));
    QVERIFY(app->firmwareUpdateAvailable());
    QStringList statuses;
    // Gathers every change of the status, since the progress texts are replaced too quickly to be
    // waited for one by one.
    connect(app.get(), &QmlAppController::firmwareUpdateChanged, this,
            [&] { statuses << app->firmwareUpdateStatus(); });
    bool blockedWhileWriting = false;
    bool quitRefused = false;
    // Tries to quit from inside the first status change that reports writing, when a write is
    // certain to be in progress. The flag ends the attempts once the refusal has been seen.
    connect(app.get(), &QmlAppController::firmwareUpdateChanged, this, [&] {
        if (app->firmwareUpdateStatus().startsWith(QStringLiteral("Запись прошивки")) &&
            !quitRefused) {
            blockedWhileWriting = !app->closeBlockedReason().isEmpty();
            app->quit();
            quitRefused = app->statusMessage() == QmlAppController::kCloseBlockedText;
        }
    });
    app->startTachographFirmwareUpdate();
    // A second start during the update does nothing.
    app->startTachographFirmwareUpdate();
    // The pause depth rises to 1 when the transfer takes monitoring over, and it has to be back at
    // 0 at the end.
    QVERIFY(QTest::qWaitFor([&app] { return app->pauseDepth() == 1; }, 10000));
    QVERIFY(waitIdle(*app, 60000));
    QCOMPARE(app->firmwareUpdateStatus(),
             QStringLiteral("Обновление прошло успешно. Версия ПО тахографа 01020304 совпадает с "
                            "актуальной версией на сайте."));
    QVERIFY(app->firmwareUpdateFinished());
    QCOMPARE(app->firmwareUpdateProgress(), 1.0);
    // A finished transfer is not enough: the loader must also have had its reset confirmed, and
    // the flash must hold the image byte for byte.
    QVERIFY(m_sim->resetConfirmed());
    QCOMPARE(m_sim->flash().left(kImageBytes), image);
    // The default locale's notation (Russian here), the expected size when nothing is
    // announced. The first change is the start itself, before the download is asked.
    QCOMPARE(statuses.value(1), QStringLiteral("Скачивание прошивки: 0,00 / 0,67 МБ"));
    // The total of 671744 bytes divided by a million rounds to 0.67, written with a comma in the
    // Russian locale.
    QVERIFY(statuses.contains(QStringLiteral("Скачивание прошивки: 0,67 / 0,67 МБ")));
    QVERIFY(statuses.contains(QStringLiteral("Очистка SPI Flash: сектор 256 из 256")));
    QVERIFY(statuses.contains(QStringLiteral("Запись прошивки: блок 328 из 328")));
    QVERIFY(blockedWhileWriting);
    QVERIFY(quitRefused);
    QVERIFY(app->closeBlockedReason().isEmpty());
    QCOMPARE(app->pauseDepth(), 0);
    // The confirmed version also replaces the earlier status, so the update is no longer offered
    // as newer.
    QCOMPARE(app->tachographFirmwareStatus(), QStringLiteral("акт."));
    QStringList messages;
    for (const QJsonObject& entry : m_log.entries(QStringLiteral("firmware.update"))) {
        messages << entry.value(QStringLiteral("message")).toString();
    }
    const QString all = messages.join(QLatin1Char('\n'));
    QVERIFY(all.contains(QStringLiteral("Начато скачивание прошивки: version=01020304; url=")));
    QVERIFY(all.contains(QStringLiteral("tacho_101_01020304.bin; expectedBytes=671744")));
    // Every tenth per cent at most once, the first at 0 %, the last at the end.
    QVERIFY(all.contains(QStringLiteral("received=671744; total=671744; progress=100%")));
    QVERIFY(all.contains(QStringLiteral("Скачивание завершено: receivedBytes=671744")));
    QVERIFY(all.contains(QStringLiteral("Подпись прошивки подтверждена")));
    QVERIFY(all.contains(QStringLiteral("Ожидание ответа 0x16 после перезагрузки: попытка 1; ")));
    QVERIFY(all.contains(QStringLiteral("Обновление подтверждено: ответ 0x16 с совпавшей версией; "
                                        "attempts=")));
    // Steps of ten per cent from 0 to 100 give eleven entries. The limit of twelve leaves room for
    // one more but still catches a log line per received chunk.
    QVERIFY(messages.filter(QStringLiteral("Скачивание: received=")).size() <= 12);
}

void TestUpdateServices::writerFailureTextsByKind_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("begins");
    QTest::newRow("refused block") << "refuse"
                                   << "Тахограф отклонил команду обновления.";
    QTest::newRow("lost acknowledgements")
        << "drop"
        << "Не удалось получить ответ от тахографа — связь прервалась";
}

void TestUpdateServices::writerFailureTextsByKind()
{
    QFETCH(QString, fault);
    QFETCH(QString, begins);
    // Both faults hit block 3, in the middle of writing: the loader either answers with a refusal
    // or stays silent. The two must lead to different texts.
    if (fault == QLatin1String("refuse")) {
        m_sim->refuseBlock(3, 0x22);
    } else {
        m_sim->dropBlockAcks(3, 10);
    }
    const QByteArray image = makeImage();
    publishImage(QStringLiteral("01020304"), image, m_signer->sign(image));
    auto app = offeredUpdate(QStringLiteral("01020303"));
    QVERIFY(app->firmwareUpdateAvailable());
    // Counts the changes that leave monitoring running. Exactly one shows that the failure path
    // gives the pause back, and does not do so twice.
    int resumes = 0;
    connect(app.get(), &QmlAppController::monitoringChanged, this, [&] {
        if (!app->monitoringPaused()) {
            ++resumes;
        }
    });
    app->startTachographFirmwareUpdate();
    QVERIFY(waitIdle(*app, 60000));
    QVERIFY2(app->firmwareUpdateStatus().startsWith(begins),
             qPrintable(app->firmwareUpdateStatus()));
    // The tachograph had already been written to, so this failure ends the update as finished,
    // unlike a refused image.
    QVERIFY(app->firmwareUpdateFinished());
    QCOMPARE(app->pauseDepth(), 0);
    QCOMPARE(resumes, 1);
    QVERIFY(app->closeBlockedReason().isEmpty());
}

void TestUpdateServices::transferWaitsForAScanInFlight()
{
    const QByteArray image = makeImage();
    publishImage(QStringLiteral("01020304"), image, m_signer->sign(image));
    auto app = makeController();
    bool scanning = true;
    // Stands for a scan that still holds the port. The controller asks again until the flag is
    // cleared.
    app->setScanInFlight([&scanning] { return scanning; });
    app->setConnectedDeviceForTest(m_tacho->portName(), QStringLiteral("01020303"));
    app->startFirmwareVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->firmwareUpdateAvailable(); }, 10000));
    app->startTachographFirmwareUpdate();
    QVERIFY(QTest::qWaitFor(
        [&app] {
            return app->firmwareUpdateStatus() ==
                   QStringLiteral("Ожидание освобождения COM/USB VCOM-порта...");
        },
        10000));
    // Longer than one moment of waiting, to show that the transfer stays back while the scan
    // lasts.
    QTest::qWait(400);
    QVERIFY(m_tacho->requests().isEmpty());
    // Clearing the flag is all that is needed. The waiting update goes on by itself to the
    // confirmed reset.
    scanning = false;
    QVERIFY(waitIdle(*app, 60000));
    QVERIFY(m_sim->resetConfirmed());
}

void TestUpdateServices::versionMismatchOverAShortWindow()
{
    const QByteArray image = makeImage();
    // Published 01020305; the restarted tachograph keeps naming 01020304.
    publishImage(QStringLiteral("01020305"), image, m_signer->sign(image));
    auto app = offeredUpdate(QStringLiteral("01020303"));
    QVERIFY(app->firmwareUpdateAvailable());
    app->startTachographFirmwareUpdate();
    QVERIFY(waitIdle(*app, 60000));
    // The text names 200 seconds although makeController() sets a window of 3000 ms, so the number
    // in it does not come from the timings.
    QCOMPARE(app->firmwareUpdateStatus(),
             QStringLiteral("За 200 секунд тахограф отвечал на 0x16, но версия ПО не совпала: "
                            "установлена 01020304, на сайте 01020305. Ovrant не может подтвердить "
                            "успешное обновление."));
    // Monitoring resumes after an unconfirmed update too.
    QCOMPARE(app->pauseDepth(), 0);
}

void TestUpdateServices::publishInstaller(const QString& link, const QByteArray& installer,
                                          const QByteArray& signature)
{
    // Puts a new body at the path that publishImage() uses too, so a test has either the firmware
    // or the installer on the page, whichever was published last.
    m_server->setBody(kPagePath, QStringLiteral("<a href='%1'>Скачать</a>").arg(link).toUtf8());
    // Resolves the link as a browser would, so the file is served where the controller will ask
    // for it. "files/a.run" ends up below the product page's own path, while "/d/a.run" starts at
    // the root of the site.
    const QUrl resolved =
        ovrant::updates::siteUrl(m_server->base(), kPagePath).resolved(QUrl(link));
    m_server->setBody(resolved.path(), installer);
    if (!signature.isNull()) {
        m_server->setBody(resolved.path() + QStringLiteral(".sig"), signature);
    }
}

void TestUpdateServices::programVersionCheck_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("available");
    QTest::newRow("relative, newer") << "files/Ovrant-Setup-2.6.0.1.run"
                                     << "2.6.0.1"
                                     << "обн." << true;
    QTest::newRow("equal") << "/d/Ovrant-Setup-2.5.0.189.run"
                           << "2.5.0.189"
                           << "акт." << false;
    QTest::newRow("lower") << "/d/Ovrant-Setup-2.5.0.100.run"
                           << "2.5.0.100"
                           << "нов." << false;
    QTest::newRow("small letters") << "/d/ovrant-setup-2.6.0.1.run"
                                   << "2.6.0.1"
                                   << "обн." << true;
    // The link has the right file name but is not HTTPS, so it is passed over as if the page had
    // none. The next row does the same with a foreign host name.
    QTest::newRow("http ignored") << "http://127.0.0.1/Ovrant-Setup-2.6.0.1.run"
                                  << ""
                                  << "" << false;
    QTest::newRow("other host ignored") << "https://localhost/Ovrant-Setup-2.6.0.1.run"
                                        << ""
                                        << "" << false;
}

void TestUpdateServices::programVersionCheck()
{
    QFETCH(QString, link);
    QFETCH(QString, version);
    QFETCH(QString, status);
    QFETCH(bool, available);
    m_server->setBody(kPagePath, QStringLiteral("<a href=\"%1\">x</a>").arg(link).toUtf8());
    auto app = makeController();
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([this] { return m_server->wasRequested(kPagePath); }, 10000));
    QTest::qWait(200);
    QCOMPARE(app->availableOvrantVersion(), version);
    QCOMPARE(app->ovrantUpdateStatus(), status);
    QCOMPARE(app->ovrantUpdateAvailable(), available);
    if (!available) {
        // Without an offered version the start must do nothing: the page stays the one request
        // made, and no state text appears.
        app->startOvrantUpdate();
        QTest::qWait(100);
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(app->ovrantUpdateState().isEmpty());
    }
}

void TestUpdateServices::installerIsStartedAndTheProgramQuits()
{
    const QString out = m_work.filePath(QStringLiteral("switches.txt"));
    // Removes what an earlier run may have left, because the file's existence is later taken as
    // proof that the installer ran.
    QFile::remove(out);
    // 100 bytes more than 1 MiB, which is enough to pass the minimum size that
    // refusedInstallerIsNotStarted() checks from below.
    const QByteArray installer = fakeInstaller(out, 1048576 + 100);
    publishInstaller(QStringLiteral("files/Ovrant-Setup-2.6.0.1.run"), installer,
                     m_signer->sign(installer));
    auto app = makeController();
    QElapsedTimer sinceStart;
    qint64 quitAt = -1;
    app->setQuitHandler([&] { quitAt = sinceStart.elapsed(); });
    qint64 launchedAt = -1;
    QStringList states;
    connect(app.get(), &QmlAppController::ovrantUpdateChanged, this, [&] {
        states << app->ovrantUpdateState();
        // Only the first appearance of this state is timed, as the signal may be sent again with
        // the text unchanged.
        if (app->ovrantUpdateState() == QStringLiteral("Установка обновления...") &&
            launchedAt < 0) {
            launchedAt = sinceStart.elapsed();
        }
    });
    // Started before the check, since both handlers above read this clock.
    sinceStart.start();
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    app->startOvrantUpdate();
    QVERIFY(QTest::qWaitFor([&quitAt] { return quitAt >= 0; }, 20000));
    QVERIFY2(app->ovrantUpdateState() == QStringLiteral("Установка обновления..."),
             qPrintable(app->ovrantUpdateState()));
    QVERIFY(states.contains(QStringLiteral("Загрузка обновления...")));
    // This text has a decimal point, while the firmware progress follows the locale and has a
    // comma.
    QVERIFY(states.contains(QStringLiteral("Загружено 1.0 МБ из 1.0 МБ")));
    QVERIFY(states.contains(QStringLiteral("Загрузка завершена. Подготовка установки...")));
    // The program leaves a moment after the launch, neither at once nor much later: between 250 ms
    // and 2 s.
    QVERIFY(quitAt - launchedAt >= 250);
    QVERIFY(quitAt - launchedAt < 2000);
    const QString saved = QDir(ovrant::storage::AppPaths::data())
                              .filePath(QStringLiteral("Updates/Ovrant-Setup-2.6.0.1.run"));
    // The installer and its signature are kept side by side in the Updates folder.
    QVERIFY(QFile::exists(saved));
    QVERIFY(QFile::exists(saved + QStringLiteral(".sig")));
    QVERIFY(QTest::qWaitFor([&out] { return QFile::exists(out); }, 10000));
    // The shell creates the file when it opens the redirection, before printf has written to it.
    // Reading at once could find it empty.
    QTest::qWait(100);
    QFile recorded(out);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The script has written one argument a line, so this compares the five switches and their
    // order.
    QCOMPARE(QString::fromUtf8(recorded.readAll()),
             QStringLiteral("/SILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n"
                            "/OVRANTUPDATE=1\n"));
}

void TestUpdateServices::refusedInstallerIsNotStarted_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("goodSignature");
    QTest::addColumn<QString>("state");
    // One byte below 1 MiB with a good signature, so the size alone is the reason for the refusal.
    // The other row is large enough but signed with a foreign key.
    QTest::newRow("1048575 bytes")
        << 1048575 << true << "Файл не похож на установщик Ovrant или повреждён";
    QTest::newRow("bad signature") << 1048676 << false << kInstallerRefused;
}

void TestUpdateServices::refusedInstallerIsNotStarted()
{
    QFETCH(int, size);
    QFETCH(bool, goodSignature);
    QFETCH(QString, state);
    const QByteArray installer = fakeInstaller(m_work.filePath(QStringLiteral("never.txt")), size);
    // The first row stands on an exact boundary, so the padding has to come out to the byte.
    QCOMPARE(installer.size(), size);
    publishInstaller(QStringLiteral("/d/Ovrant-Setup-2.6.0.2.run"), installer,
                     goodSignature ? m_signer->sign(installer)
                                   : m_signer->signWithOtherKey(installer));
    auto app = makeController();
    int starts = 0;
    bool quit = false;
    watchLaunch(*app, &starts, &quit);
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    app->startOvrantUpdate();
    QVERIFY(QTest::qWaitFor([&app, &state] { return app->ovrantUpdateState() == state; }, 10000));
    // Longer than the 250 ms that pass at least between a launch and the quit, so a late start or
    // quit would still be noticed.
    QTest::qWait(500);
    QCOMPARE(starts, 0);
    QVERIFY(!quit);
    QCOMPARE(app->ovrantUpdateState(), state);
}

void TestUpdateServices::brokenDownloadKeepsTheEarlierFile()
{
    const QString folder =
        QDir(ovrant::storage::AppPaths::data()).filePath(QStringLiteral("Updates"));
    QVERIFY(QDir().mkpath(folder));
    // The earlier file has the same name as the one about to be downloaded, so a download written
    // directly to its target would destroy it.
    const QString target = QDir(folder).filePath(QStringLiteral("Ovrant-Setup-2.6.0.3.run"));
    {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier installer");
    }
    m_server->setBody(kPagePath, QByteArray("<a href=\"/d/Ovrant-Setup-2.6.0.3.run\">x</a>"));
    TestResponse cut;
    cut.body = QByteArray(2 * 1048576, 'i');
    // The server promises 2 MiB and closes after 4096 bytes, which is a connection lost in the
    // middle of the transfer.
    cut.closeAfter = 4096;
    m_server->setResponse(QStringLiteral("/d/Ovrant-Setup-2.6.0.3.run"), cut);
    auto app = makeController();
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    app->startOvrantUpdate();
    QVERIFY(QTest::qWaitFor(
        [&app] {
            return app->ovrantUpdateState().startsWith(
                QStringLiteral("Ошибка загрузки обновления: "));
        },
        10000));
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The old content must survive unchanged: a partial download may not take the place of a
    // complete file.
    QCOMPARE(earlier.readAll(), QByteArray("earlier installer"));
    // Not retried in the same run.
    const qsizetype asked = m_server->requests().size();
    app->startOvrantUpdate();
    QTest::qWait(200);
    // The failed version is not asked for again while this controller lives, so the number of
    // requests stays the same.
    QCOMPARE(m_server->requests().size(), asked);
}

void TestUpdateServices::noLaunchWhileAWriteRuns()
{
    const QByteArray installer =
        fakeInstaller(m_work.filePath(QStringLiteral("later.txt")), 1048676);
    publishInstaller(QStringLiteral("/d/Ovrant-Setup-2.6.0.4.run"), installer,
                     m_signer->sign(installer));
    auto app = makeController();
    bool writing = true;
    app->addWriteInProgressSource([&writing] { return writing; });
    int starts = 0;
    bool quit = false;
    // The installer is run through the shell: six arguments are the script's path and the five
    // switches. Other arguments make the starter report a failure.
    app->setInstallerStarter([&starts](const QString& program, const QStringList& arguments) {
        ++starts;
        return program == QLatin1String("/bin/sh") && arguments.size() == 6;
    });
    app->setQuitHandler([&quit] { quit = true; });
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    app->startOvrantUpdate();
    QVERIFY(QTest::qWaitFor(
        [&app] {
            return app->ovrantUpdateState() ==
                   QStringLiteral("Установка начнётся после завершения записи");
        },
        10000));
    // The download and the check are finished by now, so the write in progress is what holds the
    // launch back.
    QTest::qWait(800);
    QCOMPARE(starts, 0);
    QVERIFY(!quit);
    // The waiting launch notices the end of the write by itself. The update is not started a
    // second time.
    writing = false;
    QVERIFY(QTest::qWaitFor([&quit] { return quit; }, 5000));
    QCOMPARE(starts, 1);
}

void TestUpdateServices::quitWaitsForAWriteBegunAfterTheStart()
{
    const QByteArray installer =
        fakeInstaller(m_work.filePath(QStringLiteral("late-write.txt")), 1048676);
    publishInstaller(QStringLiteral("/d/Ovrant-Setup-2.6.0.5.run"), installer,
                     m_signer->sign(installer));
    auto app = makeController();
    bool writing = false;
    app->addWriteInProgressSource([&writing] { return writing; });
    int starts = 0;
    bool quit = false;
    // A write (a certificate's, a calibration's) begins just as the installer starts.
    app->setInstallerStarter([&](const QString&, const QStringList&) {
        ++starts;
        // The flag is set inside the starter, after the controller has made its check before the
        // launch. This opens the gap between launch and quit that the test is about.
        writing = true;
        return true;
    });
    app->setQuitHandler([&quit] { quit = true; });
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    app->startOvrantUpdate();
    QVERIFY(QTest::qWaitFor([&starts] { return starts == 1; }, 20000));
    // Well past the usual moment of quitting, so a quit that ignored the new write would have been
    // seen.
    QTest::qWait(1000);
    QVERIFY(!quit);
    writing = false;
    QVERIFY(QTest::qWaitFor([&quit] { return quit; }, 5000));
    // The wait concerns the quit alone. The installer must not be launched again when the write
    // ends.
    QCOMPARE(starts, 1);
}

void TestUpdateServices::launchWaitsForAnImportOrAMerge_data()
{
    // True sends the package through a USB session with a scripted phone, and false imports it as
    // a file. The expected text names the one that is in progress.
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("wait");
    QTest::newRow("a package import")
        << false
        << QStringLiteral("Установка начнётся после завершения импорта пакета синхронизации");
    QTest::newRow("the merge of a USB session")
        << true
        << QStringLiteral(
               "Установка начнётся после завершения объединения данных USB-синхронизации");
}

// The installer quits the program: it waits for an import or a merge in
// progress, and says which.
void TestUpdateServices::launchWaitsForAnImportOrAMerge()
{
    QFETCH(bool, usb);
    QFETCH(QString, wait);
    const QByteArray installer =
        fakeInstaller(m_work.filePath(QStringLiteral("after-sync.txt")), 1048676);
    publishInstaller(QStringLiteral("/d/Ovrant-Setup-2.6.0.7.run"), installer,
                     m_signer->sign(installer));
    auto app = makeController();
    int starts = 0;
    bool quit = false;
    watchLaunch(*app, &starts, &quit);
    QmlSettingsController* settings = app->settings();
    QVERIFY(settings);
    // This installation's own package: the merge adds nothing.
    const ovrant::sync::SyncResult own = ovrant::sync::SynchronizationManager::exportPackage();
    QVERIFY2(own.ok, qPrintable(own.message));

    // Set up before the import begins, so that the import stops in the middle and stays there
    // until release().
    ovrant::test::HeldImport held;
    std::unique_ptr<ovrant::test::ScriptedPhone> phone;
    QString phoneId;
    if (!usb) {
        QVERIFY(settings->importSyncPackage(own.packagePath));
    } else {
        phone = std::make_unique<ovrant::test::ScriptedPhone>();
        SyncSeams seams = SyncSeams::system();
        // The phone's folder takes the place of a real USB connection. The path is copied into the
        // callable, which therefore does not refer to the phone object.
        seams.usbSetup = [root = phone->root()] { return ovrant::test::folderUsbSetup(root); };
        settings->setSyncSeams(seams);
        settings->setWorkshopName(QStringLiteral("Мастерская Тахограф"));
        settings->setWorkshopPost(QStringLiteral("420111"));
        settings->setWorkshopCity(QStringLiteral("Казань"));
        settings->setWorkshopStreet(QStringLiteral("ул. Баумана, д. 15/2"));
        settings->setWorkshopPhone(QStringLiteral("+7 (495) 123-45-67"));
        settings->setWorkshopMark(QStringLiteral("00012"));
        QVERIFY2(settings->startUsbSync(), qPrintable(settings->lastError()));
        // The identifier returned here is part of the name of every file exchanged: Request,
        // Result and Ack.
        phoneId = phone->join();
        QVERIFY(!phoneId.isEmpty());
        QVERIFY(QTest::qWaitFor([settings] { return settings->usbSyncPeerPending(); }, 10000));
        // The session goes on only when the user accepts the phone, so the test waits for the
        // question and answers it.
        settings->confirmUsbSyncPeer(true);
        QFile ownFile(own.packagePath);
        QVERIFY(ownFile.open(QIODevice::ReadOnly));
        QVERIFY(phone->put(QStringLiteral("Request_%1.osync").arg(phoneId), ownFile.readAll()));
    }
    // The update must not start before the import is known to be in progress. Otherwise the launch
    // could come first and the wait text would not appear.
    QVERIFY(held.waitUntilHeld());

    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    app->startOvrantUpdate();
    QVERIFY(QTest::qWaitFor([&app, &wait] { return app->ovrantUpdateState() == wait; }, 20000));
    QTest::qWait(800);
    QCOMPARE(starts, 0);
    QVERIFY(!quit);
    // Ends the hold, after which the import or merge completes and the launch follows once.
    held.release();
    QVERIFY(QTest::qWaitFor([&quit] { return quit; }, 10000));
    QCOMPARE(starts, 1);
    // The merge is over, but the session still expects the phone to read the result and
    // acknowledge it. Without the Ack file the last wait would run out.
    if (usb) {
        const QString result = QStringLiteral("Result_%1.txt").arg(phoneId);
        QVERIFY(QTest::qWaitFor([&] { return phone->names().contains(result); }, 10000));
        QVERIFY(phone->put(QStringLiteral("Ack_%1.txt").arg(phoneId), "OK|0|0"));
    }
    // The synchronization has to be idle before the phone and the held import go out of scope.
    QVERIFY(QTest::qWaitFor(
        [settings] { return !settings->syncBusy() && !settings->usbSyncActive(); }, 10000));
    QFile::remove(own.packagePath);
}

// The installer is saved and its signature checked on the job host: the
// interface thread is never held up for more than 50 ms meanwhile.
void TestUpdateServices::installerSaveAndCheckLeaveTheInterfaceFree()
{
    // 96 MiB make saving and hashing slow enough that doing either on the interface thread would
    // show as a gap well above the limit.
    const QByteArray installer =
        fakeInstaller(m_work.filePath(QStringLiteral("large.txt")), 96 * 1048576);
    const QString path = QStringLiteral("/d/Ovrant-Setup-2.6.0.6.run");
    publishInstaller(path, installer, m_signer->sign(installer));
    auto app = makeController();
    int starts = 0;
    watchLaunch(*app, &starts, nullptr);
    // From the moment the signature is asked (the installer is all in) to the start.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    bool measuring = false;
    QTimer ticker;
    // A tick every 5 ms runs on the interface thread. If that thread is blocked for 80 ms, the
    // next tick comes late and sees about 80 ms since the last one.
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, this, [&] {
        // A gap counts only if the tick before it was already in the measured stretch, so the
        // download itself is left out. The gap that ends with the launch is still included.
        if (measuring)
            longestGap = std::max(longestGap, sinceTick.elapsed());
        // Reaching the signature request shows that the installer has been received in full. From
        // then on only saving and checking remain before the start.
        measuring = starts == 0 && m_server->wasRequested(path + QStringLiteral(".sig"));
        sinceTick.restart();
    });
    app->startOvrantVersionCheck();
    QVERIFY(QTest::qWaitFor([&app] { return app->ovrantUpdateAvailable(); }, 10000));
    sinceTick.start();
    ticker.start();
    app->startOvrantUpdate();
    QVERIFY2(QTest::qWaitFor([&starts] { return starts == 1; }, 60000),
             qPrintable(app->ovrantUpdateState()));
    ticker.stop();
    qInfo("longest wait of the interface thread while saving and checking: %lld ms",
          static_cast<long long>(longestGap));
    QVERIFY2(longestGap <= 50, qPrintable(QString::number(longestGap)));
    const QString saved = QDir(ovrant::storage::AppPaths::data())
                              .filePath(QStringLiteral("Updates/Ovrant-Setup-2.6.0.6.run"));
    // The saved file has its full length, so the free thread was not the result of skipped work.
    QCOMPARE(QFileInfo(saved).size(), installer.size());
}

void TestUpdateServices::oversizedProductPageIsRefused_data()
{
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("read");
    // 2 MiB is 2097152 bytes. A page of exactly that size is read, and one byte more is refused.
    constexpr int kLimit = 2 * 1024 * 1024;
    for (const bool program : {false, true}) {
        const char* what = program ? "program" : "firmware";
        QTest::addRow("%s, at the limit", what) << program << true << kLimit << true;
        QTest::addRow("%s, one over", what) << program << true << kLimit + 1 << false;
        // Without an announced length the size cannot be known beforehand, so the limit has to act
        // on the bytes as they arrive.
        QTest::addRow("%s, one over without length", what)
            << program << false << kLimit + 1 << false;
        QTest::addRow("%s, 24 MiB without length", what)
            << program << false << 24 * 1024 * 1024 << false;
    }
}

void TestUpdateServices::oversizedProductPageIsRefused()
{
    QFETCH(bool, program);
    QFETCH(bool, announced);
    QFETCH(int, size);
    QFETCH(bool, read);
    TestResponse page;
    page.body = program ? QByteArray("<a href=\"/d/Ovrant-Setup-2.6.0.1.run\">x</a>")
                        : firmwarePage(QStringLiteral("0102ABCD"));
    // The link stays at the beginning and the spaces follow. It would be found even in a cut page,
    // so an oversized page has to be dropped as a whole and not merely shortened.
    page.body += QByteArray(size - page.body.size(), ' ');
    page.announceLength = announced;
    m_server->setResponse(kPagePath, page);
    auto app = makeController();
    app->setConnectedDeviceForTest(m_tacho->portName(), QStringLiteral("0102ABCC"));
    if (program)
        app->startOvrantVersionCheck();
    else
        app->startFirmwareVersionCheck();
    QVERIFY(QTest::qWaitFor([this] { return m_server->wasRequested(kPagePath); }, 10000));
    const auto found = [&app, program] {
        return program ? !app->availableOvrantVersion().isEmpty()
                       : !app->availableFirmwareVersion().isEmpty();
    };
    const QString category = program ? QStringLiteral("update") : QStringLiteral("firmware.update");
    // The refusal has no status text of its own here, so it is looked for in the log. init()
    // clears the log, so an entry found belongs to this row.
    const auto refused = [this, &category] {
        for (const QJsonObject& entry : m_log.entries(category)) {
            if (entry.value(QStringLiteral("message"))
                    .toString()
                    .contains(QStringLiteral("страница продукта больше 2 МиБ")))
                return true;
        }
        return false;
    };
    // Waits for either outcome, which lets a wrong result end the wait too. The two comparisons
    // then require exactly one of them.
    QVERIFY(QTest::qWaitFor([&] { return found() || refused(); }, 20000));
    QCOMPARE(found(), read);
    QCOMPARE(refused(), !read);
}

// The transport is checked again once the image is in: a tachograph gone
// while it downloaded is never written to.
void TestUpdateServices::transportLostDuringTheDownloadStopsBeforeTheTachograph()
{
    const QByteArray image = makeImage();
    publishImage(QStringLiteral("0102ABCD"), image, m_signer->sign(image));
    auto app = offeredUpdate(QStringLiteral("0102ABCC"));
    QVERIFY(app->firmwareUpdateAvailable());
    app->startTachographFirmwareUpdate();
    QVERIFY(app->firmwareUpdateRunning());
    // Called before the event loop runs again, so the download has begun but cannot have ended. An
    // empty port name stands for the lost tachograph.
    app->setConnectedDeviceForTest(QString(), QString());
    QVERIFY(waitIdle(*app));
    QVERIFY(
        m_server->wasRequested(QStringLiteral("/userfiles/tachographs/tacho_101_0102abcd.bin")));
    // The download runs to its end and the loss is found afterwards. The text says that no
    // transfer was begun, and the simulator confirms it.
    QCOMPARE(app->firmwareUpdateStatus(),
             QStringLiteral("Прямое COM/USB VCOM-подключение потеряно. Передача не начата."));
    QVERIFY(m_tacho->requests().isEmpty());
    QVERIFY(!m_sim->erased());
    QCOMPARE(app->pauseDepth(), 0);
}

OVRANT_GUI_TEST_MAIN(TestUpdateServices)
#include "tst_update_services.moc"
