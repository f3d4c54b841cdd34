// The download page over the real download controller and the simulated
// tachograph: the choice reaches the controller, "Выход" during a download
// stops it, leaves no block files, pops the page and resumes monitoring once;
// the two dialogs open from the page. With OVRANT_SHOT_DIR set, the page and
// its dialogs are also written there as PNGs.
#include "../no_devices.h"
#include "download_sim.h"
#include "gui_test_main.h"
#include "page_view.h"
#include "qml/ddd/ddd_controller.h"
#include "qml/download/download_controller.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"
#include "tacho_simulator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::QmlDownloadController;
using ovrant::qml::QmlSettingsController;
using ovrant::storage::AppPaths;
using ovrant::test::DownloadSim;
using ovrant::test::noDevices;
using ovrant::test::PageView;
using ovrant::test::TachoSimulator;

namespace {

// What the page reaches of the application controller.
class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* download READ download CONSTANT)
    Q_PROPERTY(QObject* ddd READ ddd CONSTANT)
    Q_PROPERTY(QObject* settings READ settings CONSTANT)
    Q_PROPERTY(bool monitoringBusy READ monitoringBusy NOTIFY monitoringChanged)

public:
    // The controller is borrowed; the test owns it and has closed the page before either object
    // goes away.
    explicit AppStandIn(QmlDownloadController* download) : m_download(download) {}
    QObject* download() const { return m_download; }
    QObject* ddd() const { return m_ddd; }
    // Stays null except in the decode test. The property is CONSTANT, so bindings are not told
    // about the change; the test sets it before the action that reads it.
    void setDdd(QObject* ddd) { m_ddd = ddd; }
    // This page gets no settings object; the port and speed reach the download through the
    // controller, which was given the settings directly.
    QObject* settings() const { return nullptr; }
    // Counts instead of resuming, so that tests can demand exactly one call on leaving the page
    // and none while another page lies above it.
    Q_INVOKABLE void resumeDeviceMonitoring() { ++resumed; }
    Q_INVOKABLE void pauseDeviceMonitoring() {}
    Q_INVOKABLE void writeDiagnosticLog(const QString&) {}
    // A scan job that still holds the port, as the application shows it.
    bool monitoringBusy() const { return m_monitoringBusy; }
    void setMonitoringBusy(bool busy)
    {
        // The value is stored before the signal, since the page reads the property again as soon
        // as it is notified.
        m_monitoringBusy = busy;
        emit monitoringChanged();
    }

    int resumed = 0;

signals:
    void monitoringChanged();

private:
    QmlDownloadController* m_download;
    QObject* m_ddd = nullptr;
    bool m_monitoringBusy = false;
};

// Names of the temporary files a running download keeps in its folder. A missing folder gives an
// empty list, so the result is the same before the first download and after a clean-up.
QStringList blockFiles()
{
    return QDir(AppPaths::downloadDirectory()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

} // namespace

class TestDownloadPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TachoSimulator> m_tacho;
    // Holds a reference to the simulator, so it is created after it and released before it.
    std::unique_ptr<DownloadSim> m_sim;
    std::unique_ptr<QmlSettingsController> m_settings;
    std::unique_ptr<QmlDownloadController> m_controller;
    std::unique_ptr<AppStandIn> m_app;
    std::unique_ptr<ovrant::qml::QmlDddController> m_ddd;
    std::unique_ptr<PageView> m_view;
    // Both belong to the view and are cleared together with it; the stack is kept to look at the
    // page on top after another one was pushed.
    QObject* m_stack = nullptr;
    QObject* m_page = nullptr;

    void shot(const QString& name) { m_view->shot(name); }
    QObject* child(const char* name) { return m_view->child(name); }
    int depth() const { return m_view->depth(); }
    void click(const char* name) { m_view->click(name); }

private slots:
    void init()
    {
        // Removes downloaded files and stored settings, so a test starts without the choices,
        // dates or files of the one before. The decode test relies on this too, because
        // QFile::copy does not overwrite.
        QDir(AppPaths::downloadDirectory()).removeRecursively();
        QFile::remove(AppPaths::database(QStringLiteral("SettingsDB.db")));
        m_tacho = std::make_unique<TachoSimulator>();
        QString error;
        // The port name used below exists only once the simulator has started.
        QVERIFY2(m_tacho->start(&error), qPrintable(error));
        m_sim = std::make_unique<DownloadSim>(*m_tacho);
        // noDevices() keeps the settings object from looking for real hardware.
        m_settings = std::make_unique<QmlSettingsController>(noDevices());
        m_settings->setDownloadPort(m_tacho->portName());
        m_settings->setDownloadStartBaud(921600);
        m_settings->setDownloadMaxBaud(921600);
        // The controller keeps working with the settings passed here, so cleanup() releases it
        // before them.
        m_controller = std::make_unique<QmlDownloadController>(m_settings.get(), nullptr);
        m_app = std::make_unique<AppStandIn>(m_controller.get());

        m_view = std::make_unique<PageView>();
        QVERIFY2(m_view->openOnStack(QStringLiteral("qrc:/qml/Ovrant/download/DownloadPage.qml"),
                                     m_app.get(), &error),
                 qPrintable(error));
        m_stack = m_view->stack();
        m_page = m_view->page();
        // Two entries: the stack's bottom item and the page on it. Leaving the page must bring the
        // depth back to 1.
        QCOMPARE(depth(), 2);
    }

    void cleanup()
    {
        // The page goes first because it is bound to everything below. The controller follows
        // before the settings and the simulator, so nothing that could still use the port outlives
        // them.
        m_view.reset();
        m_page = nullptr;
        m_stack = nullptr;
        m_controller.reset();
        m_app.reset();
        m_ddd.reset();
        m_settings.reset();
        m_sim.reset();
        m_tacho.reset();
    }

    void choicesFollowTheController()
    {
        QCOMPARE(m_page->property("pageTitle").toString(), QStringLiteral("Выгрузка"));
        // The card options stay hidden until a card is chosen.
        QCOMPARE(child("cardGroup")->property("visible").toBool(), false);
        QCOMPARE(m_page->property("narrowLayout").toBool(), false);
        QCOMPARE(child("downloadForm")->property("columns").toInt(), 2);
        shot(QStringLiteral("download_page"));

        click("needNkmBox");
        // Choosing one source locks out the others: with the first box ticked, the tachograph box
        // and its parts are disabled. It has to be unticked before the tachograph can be chosen,
        // which then locks the first box in turn.
        QCOMPARE(m_controller->needNkm(), true);
        QCOMPARE(child("needTachoBox")->property("enabled").toBool(), false);
        QCOMPARE(child("activitiesBox")->property("enabled").toBool(), false);
        click("needNkmBox");
        QCOMPARE(m_controller->needNkm(), false);
        click("needTachoBox");
        QCOMPARE(m_controller->needTacho(), true);
        QCOMPARE(child("needNkmBox")->property("enabled").toBool(), false);

        // The dates are editable in the period mode only, and reach the
        // controller when editing finishes.
        QCOMPARE(child("fromDateField")->property("enabled").toBool(), true);
        click("modeAll");
        QCOMPARE(m_controller->downloadMode(), QStringLiteral("all"));
        QCOMPARE(child("fromDateField")->property("enabled").toBool(), false);
        click("modeRange");
        QCOMPARE(m_controller->downloadMode(), QStringLiteral("range"));
        QObject* from = child("fromDateField");
        QCOMPARE(from->property("maximumLength").toInt(), 10);
        from->setProperty("text", QStringLiteral("01.02.2024"));
        // The text alone must not reach the controller, or half-typed dates would be taken over;
        // only editingFinished passes it on.
        QCOMPARE(m_controller->fromDate() == QStringLiteral("01.02.2024"), false);
        QVERIFY(QMetaObject::invokeMethod(from, "editingFinished"));
        QCOMPARE(m_controller->fromDate(), QStringLiteral("01.02.2024"));

        // A narrow window: one column of groups, two of buttons.
        m_view->view()->resize(700, 900);
        QTRY_COMPARE(m_page->property("narrowLayout").toBool(), true);
        QCOMPARE(child("downloadForm")->property("columns").toInt(), 1);
        shot(QStringLiteral("download_page_narrow"));
    }

    // A day the calendar lacks shows a red hint under the fields, and
    // "Выгрузка" refuses with it instead of downloading another period.
    void invalidDateShowsAHintAndIsRefused()
    {
        QObject* hint = child("dateHint");
        QObject* from = child("fromDateField");
        QCOMPARE(hint->property("visible").toBool(), false);
        // 2024 is a leap year, but February still ends on the 29th. The hint reacts to the text
        // itself, before editing has finished.
        from->setProperty("text", QStringLiteral("31.02.2024"));
        QTRY_COMPARE(hint->property("visible").toBool(), true);
        QVERIFY(QMetaObject::invokeMethod(from, "editingFinished"));
        click("startButton");
        QCOMPARE(m_controller->running(), false);
        QObject* status = child("statusLine");
        QTRY_COMPARE(status->property("visible").toBool(), true);
        QCOMPARE(status->property("text").toString(), QStringLiteral("Неверная дата: 31.02.2024"));
        // The rejected text stays in the field as typed, so the user can correct it.
        QCOMPARE(from->property("text").toString(), QStringLiteral("31.02.2024"));
        shot(QStringLiteral("download_page_bad_date"));
        // Gives a request sent by mistake time to reach the simulator before they are counted;
        // none at all may arrive.
        QTest::qWait(50);
        QCOMPARE(m_tacho->requests().size(), 0);
        from->setProperty("text", QStringLiteral("28.02.2024"));
        QTRY_COMPARE(hint->property("visible").toBool(), false);
    }

    // "Выгрузка" while a scan still holds the port waits for it to let go,
    // for one second at most.
    void startWaitsForTheScanToLetGo_data()
    {
        // The bounds frame the expected start. A scan ending after 300 ms must let the download
        // begin soon after, well before the one-second limit; with -1 the limit itself ends the
        // wait, so the start falls near 1000 ms. The minimums lie 20 and 50 ms lower to allow for
        // timer tolerance, the maximums leave room for a slow machine.
        QTest::addColumn<int>("scanEndsAfterMs"); // -1: never
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("scan ends") << 300 << 280 << 900;
        QTest::newRow("scan holds on") << -1 << 950 << 2500;
    }

    void startWaitsForTheScanToLetGo()
    {
        QFETCH(int, scanEndsAfterMs);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        m_app->setMonitoringBusy(true);
        if (scanEndsAfterMs >= 0)
            QTimer::singleShot(scanEndsAfterMs, m_app.get(),
                               [this] { m_app->setMonitoringBusy(false); });
        QElapsedTimer clock;
        clock.start();
        click("startButton");
        // Still waiting: the click returns without having started the download.
        QCOMPARE(m_controller->running(), false);
        // Nothing was chosen, so the job may start and fail between two polls. A non-empty error
        // therefore also counts as a start, besides a running or living job.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->running() || m_controller->jobAlive() ||
                                     !m_controller->lastError().isEmpty(),
                                 5000);
        const qint64 startedAt = clock.elapsed();
        QVERIFY2(startedAt >= minMs && startedAt <= maxMs, qPrintable(QString::number(startedAt)));
        // The job has to be over before cleanup() takes the objects apart.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->running() && !m_controller->jobAlive(), 20000);
    }

    void failureStaysInTheStatusLine()
    {
        // Nothing chosen: the workflow refuses before it touches the port.
        QObject* status = child("statusLine");
        QCOMPARE(status->property("visible").toBool(), false);
        click("startButton");
        QTRY_VERIFY(!m_controller->running() && !m_controller->jobAlive());
        QCOMPARE(status->property("visible").toBool(), true);
        QVERIFY(status->property("text").toString().startsWith(
            QStringLiteral("Ошибка выгрузки: Не выбраны данные для выгрузки: ")));
        // The log may be empty, but if it has text, its last line must be complete.
        QVERIFY(m_page->property("logText").toString().isEmpty() ||
                m_page->property("logText").toString().endsWith(QLatin1Char('\n')));
        // The refusal came before any exchange with the device.
        QCOMPARE(m_tacho->requests().size(), 0);
        shot(QStringLiteral("download_page_failed"));
    }

    void successHidesTheStatusLine()
    {
        // The simulator answers only with what is set here. The four optional parts are switched
        // off below, so the download stays short.
        m_sim->setBlock(0x01, QByteArray(430, 'o'));
        m_sim->setBlock(0x81, QByteArray(40, 'n'));
        m_controller->setNeedTacho(true);
        m_controller->setRequestActivities(false);
        m_controller->setRequestEvents(false);
        m_controller->setRequestDetailedSpeed(false);
        m_controller->setRequestTechnicalData(false);
        click("startButton");
        // Checked right after the click, while the job runs: a second start and a change of folder
        // are blocked, but the file list and the way out stay open.
        QCOMPARE(child("startButton")->property("enabled").toBool(), false);
        QCOMPARE(child("folderButton")->property("enabled").toBool(), false);
        QCOMPARE(child("filesButton")->property("enabled").toBool(), true);
        QCOMPARE(child("exitButton")->property("enabled").toBool(), true);
        // running alone is not enough: the result is read once the job itself has ended too.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->running() && !m_controller->jobAlive(), 20000);
        QVERIFY2(m_controller->lastError().isEmpty(), qPrintable(m_controller->lastError()));
        QCOMPARE(child("statusLine")->property("visible").toBool(), false);
        QCOMPARE(child("downloadProgress")->property("value").toDouble(), 100.0);
        QVERIFY(!m_page->property("logText").toString().isEmpty());

        // The new file is in the file dialog, selected, with its details.
        click("filesButton");
        QObject* dialog = child("dddFileDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The dialog must preselect the file just written, so its path is compared with the
        // controller's outputPath.
        const QVariantMap selected = dialog->property("selectedFile").toMap();
        QCOMPARE(selected.value("path").toString(), m_controller->outputPath());
        QCOMPARE(selected.value("kind").toString(), QStringLiteral("Данные тахографа"));
        shot(QStringLiteral("download_files_dialog"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    }

    void exitDuringADownload()
    {
        m_sim->setBlock(0x01, QByteArray(430, 'o'));
        m_sim->setBlock(0x03, QByteArray(300, 'e'));
        // 400 answers of 25 ms each hold this block back for 400 × 25 = 10000 ms, long enough for
        // "Выход" to arrive in the middle of the download.
        m_sim->setPending(0x03, 400, 25); // ten seconds of "answer pending"
        m_controller->setNeedTacho(true);
        m_controller->setRequestActivities(false);
        m_controller->setRequestDetailedSpeed(false);
        m_controller->setRequestTechnicalData(false);
        click("startButton");
        // Waits for a temporary file to exist; otherwise the later check that none is left would
        // prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!blockFiles().isEmpty(), 10000);
        QVERIFY(m_controller->running());
        QElapsedTimer sinceExit;
        sinceExit.start();
        click("exitButton");
        // Less than the ten seconds the pending answers take, so leaving has to interrupt the wait
        // and not sit it out.
        QVERIFY(sinceExit.elapsed() < 8000);
        // Checked without retry: the click returns only after the job has stopped, so nothing uses
        // the port when monitoring resumes.
        QCOMPARE(m_controller->running(), false);
        QCOMPARE(m_controller->jobAlive(), false);
        QCOMPARE(m_controller->statusText(),
                 QStringLiteral("Ошибка выгрузки: Выгрузка остановлена"));
        QCOMPARE(blockFiles(), QStringList());
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(m_app->resumed, 1);
        // A stopped download must not be recorded as the last one; the settings were emptied in
        // init(), so the date is still blank.
        QCOMPARE(m_controller->lastDownloadDate(), QString());
    }

    void pinDialogBeforeAnExternalCard()
    {
        m_controller->setNeedCard(true);
        m_controller->setExternalCard(true);
        // With an external card the click only opens the question. Nothing runs before the PIN is
        // entered, and cancelling leaves the controller idle.
        click("startButton");
        QObject* dialog = child("pinDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(m_controller->running(), false);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Введите ПИН карты"));
        shot(QStringLiteral("download_pin_dialog"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QCOMPARE(m_controller->running(), false);
        // Back closes like "Выход": monitoring resumes once.
        QVERIFY(QMetaObject::invokeMethod(m_page, "backRequested"));
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(m_app->resumed, 1);
    }

    // "Расшифровать": the file goes to the data-file controller and its page
    // is pushed above the download page, which keeps the monitoring to
    // resume itself.
    void decodeOpensTheDataFilePage()
    {
        // Created only here, as no other test opens the data-file page; cleanup() releases it
        // after the view that shows it.
        m_ddd = std::make_unique<ovrant::qml::QmlDddController>();
        m_app->setDdd(m_ddd.get());
        const QString source =
            QDir(ovrant::test::fixturesDir()).filePath("real/vu-gen1-30days-activity.ddd");
        QVERIFY2(QFileInfo::exists(source), qPrintable(source));
        // init() removed the folder, so it has to be made again before the copy. The copy is then
        // the only data file in it and the one the dialog selects.
        QVERIFY(QDir().mkpath(AppPaths::downloadDirectory()));
        const QString copy = QDir(AppPaths::downloadDirectory()).filePath("vu.ddd");
        QVERIFY(QFile::copy(source, copy));

        click("filesButton");
        QObject* dialog = child("dddFileDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("selectedFile").toMap().value("path").toString(),
                 QFileInfo(copy).absoluteFilePath());
        QVERIFY(QMetaObject::invokeMethod(dialog, "decode"));
        QCOMPARE(dialog->property("actionError").toString(), QString());
        // The third entry is the data-file page. It is on the stack when the call returns, while
        // the dialog may still be closing and the file is still being read.
        QCOMPARE(depth(), 3);
        QObject* top = m_stack->property("currentItem").value<QObject*>();
        QVERIFY(top);
        // The page below still owes the resume. If the upper page resumed as well, monitoring
        // would start while the download page is open.
        QCOMPARE(top->property("resumeMonitoringOnClose").toBool(), false);
        QTRY_VERIFY(!dialog->property("opened").toBool());
        // Reading goes on in the background; waiting for its end also keeps cleanup() from
        // destroying a busy controller.
        QTRY_VERIFY_WITH_TIMEOUT(!m_ddd->busy(), 60000);
        QCOMPARE(m_ddd->filePath(), QFileInfo(copy).absoluteFilePath());
        QCOMPARE(m_app->resumed, 0);
    }
};

// The moc include below is needed because the Q_OBJECT classes live in this source file and have
// no header for the build to process.
OVRANT_WIDGETS_TEST_MAIN(TestDownloadPage)
#include "tst_download_page.moc"
