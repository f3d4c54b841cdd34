#include "shell/startup.h"

#include "platform/instance_listener.h"
#include "qml/shell/app_controller.h"
#include "shell/probe_modes.h"
#include "shell/session.h"
#include "shell/startup_options.h"
#include "shell/test_modes.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace ovrant::shell {
namespace {

constexpr int kSmokeTestMs = 300;
constexpr int kInitializeAfterUiMs = 100;

QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The main window until it closes (or 300 ms with --qml-smoke-test). A newer
// instance asks this one to close as closing its window would; a write into
// the tachograph refuses it.
int runWindow(Session& session)
{
    qml::QmlAppController& controller = session.createController();
    session.createEngine();
    QObject* window = session.loadRoot(QStringLiteral("shell/Main.qml"));
    if (!window)
        return -1;
    platform::InstanceListener listener([&controller, window]() -> QString {
        const QString reason = controller.closeBlockedReason();
        if (reason.isEmpty())
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        return reason;
    });
    if (!session.options().preview)
        listener.listen(nullptr);
    QTimer::singleShot(kInitializeAfterUiMs, &controller,
                       [&controller] { controller.initializeAfterUi(); });
    return session.exec(session.options().smokeTest ? kSmokeTestMs : -1);
}

int runInterface(Session& session)
{
    if (asksForTestMode(session.options()))
        return runTestMode(session);
    return runWindow(session);
}

} // namespace

int qMain(int argc, char** argv)
{
    const QStringList arguments = argumentList(argc, argv);
    const StartupOptions options = chooseStartup(arguments);
    // Asked for help or the version: printed before anything else, so that no
    // display is needed and no running instance is asked to close.
    if (options.help || options.version) {
        const QString text = options.help ? usageText() : versionText();
        std::fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", options.error.toUtf8().constData());
        return 2;
    }
    if (options.mode != StartupOptions::Mode::Window)
        return runProbe(options, argc, argv);

    Session session(argc, argv, arguments, options);
    if (!session.takeOverOlderInstances())
        return session.finish(6);
    return session.finish(runInterface(session));
}

} // namespace ovrant::shell
