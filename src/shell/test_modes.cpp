/*
 * Runs the QML test scenes in a session and turns the outcome into an exit code. runTestMode picks
 * one mode from the session's options; that mode prepares the session, loads its QML and ends in
 * runTestLoop, which runs the event loop for a limited time. Where a controller is used it is
 * created before the engine, and the engine before any QML is loaded.
 */
#include "shell/test_modes.h"

#include "logging/application_logger.h"
#include "qml/shell/app_controller.h"
#include "shell/session.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QVariant>

namespace ovrant::shell {
namespace {

constexpr int kTestModeMs = 300;
constexpr int kNavigationLimitMs = 60000;
constexpr int kNavigationTimeoutCode = 2;

// Runs the session's event loop and gives the test mode's exit code: the
// loop's own code when it is not 0, else 1 when the QML engine warned before
// or during the loop. (The loop runs first: a warning it raises counts.)
int runTestLoop(Session& session, int limitMs, int timeoutCode = 0)
{
    // With the default timeoutCode of 0, reaching the limit is the normal end of a test; the
    // navigation test passes 2, so that there it counts as a failure.
    const int loopCode = session.exec(limitMs, timeoutCode);
    if (loopCode != 0)
        return loopCode;
    return session.warned() ? 1 : 0;
}

} // namespace

int runParseTest(Session& session)
{
    session.createEngine();
    if (!session.loadRoot(QStringLiteral("testing/Smoke.qml")))
        return -1;
    return runTestLoop(session, kTestModeMs);
}

int runPagesTest(Session& session)
{
    qml::QmlAppController& controller = session.createController();
    session.createEngine();
    if (!session.createTestObject(
            QStringLiteral("testing/SmokePages.qml"),
            {{QStringLiteral("app"), QVariant::fromValue<QObject*>(&controller)}}))
        return -1;
    return runTestLoop(session, kTestModeMs);
}

int runNavigationTest(Session& session)
{
    session.createController();
    QQmlApplicationEngine& engine = session.createEngine();
    QObject* window = session.loadRoot(QStringLiteral("shell/Main.qml"));
    if (!window)
        return -1;
    window->setProperty("visible", false);
    logging::ApplicationLogger::setEnabled(true);
    // Qt.exit(code) in QML arrives as this signal. A code of 0 still becomes 1 in runTestLoop when
    // the engine warned.
    QObject::connect(&engine, &QQmlEngine::exit, QCoreApplication::instance(),
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    if (!session.createTestObject(
            QStringLiteral("testing/SmokeNavigation.qml"),
            {{QStringLiteral("window"), QVariant::fromValue(window)},
             {QStringLiteral("testFilePath"), session.options().dddTestFile}}))
        return 1;
    return runTestLoop(session, kNavigationLimitMs, kNavigationTimeoutCode);
}

bool asksForTestMode(const StartupOptions& options)
{
    // These are the flags runTestMode branches on. A mode added here but not there would return 0
    // without running anything.
    return options.parseTest || options.pagesTest || options.navigationTest;
}

int runTestMode(Session& session)
{
    const StartupOptions& options = session.options();
    if (options.parseTest)
        return runParseTest(session);
    if (options.pagesTest)
        return runPagesTest(session);
    if (options.navigationTest)
        return runNavigationTest(session);
    return 0;
}

} // namespace ovrant::shell
