#pragma once

// TLogTicks: the activity log's polls as a recorder's ticks. It hands each poll to the log and
// tells, from the log's hits before and after, which hit the poll ended and which it began; a
// hit is known by the key that the history following the log gave it, so that the recorder finds
// the hit's row when the history has written it. A hit that a clear of the log took away ends at
// the next poll.

#include "audio/HitFeed.h"
#include "station/PollClock.h"

class TActivityLog;
class THitHistory;
struct TLCD;
struct TSignalReading;

class TLogTicks {
public:
    // The history follows the log (THitHistory::Follow); it must outlive this.
    explicit TLogTicks(const THitHistory& history) : History(history) {}

    TRecordingTick Tick(TActivityLog& log, qint64 ms, const TPollTime& when, bool squelched,
                        const TSignalReading& signal, const TLCD& lcd);
    // The poll failed, or neither page polls any more: the hit going on ends.
    TRecordingTick Stopped(TActivityLog& log, qint64 ms, const TPollTime& when);
    TRecordingTick Paused(TActivityLog& log, qint64 ms, const TPollTime& when);

private:
    template <typename TFeed> TRecordingTick Feed(TActivityLog& log, qint64 ms, TFeed&& feed);

    const THitHistory& History;
    // The log's newest hit went on at the last poll.
    bool GoingOn = false;
};
