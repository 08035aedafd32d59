/*
 * Stamps a poll from both clocks; only the wall clock gives way to a replacement.
 */
#include "station/PollClock.h"

#include <chrono>

TPollTime TPollClock::Now() const
{
    return {Wall ? Wall() : QDateTime::currentDateTime(), SteadyMs()};
}

qint64 TPollClock::SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
