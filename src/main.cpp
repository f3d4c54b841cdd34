#include "logging/application_logger.h"
#include "qml/qml_app_controller.h"
#include "qml/qml_settings_controller.h"
#include "storage/app_paths.h"
#include "ui/theme_manager.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

// The window mode: the controller "app" and the main window. The probe
// modes, the preview profile and the take-over of older instances join here
// later.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvent"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovrant"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.189"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/KD.ico")));

    ovrant::storage::AppPaths::ensureDirectories();
    ovrant::logging::ApplicationLogger::initialize(ovrant::storage::AppPaths::logDirectory(), true);

    int code = 0;
    {
        ovrant::qml::QmlAppController controller;
        ovrant::ui::ThemeManager::apply(controller.settings()->theme());

        QQmlApplicationEngine engine;
        engine.addImportPath(
            QDir(ovrant::storage::AppPaths::programDirectory()).filePath(QStringLiteral("qml")));
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("app"), &controller);
        engine.load(QUrl(QStringLiteral("qrc:/qml/Ovrant/Main.qml")));
        if (engine.rootObjects().isEmpty())
            return -1;
        QTimer::singleShot(100, &controller, [&controller] { controller.initializeAfterUi(); });
        code = QCoreApplication::exec();
    }
    ovrant::logging::ApplicationLogger::shutdown();
    return code;
}
