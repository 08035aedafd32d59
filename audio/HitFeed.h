#pragma once

// What a recorder needs to know of the poll and what it hands back to the history: a tick (its
// monotonic time, whether it saw the squelch closed, the hit that it ended and the one that it
// began) and the facts of a hit's recording. Whoever owns the poll and the hits' rows feeds the
// one and stores the other; the recorder knows neither.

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
    qint64 Id = 0;          // the hit's row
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

struct TRecordingFacts {
    QString Path; // relative to the history's folder
    qint64 LengthMs = 0;
    double Peak = 0; // the loudest sample, 0..1 of full scale
    bool Silent = false;
    // The transmission may have begun before the recording: the poll was held longer than the
    // ring reaches back.
    bool StartMayBeMissing = false;
    bool Removed = false; // deleted to keep within the space limit
};

// Where the facts of each hit's recording go: the history's rows.
class TRecordingStore {
public:
    virtual ~TRecordingStore() = default;
    // Called when the recording begins (its length still 0) and again when it is complete.
    virtual void StoreRecording(qint64 hitId, const TRecordingFacts& facts) = 0;
    // Its file was removed to keep within the space limit; the row keeps the other facts.
    virtual void RecordingRemoved(qint64 hitId) = 0;
};
