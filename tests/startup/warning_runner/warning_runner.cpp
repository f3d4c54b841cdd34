// The program's interface test modes as the program starts them, with one
// fault added on request: with --raise-qml-warning a component whose binding
// reads a name that does not exist is made on the mode's own QML engine as
// soon as its event loop runs, so that the engine warns of a reference error
// the way a broken page would.

#include "shell/session.h"
#include "shell/startup_options.h"
#include "shell/test_modes.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OvrantPlugin)

using namespace ovrant::shell;

namespace {

void raiseQmlWarning(QQmlEngine& engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { width: kMissingWidth }",
                      QUrl(QStringLiteral("qrc:/warning-runner/BrokenBinding.qml")));
    const std::unique_ptr<QObject> object(component.create());
    if (!object)
        std::fprintf(stderr, "warning-runner: %s\n", qPrintable(component.errorString()));
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool raise = arguments.removeAll(QStringLiteral("--raise-qml-warning")) > 0;
    const StartupOptions options = chooseStartup(arguments);
    if (!asksForTestMode(options)) {
        std::fprintf(stderr, "warning-runner: no test mode named\n");
        return 3;
    }
    Session session(argc, argv, arguments, options);
    if (raise) {
        QTimer::singleShot(0, [&session] {
            if (session.engine())
                raiseQmlWarning(*session.engine());
        });
    }
    return session.finish(runTestMode(session));
}
