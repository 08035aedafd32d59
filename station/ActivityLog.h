#pragma once

// TActivityLog: what the scanner heard while a page polled it. Fed once per poll with what the
// poll read, it keeps the hits, newest first. Qt Core
// only: it knows no widget and no link.
//
// A hit begins with a poll in which the squelch is open and ends with the first poll in which it
// is closed again, with a poll that finds the scanner open on another frequency (the scanner has
// moved on: that poll begins the next hit), when the link stops answering, or when logging
// pauses. Nothing is known of the time that nobody polled, so a hit never runs across a pause:
// the poll after the pause begins a new one. A hit's length is measured on the monotonic clock,
// so that a wall clock set during it changes only the times shown.

#include "scanner/BC780XLTData.h"
#include "station/PollClock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <array>
#include <deque>
#include <vector>

inline constexpr int ActivityHitLimit = 100000;

using TTextId = quint32;

// The scanner's texts, each kept once however many hits show it: over days of monitoring the
// same channels show the same lines again and again. Id 0 is the empty text.
class TTextPool {
public:
    TTextPool();
    TTextId Acquire(const QByteArray& text);
    void Release(TTextId id);
    const QByteArray& Text(TTextId id) const { return Entries[id].Text; }
    // Texts held, the empty one not counted.
    int Count() const { return static_cast<int>(Index.size()); }
    void Clear();

private:
    struct TEntry {
        QByteArray Text;
        quint32 Uses = 0;
    };
    std::vector<TEntry> Entries;
    std::vector<TTextId> Free;
    QHash<QByteArray, TTextId> Index;
};

// The receiver's mode as the display's indicators show it.
enum class THitMode : quint8 { Unknown, AM, FM, WFM };
THitMode DisplayMode(const TLCD& lcd);
// "AM", "FM", "WFM", or empty for Unknown.
QByteArray ModeText(THitMode mode);

struct TActivityHit {
    qint64 Began = 0;      // ms since the epoch, on the wall clock, at the poll that began it
    qint64 Ended = 0;      // Began and its length; while it goes on, up to its latest poll
    quint32 Frequency = 0; // steps of 100 Hz; 0 when neither the display nor "SG" gave one
    int Level = 0;         // the strongest
    TTextId Channel = 0;   // CHN and BNK of its first poll
    TTextId Bank = 0;
    THitMode Mode = THitMode::Unknown; // of its first poll
    std::array<TTextId, 2> Lines{};    // the display's lines at its strongest poll
    qint64 DurationMs() const { return Ended - Began; }
};

// The frequency a poll found: the display's FRQ when it reads as MHz, else the "SG" reply's.
quint32 PollFrequency(const TLCD& lcd, const TSignalReading& signal);

class TActivityLog : public QObject {
    Q_OBJECT

public:
    explicit TActivityLog(int hitLimit = ActivityHitLimit, QObject* parent = nullptr);
    TActivityLog(const TActivityLog&) = delete;
    TActivityLog& operator=(const TActivityLog&) = delete;

    // One poll: when it began, what "SQ" said, the "SG" reading and the decoded display. A poll
    // reported while logging is paused is not logged.
    void Tick(const TPollTime& when, bool squelched, const TSignalReading& signal, const TLCD& lcd);
    // A poll failed: the hit going on, if any, ends at this time.
    void LinkStopped(const TPollTime& when);
    // The poll stopped, and runs again. The log starts paused.
    void Pause(const TPollTime& when);
    void Resume(const TPollTime& when);
    void Clear();

    // Row 0 is the newest hit.
    int HitCount() const { return static_cast<int>(Hits.size()); }
    const TActivityHit& Hit(int row) const { return Hits[Hits.size() - 1 - std::size_t(row)]; }
    bool GoingOn(int row) const { return Running && row == 0; }
    int HitLimit() const { return Limit; }
    // Hits dropped, oldest first, to keep at most HitLimit().
    qint64 Dropped() const { return DroppedHits; }

    const QByteArray& Text(TTextId id) const { return Texts.Text(id); }
    int TextCount() const { return Texts.Count(); }

    bool Paused() const { return IsPaused; }
    // Invalid while the log has never run.
    QDateTime PausedSince() const;
    // The last stretch that was not logged, from a pause to the resume after it; invalid times
    // when there was none.
    QDateTime GapFrom() const;
    QDateTime GapTo() const;

signals:
    // Paused or resumed, hits dropped, or cleared.
    void StatusChanged();
    // The newest hit, Hit(0), began (began true), went on, or ended (GoingOn(0) false): what a
    // store of the hits follows.
    void NewestHitChanged(bool began);

private:
    void Begin(const TPollTime& time, quint32 frequency, int level, const TLCD& lcd);
    void Continue(const TPollTime& time, int level, const TLCD& lcd);
    void End(const TPollTime& time);
    void Stretch(TActivityHit& hit, const TPollTime& time) const;
    void DropOldest();
    void ReplaceLines(std::array<TTextId, 2>& lines, const TLCD& lcd);

    int Limit;
    std::deque<TActivityHit> Hits; // oldest first
    bool Running = false;
    // The monotonic time of the poll that began the hit going on.
    qint64 RunningSince = 0;
    qint64 DroppedHits = 0;
    TTextPool Texts;

    bool IsPaused = true;
    qint64 PauseBegan = -1;
    qint64 LastGapFrom = -1;
    qint64 LastGapTo = -1;
};
