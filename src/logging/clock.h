#pragma once

#include <QDate>
#include <QDateTime>

namespace ovrant::logging {

// The program's one reading of the wall clock. Engines never read the system
// time themselves: the caller takes Clock::now() (or today()) once and hands
// it in, so that one input always gives one result and tests can fix the
// moment. It lives at the lowest layer because every layer may need the time.
//
// The application may replace the source at start-up (a test may set a fixed
// moment); without a source set, the system's local time is read.
class Clock {
public:
    using Source = QDateTime (*)();

    Clock() = delete;

    static QDateTime now();
    static QDate today();
    // nullptr restores the system clock. Safe to call while other threads read.
    static void setSource(Source source);
};

} // namespace ovrant::logging
