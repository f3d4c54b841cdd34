// The calibration page over the real application controller and the simulated
// tachograph on a pseudo-terminal: the automatic first read, "Выход" and the
// back action refused while a write runs (the write finishes and is
// journalled), closing afterwards with monitoring resumed once, the K dialog
// after an earlier measurement, the speed-source and CAN dialogs, the
// substitute-VIN switch, building the tabs without an edit, the mouse wheel
// over the tachograph tab, and a read on a port that is not there.
#include "../bare_workstation.h"
#include "../calibration/calibration_controller_rig.h"
#include "gui_test_main.h"
#include "page_view.h"
#include "qml/shell/app_controller.h"
#include "storage/calibration_repository.h"

#include <QApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using ovrant::qml::QmlAppController;
using ovrant::qml::QmlCalibrationController;
using ovrant::storage::CalibrationRepository;
using ovrant::test::PageView;

class TestCalibrationPage : public QObject, ovrant::qml::test::CalibrationControllerRig {
    Q_OBJECT

    std::unique_ptr<QmlAppController> m_app;
    std::unique_ptr<PageView> m_view;
    QObject* m_page = nullptr;
    QmlCalibrationController* m_calibration = nullptr;

    QObject* child(const char* name) { return m_view->child(name); }
    int depth() const { return m_view->depth(); }
    QString statusLine() { return child("statusLine")->property("text").toString(); }

    // The application as the program has it with the port of the simulated
    // tachograph, no port scan, and monitoring paused once by the test itself
    // (so that a second resume would show) and once for the page.
    void openPage(const QString& port)
    {
        ovrant::test::dropSettingsStore();
        m_app = std::make_unique<QmlAppController>(QStringList{QStringLiteral("ovrant")}, nullptr);
        ovrant::qml::QmlSettingsController* settings = m_app->settings();
        settings->setScanPorts(false);
        settings->setCalibrationPort(port);
        settings->setUsePelrin(false);
        settings->setWorkshopMark(QString::number(kWorkshopMark));
        settings->setWorkshopName(QStringLiteral("Мастерская"));
        m_calibration = m_app->calibration();
        ovrant::calibration::CalibrationTimings timings = ovrant::calibration::test::shortTimings();
        timings.writePacingMs = 1;
        m_calibration->setTimings(timings);
        m_app->pauseDeviceMonitoring();
        m_app->pauseDeviceMonitoring();
        m_view = std::make_unique<PageView>();
        QString error;
        QVERIFY2(
            m_view->openOnStack(QStringLiteral("qrc:/qml/Ovrant/calibration/CalibrationPage.qml"),
                                m_app.get(), &error),
            qPrintable(error));
        m_page = m_view->page();
        QCOMPARE(depth(), 2);
    }

    // The page reads by itself once it is open.
    bool firstReadDone()
    {
        if (!QTest::qWaitFor([this] { return m_calibration->readCompleted() && !busy(); }, 20000)) {
            qWarning("no first read: %s", qPrintable(m_calibration->lastError()));
            return false;
        }
        return true;
    }
    bool busy() const { return m_calibration->busy(); }

    QObject* actionButton(const char* cell)
    {
        QObject* found = child(cell);
        return found ? found->findChild<QObject*>(QStringLiteral("actionButton")) : nullptr;
    }

    QStringList modifiedParameters() const
    {
        QStringList out;
        for (const auto& parameter : m_calibration->workingParameters())
            if (parameter.modified)
                out << parameter.name;
        return out;
    }

    // Repeater delegates are visual children only.
    static QList<QQuickItem*> tabButtons(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        if (!item)
            return out;
        if (item->inherits("QQuickTabButton"))
            out << item;
        for (QQuickItem* below : item->childItems())
            out << tabButtons(below);
        return out;
    }

    // The theme as the main window sets it from the settings.
    bool setTheme(const QString& mode)
    {
        QQmlComponent component(m_view->view()->engine());
        component.setData("import QtQml\nimport Ovrant\n"
                          "QtObject { function setMode(m) { Theme.mode = m; return Theme.mode; } }",
                          QUrl());
        std::unique_ptr<QObject> setter(component.create());
        QVariant result;
        return setter &&
               QMetaObject::invokeMethod(setter.get(), "setMode", Q_RETURN_ARG(QVariant, result),
                                         Q_ARG(QVariant, mode)) &&
               result.toString() == mode;
    }

    QObject* pageFlickable() { return child("pageFlickable"); }

    // "Записать" to the write's end, which must succeed once; the requests
    // recorded are the write's.
    void writeWithTheButton(QString* successText)
    {
        QSignalSpy succeeded(m_calibration, &QmlCalibrationController::writeSucceeded);
        m_tacho->clearRequests();
        m_view->click("writeButton");
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 60000);
        QVERIFY2(m_calibration->lastError().isEmpty(), qPrintable(m_calibration->lastError()));
        QCOMPARE(succeeded.count(), 1);
        if (successText)
            *successText = succeeded.at(0).at(0).toString();
    }

private slots:
    void initTestCase()
    {
        ovrant::test::useBareWorkstation();
        // Decimal values are shown in the default locale's notation: a workshop's own.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void init()
    {
        QVERIFY(startRig());
        // The page's controller is the application's own.
        m_controller.reset();
        m_settings.reset();
    }

    void cleanup()
    {
        m_view.reset();
        m_page = nullptr;
        m_calibration = nullptr;
        m_app.reset();
        stopRig();
    }

    void closingWaitsForTheWrite()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        const int rowsBefore = int(CalibrationRepository().allCalibrations().size());
        // A slow line: the write takes seconds.
        m_tacho->setResponseDelay(150);
        m_view->click("writeButton");
        QVERIFY(busy());
        const QString blocked = m_app->closeBlockedReason();
        QCOMPARE(blocked, QmlAppController::kCloseBlockedText);

        // Neither "Выход" nor the back action cuts the write: the page stays
        // and says why.
        m_view->click("exitButton");
        QVERIFY(busy());
        QCOMPARE(statusLine(), blocked);
        QCOMPARE(depth(), 2);
        QVERIFY(QMetaObject::invokeMethod(m_page, "backRequested"));
        QCOMPARE(statusLine(), blocked);
        QCOMPARE(depth(), 2);
        QVERIFY(busy());
        QCOMPARE(m_app->pauseDepth(), 2);

        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 60000);
        QVERIFY2(m_calibration->lastError().isEmpty(), qPrintable(m_calibration->lastError()));
        QVERIFY(m_app->closeBlockedReason().isEmpty());
        // The write's own outcome replaces the refusal in the status line.
        QCOMPARE(statusLine(), m_calibration->statusText());
        const QList<QVariantMap> rows = CalibrationRepository().allCalibrations();
        QCOMPARE(int(rows.size()), rowsBefore + 1);
        int successful = 0;
        for (const QVariantMap& row : rows)
            successful += row.value(QStringLiteral("WriteResult")).toInt() == 1 ? 1 : 0;
        QCOMPARE(successful, 1);
        QObject* done = child("writeDoneDialog");
        QTRY_VERIFY(done->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(done, "accept"));
        QTRY_VERIFY(!done->property("opened").toBool());
        QCOMPARE(depth(), 2);
        QCOMPARE(m_app->pauseDepth(), 2);

        // Now closing works, once: popped, the session ended, monitoring
        // resumed for the page only.
        m_view->click("exitButton");
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(m_app->pauseDepth(), 1);
        QVERIFY(m_app->monitoringPaused());
        QVERIFY(!m_calibration->readCompleted());
        QVERIFY(!m_calibration->connected());
        QTest::qWait(300);
        QCOMPARE(m_app->pauseDepth(), 1);
        QVERIFY(!busy());
    }

    // The K button asks for the adjustment session and opens the dialog while
    // the controller is busy with it; the earlier count is reset only once
    // that job has ended.
    void kDialogForgetsTheEarlierMeasurement()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        QObject* dialog = child("kMeasurementDialog");
        QObject* kField = dialog->findChild<QObject*>(QStringLiteral("kField"));
        QObject* distance = dialog->findChild<QObject*>(QStringLiteral("distanceField"));
        QVERIFY(kField && distance);

        m_view->click(actionButton("kCell"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 15000);
        m_sim->setImpulseAnswer(QByteArray::fromHex("00000E10"));
        m_calibration->startImpulses();
        QTRY_VERIFY_WITH_TIMEOUT(!busy() && m_calibration->impulseCounting(), 15000);
        m_calibration->stopImpulses();
        QTRY_VERIFY_WITH_TIMEOUT(!busy() && !m_calibration->impulseCounting(), 15000);
        QCOMPARE(m_calibration->impulses(), 3600);
        QCOMPARE(kField->property("text").toString(), QStringLiteral("72000"));
        // Out of range: refused, not reduced and saved.
        QVERIFY(QMetaObject::invokeMethod(dialog, "save"));
        QObject* refusal = dialog->findChild<QObject*>(QStringLiteral("kErrorDialog"));
        QTRY_VERIFY(refusal->property("opened").toBool());
        QCOMPARE(refusal->property("text").toString(), QStringLiteral("Недопустимый Кф!!!"));
        QVERIFY(QMetaObject::invokeMethod(refusal, "close"));
        QVERIFY(m_calibration->parameterValue(QStringLiteral("kConstantOfRecordingEquipment")) !=
                QStringLiteral("72000"));
        distance->setProperty("text", QStringLiteral("40"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY(!dialog->property("opened").toBool());

        // A slow line: the adjustment is still under way when the dialog opens.
        m_tacho->setResponseDelay(300);
        m_view->click(actionButton("kCell"));
        QVERIFY(dialog->property("visible").toBool());
        QVERIFY(busy());
        QCOMPARE(kField->property("text").toString(), QStringLiteral("90000"));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 15000);
        QTRY_COMPARE(kField->property("text").toString(), QStringLiteral("0"));
        QCOMPARE(distance->property("text").toString(), QStringLiteral("50"));
        QCOMPARE(m_calibration->impulses(), 0);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    }

    // Closing the K dialog while the impulses are counted stops the count,
    // so that "Записать" is not left refused by a count nobody sees.
    void closingTheKDialogStopsTheCount()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        QObject* dialog = child("kMeasurementDialog");
        m_view->click(actionButton("kCell"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 15000);
        m_sim->setImpulseAnswer(QByteArray::fromHex("00000E10"));
        m_calibration->startImpulses();
        QTRY_VERIFY_WITH_TIMEOUT(!busy() && m_calibration->impulseCounting(), 15000);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!busy() && !m_calibration->impulseCounting(), 15000);
        QCOMPARE(m_calibration->statusText(), QStringLiteral("Импульсы: 3600"));
        QVERIFY(m_calibration->lastError().isEmpty());
    }

    // "Записать" hands the registration check to the write: checked, the
    // registration number is not sent; unchecked, it is.
    void writeButtonHonoursTheRegistrationSkip_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("skipped") << true;
        QTest::newRow("written") << false;
    }

    void writeButtonHonoursTheRegistrationSkip()
    {
        QFETCH(bool, skip);
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        QObject* tab = child("tachographTab");
        QVERIFY(tab);
        tab->setProperty("registrationAbsent", skip);
        QString success;
        writeWithTheButton(&success);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ovrant::qml::test::writtenIdentifiers(m_tacho->requests())
                     .contains(ovrant::calibration::CalibrationParameterCodec::VRN),
                 !skip);
        QCOMPARE(success.startsWith(QStringLiteral(
                     "Настройки тахографа успешно записаны. Рег. номер не изменялся.")),
                 skip);
    }

    // Closing the speed-source dialog cancels the search it started.
    void closingTheSpeedSourceDialogCancelsTheSearch()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        ovrant::calibration::CalibrationTimings timings = ovrant::calibration::test::shortTimings();
        timings.writePacingMs = 1;
        timings.sourceSpeedTotalMs = 20000;
        m_calibration->setTimings(timings);
        m_sim->setSourceSpeedAnswers({QByteArray::fromHex("0031")});
        QObject* dialog = child("speedSourceDialog");
        QVERIFY(QMetaObject::invokeMethod(dialog, "openFresh"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        m_view->click(dialog->findChild<QObject*>(QStringLiteral("sourceSearchButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_calibration->sourceSpeedSearching(), 5000);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->sourceSpeedSearching() && !busy(), 5000);
        QCOMPARE(m_calibration->statusText(), QStringLiteral("Поиск источников скорости отменён"));
    }

    // The dialog's status line says what the search does and what it found:
    // the search text while it runs, then the choice when sources were seen,
    // else the controller's own error.
    void speedSourceDialogSaysWhatTheSearchFound_data()
    {
        QTest::addColumn<QByteArray>("seen");
        QTest::addColumn<QByteArray>("last"); // empty: the search runs out of time
        QTest::addColumn<int>("mask");
        QTest::newRow("sources found")
            << QByteArray::fromHex("0031") << QByteArray::fromHex("003F") << 15;
        QTest::newRow("nothing seen") << QByteArray::fromHex("0030") << QByteArray() << -1;
    }

    void speedSourceDialogSaysWhatTheSearchFound()
    {
        QFETCH(QByteArray, seen);
        QFETCH(QByteArray, last);
        QFETCH(int, mask);
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        ovrant::calibration::CalibrationTimings timings = ovrant::calibration::test::shortTimings();
        timings.writePacingMs = 1;
        timings.sourceSpeedTotalMs = last.isEmpty() ? 600 : 20000;
        m_calibration->setTimings(timings);
        m_sim->setSourceSpeedAnswers({seen});
        QObject* dialog = child("speedSourceDialog");
        QVERIFY(QMetaObject::invokeMethod(dialog, "openFresh"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QObject* status = dialog->findChild<QObject*>(QStringLiteral("speedSourceStatus"));
        QVERIFY(status);
        const auto shown = [status] { return status->property("text").toString(); };
        QCOMPARE(shown(), QStringLiteral("Нажмите «Поиск», чтобы проверить источники скорости."));
        m_view->click(dialog->findChild<QObject*>(QStringLiteral("sourceSearchButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_calibration->sourceSpeedSearching(), 5000);
        QCOMPARE(shown(), QStringLiteral("Поиск доступных источников скорости... Можно выбрать уже "
                                         "обнаруженный источник."));
        if (!last.isEmpty())
            m_sim->setSourceSpeedAnswers({last});
        QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->sourceSpeedSearching() && !busy(), 10000);
        QTRY_VERIFY(!dialog->property("searching").toBool());
        QCOMPARE(m_calibration->sourceSpeedMask(), mask);
        if (mask >= 0) {
            QVERIFY(m_calibration->lastError().isEmpty());
            QCOMPARE(shown(), QStringLiteral("Выберите обнаруженный источник и нажмите «Выбор»."));
        } else {
            QVERIFY(!m_calibration->lastError().isEmpty());
            QCOMPARE(shown(), m_calibration->lastError());
        }
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    }

    // The CAN dialog searches the bus it was opened for and writes what it
    // found into that bus's parameter; the other bus keeps its own.
    void canDialogSearchesAndWritesItsOwnBus_data()
    {
        QTest::addColumn<int>("bus");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("applied");
        // Detection records: 111, the bus, the identifier width, speed 3.
        QTest::newRow("CAN1") << 0 << QByteArray::fromHex("EB") << "1;3;1";
        QTest::newRow("CAN2") << 1 << QByteArray::fromHex("FB") << "0;3;1";
    }

    void canDialogSearchesAndWritesItsOwnBus()
    {
        QFETCH(int, bus);
        QFETCH(QByteArray, record);
        QFETCH(QString, applied);
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        const QString name = bus == 0 ? QStringLiteral("CAN1") : QStringLiteral("CAN2");
        const QString other = bus == 0 ? QStringLiteral("CAN2") : QStringLiteral("CAN1");
        const QString otherBefore = m_calibration->parameterValue(other);
        QVERIFY(m_calibration->parameterValue(name) != applied);
        m_sim->setCanAnswers({record});
        QObject* dialog = child("canSpeedDialog");
        QVERIFY(QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, bus)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->findChild<QObject*>(QStringLiteral("canSpeedStatus"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Нажмите «Поиск», чтобы определить параметры CAN%1.").arg(bus + 1));
        m_view->click(dialog->findChild<QObject*>(QStringLiteral("canSearchButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_calibration->canDetectionAvailable() && !busy(), 10000);
        QCOMPARE(m_sim->canBus(), bus);
        QObject* choose = dialog->findChild<QObject*>(QStringLiteral("canChooseButton"));
        QTRY_VERIFY(choose->property("enabled").toBool());
        m_view->click(choose);
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QCOMPARE(m_calibration->parameterValue(name), applied);
        QCOMPARE(m_calibration->parameterValue(other), otherBefore);
    }

    // The substitute-VIN switch decides what is written: on as read, the VIN
    // read goes back; switched off, the field empties, its editor closes and
    // the tachograph gets the empty substitute VIN (17 zero bytes).
    void substituteVinSwitchDecidesWhatIsWritten_data()
    {
        QTest::addColumn<bool>("switchOff");
        QTest::newRow("left on") << false;
        QTest::newRow("switched off") << true;
    }

    void substituteVinSwitchDecidesWhatIsWritten()
    {
        QFETCH(bool, switchOff);
        using ovrant::calibration::CalibrationParameterCodec;
        const QString name = QStringLiteral("CANvehicleIdentificationNumber");
        const QByteArray readVin("WVWZZZ1JZXW000001");
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        m_page->setProperty("currentTab", 1);
        QObject* check = child("substituteVinCheck");
        QObject* cell = child("substituteVinCell");
        QVERIFY(check && cell);
        QObject* editor = cell->findChild<QObject*>(QStringLiteral("editor"));
        QVERIFY(editor);
        QTRY_VERIFY(check->property("checked").toBool());
        QVERIFY(editor->property("enabled").toBool());
        QCOMPARE(m_calibration->parameterValue(name), QString::fromLatin1(readVin));
        if (switchOff) {
            // Space on the focused check, as the keyboard toggles it.
            QVERIFY(QMetaObject::invokeMethod(check, "forceActiveFocus"));
            QTRY_VERIFY(check->property("activeFocus").toBool());
            QTest::keyClick(m_view->view(), Qt::Key_Space);
            QTRY_VERIFY(!check->property("checked").toBool());
            QCOMPARE(m_calibration->parameterValue(name), QString());
            QTRY_VERIFY(!editor->property("enabled").toBool());
        }
        writeWithTheButton(nullptr);
        if (QTest::currentTestFailed())
            return;
        const QByteArray did =
            ovrant::calibration::test::didBytes(CalibrationParameterCodec::CAN_VIN);
        QList<QByteArray> written;
        for (const auto& request : m_tacho->requests()) {
            if (request.sid == 0x2E && request.data.startsWith(did))
                written << request.data.mid(2);
        }
        QCOMPARE(written, QList<QByteArray>{switchOff ? QByteArray(17, '\0') : readVin});
    }

    // "L" over a marking that a pattern accepts sets L; over one that none
    // accepts it clears the L editor and the L value and shows the formats,
    // so no L of the earlier marking stays beside the new one.
    void lButtonClearsTheLOfAMarkingNoPatternAccepts()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        const QString lName = QStringLiteral("lTyreCircumference");
        QObject* tyreEditor = child("tyreCell")->findChild<QObject*>(QStringLiteral("editor"));
        QObject* lEditor = child("lCell")->findChild<QObject*>(QStringLiteral("editor"));
        QObject* help = child("tyreFormatHelpDialog");
        QVERIFY(tyreEditor && lEditor && help);

        tyreEditor->setProperty("text", QStringLiteral("315/80 R22,5"));
        m_view->click(actionButton("lCell"));
        QTRY_COMPARE(m_calibration->parameterValue(lName), QStringLiteral("3379"));
        QTRY_COMPARE(lEditor->property("text").toString(), QStringLiteral("3379"));
        QVERIFY(!help->property("opened").toBool());

        tyreEditor->setProperty("text", QStringLiteral("ABC"));
        m_view->click(actionButton("lCell"));
        QTRY_VERIFY(help->property("opened").toBool());
        QCOMPARE(m_calibration->parameterValue(QStringLiteral("tyreSize")), QStringLiteral("ABC"));
        QCOMPARE(m_calibration->parameterValue(lName), QString());
        QCOMPARE(lEditor->property("text").toString(), QString());
        QVERIFY(QMetaObject::invokeMethod(help, "close"));
    }

    // Every tab, wide and narrow, is built from the values read without one
    // edit reaching the controller.
    void buildingTheTabsEditsNothing()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        QTest::qWait(100);
        const QVariantMap values = m_calibration->values();
        const QStringList modified = modifiedParameters();
        QSignalSpy changes(m_calibration, &QmlCalibrationController::stateChanged);
        for (const QSize size : {QSize(1280, 800), QSize(800, 900)}) {
            m_view->view()->resize(size);
            for (int tab = 0; tab < 5; ++tab) {
                m_page->setProperty("currentTab", tab);
                QTest::qWait(50);
            }
        }
        QVERIFY(m_page->property("narrowLayout").toBool());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(modifiedParameters(), modified);
        QCOMPARE(m_calibration->values(), values);
        QVERIFY(m_calibration->validationErrors().isEmpty());
    }

    // One notch of the wheel over the tachograph tab moves the page by 48
    // pixels times the interface scale.
    void wheelOverTheTabScrollsThePage_data()
    {
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<double>("step");
        QTest::newRow("scale 1") << 12 << 48.0;
        QTest::newRow("scale 1.5") << 18 << 72.0;
    }

    void wheelOverTheTabScrollsThePage()
    {
        QFETCH(int, fontSize);
        QFETCH(double, step);
        openPage(m_tacho->portName());
        m_app->settings()->setFontSize(fontSize);
        QVERIFY(firstReadDone());
        m_view->view()->resize(1280, 600);
        QObject* flickable = pageFlickable();
        QVERIFY(flickable);
        QTRY_VERIFY(flickable->property("contentHeight").toDouble() >
                    flickable->property("height").toDouble() + 2 * step);
        auto* tab = qobject_cast<QQuickItem*>(child("tachographTab"));
        QVERIFY(tab);
        // The tab's top row in view, with room to scroll both ways.
        auto* content = flickable->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        const double top = tab->mapToItem(content, QPointF(0, 0)).y();
        const double end = flickable->property("contentHeight").toDouble() -
                           flickable->property("height").toDouble();
        const double before = qBound(0.0, top - 20, end - step);
        flickable->setProperty("contentY", before);
        QCOMPARE(flickable->property("contentY").toDouble(), before);
        const QPointF inside(tab->width() / 2, 10);
        auto* frameView = qobject_cast<QQuickItem*>(flickable);
        const double shownBottom = frameView->mapToScene(QPointF(0, frameView->height())).y();
        QVERIFY(tab->mapToScene(inside).y() < shownBottom);
        m_view->wheel(tab, inside, -120);
        QTRY_COMPARE(flickable->property("contentY").toDouble(), before + step);
        m_view->wheel(tab, inside, 120);
        QTRY_COMPARE(flickable->property("contentY").toDouble(), before);
    }

    // Narrow, the tabs are a row of buttons with their whole titles that
    // scrolls sideways to the chosen one.
    void narrowTabRowScrolls()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        m_view->view()->resize(480, 900);
        QTRY_VERIFY(m_page->property("narrowLayout").toBool());
        QObject* row = child("narrowTabRow");
        QVERIFY(row->property("visible").toBool());
        QVERIFY(!child("parameterTabs")->property("visible").toBool());
        QTRY_VERIFY(row->property("contentWidth").toDouble() > row->property("width").toDouble());
        QCOMPARE(row->property("contentX").toDouble(), 0.0);
        const QList<QQuickItem*> buttons = tabButtons(qobject_cast<QQuickItem*>(row));
        QCOMPARE(buttons.size(), 5);
        for (QQuickItem* button : std::as_const(buttons))
            QCOMPARE(button->width(), button->implicitWidth());

        m_page->setProperty("currentTab", 4);
        QTRY_VERIFY(row->property("contentX").toDouble() > 0);
        QCOMPARE(child("parameterStack")->property("currentIndex").toInt(), 4);
        m_view->shot(QStringLiteral("calibration_narrow_last_tab"));
        // A click on a button that is in view chooses its tab.
        QQuickItem* first = nullptr;
        for (QQuickItem* button : std::as_const(buttons))
            if (button->property("text").toString() == QStringLiteral("Тахограф"))
                first = button;
        QVERIFY(first);
        row->setProperty("contentX", 0);
        // The row in view of the page.
        QObject* flickable = pageFlickable();
        auto* content = flickable->property("contentItem").value<QQuickItem*>();
        const double rowTop = qobject_cast<QQuickItem*>(row)->mapToItem(content, QPointF()).y();
        flickable->setProperty("contentY", rowTop - 20);
        QTest::qWait(50);
        m_view->click(first);
        QCOMPARE(m_page->property("currentTab").toInt(), 0);
        QCOMPARE(first->property("checked").toBool(), true);
    }

    // What the technician sees after a read, in both themes: the
    // information groups, then every tab with the parameter group at the top.
    void picturesAfterARead()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        m_view->view()->resize(1280, 720);
        QObject* flickable = pageFlickable();
        auto* content = flickable->property("contentItem").value<QQuickItem*>();
        auto* group = qobject_cast<QQuickItem*>(child("parameterGroup"));
        QVERIFY(content && group);
        for (const QString& mode : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            QVERIFY(setTheme(mode));
            const QString suffix = QLatin1Char('_') + mode.toLower();
            flickable->setProperty("contentY", 0);
            m_view->shot(QStringLiteral("calibration_read") + suffix);
            m_page->setProperty("currentTab", 0);
            QTest::qWait(50);
            const double end = qMax(0.0, flickable->property("contentHeight").toDouble() -
                                             flickable->property("height").toDouble());
            flickable->setProperty("contentY",
                                   qBound(0.0, group->mapToItem(content, QPointF()).y(), end));
            for (int tab = 0; tab < 5; ++tab) {
                m_page->setProperty("currentTab", tab);
                m_view->shot(QStringLiteral("calibration_read_tab%1").arg(tab + 1) + suffix);
            }
        }
        QVERIFY(setTheme(QStringLiteral("Light")));
    }

    // A profile saved from what was read, the form changed, then the profile
    // chosen again: the comparison names both values and applying it puts the
    // saved one back into the form, without a write to the tachograph.
    void profileSavedAndAppliedAfterARead()
    {
        openPage(m_tacho->portName());
        QVERIFY(firstReadDone());
        QObject* dialogs = child("vehicleConfigurationDialog");
        QVERIFY(dialogs);
        const QString speed = m_calibration->parameterValue(QStringLiteral("SpeedAuthorised"));
        QVERIFY(!speed.isEmpty());
        QVERIFY(QMetaObject::invokeMethod(dialogs, "openSave",
                                          Q_ARG(QVariant, QStringLiteral("Альфа")),
                                          Q_ARG(QVariant, QStringLiteral("Фургон 35"))));
        QTRY_VERIFY(dialogs->property("saveButtonEnabled").toBool());
        QCOMPARE(dialogs->property("saveButtonText").toString(), QStringLiteral("Сохранить"));
        m_view->click("vehicleSaveButton");
        QTRY_VERIFY(
            !dialogs->property("saveDialog").value<QObject*>()->property("visible").toBool());
        const QVariantList profiles = m_calibration->vehicleConfigurations();
        QCOMPARE(profiles.size(), 1);
        const int id = profiles.first().toMap().value(QStringLiteral("id")).toInt();

        m_calibration->setParameterValue(QStringLiteral("SpeedAuthorised"), QStringLiteral("85"));
        QCOMPARE(m_calibration->parameterValue(QStringLiteral("SpeedAuthorised")),
                 QStringLiteral("85,000"));
        QVERIFY(speed != QLatin1String("85,000"));
        QSignalSpy applied(dialogs, SIGNAL(applyRequested(int)));
        QVERIFY(QMetaObject::invokeMethod(
            dialogs, "openApply", Q_ARG(QVariant, m_calibration->vehicleConfiguration(id))));
        QTRY_VERIFY(
            dialogs->property("detailsDialog").value<QObject*>()->property("visible").toBool());
        bool speedRowSeen = false;
        for (const QVariant& row :
             m_calibration->configurationChangeList(m_calibration->vehicleConfiguration(id)
                                                        .value(QStringLiteral("parameters"))
                                                        .toMap())) {
            const QVariantMap fields = row.toMap();
            if (fields.value(QStringLiteral("name")).toString() != QLatin1String("SpeedAuthorised"))
                continue;
            speedRowSeen = true;
            QVERIFY(fields.value(QStringLiteral("supported")).toBool());
        }
        QVERIFY(speedRowSeen);
        for (const QString& mode : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            QVERIFY(setTheme(mode));
            m_view->shot(QStringLiteral("dialog_vehicle_apply_read_") + mode.toLower(), 300);
        }
        QVERIFY(setTheme(QStringLiteral("Light")));
        m_view->click("vehicleApplyButton");
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.first().first().toInt(), id);
        QTRY_COMPARE(m_calibration->parameterValue(QStringLiteral("SpeedAuthorised")), speed);
        QVERIFY(!busy());
        m_view->click("exitButton");
        QTRY_COMPARE(depth(), 1);
    }

    // A port that is not there: the status line says so in Russian.
    void readOnAMissingPort()
    {
        openPage(QStringLiteral("/dev/ovrant-no-such-port"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_calibration->lastError().isEmpty() && !busy(), 20000);
        QVERIFY(!m_calibration->readCompleted());
        const QString text = statusLine();
        QVERIFY2(text.contains(QStringLiteral(
                     "Не удалось открыть порт /dev/ovrant-no-such-port: порт не найден")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("No such file")), qPrintable(text));
        m_view->shot(QStringLiteral("calibration_missing_port"));
        m_view->click("exitButton");
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(m_app->pauseDepth(), 1);
    }
};

OVRANT_WIDGETS_TEST_MAIN(TestCalibrationPage)
#include "tst_calibration_page.moc"
