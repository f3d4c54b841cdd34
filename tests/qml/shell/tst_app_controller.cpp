/*
 * Drives QmlAppController through its public methods and checks what comes out: status texts,
 * signals, log entries and files in the data folder. Serial ports, the URL opener and the
 * write-in-progress checks are injected as functions, so a case decides what the controller sees.
 * Cases build their own controllers, but the settings store, the catalogues, the data folder and
 * the log are shared by the whole run. A case that changes one of these therefore has to put it
 * back or leave it harmless for the cases after it.
 */
#include "bare_workstation.h"
#include "gui_test_main.h"
#include "injected_device_events.h"
#include "logging/application_logger.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "qml_test_log.h"
#include "storage/app_paths.h"
#include "storage/customer_master_repositories.h"
#include "storage/settings_repository.h"
#include "sync/synchronization_manager.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using ovrant::logging::ApplicationLogger;
using ovrant::qml::QmlAppController;

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row, with init before each row.
class TestAppController : public QObject {
    Q_OBJECT

private:
    // Started once for the run and emptied before each case, so an exact entry count, such as the
    // two power entries, speaks of one case only.
    ovrant::test::TestLog m_log;

    QString guideCopyPath() const
    {
        return QDir(ovrant::storage::AppPaths::data())
            .filePath(QStringLiteral("Help/Ovrant_User_Manual_Windows.pdf"));
    }

    // Gives an empty array when the resource cannot be opened. The caller checks for the %PDF
    // prefix first, so a missing resource fails there instead of comparing two empty contents as
    // equal.
    static QByteArray guideResource()
    {
        QFile resource(QStringLiteral(":/manuals/Ovrant_User_Manual_Windows.pdf"));
        return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    }

    // A member rather than a local of noPorts, so it outlives the controllers, which are locals of
    // the cases and use the factory taken from it.
    ovrant::test::InjectedEvents m_events;

    // A machine without serial ports: the scan that the after-interface work
    // starts touches none of this machine's.
    ovrant::qml::MonitoringSources noPorts()
    {
        ovrant::qml::MonitoringSources sources;
        sources.portNames = [] { return QStringList(); };
        // Echoes the port and baud it was asked about and leaves the other fields at their
        // defaults, so even a direct probe would touch no hardware.
        sources.probe = [](const QString& port, int baud, const std::atomic<bool>*) {
            ovrant::protocol::DownloadDeviceInfo info;
            info.port = port;
            info.baud = baud;
            return info;
        };
        sources.deviceEvents = m_events.factory();
        return sources;
    }

    void clearLog() { m_log.clear(); }

private slots:
    void initTestCase()
    {
        ovrant::test::useBareWorkstation();
        // commandLineSwitches expects exactly this text back from applicationVersion().
        QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.189"));
        QVERIFY(m_log.start());
    }

    void cleanupTestCase() { m_log.stop(); }

    void init()
    {
        // The "off" row below leaves the global log switch off; without this reset, the cases that
        // read the log would find nothing in it.
        ApplicationLogger::setEnabled(true);
        clearLog();
    }

    void theStoredLogSwitchIsApplied_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("off") << "0" << false;
        QTest::newRow("on") << "1" << true;
        // A stored text that is neither 0 nor 1 must not turn logging off: "maybe" gives enabled =
        // true.
        QTest::newRow("not a flag keeps the default") << "maybe" << true;
    }

    void theStoredLogSwitchIsApplied()
    {
        QFETCH(QString, stored);
        QFETCH(bool, enabled);
        {
            // The braces end the repository's life before the controller is built, so the
            // constructor finds the value already written.
            ovrant::storage::AppPaths::ensureDirectories();
            ovrant::storage::SettingsRepository store;
            QVERIFY(store.setValue("Main", "LogEnable", stored, "Bool"));
        }
        // Start from the opposite state, so the check passes only if the constructor really
        // applied the stored value: for "0" the switch is on here and must be off afterwards.
        ApplicationLogger::setEnabled(!enabled);
        {
            QmlAppController controller(QStringList{"ovrant"}, nullptr);
            QCOMPARE(ApplicationLogger::enabled(), enabled);
        }
        // Put the stored value back to 1. Since the constructor applies it, a leftover 0 would
        // switch logging off again in each later case, even after init has turned it on.
        ovrant::storage::SettingsRepository store;
        QVERIFY(store.setValue("Main", "LogEnable", "1", "Bool"));
    }

    void commandLineSwitches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("updateCompleted");
        QTest::addColumn<bool>("scanPorts");
        QTest::newRow("none") << QStringList{"ovrant"} << false << true;
        QTest::newRow("update completed")
            << QStringList{"ovrant", "--update-completed"} << true << true;
        QTest::newRow("pages test") << QStringList{"ovrant", "--qml-pages-test"} << false << false;
        // Switches are matched with their case: both are present here in another spelling, and the
        // results are the same as with no switch at all.
        QTest::newRow("other case does not count")
            << QStringList{"ovrant", "--Update-Completed", "--QML-pages-test"} << false << true;
    }

    void commandLineSwitches()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, updateCompleted);
        QFETCH(bool, scanPorts);
        QmlAppController controller(arguments, nullptr);
        QCOMPARE(controller.ovrantUpdateCompleted(), updateCompleted);
        QCOMPARE(controller.settings()->scanPorts(), scanPorts);
        QCOMPARE(controller.applicationVersion(), QStringLiteral("2.5.0.189"));
        // initializeAfterUi has not been called, so these are the texts and flags a controller has
        // straight from its constructor.
        QCOMPARE(controller.connectedTacho(), QStringLiteral("Не подключено"));
        QCOMPARE(controller.skziStatus(), QStringLiteral("Неизвестен"));
        QCOMPARE(controller.cardStatus(), QStringLiteral("Неизвестен"));
        QCOMPARE(controller.statusMessage(), QStringLiteral("Ожидание..."));
        QVERIFY(!controller.calibrationAvailable());
        QVERIFY(!controller.downloadAvailable());
    }

    void pageControllersAreOwnedAndPublished()
    {
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        QCOMPARE(controller.property("settings").value<QObject*>(),
                 static_cast<QObject*>(controller.settings()));
        // Pages are looked up by property name, the way QML reaches them. A misspelt or
        // unpublished name yields a null pointer, which QVERIFY2 reports by name before parent()
        // is called on it. The controller being the parent means Qt deletes the pages along with
        // it.
        for (const char* name : {"settings", "calibration", "download", "documents", "ddd"}) {
            QObject* page = controller.property(name).value<QObject*>();
            QVERIFY2(page, name);
            QCOMPARE(page->parent(), &controller);
        }
    }

    void initializeAfterUiHandsTheCataloguesOverOnce()
    {
        {
            // One master and one customer are stored and both repositories closed before the
            // controller starts. The row count below is exact, so a case running earlier must not
            // leave a master behind.
            ovrant::storage::MasterRepository masters;
            QVERIFY(masters.initialize());
            QVERIFY(masters.addMaster(QStringLiteral("Иванов Иван Иванович")) > 0);
            ovrant::storage::CustomerRepository customers;
            QVERIFY(customers.initialize());
            QVERIFY(customers.addCustomer(QStringLiteral("ООО «Ромашка»"), QStringLiteral("Самара"),
                                          QStringLiteral("88460000000")) > 0);
        }
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        // Must come before initializeAfterUi, which starts the scan; set later, the sources could
        // miss it.
        controller.setMonitoringSources(noPorts());
        // The spies are attached before the start, so a quick delivery cannot slip past them.
        QSignalSpy masters(controller.settings(), SIGNAL(mastersChanged()));
        QSignalSpy customers(controller.settings(), SIGNAL(customersChanged()));
        controller.initializeAfterUi();
        // The second call must do nothing; a repeated gathering would show as a second signal.
        controller.initializeAfterUi();
        // The catalogues are gathered on another thread, so their arrival needs a running event
        // loop. The further 300 ms give an unwanted second delivery time to show up before the
        // counts are compared.
        QTRY_COMPARE(masters.count(), 1);
        QTest::qWait(300);
        QCOMPARE(masters.count(), 1);
        QCOMPARE(customers.count(), 1);

        QCOMPARE(controller.settings()->readers(), QStringList{QStringLiteral("Не обнаружен")});
        // What follows the first entry depends on the machine's printers, so only the leading
        // default entry is compared.
        const QStringList printers = controller.settings()->printers();
        QVERIFY(!printers.isEmpty());
        QCOMPARE(printers.first(), QStringLiteral("По умолчанию"));

        const QVariantList masterRows = controller.settings()->masters();
        QCOMPARE(masterRows.size(), 1);
        const QVariantMap master = masterRows.first().toMap();
        QCOMPARE(master.value("fullName").toString(), QStringLiteral("Иванов Иван Иванович"));
        QVERIFY(master.value("id").toInt() > 0);
        QVERIFY(master.value("isActive").toBool());

        // value(0) on an empty list gives an empty map, so a missing customer fails the comparison
        // instead of crashing, as first() could.
        const QVariantMap customer = controller.settings()->customers().value(0).toMap();
        QCOMPARE(customer.value("name").toString(), QStringLiteral("ООО «Ромашка»"));
        QCOMPARE(customer.value("address").toString(), QStringLiteral("Самара"));
        QCOMPARE(customer.value("phone").toString(), QStringLiteral("88460000000"));
        QVERIFY(
            QDateTime::fromString(customer.value("createdAt").toString(), Qt::ISODate).isValid());
    }

    // A home where the program's stores cannot be made (the data folder's
    // place is taken by a plain file, as a read-only or full home refuses it
    // too): the program starts, the status line says which store and why,
    // once, and the log has the database and the cause; no query runs on a
    // store that is not open.
    void storesThatCannotBeOpenedAreSaidOnceAtStartUp()
    {
        QTemporaryDir home;
        QFile plain(home.filePath(QStringLiteral("taken")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The variable belongs to the whole process, so the old value is kept and put back before
        // later cases use the data folder.
        const QByteArray before = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", plain.fileName().toLocal8Bit());
        QStringList warnings;
        {
            QmlAppController controller(QStringList{"ovrant"}, nullptr);
            controller.setMonitoringSources(noPorts());
            // The status line's texts in order: the monitoring's own texts
            // may follow the failure, which is said once.
            QStringList said;
            // Every text is collected, not just the last one, because a later status could replace
            // the failure before the test looks at it.
            QObject::connect(&controller, &QmlAppController::statusChanged, &controller,
                             [&] { said << controller.statusMessage(); });
            controller.initializeAfterUi();
            const QString expected =
                QStringLiteral("Не удалось открыть базу MasterDB.db: на месте папки %1 лежит файл")
                    .arg(plain.fileName());
            QTRY_VERIFY_WITH_TIMEOUT(said.contains(expected), 20000);
            QCOMPARE(said.count(expected), 1);
            // The common beginning of the message is counted too: a second store failing with
            // another database name would pass the check above but not this one.
            QCOMPARE(said.filter(QStringLiteral("Не удалось открыть базу ")).size(), 1);
        }
        qputenv("LOCALAPPDATA", before);
        bool logged = false;
        // A single entry has to carry both the database with its code in the operation and the
        // cause in the message; two entries with half each do not count.
        for (const QJsonObject& entry : m_log.entries(QStringLiteral("storage"))) {
            const QString operation = entry.value(QStringLiteral("operation")).toString();
            logged = logged || (operation.contains(QStringLiteral("/MasterDB.db; code=14")) &&
                                entry.value(QStringLiteral("message"))
                                    .toString()
                                    .contains(QStringLiteral("лежит файл")));
        }
        QVERIFY(logged);
        // Qt itself warns with this text, in its default category, when a query runs on a closed
        // database.
        for (const QJsonObject& entry : m_log.entries(QStringLiteral("default")))
            QVERIFY2(!entry.value(QStringLiteral("message"))
                          .toString()
                          .contains(QStringLiteral("database not open")),
                     qPrintable(entry.value(QStringLiteral("message")).toString()));
    }

    void destroyedWhileTheCataloguesAreGathered()
    {
        // The destructor waits for the catalogue thread; its late result
        // reaches nobody.
        auto controller = std::make_unique<QmlAppController>(QStringList{"ovrant"}, nullptr);
        controller->setMonitoringSources(noPorts());
        controller->initializeAfterUi();
        // Destroyed without a turn of the event loop in between, so the gathering may still be
        // under way. The wait afterwards runs the loop, where a result queued for the dead
        // controller would come to light.
        controller.reset();
        QTest::qWait(50);
    }

    void openUserGuideRewritesAnIdenticalCopy()
    {
        const QByteArray resource = guideResource();
        QVERIFY(resource.startsWith("%PDF"));
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        QList<QUrl> opened;
        // Takes the place of the desktop's opener: no viewer starts, and the URLs are kept for the
        // checks at the end.
        controller.setUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        QVERIFY(controller.openUserGuide());
        QFile copy(guideCopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), resource);
        // A QFile that is already open refuses another open(), so it is closed before each change
        // of mode.
        copy.close();

        // The copy now exists but holds only "damaged". A controller that skipped the writing
        // whenever the file is there would leave it so; the second call must restore the full
        // content.
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("damaged");
        copy.close();
        QVERIFY(controller.openUserGuide());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), resource);

        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1), QUrl::fromLocalFile(guideCopyPath()));
        QCOMPARE(controller.statusMessage(),
                 QStringLiteral("Открыта инструкция по работе с программой"));
    }

    void aRefusingOpenerIsReported()
    {
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        controller.setUrlOpener([](const QUrl&) { return false; });
        QSignalSpy status(&controller, &QmlAppController::statusChanged);
        QVERIFY(!controller.openUserGuide());
        QCOMPARE(controller.statusMessage(),
                 QStringLiteral("Не удалось открыть PDF. Проверьте наличие просмотрщика PDF."));
        QCOMPARE(status.count(), 1);
        // Only the opening failed: the copy is written before the opener is asked, and it stays.
        QVERIFY(QFileInfo::exists(guideCopyPath()));
    }

    void aFileNamedHelpLeavesNoPlaceForTheGuide()
    {
        const QString help = QDir(ovrant::storage::AppPaths::data()).filePath("Help");
        // Earlier cases have left a real Help folder here. It has to go before a plain file can
        // take its name and keep the folder from being made.
        QVERIFY(QDir(help).removeRecursively());
        QFile blocker(help);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        int opened = 0;
        // The opener would report success, so the refusal can only come from the preparation of
        // the folder; the count of 0 confirms that it was never asked.
        controller.setUrlOpener([&opened](const QUrl&) { return ++opened > 0; });
        QVERIFY(!controller.openUserGuide());
        QCOMPARE(controller.statusMessage(),
                 QStringLiteral("Не удалось подготовить папку для инструкции"));
        QCOMPARE(opened, 0);
        // Frees the name again, so that the guide can be copied after this case.
        QVERIFY(QFile::remove(help));
    }

    // A mark of nothing but white space counts as not configured, while blanks around digits do no
    // harm: " 12 " is configured.
    void workshopStamp_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("configured");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("tab and blank") << "\t " << false;
        QTest::newRow("digits") << "1234" << true;
        QTest::newRow("digits in blanks") << " 12 " << true;
    }

    void workshopStamp()
    {
        QFETCH(QString, mark);
        QFETCH(bool, configured);
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        controller.settings()->setWorkshopMark(mark);
        QCOMPARE(controller.workshopStampConfigured(), configured);
    }

    void withoutASessionBusKeepAwakeAndReleaseAreLogged()
    {
        {
            // The constructor asks to keep the screen on and the destructor gives that up, so the
            // block has to end before the log is read. Both refusals carry the same message; only
            // the operation tells them apart, in that order.
            QmlAppController controller(QStringList{"ovrant"}, nullptr);
        }
        const QList<QJsonObject> power = m_log.entries("power");
        QCOMPARE(power.size(), 2);
        QCOMPARE(power.at(0).value("operation").toString(), QStringLiteral("keep-awake"));
        QCOMPARE(power.at(1).value("operation").toString(), QStringLiteral("release"));
        for (const QJsonObject& entry : power) {
            QCOMPARE(entry.value("level").toString(), QStringLiteral("warning"));
            QCOMPARE(entry.value("message").toString(),
                     QStringLiteral("Система не приняла запрос на удержание экрана включённым"));
        }
    }

    void closeIsRefusedWhileATachographWriteRuns()
    {
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        QCOMPARE(controller.closeBlockedReason(), QString());
        bool writing = false;
        // One source that stays false beside one that changes: a single true among them is enough
        // to block, whatever the others say.
        controller.addWriteInProgressSource([] { return false; });
        // Captured by reference and asked anew on each call, so flipping the variable changes the
        // answer without any signal.
        controller.addWriteInProgressSource([&writing] { return writing; });
        QCOMPARE(controller.closeBlockedReason(), QString());

        writing = true;
        const QString text = QStringLiteral(
            "Идёт запись в тахограф. Дождитесь её завершения, затем закройте программу.");
        QCOMPARE(controller.closeBlockedReason(), text);
        QSignalSpy status(&controller, &QmlAppController::statusChanged);
        // With a reason present, quit only puts it on the status line, with one change signal, and
        // the controller goes on working.
        controller.quit();
        QCOMPARE(controller.statusMessage(), text);
        QCOMPARE(status.count(), 1);

        writing = false;
        QCOMPARE(controller.closeBlockedReason(), QString());
    }

    void closeIsRefusedWhileAPackageImportRuns()
    {
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        // The program's own export supplies a valid package to import, and its message is printed
        // if the export fails.
        const ovrant::sync::SyncResult exported =
            ovrant::sync::SynchronizationManager::exportPackage();
        QVERIFY2(exported.ok, qPrintable(exported.message));
        QVERIFY(controller.settings()->importSyncPackage(exported.packagePath));
        const QString text = QStringLiteral(
            "Идёт импорт пакета синхронизации. Дождитесь его завершения, затем закройте "
            "программу.");
        // Checked before the event loop runs again, so the import that has just begun still counts
        // as busy.
        QCOMPARE(controller.closeBlockedReason(), text);
        controller.quit();
        QCOMPARE(controller.statusMessage(), text);
        // The block must lift by itself once the import ends, which needs the event loop to run.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.settings()->syncBusy(), 10000);
        QCOMPARE(controller.closeBlockedReason(), QString());
    }

    void pausesNest()
    {
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        QSignalSpy changed(&controller, &QmlAppController::monitoringChanged);
        // The depth must not fall below zero. At -1 the next single pause would only bring it to
        // 0, and monitoring would not be paused.
        controller.resumeDeviceMonitoring(); // without a pause: nothing
        QCOMPARE(changed.count(), 0);
        QCOMPARE(controller.pauseDepth(), 0);

        controller.pauseDeviceMonitoring();
        controller.pauseDeviceMonitoring();
        QVERIFY(controller.monitoringPaused());
        QCOMPARE(controller.pauseDepth(), 2);
        // The depth goes 2, 1, 0 over the two resumes, and monitoring stays paused until the last
        // of them.
        controller.resumeDeviceMonitoring();
        QVERIFY(controller.monitoringPaused());
        controller.resumeDeviceMonitoring();
        QVERIFY(!controller.monitoringPaused());
        // How many signals the pauses and resumes sent is left open; what matters is that one
        // resume too many adds none.
        const int afterLastResume = changed.count();
        controller.resumeDeviceMonitoring();
        QCOMPARE(changed.count(), afterLastResume);
        QCOMPARE(controller.pauseDepth(), 0);
        QVERIFY(!controller.monitoringBusy());
    }

    void diagnosticEntriesOfTheInterface()
    {
        QmlAppController controller(QStringList{"ovrant"}, nullptr);
        // The text speaks of an error, yet the entry is expected at level info: category, level
        // and operation do not depend on the message, which is passed on unchanged.
        controller.writeDiagnosticLog(QStringLiteral("Не удалось открыть X.qml: ошибка"));
        const QList<QJsonObject> entries = m_log.entries("qml.bluetooth_selection");
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().value("level").toString(), QStringLiteral("info"));
        QCOMPARE(entries.first().value("operation").toString(), QStringLiteral("selection-dialog"));
        QCOMPARE(entries.first().value("message").toString(),
                 QStringLiteral("Не удалось открыть X.qml: ошибка"));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// below it; without that, the meta-object through which Qt Test finds the slots is undefined.
OVRANT_GUI_TEST_MAIN(TestAppController)
#include "tst_app_controller.moc"
