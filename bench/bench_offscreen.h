#pragma once

// For a benchmark that drives a page offscreen: the environment it starts in,
// and the interface thread's event loop, run until a condition holds or for a while.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace ovrant::bench {

// Before the application is made: the offscreen platform (unless one is
// set), the software renderer, which draws on the interface thread, and the
// program's data and program folders below `profile`.
inline void useOffscreenProfile(const QString& profile)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("LOCALAPPDATA", QDir(profile).filePath(QStringLiteral("data")).toUtf8());
    qputenv("OVRANT_PROGRAM_DIR", QDir(profile).filePath(QStringLiteral("program")).toUtf8());
}

// Runs the event loop until done() or the time is up; false when the time ran out.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace ovrant::bench
