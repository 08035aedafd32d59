#pragma once

// TLogTicks: the activity log's polls as a recorder's ticks. It hands each poll to the log and
// tells, from the log's hits before and after, which hit the poll ended and which it began;
// each hit gets a row id, counted up from 1 and never given twice while the program runs. A
// history that writes the hits later finds a hit's id again by when it began and where.

#include "audio/HitFeed.h"
#include "station/PollClock.h"

#include <QHash>
#include <QPair>

class TActivityLog;
struct TLCD;
struct TSignalReading;

class TLogTicks {
public:
    TRecordingTick Tick(TActivityLog& log, qint64 ms, const TPollTime& when, bool squelched,
                        const TSignalReading& signal, const TLCD& lcd);
    // The poll failed, or neither page polls any more: the hit going on ends.
    TRecordingTick Stopped(TActivityLog& log, qint64 ms, const TPollTime& when);
    TRecordingTick Paused(TActivityLog& log, qint64 ms, const TPollTime& when);

    // The id of the hit in a row of the log (row 0 is the newest).
    qint64 HitId(int row) const { return NewestId - row; }
    // The id of the hit of this run that began then (ms since the epoch) on that frequency; 0
    // for none.
    qint64 HitAt(qint64 beganMs, qint64 frequencyHz) const
    {
        return IdsByBegin.value({beganMs, frequencyHz}, 0);
    }
    // Every hit of this run: its id by when it began and its frequency.
    const QHash<QPair<qint64, qint64>, qint64>& HitIds() const { return IdsByBegin; }

private:
    template <typename TFeed> TRecordingTick Feed(TActivityLog& log, qint64 ms, TFeed&& feed);

    qint64 NewestId = 0;
    QHash<QPair<qint64, qint64>, qint64> IdsByBegin;
};
