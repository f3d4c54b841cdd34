/*
 * Takes the program from its command line to its exit code. qMain hands probe modes over before an
 * application object exists. Otherwise it sets up the application, settings, theme, directories
 * and logging, takes over from running instances unless this is a preview, and loads the QML of
 * the chosen mode. Exits after that set-up go through finish, and those with a controller first go
 * through done, so the engine is gone before the controller its QML refers to.
 */
#include "qml/startup.h"

#include "logging/application_logger.h"
#include "platform/instance_listener.h"
#include "platform/instance_takeover.h"
#include "qml/probe_modes.h"
#include "qml/qml_app_controller.h"
#include "qml/qml_settings_controller.h"
#include "qml/startup_options.h"
#include "storage/app_paths.h"
#include "ui/theme_manager.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace ovrant::qml {
namespace {

// Ends in a slash because file names are appended directly, giving for example
// qrc:/qml/Ovrant/Main.qml.
const QString kQmlRoot = QStringLiteral("qrc:/qml/Ovrant/");

// Converts argv by hand because QCoreApplication::arguments() needs an application object, and the
// start mode is chosen before one exists. Element 0 is argv[0], normally the program's name.
QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The programme folder's own QML folder first, then the compiled-in module.
void addImportPaths(QQmlEngine& engine)
{
    engine.addImportPath(
        QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("qml")));
    engine.addImportPath(QStringLiteral("qrc:/qml"));
}

// A message box nobody could close under the offscreen platform goes to the
// standard error instead.
void showTakeOverFailure(const QString& text)
{
    const QString message =
        QStringLiteral("Не удалось освободить предыдущий экземпляр программы.\n\n%1").arg(text);
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal")) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Ovrant"), message, QMessageBox::Ok);
}

// Fills the settings with made-up workshop data for a preview. The plain fields are overwritten on
// every run, while a master or customer is added only to an empty list, so a profile that already
// has them gets no duplicates.
void storeDemoWorkshop(QmlSettingsController& settings)
{
    settings.setScanPorts(false);
    settings.setWorkshopName(QStringLiteral("ООО «ДЕМО-МАСТЕРСКАЯ»"));
    settings.setWorkshopPost(QStringLiteral("443080"));
    settings.setWorkshopCity(QStringLiteral("Самара"));
    settings.setWorkshopStreet(QStringLiteral("ул. Демонстрационная, 1"));
    settings.setWorkshopPhone(QStringLiteral("+7 (846) 000-00-00"));
    settings.setWorkshopMark(QStringLiteral("1234"));
    settings.setWorkshopNumber(QStringLiteral("0001"));
    // The list is read afresh first, so that the emptiness test sees what is already stored.
    settings.refreshMasters();
    if (settings.masters().isEmpty())
        settings.addMaster(QStringLiteral("Демо-мастер А. В. Смирнов"));
    settings.refreshCustomers();
    if (settings.customers().isEmpty())
        settings.addCustomer(QStringLiteral("ООО «ДЕМО-ТРАНС»"),
                             QStringLiteral("Самара, ул. Примерная, 1"),
                             QStringLiteral("+7 (846) 000-00-01"));
    settings.save(); // a preview without its demo data still runs
}

// The exit code of a test mode after its event loop: the loop's own code when
// it is not 0, else 1 when the QML engine warned.
int testModeCode(int loopCode, bool warned)
{
    // A loop code of 2 stays 2 even with warnings, while 0 with a warning becomes 1.
    if (loopCode != 0)
        return loopCode;
    return warned ? 1 : 0;
}

} // namespace

int qMain(int argc, char** argv)
{
    const QStringList arguments = argumentList(argc, argv);
    const StartupOptions options = chooseStartup(arguments);
    // Probe modes return here, before the application, the logger and the takeover, so none of the
    // clean-up below applies to them.
    if (options.mode != StartupOptions::Mode::Window)
        return runProbe(options, argc, argv);

    // Torn down in this order at every return: engine, controller, the
    // "Settings.ini" object, the application.
    auto application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvent"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovrant"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.189"));

    // The variable has to change before ensureDirectories() and the controller run, so that
    // anything they look up through LOCALAPPDATA lands in PreviewProfile under the program folder.
    if (options.preview) {
        const QString profile =
            QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("PreviewProfile"));
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(profile).toLocal8Bit());
    }
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/KD.ico")));

    // Held by pointer so that finish can destroy it while the application object still exists.
    auto iniSettings = std::make_unique<QSettings>(
        QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("Settings.ini")),
        QSettings::IniFormat);
    ui::ThemeManager::apply(
        iniSettings->value(QStringLiteral("Appearance/Theme"), QStringLiteral("Light")).toString());

    storage::AppPaths::ensureDirectories();
    logging::ApplicationLogger::initialize(storage::AppPaths::logDirectory(), true);
    // Every return from here on must go through this, as its last step destroys the application.
    // Objects that need the application, such as engines and the controller, must be gone before
    // the call, which is why they live in inner blocks.
    const auto finish = [&](int code) {
        iniSettings.reset();
        logging::ApplicationLogger::shutdown();
        application.reset();
        return code;
    };

    // A preview leaves running instances alone. For the other modes a failed takeover ends the
    // start with code 6, before any controller is created.
    if (!options.preview) {
        QString error;
        if (!platform::takeOverOvrantProcesses(&error)) {
            showTakeOverFailure(error);
            return finish(6);
        }
    }

    if (options.parseTest) {
        // Stays -1 when Smoke.qml yields no root object. Otherwise the loop runs for 300 ms and
        // its code replaces it.
        int code = -1;
        {
            QQmlApplicationEngine engine;
            addImportPaths(engine);
            engine.load(QUrl(kQmlRoot + QStringLiteral("Smoke.qml")));
            if (!engine.rootObjects().isEmpty()) {
                QTimer::singleShot(300, application.get(), &QCoreApplication::quit);
                code = QCoreApplication::exec();
            }
        }
        return finish(code);
    }

    // The block ends the controller's life before finish releases the settings object and the
    // application.
    int code = 0;
    {
        QmlAppController controller(arguments, nullptr);
        if (options.preview)
            storeDemoWorkshop(*controller.settings());

        // Declared before the engine because the warnings handler writes to it by reference for as
        // long as the engine lives.
        bool warned = false;
        auto engine = std::make_unique<QQmlApplicationEngine>();
        addImportPaths(*engine);
        // Set before any QML is loaded, so that bindings can resolve app the first time they are
        // evaluated.
        engine->rootContext()->setContextProperty(QStringLiteral("app"), &controller);
        QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(),
                         [&warned](const QList<QQmlError>& warnings) {
                             if (warnings.isEmpty())
                                 return;
                             warned = true;
                             for (const QQmlError& warning : warnings)
                                 qWarning().noquote() << warning.toString();
                         });
        // Destroys the engine while the controller is still alive, then passes the code through.
        // Objects created from the engine's components have to be released before this call.
        const auto done = [&](int result) {
            engine.reset();
            return result;
        };

        // The pages test wins over the navigation test when both are set, and the normal window is
        // what remains.
        if (options.pagesTest) {
            QQmlComponent pages(engine.get(), QUrl(kQmlRoot + QStringLiteral("SmokePages.qml")),
                                QQmlComponent::PreferSynchronous);
            if (pages.isError()) {
                for (const QQmlError& error : pages.errors())
                    qWarning().noquote() << error.toString();
                code = done(-1);
            } else {
                // The caller owns the created object, hence the unique_ptr. The initial properties
                // are set before creation completes, so the pages can use app from the start.
                std::unique_ptr<QObject> object(pages.createWithInitialProperties(
                    {{QStringLiteral("app"), QVariant::fromValue<QObject*>(&controller)}}));
                if (!object) {
                    // The status is logged as well, because a component that is merely not ready
                    // gives no object and has no errors to list.
                    qWarning().noquote() << "QML pages component status:" << pages.status();
                    for (const QQmlError& error : pages.errors())
                        qWarning().noquote() << error.toString();
                    code = done(-1);
                } else {
                    // The quit gives loop code 0, so the result is 1 if the engine warned during
                    // creation or these 300 ms, and 0 otherwise.
                    QTimer::singleShot(300, application.get(), &QCoreApplication::quit);
                    const int loop = QCoreApplication::exec();
                    object.reset();
                    code = done(testModeCode(loop, warned));
                }
            }
        } else {
            engine->load(QUrl(kQmlRoot + QStringLiteral("Main.qml")));
            if (engine->rootObjects().isEmpty()) {
                code = done(-1);
            } else if (options.navigationTest) {
                QObject* window = engine->rootObjects().first();
                // The harness drives the real main window, which is kept hidden during the test.
                window->setProperty("visible", false);
                logging::ApplicationLogger::setEnabled(true);
                // Qt.exit(code) in QML ends the loop with that code, which is how the harness can
                // report its result.
                QObject::connect(engine.get(), &QQmlEngine::exit, application.get(),
                                 [](int exitCode) { QCoreApplication::exit(exitCode); });
                QQmlComponent harness(engine.get(),
                                      QUrl(kQmlRoot + QStringLiteral("SmokeNavigation.qml")),
                                      QQmlComponent::PreferSynchronous);
                std::unique_ptr<QObject> object(harness.createWithInitialProperties(
                    {{QStringLiteral("window"), QVariant::fromValue(window)},
                     {QStringLiteral("testFilePath"), options.dddTestFile}}));
                if (!object) {
                    for (const QQmlError& error : harness.errors())
                        qWarning().noquote() << error.toString();
                    code = done(1);
                } else {
                    // A harness that never reports is stopped after 30 seconds with code 2, which
                    // testModeCode passes on unchanged.
                    QTimer::singleShot(30000, application.get(), [] { QCoreApplication::exit(2); });
                    const int loop = QCoreApplication::exec();
                    object.reset();
                    code = done(testModeCode(loop, warned));
                }
            } else {
                QObject* window = engine->rootObjects().first();
                // A newer instance asks this one to close as closing its
                // window would; a write into the tachograph refuses it.
                platform::InstanceListener listener([&controller, window]() -> QString {
                    // A non-empty reason is returned to the asker and the window stays open. An
                    // empty one means consent, and the close is queued so that the answer does not
                    // wait for it.
                    const QString reason = controller.closeBlockedReason();
                    if (reason.isEmpty())
                        QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
                    return reason;
                });
                // A preview does not listen, just as it does not take over, so it can run beside a
                // normal instance.
                if (!options.preview)
                    listener.listen(nullptr);
                // The controller is the timer's context, so the call is dropped if the controller
                // is gone by then. The delay of 100 ms also falls before the smoke test's quit at
                // 300 ms.
                QTimer::singleShot(100, &controller,
                                   [&controller] { controller.initializeAfterUi(); });
                if (options.smokeTest)
                    QTimer::singleShot(300, application.get(), &QCoreApplication::quit);
                const int loop = QCoreApplication::exec();
                // The loop's own code is returned here. Warnings are logged but do not change it,
                // not even in the smoke test.
                code = done(loop);
            }
        }
    }
    return finish(code);
}

} // namespace ovrant::qml
