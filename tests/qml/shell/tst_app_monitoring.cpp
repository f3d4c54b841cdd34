/*
 * Runs the controller's port monitoring against scripted ports and injected device events, and
 * checks which ports are probed, in what order, when, and what the status line says meanwhile. A
 * test scripts the ports, makes the controller with them as its sources, and starts monitoring
 * with initializeAfterUi; it then waits on monitoringBusy or on the recorded probe calls. Holding
 * a probe open lets a test bring a pause, a rescan or plug events into a running scan. One test
 * uses the system's probe on a simulated tachograph instead. The fakes must outlive the controller
 * that uses them.
 */
#include "bare_workstation.h"
#include "gui_test_main.h"
#include "identification_answer.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "qml/shell/port_names.h"
#include "qml_test_log.h"
#include "scripted_ports.h"
#include "storage/app_paths.h"
#include "storage/settings_repository.h"
#include "tacho_simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

using ovrant::qml::QmlAppController;
using ovrant::test::InjectedEvents;
using ovrant::test::ScriptedPorts;

using Probes = QList<QPair<QString, int>>;

namespace {

const QString kScanning = QStringLiteral("Сканирование COM-портов...");
const QString kChecking = QStringLiteral("Проверка подключения к тахографу...");
const QString kRetrying = QStringLiteral("Повторная проверка подключения к тахографу...");
const QString kNotFound = QStringLiteral("Сканирование завершено: тахограф не найден");
// The outcome text of the periodic scan. A scan at start-up or at the user's request ends with
// kNotFound instead.
const QString kSearchGoesOn = QStringLiteral("Тахограф не найден · поиск продолжается");

// The status line's texts in order, from the moment it is made.
class StatusTrail : public QObject {
public:
    // The controller must already exist, and texts set before this point are not recorded. To
    // catch the first text, make the trail before initializeAfterUi.
    explicit StatusTrail(QmlAppController* app) : m_app(app)
    {
        // The text is read while the signal is delivered, so one that is soon replaced is still
        // kept. Equal texts in a row are kept as well, which lets the tests count retries. With
        // this as context, the connection ends with the trail.
        connect(app, &QmlAppController::statusChanged, this,
                [this] { m_texts << m_app->statusMessage(); });
    }
    QStringList texts() const { return m_texts; }
    int count(const QString& text) const { return int(m_texts.count(text)); }
    void clear() { m_texts.clear(); }

private:
    QmlAppController* m_app;
    QStringList m_texts;
};

} // namespace

class TestAppMonitoring : public QObject {
    Q_OBJECT

private:
    ovrant::test::TestLog m_log;
    // Made anew in init and deleted in cleanup, so no script, hold or call record passes from one
    // test to the next.
    ScriptedPorts* m_ports = nullptr;
    InjectedEvents* m_events = nullptr;

    // The default interval of a minute keeps the periodic tick out of a test; tests of the tick
    // pass a short one. The sources are set before the caller starts monitoring, so that the first
    // scan already uses them.
    std::unique_ptr<QmlAppController> makeApp(int monitorIntervalMs = 60000)
    {
        auto app = std::make_unique<QmlAppController>(QStringList{"ovrant"}, nullptr);
        app->setMonitoringSources(m_ports->sources(m_events, monitorIntervalMs));
        return app;
    }

    // Made, started and settled on a tachograph at port/baud.
    std::unique_ptr<QmlAppController> appWithDevice(const QString& port, int baud,
                                                    int monitorIntervalMs = 60000)
    {
        // The answer has to be scripted before the start, because the first scan is the one that
        // must find the device.
        m_ports->answerOn(port, baud);
        auto app = makeApp(monitorIntervalMs);
        app->initializeAfterUi();
        // Waits for the find and for idleness, since the device can be known before its scan has
        // ended. On a timeout the caller gets null and must check for it.
        if (!QTest::qWaitFor([&] { return app->deviceFound() && !app->monitoringBusy(); }))
            return nullptr;
        return app;
    }

private slots:
    void initTestCase()
    {
        ovrant::test::useBareWorkstation();
        QVERIFY(m_log.start());
    }

    void cleanupTestCase() { m_log.stop(); }

    void init()
    {
        ovrant::test::dropSettingsStore();
        // The tests count log entries, so those of earlier tests and data rows have to go.
        m_log.clear();
        m_ports = new ScriptedPorts;
        m_events = new InjectedEvents;
        m_ports->setPorts({"ttyS0", "ttyS1"});
    }

    void cleanup()
    {
        // Every controller of a test has gone by now, with its watcher.
        delete m_ports;
        delete m_events;
    }

    // A rescan, a pause and a resume before initializeAfterUi must all stay without effect.
    void nothingScansBeforeTheWindowIsUp()
    {
        auto app = makeApp();
        app->rescan();
        app->pauseDeviceMonitoring();
        app->resumeDeviceMonitoring();
        // Longer than the one second after which a resume rechecks, so a recheck started by
        // mistake would be seen.
        QTest::qWait(1200);
        QVERIFY(m_ports->calls().isEmpty());
        QVERIFY(!app->monitoringBusy());
    }

    // The speed is the outer loop: every port is tried at 115200 before any is tried at 9600, and
    // 10400 comes last. The preferred port leads each round, so ttyS1 gives ttyS1, ttyS0, ttyS1,
    // ttyS0 and so on.
    void theFirstScanProbesEveryPortAtEverySpeed_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<Probes>("expected");
        QTest::newRow("preferred port first")
            << QStringList{"ttyS0", "ttyS1"} << "ttyS1"
            << Probes{{"ttyS1", 115200}, {"ttyS0", 115200}, {"ttyS1", 9600},
                      {"ttyS0", 9600},   {"ttyS1", 10400},  {"ttyS0", 10400}};
        QTest::newRow("absent preferred port never probed")
            << QStringList{"ttyS0", "ttyS1"} << "ttyS7"
            << Probes{{"ttyS0", 115200}, {"ttyS1", 115200}, {"ttyS0", 9600},
                      {"ttyS1", 9600},   {"ttyS0", 10400},  {"ttyS1", 10400}};
        // No probe runs, yet the status line must still pass through the scanning text to the
        // not-found text.
        QTest::newRow("no ports") << QStringList{} << "ttyS0" << Probes{};
    }

    void theFirstScanProbesEveryPortAtEverySpeed()
    {
        QFETCH(QStringList, ports);
        QFETCH(QString, preferred);
        QFETCH(Probes, expected);
        m_ports->setPorts(ports);
        auto app = makeApp();
        // The preferred port is the calibration port from the settings; it is set before the start
        // because the first scan reads it.
        app->settings()->setCalibrationPort(preferred);
        StatusTrail trail(app.get());
        // monitoringBusy as each monitoringChanged shows it.
        QList<bool> busyShown;
        connect(app.get(), &QmlAppController::monitoringChanged, this,
                [&] { busyShown << app->monitoringBusy(); });
        app->initializeAfterUi();
        // Busy must show as soon as the call returns, before the event loop runs again, and the
        // actions are off until the outcome.
        QVERIFY(app->monitoringBusy());
        QVERIFY(!app->actionsEnabled());
        QTRY_VERIFY(!app->monitoringBusy());
        QCOMPARE(m_ports->probed(), expected);
        QCOMPARE(trail.texts(), (QStringList{QStringLiteral("Мониторинг COM-портов запущен"),
                                             kScanning, kNotFound}));
        QVERIFY(app->actionsEnabled());
        QVERIFY(!app->deviceFound());
        QVERIFY(!app->calibrationAvailable());
        // Busy at the start; idle at the outcome and again at the job's end.
        QCOMPARE(busyShown, (QList<bool>{true, false, false}));
        // No retries at start-up: nothing follows.
        QTest::qWait(1200);
        QCOMPARE(m_ports->probed(), expected);
    }

    // A port without a scheme counts as serial; the others are sorted by the scheme before the
    // colon.
    void aFailedProbeIsLoggedByPortKind_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("category");
        QTest::newRow("serial") << "ttyUSB0"
                                << "serial.probe";
        QTest::newRow("usb") << "USB://1a86:7523"
                             << "usb.probe";
        QTest::newRow("tcp bridge") << "tcp://10.0.0.5:4001"
                                    << "tcp.bridge.probe";
        QTest::newRow("bluetooth") << "bt://00:11:22:33:44:55"
                                   << "bluetooth.probe";
    }

    void aFailedProbeIsLoggedByPortKind()
    {
        QFETCH(QString, port);
        QFETCH(QString, category);
        m_ports->setPorts({port});
        auto app = makeApp();
        app->initializeAfterUi();
        QTRY_VERIFY(!app->monitoringBusy());
        // One silent port at three speeds gives three entries, and the one at index 1 belongs to
        // the second speed, 9600.
        QTRY_COMPARE(m_log.entries(category).size(), 3);
        const QList<QJsonObject> entries = m_log.entries(category);
        QCOMPARE(entries.at(1).value("message").toString(),
                 QStringLiteral("Проверка %1 на скорости 9600 неуспешна: read: timeout").arg(port));
        QCOMPARE(entries.at(1).value("operation").toString(), QStringLiteral("probe-failed"));
        // The failure must appear under its own category alone.
        for (const char* other :
             {"serial.probe", "usb.probe", "tcp.bridge.probe", "bluetooth.probe"}) {
            if (category != QLatin1String(other))
                QVERIFY2(m_log.entries(other).isEmpty(), other);
        }
    }

    // An idle workstation scans its silent ports every tick: the details of
    // a scan are logged when its outcome is new, not again for each repeat.
    void anIdleScanThatRepeatsItselfIsLoggedOnce()
    {
        // One port means three probes a scan, which is the unit of the counts below.
        m_ports->setPorts({"ttyS0"});
        auto app = makeApp(200);
        app->initializeAfterUi();
        // Twelve calls are four scans of three probes, so the same outcome has come up several
        // times.
        QTRY_VERIFY_WITH_TIMEOUT(m_ports->calls().size() >= 12, 10000);
        QTRY_VERIFY(!app->monitoringBusy());
        // Counts failures alone, because the summary of the repeats is logged in the same
        // category.
        const auto failed = [this] {
            int count = 0;
            for (const QJsonObject& entry : m_log.entries("serial.probe"))
                count += entry.value("operation").toString() == "probe-failed";
            return count;
        };
        QCOMPARE(failed(), 3);
        // No summary yet either: the count of repeats is written when a new outcome ends them.
        QVERIFY(m_log.entries("serial.probe").size() == 3);

        // A port plugged in: a new outcome, logged whole, after the count of
        // the repeats it ends.
        const qsizetype before = m_ports->calls().size();
        m_ports->setPorts({"ttyS0", "ttyS1"});
        // Two ports at three speeds make a full scan of six probes.
        QTRY_VERIFY_WITH_TIMEOUT(m_ports->calls().size() >= before + 6, 10000);
        // Three failures from the first scan and six from the scan with the new port. The repeats
        // in between add none.
        QTRY_COMPARE(failed(), 9);
        bool summed = false;
        for (const QJsonObject& entry : m_log.entries("serial.probe"))
            summed |= entry.value("operation").toString() == "repeated" &&
                      entry.value("message").toString().contains("повторено");
        QVERIFY(summed);
    }

    void scanPortsOffEnablesTheActionsWithoutScanning()
    {
        auto app = makeApp(200);
        // Has to be switched off before the start, which would otherwise begin a scan.
        app->settings()->setScanPorts(false);
        app->initializeAfterUi();
        QVERIFY(app->actionsEnabled());
        QVERIFY(!app->monitoringBusy());
        // Room for about three ticks of 200 ms, so this also shows that the periodic tick doesn't
        // scan.
        QTest::qWait(600);
        QVERIFY(m_ports->calls().isEmpty());
        QVERIFY(!app->deviceFound());
        QVERIFY(!app->calibrationAvailable());
        QVERIFY(!app->downloadAvailable());
    }

    // The pause when a page opens never holds the interface thread: the
    // watcher's wait is interrupted and a scan is only told to stop.
    void pauseReturnsAtOnce_data()
    {
        QTest::addColumn<bool>("scanHeld");
        QTest::newRow("between scans") << false;
        QTest::newRow("during a probe") << true;
    }

    void pauseReturnsAtOnce()
    {
        QFETCH(bool, scanHeld);
        // The hold must be in place before the start, or the first probe could be over before the
        // test looks.
        if (scanHeld)
            m_ports->hold();
        auto app = makeApp();
        app->initializeAfterUi();
        if (scanHeld)
            QTRY_VERIFY(m_ports->probeWaiting());
        else
            QTRY_VERIFY(!app->monitoringBusy());
        // Three rounds, since a single pause might by luck meet the watcher at the end of a wait
        // step. Resuming at the end of each round gives the next one a running watcher to pause.
        for (int round = 0; round < 3; ++round) {
            QTest::qWait(170); // somewhere inside the watcher's wait step
            QElapsedTimer timer;
            timer.start();
            app->pauseDeviceMonitoring();
            // The limit is well below the 170 ms spent in the wait step, and a held probe would
            // not end by itself at all. A pause that waited for a probe would fail here.
            QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
            app->resumeDeviceMonitoring();
        }
        if (scanHeld)
            m_ports->release();
    }

    void theTickRechecksTheKnownPortAlone()
    {
        // The interval of 1500 ms leaves time to clear the calls and attach the trail before the
        // first tick.
        auto app = appWithDevice("ttyS1", 9600, 1500);
        QVERIFY(app);
        const QString status = app->statusMessage();
        QCOMPARE(status, QStringLiteral("Обнаружен тахограф на порту ttyS1"));
        m_ports->clearCalls();
        StatusTrail trail(app.get());
        QTRY_VERIFY_WITH_TIMEOUT(!m_ports->calls().isEmpty(), 2500);
        QTRY_VERIFY(!app->monitoringBusy());
        // One probe at the known port and rate: neither ttyS0 nor another speed is tried while the
        // device answers.
        QCOMPARE(m_ports->probed(), (Probes{{"ttyS1", 9600}}));
        // A recheck that succeeds leaves the status line alone, so the text of the find stays.
        QVERIFY(trail.texts().isEmpty());
        QVERIFY(app->deviceFound());
    }

    void theTickScansEverythingWithoutADevice()
    {
        m_ports->setPorts({"ttyS0"});
        auto app = makeApp(1500);
        app->initializeAfterUi();
        QTRY_VERIFY(!app->monitoringBusy());
        m_ports->clearCalls();
        StatusTrail trail(app.get());
        // Three calls are one complete scan of the single port.
        QTRY_VERIFY_WITH_TIMEOUT(m_ports->calls().size() == 3, 2500);
        QTRY_VERIFY(!app->monitoringBusy());
        // The periodic scan keeps the last outcome on the status line, at its
        // start and at its end, and never says it is scanning.
        QCOMPARE(trail.texts(), (QStringList{kSearchGoesOn, kSearchGoesOn}));
        QCOMPARE(app->statusMessage(), kSearchGoesOn);
        // A scan the user asks for announces itself again, and its outcome.
        trail.clear();
        app->rescan();
        QTRY_VERIFY(trail.count(kNotFound) == 1);
        // Only the first three texts are compared, because a later tick may already have added its
        // own.
        QCOMPARE(trail.texts().mid(0, 3),
                 (QStringList{QStringLiteral("Ручной запуск сканирования COM-портов..."), kScanning,
                              kNotFound}));
    }

    // After a resume the known device gets one recheck and two retries, and is forgotten when the
    // last one fails.
    void aSilentDeviceAfterAResumeGetsTwoRetries()
    {
        auto app = appWithDevice("ttyS1", 115200);
        QVERIFY(app);
        app->pauseDeviceMonitoring();
        m_ports->silenceAll();
        m_ports->clearCalls();
        StatusTrail trail(app.get());
        QElapsedTimer sinceResume;
        sinceResume.start();
        app->resumeDeviceMonitoring();
        QTRY_VERIFY_WITH_TIMEOUT(trail.count(kNotFound) == 1, 5000);
        // The recheck comes 1000 ms after the resume and the retries 750 ms apart: 1000 + 2 * 750
        // = 2500, less 50 ms of tolerance for timers.
        QVERIFY(sinceResume.elapsed() >= 1000 + 2 * 750 - 50);
        // Three probes but two retry texts: the first recheck runs unannounced, and each failure
        // with a retry left says so.
        QCOMPARE(trail.texts(), (QStringList{kRetrying, kRetrying, kNotFound}));
        // Retries stay on the known port and rate; a full scan would have shown ttyS0 or other
        // speeds.
        QCOMPARE(m_ports->probed(),
                 (Probes{{"ttyS1", 115200}, {"ttyS1", 115200}, {"ttyS1", 115200}}));
        const QList<ovrant::test::ProbeCall> calls = m_ports->calls();
        // 750 ms between probes, less 10 ms for the timers' precision.
        QVERIFY(calls.at(1).atMs - calls.at(0).atMs >= 740);
        QVERIFY(calls.at(2).atMs - calls.at(1).atMs >= 740);
        QVERIFY(!app->deviceFound());
        QCOMPARE(app->connectedTacho(), QStringLiteral("Не подключено"));
        QVERIFY(app->actionsEnabled());
    }

    void aFindDuringTheRetriesEndsThem()
    {
        auto app = appWithDevice("ttyS1", 115200);
        QVERIFY(app);
        app->pauseDeviceMonitoring();
        m_ports->silenceAll();
        StatusTrail trail(app.get());
        app->resumeDeviceMonitoring();
        QTRY_VERIFY_WITH_TIMEOUT(trail.count(kRetrying) == 1, 3000);
        // The retry text appears when the recheck has failed and before the retry runs, so the
        // answer scripted here is met by the first retry.
        m_ports->answerOn("ttyS1", 115200);
        const int before = int(m_ports->calls().size());
        QTRY_VERIFY_WITH_TIMEOUT(m_ports->calls().size() == before + 1, 2000);
        QTRY_VERIFY(!app->monitoringBusy());
        QVERIFY(app->deviceFound());
        // The retry that was left is gone: the next failure forgets at once.
        m_ports->silenceAll();
        app->rescan();
        QTRY_VERIFY(!app->monitoringBusy());
        // Longer than the 750 ms between retries. Had the find left the second retry in place, it
        // would run now and add another retry text.
        QTest::qWait(1000);
        QCOMPARE(trail.count(kRetrying), 1);
        QCOMPARE(app->statusMessage(), kNotFound);
    }

    void aManualRescanAbandonsTheScanInFlight()
    {
        m_ports->hold();
        auto app = makeApp();
        app->initializeAfterUi();
        QTRY_VERIFY(m_ports->probeWaiting());
        // Scripted while the first probe is held, so that probe too would report a find once
        // released.
        m_ports->answerOn("ttyS0", 115200);
        StatusTrail trail(app.get());
        const qint64 rescanAt = m_ports->nowMs();
        app->rescan();
        // The scanning text is still absent, because the new scan can't start until the old one
        // has ended.
        QCOMPARE(trail.texts(),
                 QStringList{QStringLiteral("Ручной запуск сканирования COM-портов...")});
        QVERIFY(app->monitoringBusy());
        QTRY_VERIFY(m_ports->sawStop()); // the held probe was told to stop
        m_ports->release();
        // The old probe saw a tachograph, but its scan was abandoned: the
        // new one starts 250 ms after the old one ended.
        QTRY_VERIFY(m_ports->calls().size() >= 2);
        QCOMPARE(m_ports->calls().size(), 2);
        const QList<ovrant::test::ProbeCall> calls = m_ports->calls();
        // Measured from the request, which precedes the old scan's end, so the 250 ms pause must
        // be contained in it; 240 allows for the timers.
        QVERIFY2(calls.at(1).atMs - rescanAt >= 240,
                 qPrintable(QString::number(calls.at(1).atMs - rescanAt)));
        // The new scan begins again with the first port. Had the old scan gone on, the second call
        // would have been to ttyS1.
        QCOMPARE(calls.at(1).port, QStringLiteral("ttyS0"));
        QTRY_VERIFY(app->deviceFound());
        QCOMPARE(trail.texts().value(1), kScanning);
    }

    void aPauseAndResumeDuringAScanIgnoreItsResults()
    {
        // The held probe ignores the stop and stays open until released, so the old scan is still
        // running when the recheck falls due.
        m_ports->setHeedStop(false);
        m_ports->hold();
        auto app = makeApp();
        app->initializeAfterUi();
        QTRY_VERIFY(m_ports->probeWaiting());
        // Once released, the held probe finds a tachograph.
        m_ports->answerOn("ttyS0", 115200);
        app->pauseDeviceMonitoring();
        app->resumeDeviceMonitoring();
        QTRY_VERIFY(m_ports->sawStop());
        // Longer than the second between a resume and its recheck.
        QTest::qWait(1300); // the recheck after the resume waits as pending
        // The recheck is due but has not probed: two scans must not run at once.
        QCOMPARE(m_ports->calls().size(), 1);
        QVERIFY(app->monitoringBusy());
        StatusTrail trail(app.get());
        m_ports->release();
        QTRY_VERIFY(!app->monitoringBusy());
        // To be checked right after the controller goes idle, because the follow-up starts about
        // 250 ms later and finds the device itself.
        QVERIFY(!app->deviceFound()); // the old scan's find is ignored
        QTRY_VERIFY(m_ports->calls().size() == 2);
        // Counted from the release, since the old scan can't have ended earlier.
        const qint64 gap = m_ports->calls().at(1).atMs - m_ports->releasedAtMs();
        QVERIFY2(gap >= 240, qPrintable(QString::number(gap)));
        QTRY_VERIFY(app->deviceFound());
        // The follow-up is the recheck that waited as pending, not a full scan.
        QCOMPARE(trail.texts().value(0), kChecking);
        QCOMPARE(trail.count(kScanning), 0);
    }

    // Requests that arrive during a scan are merged into at most one follow-up; the columns choose
    // its kind, or whether there is one.
    void plugRequestsDuringAScan_data()
    {
        QTest::addColumn<bool>("afterResume");
        QTest::addColumn<bool>("finds");
        QTest::addColumn<bool>("rescanFirst"); // a full scan asked for before the plug
        QTest::addColumn<QString>("followUp"); // empty: none
        QTest::newRow("full scans") << false << false << false << kScanning;
        QTest::newRow("rechecks after a resume") << true << false << false << kChecking;
        QTest::newRow("dropped after a find") << false << true << false << QString();
        // One full request among rechecks makes the follow-up a full scan,
        // whichever came last.
        QTest::newRow("a full request and rechecks") << true << false << true << kScanning;
    }

    void plugRequestsDuringAScan()
    {
        QFETCH(bool, afterResume);
        QFETCH(bool, finds);
        QFETCH(bool, rescanFirst);
        QFETCH(QString, followUp);
        m_ports->setPorts({"ttyS0"});
        // The abandoned probe stays held until the test lets it go.
        if (rescanFirst)
            m_ports->setHeedStop(false);
        auto app = makeApp();
        // After a resume the held probe belongs to a recheck, otherwise to the first full scan.
        // The plain scan therefore has to finish before the hold is set.
        if (afterResume) {
            app->initializeAfterUi();
            QTRY_VERIFY(!app->monitoringBusy());
            app->pauseDeviceMonitoring();
            m_ports->hold();
            app->resumeDeviceMonitoring();
        } else {
            m_ports->hold();
            app->initializeAfterUi();
        }
        // The two seconds cover the one-second delay between a resume and its recheck.
        QTRY_VERIFY_WITH_TIMEOUT(m_ports->probeWaiting(), 2000);
        // Scripted while the probe is held, so the find comes when the requests are already
        // waiting.
        if (finds)
            m_ports->answerOn("ttyS0", 115200);
        if (rescanFirst)
            app->rescan();
        m_events->push(3);
        QTest::qWait(300);
        StatusTrail trail(app.get());
        // The probe is still held, so nothing can run between this and the release, and the calls
        // recorded from here on come after the release.
        m_ports->clearCalls();
        m_ports->release();
        QTRY_VERIFY(!app->monitoringBusy());
        // The scans started until the follow-up's own outcome (a retry may
        // come after it).
        const auto outcomeAt = [&] {
            // Gives the index of the first outcome text, or -1 if none has come. The held scan
            // must not show its own failure while a follow-up waits: the starts collected below
            // would end before the follow-up's and the comparison would fail.
            const QStringList texts = trail.texts();
            for (int i = 0; i < texts.size(); ++i) {
                if (texts.at(i) == kRetrying || texts.at(i) == kNotFound)
                    return i;
            }
            return -1;
        };
        // Where no follow-up is due there is no text to wait for, so the test waits well beyond
        // the 250 ms after which one would start.
        if (followUp.isEmpty())
            QTest::qWait(800);
        else
            QTRY_VERIFY_WITH_TIMEOUT(outcomeAt() >= 0, 3000);
        QStringList starts;
        const QStringList texts = trail.texts();
        const int end = outcomeAt() >= 0 ? outcomeAt() : int(texts.size());
        for (int i = 0; i < end; ++i) {
            if (texts.at(i) == kScanning || texts.at(i) == kChecking)
                starts << texts.at(i);
        }
        // Exactly one start, however many requests the push caused.
        QCOMPARE(starts, followUp.isEmpty() ? QStringList() : QStringList{followUp});
        QCOMPARE(app->deviceFound(), finds);
        const QList<ovrant::test::ProbeCall> calls = m_ports->calls();
        if (followUp.isEmpty()) {
            QVERIFY(calls.size() <= 2); // the rest of the held scan only
        } else {
            QVERIFY(calls.size() > 2);
            // After the clearing, a held full scan of one port has two speeds left, at indexes 0
            // and 1, so index 2 is the follow-up's first probe. If the held job makes fewer, index
            // 2 lies later in the follow-up and the limit still holds.
            QVERIFY(calls.at(2).atMs - m_ports->releasedAtMs() >= 240);
        }
    }

    // The probe is not released here, so it ends only because the destructor tells it to stop.
    void destroyedDuringAProbeThatWaitsForItsStop()
    {
        m_ports->hold();
        auto app = makeApp();
        app->initializeAfterUi();
        QTRY_VERIFY(m_ports->probeWaiting());
        QElapsedTimer timer;
        timer.start();
        app.reset();
        QVERIFY(timer.elapsed() < 3000);
        QVERIFY(m_ports->sawStop());
        // After the stop the scan must not go on to the next speed or port.
        QCOMPARE(m_ports->calls().size(), 1);
        // Runs the event loop once more, so that anything still queued for the destroyed
        // controller would show here.
        QTest::qWait(50);
    }

    void theSimulatedTachographIsFound()
    {
        // The real probe over a pseudo-terminal; a tachograph answering at
        // 9600 baud, with its crypto module not activated.
        ovrant::test::TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        tacho.addHandler([](const ovrant::test::TachoRequest& request)
                             -> std::optional<ovrant::test::TachoReply> {
            // Silence at other rates makes the scan fail at 115200 and move on to 9600, as the
            // requests at the end confirm.
            if (request.lineBaud != 9600)
                return ovrant::test::TachoReply::silence();
            if (request.sid != 0x16)
                return std::nullopt;
            return ovrant::test::TachoReply::positive(
                0x56, ovrant::test::identificationAnswer(9600, 107));
        });
        // Keeps the system's probe and replaces the port list, the device events and the interval,
        // so the machine's own ports and plug events don't disturb the test.
        ovrant::qml::MonitoringSources sources = ovrant::qml::MonitoringSources::system();
        const QString port = tacho.portName();
        sources.portNames = [port] { return QStringList{port}; };
        sources.deviceEvents = m_events->factory();
        sources.monitorIntervalMs = 60000;
        QmlAppController app(QStringList{"ovrant"}, nullptr);
        app.setMonitoringSources(sources);
        app.initializeAfterUi();
        // Longer than the usual wait, since the probe at 115200 has to run into its real timeout
        // before 9600 is tried.
        QTRY_VERIFY_WITH_TIMEOUT(app.deviceFound(), 15000);
        QTRY_VERIFY(!app.monitoringBusy());
        // The simulator's port name may be a full path, while the controller shows and stores the
        // short form.
        const QString shown = ovrant::qml::displayPort(port);
        QCOMPARE(app.statusMessage(), QStringLiteral("Обнаружен тахограф на порту %1").arg(shown));
        QCOMPARE(app.connectedTacho(), QStringLiteral("Тахограф ЗЕФАЛ. Сер. №: 0102030405060708"));
        QVERIFY(app.calibrationAvailable());
        QVERIFY(app.downloadAvailable());
        ovrant::storage::SettingsRepository store;
        QCOMPARE(store.value("Ports", "CalibrationPortName"), shown);
        QCOMPARE(store.value("Ports", "DownloadPortName"), shown);
        QCOMPARE(store.value("Ports", "CalibrationPortBitrate"), QStringLiteral("9600"));
        QCOMPARE(store.value("Ports", "DownloadPortMaxBitrate"), QStringLiteral("9600"));
        // 115200 first, then 9600, where it answered.
        const QList<ovrant::test::TachoRequest> requests = tacho.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().lineBaud, 115200);
        QCOMPARE(requests.last().lineBaud, 9600);
        tacho.stop();
    }

    void aTachographFoundFirstHeadsTheSettingsPortList()
    {
        // The catalogue gathers the machine's own ports, which do not hold
        // the scripted one.
        m_ports->setPorts({"ttyZZ9"});
        auto app = appWithDevice("ttyZZ9", 115200);
        QVERIFY(app);
        QSignalSpy ports(app->settings(), SIGNAL(portsChanged()));
        // A port list gathered after the find could push the found port from the front. The wait
        // gives such a list time to arrive before the check.
        QTest::qWait(500);
        QCOMPARE(app->settings()->ports().value(0), QStringLiteral("ttyZZ9"));
    }
};

// As the test class is declared in this source file, its moc output has to be included below.
OVRANT_GUI_TEST_MAIN(TestAppMonitoring)
#include "tst_app_monitoring.moc"
