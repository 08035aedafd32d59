#pragma once

// Scripted polls for an activity log: what each poll read, at which moment, and the page events
// between them (pause, resume, the link stopping), played into a log with no scanner in sight.

#include "station/ActivityLog.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QStringList>

#include <algorithm>

struct TStep {
    enum TKind { Open, Closed, Pause, Resume, Stop };
    TKind Kind = Closed;
    int At = 0;        // ms after the script's start, on the monotonic clock
    int WallShift = 0; // ms by which the wall clock has been set off it
    int Level = 0;
    QByteArray Frq;
    int Sg = -1; // the "SG" reply's frequency in steps of 100 Hz; -1 for a reply without one
    QByteArray Line1;
    QByteArray Line2;
    QByteArray Chn = "012";
    QByteArray Bnk = "B";
};
Q_DECLARE_METATYPE(TStep)
using TScript = QList<TStep>;
using TRows = QList<QByteArray>;

inline TStep Open(int at, int level, const QByteArray& frq, const QByteArray& line1, int sg = -1)
{
    TStep step;
    step.Kind = TStep::Open;
    step.At = at;
    step.Level = level;
    step.Frq = frq;
    step.Sg = sg;
    step.Line1 = line1;
    return step;
}

inline TStep Event(TStep::TKind kind, int at)
{
    TStep step;
    step.Kind = kind;
    step.At = at;
    return step;
}

inline TStep Closed(int at)
{
    return Event(TStep::Closed, at);
}

// The script's time 0, a local time.
inline QDateTime ScriptStart()
{
    return QDateTime(QDate(2024, 5, 1), QTime(14, 0));
}

inline QDateTime ScriptTime(int at)
{
    return ScriptStart().addMSecs(at);
}

// The step with the wall clock set off by this much since the script's start.
inline TStep WallSet(TStep step, int shift)
{
    step.WallShift = shift;
    return step;
}

inline void Play(TActivityLog& log, const TStep& step)
{
    const TPollTime when(ScriptTime(step.At + step.WallShift),
                         ScriptTime(step.At).toMSecsSinceEpoch());
    switch (step.Kind) {
    case TStep::Pause:
        log.Pause(when);
        return;
    case TStep::Resume:
        log.Resume(when);
        return;
    case TStep::Stop:
        log.LinkStopped(when);
        return;
    case TStep::Open:
    case TStep::Closed:
        break;
    }
    TSignalReading signal;
    signal.Level = step.Level;
    if (step.Sg >= 0) {
        signal.Frequency = quint32(step.Sg);
    }
    TLCD lcd;
    lcd.FRQ = step.Frq;
    lcd.CHN = step.Chn;
    lcd.BNK = step.Bnk;
    lcd.LineText = {step.Line1, step.Line2};
    log.Tick(when, step.Kind == TStep::Closed, signal, lcd);
}

// The log starts paused: a script begins with logging resumed.
inline void Play(TActivityLog& log, const TScript& script)
{
    log.Resume(ScriptTime(-1000));
    for (const TStep& step : script) {
        Play(log, step);
    }
}

inline int ScriptMs(qint64 ms)
{
    return int(ms - ScriptStart().toMSecsSinceEpoch());
}

// "800 +800 1277500 012/B 'Tower' L40", and " on" for a hit that goes on.
inline QByteArray Describe(const TActivityLog& log, int row)
{
    const TActivityHit& hit = log.Hit(row);
    return QStringLiteral("%1 +%2 %3 %4/%5 '%6' L%7%8")
        .arg(ScriptMs(hit.Began))
        .arg(hit.DurationMs())
        .arg(hit.Frequency)
        .arg(QString::fromLatin1(log.Text(hit.Channel)), QString::fromLatin1(log.Text(hit.Bank)),
             QString::fromLatin1(log.Text(hit.Lines[0])))
        .arg(hit.Level)
        .arg(log.GoingOn(row) ? QStringLiteral(" on") : QString())
        .toUtf8();
}

inline TRows DescribeHits(const TActivityLog& log)
{
    TRows hits;
    for (int row = 0; row < log.HitCount(); ++row) {
        hits << Describe(log, row);
    }
    return hits;
}
