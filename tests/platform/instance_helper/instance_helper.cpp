// A stand-in for an older instance of the program, built under the program's
// own name so that the take-over finds it. Its first argument says how it
// behaves when asked to close:
//   close   listens, and quits when asked (a window-mode instance)
//   ignore  listens, answers that it closes, and stays
//   busy    listens, and refuses with a reason (a write to the tachograph runs)
//   silent  does not listen (an instance without a window)
// It prints "ready" once it listens and ends by itself after 20 s.

#include "platform/instance_listener.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("close");
    ovrant::platform::InstanceListener listener([&]() -> QString {
        if (mode == QLatin1String("busy"))
            return QStringLiteral("Идёт запись в тахограф.");
        if (mode == QLatin1String("close"))
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return {};
    });
    if (mode != QLatin1String("silent")) {
        QString error;
        if (!listener.listen(&error)) {
            std::fprintf(stderr, "listen failed: %s\n", qPrintable(error));
            return 2;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    return app.exec();
}
