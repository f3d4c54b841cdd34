#pragma once

#include "shell/startup_options.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QApplication;
class QObject;
class QQmlApplicationEngine;
class QSettings;

namespace ovrant::qml {
class QmlAppController;
}

namespace ovrant::shell {

// What a start with the interface owns: the application, the "Settings.ini"
// object and the log (made by the constructor, in that order), then the
// application controller, the QML engine and the object a test mode made
// from a QML component, as the mode asks for them. finish() tears them down
// in one order whatever the mode and wherever it ended: the test object, the
// engine, the controller, "Settings.ini", the log, the application.
class Session {
public:
    // `argc` must outlive the session (the application keeps a reference);
    // `arguments` is the command line as it was before the application took
    // its own options out, and `options` what it asks for.
    Session(int& argc, char** argv, const QStringList& arguments, const StartupOptions& options);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const StartupOptions& options() const { return m_options; }

    // Asks the older instances to close (never in the preview); false, with
    // the failure shown to the user, when one stays.
    bool takeOverOlderInstances();

    // The application controller over the command line; in the preview it
    // stores the demonstration workshop first.
    qml::QmlAppController& createController();
    qml::QmlAppController* controller() const { return m_controller.get(); }

    // The engine with the program's import paths; with a controller, that is
    // its context property "app". The engine's warnings are logged and
    // remembered (warned()).
    QQmlApplicationEngine& createEngine();
    QQmlApplicationEngine* engine() const { return m_engine.get(); }
    bool warned() const { return m_warned; }

    // Loads a file of the module as the engine's root; null when nothing loaded.
    QObject* loadRoot(const QString& file);

    // Creates the module's file with the initial properties as the session's
    // test object; null (with the errors logged) when it does not compile or
    // cannot be made.
    QObject* createTestObject(const QString& file, const QVariantMap& properties);

    // Runs the event loop; with a limit, the loop ends after it with
    // `timeoutCode` (or 0 through quit()).
    int exec(int limitMs = -1, int timeoutCode = 0);

    // Tears everything down in the documented order and returns `code`.
    int finish(int code);

    // "qrc:/qml/Ovrant/<file>": a file of the compiled-in module.
    static QUrl moduleFile(const QString& file);

private:
    QStringList m_arguments;
    StartupOptions m_options;
    bool m_warned = false;
    // Declared in the order they are made; finish() undoes it backwards.
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<QSettings> m_iniSettings;
    std::unique_ptr<qml::QmlAppController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QObject> m_testObject;
};

} // namespace ovrant::shell
