/*
 * Reads the time through a replaceable function pointer, which is atomic so that threads can read
 * while it is swapped.
 */
#include "logging/clock.h"

#include <atomic>

namespace ovrant::logging {

namespace {

QDateTime systemNow()
{
    return QDateTime::currentDateTime();
}

std::atomic<Clock::Source> source{&systemNow};

} // namespace

QDateTime Clock::now()
{
    return source.load(std::memory_order_acquire)();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setSource(Source newSource)
{
    // Release pairs with the acquire in now().
    source.store(newSource ? newSource : &systemNow, std::memory_order_release);
}

} // namespace ovrant::logging
