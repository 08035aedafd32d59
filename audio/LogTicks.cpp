/*
 * Turns each poll into a recorder's tick by comparing the activity log before and after it.
 * Tick(), Stopped() and Paused() each pass their own log call to Feed(), which makes it between
 * two looks at the log. The history must already follow the log, as the hits' keys come from it.
 */
#include "audio/LogTicks.h"

#include "station/ActivityLog.h"
#include "station/HitHistory.h"

namespace {

QString Trimmed(const QByteArray& text)
{
    return QString::fromLatin1(text).trimmed();
}

THitFacts Facts(const TActivityLog& log, qint64 id)
{
    const TActivityHit& hit = log.Hit(0);
    THitFacts facts;
    facts.Id = id;
    facts.Began = QDateTime::fromMSecsSinceEpoch(hit.Began, Qt::UTC);
    // The log counts in units of 100 Hz: 1544300 becomes 154430000 Hz.
    facts.FrequencyHz = qint64(hit.Frequency) * 100;
    facts.Channel =
        QStringList{Trimmed(log.Text(hit.Channel)), Trimmed(log.Text(hit.Bank))}.join(u' ');
    QStringList lines;
    for (const TTextId line : hit.Lines) {
        if (!Trimmed(log.Text(line)).isEmpty()) {
            lines << Trimmed(log.Text(line));
        }
    }
    facts.Text = lines.join(QStringLiteral(" / "));
    return facts;
}

} // namespace

template <typename TFeed> TRecordingTick TLogTicks::Feed(TActivityLog& log, qint64 ms, TFeed&& feed)
{
    // Adding the dropped hits shows a beginning even when the log makes room: 0 + 500 becomes 1 +
    // 500.
    const qint64 begunBefore = log.Dropped() + log.HitCount();
    // As told to the recorder: a log cleared since forgot the hit, which ended there.
    const bool wasGoingOn = GoingOn;
    // Read before the feed, after which the key may be the new hit's.
    const qint64 endedKey = qint64(History.FollowedKey());
    feed();
    const bool began = log.Dropped() + log.HitCount() != begunBefore && log.HitCount() > 0;
    GoingOn = log.HitCount() > 0 && log.GoingOn(0);
    TRecordingTick tick;
    tick.Ms = ms;
    // A new hit also ends the one before, so one tick can carry both.
    if (wasGoingOn && (began || !GoingOn)) {
        tick.EndedHit = endedKey;
    }
    if (began) {
        tick.BeganHit = Facts(log, qint64(History.FollowedKey()));
    }
    return tick;
}

TRecordingTick TLogTicks::Tick(TActivityLog& log, qint64 ms, const TPollTime& when, bool squelched,
                               const TSignalReading& signal, const TLCD& lcd)
{
    TRecordingTick tick = Feed(log, ms, [&] { log.Tick(when, squelched, signal, lcd); });
    tick.SquelchClosed = squelched;
    return tick;
}

TRecordingTick TLogTicks::Stopped(TActivityLog& log, qint64 ms, const TPollTime& when)
{
    return Feed(log, ms, [&] { log.LinkStopped(when); });
}

TRecordingTick TLogTicks::Paused(TActivityLog& log, qint64 ms, const TPollTime& when)
{
    return Feed(log, ms, [&] { log.Pause(when); });
}
