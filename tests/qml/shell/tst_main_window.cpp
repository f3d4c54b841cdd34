/*
 * Drives the real main window through its QML methods and signals and checks the page stack, the
 * monitoring pause count, the dialogs, the titles and the theme colours. init() builds a
 * controller, an engine and a window for each case and cleanup() destroys them, so a case starts
 * with the menu alone on the stack. Cases open pages with openPage() or by emitting the menu's
 * signals, wait for the transition through busy(), and return with backToMenu(). Engine warnings
 * gather in m_warnings from before the load until cleanup(), where one is enough to fail the case.
 */
#include "gui_test_main.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "qml_test_log.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The plugin is linked in statically. This reference registers it at startup, so that the engine
// can resolve the Ovrant module without a plugin file on disk.
Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::QmlAppController;

// "Main.qml" offscreen against the real controller, as the program loads it
// (under a QApplication, as the program runs).
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    ovrant::test::TestLog m_log;
    // Declared before the engine, so it is also destroyed after it: the QML context holds a raw
    // pointer to this controller.
    std::unique_ptr<QmlAppController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The window and the stack belong to the engine's object tree. Both pointers are borrowed, and
    // are valid from init() until the engine is reset in cleanup().
    QQuickWindow* m_window = nullptr;
    QObject* m_stack = nullptr;
    QList<QQmlError> m_warnings;

    // Gives the new page, or null when the window refused to open it. A null also comes back when
    // the method could not be invoked, and the warning tells that case apart. With `pause` set, a
    // successful open raises the controller's pause depth by one.
    QObject* openPage(const QString& file, bool pause)
    {
        QVariant page;
        const bool called =
            QMetaObject::invokeMethod(m_window, "openPage", Q_RETURN_ARG(QVariant, page),
                                      Q_ARG(QVariant, file), Q_ARG(QVariant, pause));
        if (!called)
            qWarning("openPage could not be called");
        return page.value<QObject*>();
    }

    // A depth of 1 means that the menu is the only page.
    int depth() const { return m_stack->property("depth").toInt(); }
    bool busy() const { return m_stack->property("busy").toBool(); }
    // The current item is the menu only while depth() is 1. Cases that need the menu after opening
    // a page must keep the pointer from before.
    QObject* menu() const { return m_stack->property("currentItem").value<QObject*>(); }
    // Repeater delegates are visual children only.
    static QQuickItem* findItem(QQuickItem* item, const QString& name)
    {
        // Accepting null lets a caller pass the result of a failed cast straight in. The lookup
        // then reports nothing found instead of crashing.
        if (!item)
            return nullptr;
        if (item->objectName() == name)
            return item;
        // The search goes depth first and stops at the first match, so a name used twice yields
        // the earlier item in the visual tree.
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    // Popups are objects but not visual items, so they are looked up in the QObject tree and not
    // with findItem().
    QObject* dialog(const char* name) const { return m_window->findChild<QObject*>(name); }

    void backToMenu()
    {
        // The transition in progress has to end before the depth is read, and again after each
        // page is sent back. Otherwise the loop could act on a page that is still moving.
        QTRY_VERIFY(!busy());
        while (depth() > 1) {
            QMetaObject::invokeMethod(m_stack->property("currentItem").value<QObject*>(),
                                      "backRequested");
            QTRY_VERIFY(!busy());
        }
    }

private slots:
    void initTestCase()
    {
        // The address names a socket that does not exist, which keeps the test away from the
        // session bus of the machine it runs on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovrant-test-bus");
        // The backend is chosen when the first Quick window is created, so the variable has to be
        // set before init() loads one. The software renderer needs no graphics hardware.
        qputenv("QT_QUICK_BACKEND", "software");
        QVERIFY(m_log.start());
    }

    void init()
    {
        m_controller = std::make_unique<QmlAppController>(QStringList{"ovrant"}, nullptr);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qml"));
        // Set before load(), because the bindings in Main.qml look up `app` while the window is
        // being created.
        m_engine->rootContext()->setContextProperty(QStringLiteral("app"), m_controller.get());
        m_warnings.clear();
        // Connected before load() as well, so that warnings raised while the file is compiled and
        // its bindings first run are kept.
        connect(m_engine.get(), &QQmlEngine::warnings, this,
                [this](const QList<QQmlError>& list) { m_warnings << list; });
        m_engine->load(QUrl(QStringLiteral("qrc:/qml/Ovrant/shell/Main.qml")));
        // load() returns nothing. A file that fails to load shows up only as a missing root
        // object.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_stack = m_window->findChild<QObject*>(QStringLiteral("navigationStack"));
        QVERIFY(m_stack);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(depth(), 1);
        // Gives bindings and timers that run after the first frame the time to raise their
        // warnings before the list is checked.
        QTest::qWait(100);
        for (const QQmlError& warning : std::as_const(m_warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(m_warnings.isEmpty());
    }

    void cleanup()
    {
        // Whatever a case did, the interface said nothing of broken bindings.
        for (const QQmlError& warning : std::as_const(m_warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(m_warnings.isEmpty());
        // The engine goes first, then the deletions it has queued, and the controller last. In the
        // other order, live bindings would still point at a destroyed controller.
        m_engine.reset();
        // The scene graph's textures go with deleteLater().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_controller.reset();
        m_window = nullptr;
        m_stack = nullptr;
    }

    void cleanupTestCase() { m_log.stop(); }

    void theWindowAndItsMenu()
    {
        QCOMPARE(m_window->title(), QStringLiteral("Кворвент: Оврант"));
        QCOMPARE(m_window->width(), 1280);
        QCOMPARE(m_window->height(), 720);
        auto* mainMenu = qobject_cast<QQuickItem*>(menu());
        for (const char* tile : {"tile_calibration", "tile_download", "tile_ddd", "tile_documents",
                                 "tile_settings", "tile_exit"})
            QVERIFY2(findItem(mainMenu, QString::fromLatin1(tile)), tile);
        // Data files and documents need no tachograph; calibration and
        // download wait for one.
        QVERIFY(!findItem(mainMenu, "tile_calibration")->isEnabled());
        QVERIFY(!findItem(mainMenu, "tile_download")->isEnabled());
        QVERIFY(findItem(mainMenu, "tile_ddd")->isEnabled());
        QVERIFY(findItem(mainMenu, "tile_documents")->isEnabled());
        QCOMPARE(findItem(mainMenu, "statusLine")->property("text").toString(),
                 QStringLiteral("Ожидание..."));
    }

    void aMissingPageChangesNothing()
    {
        // The log runs on from case to case, so the test compares the count before and after
        // instead of expecting exactly one entry.
        const auto before = m_log.entries("qml.bluetooth_selection");
        QCOMPARE(openPage(QStringLiteral("Missing.qml"), true), nullptr);
        QCOMPARE(depth(), 1);
        // A pause was asked for, yet a page that cannot be created must not leave one behind, or
        // monitoring would stay stopped with no page to resume it.
        QCOMPARE(m_controller->pauseDepth(), 0);
        QVERIFY(!m_controller->monitoringPaused());
        const auto after = m_log.entries("qml.bluetooth_selection");
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY2(after.last().value("message").toString().startsWith(
                     QStringLiteral("Не удалось открыть Missing.qml: ")),
                 qPrintable(after.last().value("message").toString()));
    }

    void aSecondOpenDuringTheTransitionPushesAndPausesNothing()
    {
        QObject* page = openPage(QStringLiteral("download/DownloadPage.qml"), true);
        QVERIFY(page);
        // The second open is a fair test only while the first transition is still running.
        QVERIFY(busy());
        QCOMPARE(openPage(QStringLiteral("download/DownloadPage.qml"), true), nullptr);
        QTRY_VERIFY(!busy());
        QCOMPARE(depth(), 2);
        // One pause and not two: the refused open must not take its own, since no page would exist
        // to give it back.
        QCOMPARE(m_controller->pauseDepth(), 1);
        QCOMPARE(page->property("pageTitle").toString(), QStringLiteral("Выгрузка"));
        QCOMPARE(m_window->title(), QStringLiteral("Выгрузка"));
        QCOMPARE(page->property("app").value<QObject*>(), m_controller.get());
        QCOMPARE(page->property("navigationStack").value<QObject*>(), m_stack);

        // Closing the page gives its pause back, once.
        backToMenu();
        QCOMPARE(depth(), 1);
        QCOMPARE(m_controller->pauseDepth(), 0);
        QVERIFY(!m_controller->monitoringPaused());
        QCOMPARE(m_window->title(), QStringLiteral("Кворвент: Оврант"));
    }

    void calibrationWithoutAWorkshopMarkShowsTheWorkshopDialog()
    {
        // A mark made of spaces counts as no mark at all, so the request must end in the dialog,
        // without a page and without a pause.
        m_controller->settings()->setWorkshopMark(QStringLiteral("  "));
        QMetaObject::invokeMethod(menu(), "calibrationRequested");
        QTRY_VERIFY(dialog("workshopDataDialog")->property("opened").toBool());
        QCOMPARE(depth(), 1);
        QCOMPARE(m_controller->pauseDepth(), 0);
        QMetaObject::invokeMethod(dialog("workshopDataDialog"), "close");

        m_controller->settings()->setWorkshopMark(QStringLiteral("1234"));
        // The closing dialog stays visible while it fades. The second request waits until it is
        // gone.
        QTRY_VERIFY(!dialog("workshopDataDialog")->property("visible").toBool());
        QMetaObject::invokeMethod(menu(), "calibrationRequested");
        QTRY_COMPARE(depth(), 2);
        QCOMPARE(m_controller->pauseDepth(), 1);
        QObject* page = m_stack->property("currentItem").value<QObject*>();
        QCOMPARE(page->property("pageTitle").toString(), QStringLiteral("Настройка"));
        // A page opened from the menu is told to read the tachograph by itself.
        QVERIFY(page->property("autoRead").toBool());
        backToMenu();
        QCOMPARE(m_controller->pauseDepth(), 0);
    }

    void pagesOpenedFromTheMenu_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("title");
        // The pause depth expected while the page is open. The data file, document and settings
        // pages leave monitoring running, and the download page stops it.
        QTest::addColumn<int>("pauses");
        QTest::newRow("data file") << "dddRequested"
                                   << "Расшифровка .ddd" << 0;
        QTest::newRow("documents") << "documentsRequested"
                                   << "Документы" << 0;
        QTest::newRow("settings") << "settingsRequested"
                                  << "Настройки программы" << 0;
        QTest::newRow("download") << "downloadRequested"
                                  << "Выгрузка" << 1;
    }

    void pagesOpenedFromTheMenu()
    {
        QFETCH(QString, signal);
        QFETCH(QString, title);
        QFETCH(int, pauses);
        // Kept before the page opens, since menu() would return the new page afterwards. The
        // hidden-menu check below needs the old item.
        QObject* mainMenu = menu();
        QVERIFY(QMetaObject::invokeMethod(mainMenu, signal.toLatin1().constData()));
        QTRY_VERIFY(!busy());
        QCOMPARE(depth(), 2);
        auto* page = qobject_cast<QQuickItem*>(m_stack->property("currentItem").value<QObject*>());
        QVERIFY(page);
        QCOMPARE(page->property("pageTitle").toString(), title);
        QCOMPARE(m_controller->pauseDepth(), pauses);
        QVERIFY(page->isVisible());
        QVERIFY(!qobject_cast<QQuickItem*>(mainMenu)->isVisible());
        auto* background = page->property("pageBackground").value<QQuickItem*>();
        QVERIFY(background);
        QCOMPARE(background->width(), page->width());
        QVERIFY(page->height() > 0);
        // Switching the language re-evaluates the page's texts. A binding that breaks in doing so
        // is caught by the warning check in cleanup().
        if (signal == QLatin1String("dddRequested"))
            QVERIFY(page->setProperty("english", true));
        backToMenu();
        QCOMPARE(m_controller->pauseDepth(), 0);
        QVERIFY(qobject_cast<QQuickItem*>(menu())->isVisible());
    }

    void popPageOnTheOnlyPageIsRefused()
    {
        QQmlComponent component(m_engine.get());
        component.setData("import Ovrant\nPageFrame { pageTitle: \"Один\" }", QUrl());
        // The frame gets the window's own stack, which holds just the menu. popPage() must answer
        // false there, because popping would leave the window empty.
        std::unique_ptr<QObject> frame(component.createWithInitialProperties(
            {{"navigationStack", QVariant::fromValue(m_stack)}}));
        QVERIFY2(frame, qPrintable(component.errorString()));
        QVariant popped;
        QVERIFY(QMetaObject::invokeMethod(frame.get(), "popPage", Q_RETURN_ARG(QVariant, popped)));
        QCOMPARE(popped.toBool(), false);
        QCOMPARE(depth(), 1);
    }

    void theThemeSettingRecoloursTheWindow()
    {
        QCOMPARE(m_window->color(), QColor("#f3f3f3"));
        m_controller->settings()->setTheme(QStringLiteral("Dark"));
        // The colour is read straight after the setter, without a wait, so the window has to
        // follow the setting at once.
        QCOMPARE(m_window->color(), QColor("#20252b"));
        m_controller->settings()->setTheme(QStringLiteral("Light"));
        QCOMPARE(m_window->color(), QColor("#f3f3f3"));
    }

    // A control the page keeps disabled ("Обзор" is never requested apart)
    // shows its caption in the theme's disabled colour, beside a live one in
    // the normal text colour, in both themes and after switching back.
    void disabledControlsShowTheDisabledTextColour_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("disabledText");
        QTest::newRow("light") << "Light" << QColor("#202020") << QColor("#a9a9a9");
        QTest::newRow("dark") << "Dark" << QColor("#f1f3f5") << QColor("#69737e");
        QTest::newRow("light after dark")
            << "Light again" << QColor("#202020") << QColor("#a9a9a9");
    }

    void disabledControlsShowTheDisabledTextColour()
    {
        QFETCH(QString, theme);
        QFETCH(QColor, text);
        QFETCH(QColor, disabledText);
        // The row "Light again" passes through Dark first. The section taken below cuts its name
        // at the space, so "Light again" sets "Light".
        if (theme == QLatin1String("Light again"))
            m_controller->settings()->setTheme(QStringLiteral("Dark"));
        m_controller->settings()->setTheme(theme.section(QLatin1Char(' '), 0, 0));
        QObject* page = openPage(QStringLiteral("download/DownloadPage.qml"), true);
        QVERIFY(page);
        QTRY_VERIFY(!busy());
        // A missing box or caption gives an invalid colour, which differs from the expected ones,
        // so a renamed item fails the comparison instead of passing unnoticed.
        const auto captionColour = [page](const char* name) {
            auto* box = page->findChild<QQuickItem*>(QLatin1String(name));
            auto* caption = box ? box->property("contentItem").value<QQuickItem*>() : nullptr;
            return caption ? caption->property("color").value<QColor>() : QColor();
        };
        auto* overview = page->findChild<QQuickItem*>(QStringLiteral("overviewBox"));
        QVERIFY(overview && !overview->isEnabled());
        QCOMPARE(captionColour("overviewBox"), disabledText);
        auto* live = page->findChild<QQuickItem*>(QStringLiteral("activitiesBox"));
        QVERIFY(live);
        // One and the same box is enabled and disabled again, which shows that its caption follows
        // the state and is not fixed when the page is built.
        live->setEnabled(true);
        QCOMPARE(captionColour("activitiesBox"), text);
        live->setEnabled(false);
        QCOMPARE(captionColour("activitiesBox"), disabledText);
        backToMenu();
        m_controller->settings()->setTheme(QStringLiteral("Light"));
    }

    void f1OpensTheUserGuide()
    {
        QList<QUrl> opened;
        // Records the address in place of opening a viewer. Returning true reports success, which
        // leads to the status message checked below.
        m_controller->setUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        // Shortcuts are delivered to the active window, so activation comes before the key press.
        m_window->requestActivate();
        QTest::keyClick(m_window, Qt::Key_F1);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(opened.first().toLocalFile().endsWith(
            QStringLiteral("/Help/Ovrant_User_Manual_Windows.pdf")));
        QCOMPARE(m_controller->statusMessage(),
                 QStringLiteral("Открыта инструкция по работе с программой"));
    }

    void closingIsRefusedWhileATachographWriteRuns()
    {
        bool writing = true;
        // The source reads the flag on each call, so changing the variable is enough to start or
        // end the simulated write.
        m_controller->addWriteInProgressSource([&writing] { return writing; });
        m_window->close();
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY(dialog("closeBlockedDialog")->property("opened").toBool());
        QMetaObject::invokeMethod(dialog("closeBlockedDialog"), "close");

        // The menu's exit tile takes a different path from closing the window and has to be
        // refused as well, here with a status message.
        QMetaObject::invokeMethod(menu(), "exitRequested");
        QCOMPARE(m_controller->statusMessage(),
                 QStringLiteral(
                     "Идёт запись в тахограф. Дождитесь её завершения, затем закройте программу."));

        writing = false;
        m_window->close();
        QVERIFY(!m_window->isVisible());
    }
};

OVRANT_WIDGETS_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
