#pragma once

// The interface thread's event loop, run by a benchmark that drives a page:
// until a condition holds, or for a while.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace ovrant::bench {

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
