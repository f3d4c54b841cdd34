/*
 * Brings the interface up in steps that build on one another. The constructor settles the paths,
 * theme and log; the caller then deals with older instances, makes the controller, the engine and
 * a root or test object, runs the event loop and ends with finish(). createEngine() must come
 * before loadRoot() and createTestObject(), and createController() before createEngine() if QML is
 * to see "app". QML errors go to Qt's warning output, and engine warnings also set a flag for the
 * caller.
 */
#include "shell/session.h"

#include "logging/application_logger.h"
#include "platform/instance_takeover.h"
#include "qml/settings/settings_controller.h"
#include "qml/shell/app_controller.h"
#include "storage/app_paths.h"
#include "ui/qt_translations.h"
#include "ui/theme_manager.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSettings>
#include <QTimer>

#include <cstdio>

namespace ovrant::shell {
namespace {

const QString kModuleRoot = QStringLiteral("qrc:/qml/Ovrant/");

// The QML folder beside the executable, then the compiled-in module. Qt
// searches the path added last first, so the compiled-in module wins over a
// folder of the same name beside the program.
void addImportPaths(QQmlEngine& engine)
{
    engine.addImportPath(
        QDir(storage::AppPaths::installDirectory()).filePath(QStringLiteral("qml")));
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

void storeDemoWorkshop(qml::QmlSettingsController& settings)
{
    settings.setScanPorts(false);
    settings.setWorkshopName(QStringLiteral("ООО «ДЕМО-МАСТЕРСКАЯ»"));
    settings.setWorkshopPost(QStringLiteral("443080"));
    settings.setWorkshopCity(QStringLiteral("Самара"));
    settings.setWorkshopStreet(QStringLiteral("ул. Демонстрационная, 1"));
    settings.setWorkshopPhone(QStringLiteral("+7 (846) 000-00-00"));
    settings.setWorkshopMark(QStringLiteral("1234"));
    settings.setWorkshopNumber(QStringLiteral("0001"));
    settings.refreshMasters();
    // Added only to an empty list, so a repeated preview does not pile up copies.
    if (settings.masters().isEmpty())
        settings.addMaster(QStringLiteral("Демо-мастер А. В. Смирнов"));
    settings.refreshCustomers();
    if (settings.customers().isEmpty())
        settings.addCustomer(QStringLiteral("ООО «ДЕМО-ТРАНС»"),
                             QStringLiteral("Самара, ул. Примерная, 1"),
                             QStringLiteral("+7 (846) 000-00-01"));
    settings.save(); // a preview without its demo data still runs
}

void logErrors(const QList<QQmlError>& errors)
{
    for (const QQmlError& error : errors)
        qWarning().noquote() << error.toString();
}

} // namespace

Session::Session(int& argc, char** argv, const QStringList& arguments,
                 const StartupOptions& options)
    : m_arguments(arguments), m_options(options)
{
    m_application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvent"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovrant"));
    QCoreApplication::setApplicationVersion(QLatin1String(kProgramVersion));
    // Before anything reads the program folder; logged once the log runs.
    const QStringList adopted =
        storage::AppPaths::adoptProgramFolder(storage::AppPaths::installDirectory());

    // Done before the folders, the log and the controller are made, so that whatever reads
    // LOCALAPPDATA from here on gets the preview profile and not the user's.
    if (m_options.preview) {
        const QString profile =
            QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("PreviewProfile"));
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(profile).toLocal8Bit());
    }
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Ovrant.ico")));

    m_iniSettings = std::make_unique<QSettings>(
        QDir(storage::AppPaths::programDirectory()).filePath(QStringLiteral("Settings.ini")),
        QSettings::IniFormat);
    // Applied before any window exists; with no stored choice the theme is "Light".
    ui::ThemeManager::apply(
        m_iniSettings->value(QStringLiteral("Appearance/Theme"), QStringLiteral("Light"))
            .toString());

    storage::AppPaths::ensureDirectories();
    logging::ApplicationLogger::initialize(storage::AppPaths::logDirectory(), true);
    for (const QString& line : adopted)
        logging::ApplicationLogger::write(logging::Level::Info, QStringLiteral("startup"), line,
                                          QStringLiteral("program-folder"));
    // The interface is Russian: so are Qt's own dialogs, sizes and dates.
    QString translationError;
    // A failure here is only logged, and the start goes on.
    if (!ui::installQtTranslations(QLocale(QLocale::Russian, QLocale::Russia), &translationError))
        logging::ApplicationLogger::write(logging::Level::Warning, QStringLiteral("startup"),
                                          translationError);
}

Session::~Session()
{
    // Covers a session left without finish(). After an explicit finish() the pointers are null and
    // this call does nothing.
    finish(0);
}

bool Session::takeOverOlderInstances()
{
    if (m_options.preview)
        return true;
    QString error;
    if (platform::takeOverOvrantProcesses(&error))
        return true;
    showTakeOverFailure(error);
    return false;
}

qml::QmlAppController& Session::createController()
{
    m_controller = std::make_unique<qml::QmlAppController>(m_arguments, nullptr);
    // Stored before the engine exists, so the first bindings already read the demonstration data.
    if (m_options.preview)
        storeDemoWorkshop(*m_controller->settings());
    return *m_controller;
}

QQmlApplicationEngine& Session::createEngine()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    addImportPaths(*m_engine);
    // The context keeps a plain pointer and does not own the controller, which must therefore
    // outlive the engine. It is set before loading because bindings would otherwise find no "app".
    if (m_controller)
        m_engine->rootContext()->setContextProperty(QStringLiteral("app"), m_controller.get());
    // Connected before anything loads, so that warnings of the load itself count. The lambda holds
    // `this`, but the connection ends with the engine, which the session owns.
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(),
                     [this](const QList<QQmlError>& warnings) {
                         if (warnings.isEmpty())
                             return;
                         m_warned = true;
                         logErrors(warnings);
                     });
    return *m_engine;
}

QObject* Session::loadRoot(const QString& file)
{
    m_engine->load(moduleFile(file));
    // The root belongs to the engine. rootObjects() grows with each load and its first entry is
    // returned, so one engine should load one root.
    return m_engine->rootObjects().isEmpty() ? nullptr : m_engine->rootObjects().first();
}

QObject* Session::createTestObject(const QString& file, const QVariantMap& properties)
{
    // With a synchronous load of a compiled-in file the outcome is known at once; an asynchronous
    // one could still be pending at the isError() test.
    QQmlComponent component(m_engine.get(), moduleFile(file), QQmlComponent::PreferSynchronous);
    if (component.isError()) {
        logErrors(component.errors());
        return nullptr;
    }
    // The new object has no owner until m_testObject takes it. The properties are set before
    // creation completes, which lets the file declare them `required`.
    m_testObject.reset(component.createWithInitialProperties(properties));
    if (!m_testObject) {
        qWarning().noquote() << "QML component status:" << component.status();
        logErrors(component.errors());
    }
    return m_testObject.get();
}

int Session::exec(int limitMs, int timeoutCode)
{
    // A limit of 0 ends the loop on an early pass, a negative one sets no timer. The exit goes
    // through a timer because exit() called before exec() has no effect.
    if (limitMs >= 0)
        QTimer::singleShot(limitMs, m_application.get(),
                           [timeoutCode] { QCoreApplication::exit(timeoutCode); });
    return QCoreApplication::exec();
}

int Session::finish(int code)
{
    // Users go before what they use: the test object and the engine's roots before the controller
    // they reach through "app", and all of them before the application, which Qt needs alive while
    // windows are destroyed.
    m_testObject.reset();
    m_engine.reset();
    m_controller.reset();
    m_iniSettings.reset();
    // The test keeps a second call from closing the log again.
    if (m_application) {
        logging::ApplicationLogger::shutdown();
        m_application.reset();
    }
    return code;
}

QUrl Session::moduleFile(const QString& file)
{
    // "shell/Main.qml" becomes "qrc:/qml/Ovrant/shell/Main.qml"; the root ends in a slash, so
    // `file` must not start with one.
    return QUrl(kModuleRoot + file);
}

} // namespace ovrant::shell
