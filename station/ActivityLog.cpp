/*
 * Turns a stream of polls into a bounded list of hits. Tick compares each poll with the hit going
 * on and begins, stretches or ends it; a lost link or a pause ends it too. While Running is true,
 * that hit is the last one in Hits, which Continue and End rely on. Hits hold their texts as ids
 * from a counted pool, so dropping a hit or replacing its lines must give the ids back. Resume has
 * to come before the first Tick that is to count.
 */
#include "station/ActivityLog.h"

#include <algorithm>

namespace {

// Eight digits of 100 Hz, as the "SG" reply gives them.
constexpr qint64 MaxFrequency = 99999999;

// The display's FRQ as steps of 100 Hz: digits with at most one ".", read as MHz; anything else
// (blanks, dashes, a display that shows no frequency) gives 0.
quint32 DisplayFrequency(const QByteArray& frq)
{
    const QByteArray text = frq.trimmed();
    int digits = 0;
    int points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return 0;
        }
    }
    // A lone "." passes the loop but has no digits, so it gives 0 like any other text that is not
    // a number.
    if (digits == 0 || points > 1) {
        return 0;
    }
    // QByteArray reads "." as the decimal point whatever the user's locale.
    const qint64 steps = qRound64(text.toDouble() * 10000);
    return steps > 0 && steps <= MaxFrequency ? static_cast<quint32>(steps) : 0;
}

} // namespace

quint32 PollFrequency(const TLCD& lcd, const TSignalReading& signal)
{
    if (const quint32 shown = DisplayFrequency(lcd.FRQ)) {
        return shown;
    }
    return signal.Frequency.value_or(0);
}

THitMode DisplayMode(const TLCD& lcd)
{
    if (lcd.WFM) {
        return THitMode::WFM;
    }
    if (lcd.AM) {
        return THitMode::AM;
    }
    return lcd.FM ? THitMode::FM : THitMode::Unknown;
}

QByteArray ModeText(THitMode mode)
{
    switch (mode) {
    case THitMode::AM:
        return QByteArrayLiteral("AM");
    case THitMode::FM:
        return QByteArrayLiteral("FM");
    case THitMode::WFM:
        return QByteArrayLiteral("WFM");
    case THitMode::Unknown:
        break;
    }
    return {};
}

// Entry 0 is taken from the start, so that id 0 can stand for the empty text and is never handed
// out for another.
TTextPool::TTextPool() : Entries(1) {}

TTextId TTextPool::Acquire(const QByteArray& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    const auto found = Index.constFind(text);
    if (found != Index.constEnd()) {
        ++Entries[*found].Uses;
        return *found;
    }
    TTextId id = 0;
    // Ids given back are used again before the pool grows, so an id kept after its last Release
    // may come to name another text.
    if (Free.empty()) {
        id = static_cast<TTextId>(Entries.size());
        Entries.emplace_back();
    } else {
        id = Free.back();
        Free.pop_back();
    }
    Entries[id] = {text, 1};
    Index.insert(text, id);
    return id;
}

void TTextPool::Release(TTextId id)
{
    if (id == 0 || --Entries[id].Uses > 0) {
        return;
    }
    // The index entry goes first, because its key is read from the text that the next line clears.
    Index.remove(Entries[id].Text);
    Entries[id].Text = QByteArray();
    Free.push_back(id);
}

void TTextPool::Clear()
{
    // Swapping with a fresh vector gives up the memory as well. Ids handed out before this are
    // void, so the hits that hold them must go too.
    std::vector<TEntry>(1).swap(Entries);
    std::vector<TTextId>().swap(Free);
    Index = {};
}

TActivityLog::TActivityLog(int hitLimit, QObject* parent)
    : QObject(parent), Limit(std::max(1, hitLimit))
{
}

void TActivityLog::Tick(const TPollTime& when, bool squelched, const TSignalReading& signal,
                        const TLCD& lcd)
{
    if (IsPaused) {
        return;
    }
    if (squelched) {
        if (Running) {
            End(when);
        }
        return;
    }
    const quint32 frequency = PollFrequency(lcd, signal);
    // A poll without a frequency keeps the hit going. A hit begun at 0 ends at the first poll that
    // gives a frequency, and that same poll begins the next hit below.
    if (Running && frequency != 0 && frequency != Hits.back().Frequency) {
        End(when);
    }
    if (Running) {
        Continue(when, signal.Level, lcd);
    } else {
        Begin(when, frequency, signal.Level, lcd);
    }
}

void TActivityLog::LinkStopped(const TPollTime& when)
{
    if (Running) {
        End(when);
    }
}

void TActivityLog::Pause(const TPollTime& when)
{
    if (IsPaused) {
        return;
    }
    if (Running) {
        End(when);
    }
    IsPaused = true;
    PauseBegan = when.Wall.toMSecsSinceEpoch();
    emit StatusChanged();
}

void TActivityLog::Resume(const TPollTime& when)
{
    if (!IsPaused) {
        return;
    }
    IsPaused = false;
    // A pause shorter than a second (the window going from one polling page to the other) could
    // not have missed a hit: no gap is told of it.
    if (PauseBegan >= 0 && when.Wall.toMSecsSinceEpoch() - PauseBegan >= 1000) {
        // The first Resume finds PauseBegan at -1 and records no gap. A pause from 10000 ms to
        // 10999 leaves the earlier gap standing; one to 11000 replaces it.
        LastGapFrom = PauseBegan;
        LastGapTo = when.Wall.toMSecsSinceEpoch();
    }
    PauseBegan = -1;
    emit StatusChanged();
}

void TActivityLog::Clear()
{
    // The pause state and the last gap stay as they are. If the squelch is still open, the next
    // poll begins a new hit.
    std::deque<TActivityHit>().swap(Hits);
    Texts.Clear();
    Running = false;
    DroppedHits = 0;
    emit StatusChanged();
}

namespace {

QDateTime TimeOrInvalid(qint64 ms)
{
    return ms < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace

QDateTime TActivityLog::PausedSince() const
{
    return IsPaused ? TimeOrInvalid(PauseBegan) : QDateTime();
}

QDateTime TActivityLog::GapFrom() const
{
    return TimeOrInvalid(LastGapFrom);
}

QDateTime TActivityLog::GapTo() const
{
    return TimeOrInvalid(LastGapTo);
}

void TActivityLog::Begin(const TPollTime& time, quint32 frequency, int level, const TLCD& lcd)
{
    // Room is made first, so the count never passes Limit. As Limit is at least 1 there is a hit
    // to drop, and Tick comes here only when none is going on.
    if (HitCount() >= Limit) {
        DropOldest();
    }
    TActivityHit hit;
    hit.Began = time.Wall.toMSecsSinceEpoch();
    hit.Ended = hit.Began;
    hit.Frequency = frequency;
    hit.Level = level;
    hit.Channel = Texts.Acquire(lcd.CHN);
    hit.Bank = Texts.Acquire(lcd.BNK);
    hit.Mode = DisplayMode(lcd);
    ReplaceLines(hit.Lines, lcd);
    Hits.push_back(hit);
    Running = true;
    RunningSince = time.SteadyMs;
    emit NewestHitChanged(true);
}

void TActivityLog::Continue(const TPollTime& time, int level, const TLCD& lcd)
{
    TActivityHit& hit = Hits.back();
    Stretch(hit, time);
    // Only a stronger poll replaces the lines; among polls of equal level the earliest keeps its
    // own.
    if (level > hit.Level) {
        hit.Level = level;
        ReplaceLines(hit.Lines, lcd);
    }
    emit NewestHitChanged(false);
}

void TActivityLog::End(const TPollTime& time)
{
    Stretch(Hits.back(), time);
    Running = false;
    emit NewestHitChanged(false);
}

// Adds the monotonic time passed to the wall time of the start: begun at steady 5000 and polled at
// 7300, the hit ends 2300 ms after Began.
void TActivityLog::Stretch(TActivityHit& hit, const TPollTime& time) const
{
    // A time that goes back must not give a hit a negative length.
    hit.Ended = hit.Began + std::max<qint64>(time.SteadyMs - RunningSince, 0);
}

void TActivityLog::DropOldest()
{
    // A copy, because the ids are still needed once pop_front has destroyed the hit.
    const TActivityHit oldest = Hits.front();
    Hits.pop_front();
    Texts.Release(oldest.Channel);
    Texts.Release(oldest.Bank);
    for (const TTextId line : oldest.Lines) {
        Texts.Release(line);
    }
    ++DroppedHits;
    emit StatusChanged();
}

void TActivityLog::ReplaceLines(std::array<TTextId, 2>& lines, const TLCD& lcd)
{
    // Acquired before the old ones go, so that an unchanged line is not let go and taken again.
    const std::array<TTextId, 2> old = lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] = Texts.Acquire(lcd.LineText[i]);
        Texts.Release(old[i]);
    }
}
