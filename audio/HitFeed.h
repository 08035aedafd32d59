#pragma once

// What a recorder needs to know of the poll: a tick (its monotonic time, whether it saw the
// squelch closed, the hit that it ended and the one that it began). Whoever owns the poll feeds
// it; the recorder does not know the poll.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// Milliseconds of the clock that never jumps, the one that ticks and audio are both timed by.
inline qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct THitFacts {
    qint64 Id = 0;          // the hit's key in the history (THistoryHit::Key)
    QDateTime Began;        // UTC
    qint64 FrequencyHz = 0; // 0 when the poll found none
    QString Channel;        // as the display showed it, e.g. "012 B"
    QString Text;           // the display's lines
};

struct TRecordingTick {
    qint64 Ms = 0; // MonotonicMs() when the tick began
    // Only a reading that said so: a tick that failed, or a pause, says nothing of the squelch.
    bool SquelchClosed = false;
    std::optional<qint64> EndedHit;    // ended at this tick (before one began)
    std::optional<THitFacts> BeganHit; // began at this tick
};
