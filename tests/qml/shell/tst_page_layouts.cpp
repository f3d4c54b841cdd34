// Every page of the main window at the widths a window takes (a phone-sized
// 480, a narrow 800 and the default 1280 pixels), each of its tabs: no
// control or text reaches past the right edge of its group, the open dialog
// or the window.

#include "gui_test_main.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "ui_inspection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::QmlAppController;
using ovrant::qml::QmlSettingsController;

// One controller and one window serve the whole run, unlike a fixture that rebuilds them for each
// case. A case may therefore change the page, the font, the theme or the window size, and
// cleanup() has to undo it before the next one starts.
class TestPageLayouts : public QObject {
    Q_OBJECT

private:
    // Declared before the engine so that it outlives it, as the QML context points at this object.
    std::unique_ptr<QmlAppController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QObject* m_stack = nullptr;

    bool busy() const { return m_stack->property("busy").toBool(); }

    // Repeater delegates are visual children only.
    static void findItems(QQuickItem* item, const QString& name, QList<QQuickItem*>* found)
    {
        // Collects the matches in the whole visual tree instead of stopping at the first, so a
        // caller can require exactly one. The item passed in must not be null.
        if (item->objectName() == name)
            found->append(item);
        for (QQuickItem* child : item->childItems())
            findItems(child, name, found);
    }

    // With OVRANT_SHOT_DIR set, the window as it is now, in both themes.
    void saveShots(const QString& name)
    {
        const QString dir = qEnvironmentVariable("OVRANT_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // The shots switch the theme, so the one in use is remembered and set back at the end. The
        // case then goes on under the theme it started with.
        const QString theme = m_controller->settings()->theme();
        for (const QString& shown : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            m_controller->settings()->setTheme(shown);
            // The new colours need a rendered frame before the window is grabbed.
            QTest::qWait(40);
            // For the name "menu_480_font12_tab1" the two files are
            // "menu_480_font12_tab1_light.png" and "menu_480_font12_tab1_dark.png".
            QVERIFY(m_window->grabWindow().save(
                QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(name, shown.toLower()))));
        }
        m_controller->settings()->setTheme(theme);
    }

private slots:
    void initTestCase()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovrant-test-bus");
        qputenv("QT_QUICK_BACKEND", "software");
        m_controller = std::make_unique<QmlAppController>(QStringList{"ovrant"}, nullptr);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qml"));
        // The context property has to exist before load(), since the window's bindings use `app`
        // from the start.
        m_engine->rootContext()->setContextProperty(QStringLiteral("app"), m_controller.get());
        m_engine->load(QUrl(QStringLiteral("qrc:/qml/Ovrant/shell/Main.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_stack = m_window->findChild<QObject*>(QStringLiteral("navigationStack"));
        QVERIFY(m_stack);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // The engine is destroyed while the controller still lives, then its queued deletions are
        // run, and then the controller goes.
        m_engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_controller.reset();
    }

    void cleanup()
    {
        // Runs after every data row, so a row that failed halfway through still hands the next one
        // the bare menu, font 12, the light theme and a 1280 by 720 window.
        QTRY_VERIFY(!busy());
        while (m_stack->property("depth").toInt() > 1) {
            QMetaObject::invokeMethod(m_stack->property("currentItem").value<QObject*>(),
                                      "backRequested");
            QTRY_VERIFY(!busy());
        }
        m_controller->settings()->setFontSize(12);
        m_controller->settings()->setTheme(QStringLiteral("Light"));
        m_window->resize(1280, 720);
    }

    // The inspection itself: what it must see, and what it must leave alone
    // (a list that scrolls sideways, a text inside a clipping box that says
    // it scrolls).
    void theInspectionSeesAControlPastItsGroup()
    {
        QQmlComponent component(m_engine.get());
        // The button is 260 wide in a group of 200 and has to be reported. Both labels are 300
        // wide in boxes of 100, but one sits in a Flickable and the other in an item that declares
        // scrollsSideways, so neither counts.
        component.setData(R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400; height: 300
    GroupBox {
        objectName: "group"; width: 200
        Row { Button { text: "Сохранить конфигурацию"; width: 260 } }
    }
    Flickable {
        y: 150; width: 100; height: 40; clip: true
        contentWidth: 300
        Label { text: "a table row wider than its view"; width: 300 }
    }
    Item {
        y: 200; width: 100; height: 40; clip: true
        property bool scrollsSideways: true
        Label { text: "a title that runs through its box"; width: 300 }
    }
}
)",
                          QUrl(QStringLiteral("qrc:/tst_page_layouts/Scene.qml")));
        std::unique_ptr<QObject> scene(component.create());
        QVERIFY2(scene, qPrintable(component.errorString()));
        const QList<ovrant::test::Overflow> found =
            ovrant::test::controlsPastTheirGroup(qobject_cast<QQuickItem*>(scene.get()));
        // All findings go into the failure message, because a wrong count alone would not say
        // which control was reported by mistake.
        QStringList listed;
        for (const ovrant::test::Overflow& o : found)
            listed << o.toString();
        QVERIFY2(found.size() == 1, qPrintable(listed.join(QLatin1Char('\n'))));
        QVERIFY2(found.first().control.contains(QStringLiteral("Сохранить конфигурацию")),
                 qPrintable(found.first().toString()));
        // The group starts at x 0 and is 200 wide, so the right edge that its content may reach is
        // 200.
        QCOMPARE(found.first().limit, 200.0);
    }

    void dialogBodyFaults_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("faulty");
        QTest::newRow("empty") << "" << true;
        // Spaces and line breaks alone count as an empty body.
        QTest::newRow("blank lines") << " \n \n" << true;
        // Brackets with nothing between them show that a version was missing when the text was put
        // together.
        QTest::newRow("empty brackets")
            << "Версия ПО тахографа () старее опубликованной на сайте ()." << true;
        QTest::newRow("unfilled placeholder") << "Установлена версия %1." << true;
        QTest::newRow("filled") << "Версия ПО тахографа (0102ABCC) старее опубликованной на сайте "
                                   "(0102ABCD)."
                                << false;
        // A per cent sign followed by a space is ordinary text. It must not be taken for a
        // placeholder such as %1.
        QTest::newRow("a percentage") << "Загружено 50 % файла" << false;
    }

    void dialogBodyFaults()
    {
        QFETCH(QString, body);
        QFETCH(bool, faulty);
        QCOMPARE(!ovrant::test::dialogBodyFault(body).isEmpty(), faulty);
    }

    void controlsStayInsideTheirGroups_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fontSize");
        // An empty file stands for the menu, which is already on the stack. Zero tabs means that
        // the page has no tab to choose. Six pages at three widths and three font sizes make 54
        // rows.
        const struct {
            const char* name;
            const char* file;
            int tabs;
        } pages[] = {
            {"menu", "", 0},
            {"download", "download/DownloadPage.qml", 0},
            {"documents", "documents/DocumentsPage.qml", 0},
            {"ddd", "ddd/DddPage.qml", 0},
            {"settings", "settings/SettingsPage.qml", 6},
            {"calibration", "calibration/CalibrationPage.qml", 5},
        };
        // The smallest, the default and the largest font the settings allow.
        for (const auto& page : pages) {
            for (const int width : {480, 800, 1280}) {
                for (const int font : {int(QmlSettingsController::kMinFontSize), 12,
                                       int(QmlSettingsController::kMaxFontSize)}) {
                    QTest::addRow("%s at %d, font %d", page.name, width, font)
                        << QString::fromLatin1(page.file) << page.tabs << width << font;
                }
            }
        }
    }

    void controlsStayInsideTheirGroups()
    {
        QFETCH(QString, page);
        QFETCH(int, tabs);
        QFETCH(int, width);
        QFETCH(int, fontSize);
        // Font and width are set before the page opens, so the page is created under the
        // conditions it is tested in.
        m_controller->settings()->setFontSize(fontSize);
        m_window->resize(width, 720);
        QObject* shown = m_stack->property("currentItem").value<QObject*>();
        if (!page.isEmpty()) {
            QVariant opened;
            // The page is opened without a pause, as only its layout is looked at here.
            QVERIFY(QMetaObject::invokeMethod(m_window, "openPage", Q_RETURN_ARG(QVariant, opened),
                                              Q_ARG(QVariant, page), Q_ARG(QVariant, false)));
            shown = opened.value<QObject*>();
            QVERIFY(shown);
        }
        QTRY_VERIFY(!busy());
        QStringList faults;
        // A page without tabs still needs one pass, hence the lower bound of 1. With 6 tabs the
        // loop sets currentTab from 0 to 5, while the messages count from 1.
        for (int tab = 0; tab < qMax(1, tabs); ++tab) {
            if (tabs > 0)
                shown->setProperty("currentTab", tab);
            // Layouts are settled in later event loop passes, so measuring at once could still
            // find the previous tab's geometry.
            QTest::qWait(60);
            // The inspection starts at the window's content item, which takes in the window's own
            // parts as well as the page.
            for (const ovrant::test::Overflow& overflow :
                 ovrant::test::controlsPastTheirGroup(m_window->contentItem()))
                faults << QStringLiteral("tab %1: %2").arg(tab + 1).arg(overflow.toString());
            // A shortened text is accepted when a tooltip gives it in full. The ones without a
            // tooltip are listed as faults.
            for (const QString& cut : ovrant::test::cutTexts(m_window->contentItem()))
                faults << QStringLiteral("tab %1: cut without a tooltip: %2").arg(tab + 1).arg(cut);
            // The base name drops the folder and the extension: "settings/SettingsPage.qml" at
            // 480, font 12, first tab gives "SettingsPage_480_font12_tab1".
            saveShots(QStringLiteral("%1_%2_font%3_tab%4")
                          .arg(page.isEmpty() ? QStringLiteral("menu") : QFileInfo(page).baseName())
                          .arg(width)
                          .arg(fontSize)
                          .arg(tab + 1));
        }
        // A failure message is cut short: every fault is listed first.
        for (const QString& fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // At any font size the settings allow, the six tiles of the menu draw
    // their labels at one size (the largest at which the longest still fits).
    void menuTileLabelsShareOneSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fontSize");
        // Four window shapes at three font sizes make 12 rows. The 480 by 900 window is higher
        // than wide and the 1280 by 560 one is low, so both the width and the height of a tile get
        // to limit its label.
        for (const QSize size :
             {QSize(480, 900), QSize(800, 600), QSize(1280, 720), QSize(1280, 560)})
            for (const int fontSize : {int(QmlSettingsController::kMinFontSize), 12,
                                       int(QmlSettingsController::kMaxFontSize)})
                QTest::addRow("%dx%d, font %d", size.width(), size.height(), fontSize)
                    << size.width() << size.height() << fontSize;
    }

    void menuTileLabelsShareOneSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, fontSize);
        m_controller->settings()->setFontSize(fontSize);
        m_window->resize(width, height);
        // The tiles recompute their label size after the resize, and the sizes are read once that
        // has settled.
        QTest::qWait(80);
        auto* menu = m_stack->property("currentItem").value<QQuickItem*>();
        QVERIFY(menu);
        QList<int> sizes;
        QStringList shown;
        // Each tile's visible text.
        QList<QQuickItem*> labels;
        for (const char* tile : {"tile_calibration", "tile_download", "tile_ddd", "tile_documents",
                                 "tile_settings", "tile_exit"}) {
            QList<QQuickItem*> found;
            findItems(menu, QLatin1String(tile), &found);
            QCOMPARE(found.size(), 1);
            // Invisible or fully transparent texts inside a tile are passed over, because their
            // size says nothing about what the user sees.
            for (QQuickItem* child : found.first()->childItems())
                if (child->inherits("QQuickText") && child->isVisible() && child->opacity() > 0)
                    labels << child;
        }
        for (QQuickItem* label : std::as_const(labels)) {
            // fontInfo describes the font actually drawn. The font property would give the size
            // asked for, which can differ when a text is shrunk to fit.
            const int size = label->property("fontInfo").value<QFont>().pixelSize();
            sizes << size;
            shown << QStringLiteral("%1: %2").arg(label->property("text").toString()).arg(size);
        }
        // One label per tile is required. Without this check a tile whose label was not found
        // would drop out of the comparison, and the case could pass on fewer labels.
        QCOMPARE(sizes.size(), 6);
        for (const int size : std::as_const(sizes))
            QVERIFY2(size == sizes.first(), qPrintable(shown.join(QStringLiteral(", "))));
    }
};

OVRANT_WIDGETS_TEST_MAIN(TestPageLayouts)
#include "tst_page_layouts.moc"
