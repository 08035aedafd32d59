#pragma once

// TScannerPoll: the one poll of the scanner, shared by every reader. A tick reads the signal
// ("SG"), the squelch ("SQ") and the display ("LCD") through the link's operations, in that order;
// it reports each value as soon as it is known, then the whole reading with its time on both
// clocks. Readers (the pages, the activity log, network clients) subscribe and unsubscribe; the
// poll runs while at least one of them needs it, each tick one interval after the previous one
// ended.
//
// A tick never overlaps another exchange: one that finds the link busy sends nothing and tries
// again one interval later, and a job queued on the link runs once the tick is over. After a
// command whose reply may run to several lines (one the user typed), the next tick also waits
// until no line has come for a while, so that it takes none of that reply's lines.
//
// A tick that finds the port gone ends without values, and the poll goes on so that it picks up
// once the device is back; any other failure is reported once and stops the poll until a reader
// subscribes again.

#include "scanner/BC780XLTData.h"
#include "station/PollClock.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <optional>

class QTimer;
class TBC780XLT;

inline constexpr std::chrono::milliseconds PollInterval{500};
// After a typed command: the quiet that ends the wait for more of its reply, and the longest wait.
inline constexpr std::chrono::milliseconds ReplyQuietGap{500};
inline constexpr std::chrono::milliseconds ReplyQuietLimit{5000};

struct TPollReading {
    enum class TOutcome {
        Answered,
        Silent,     // nothing at all came in any of the three replies
        PortFailed, // the port failed or went away: no values
    };
    TPollTime When;     // when its tick began
    qint64 EndedMs = 0; // when it ended, on the monotonic clock: a reading's age counts from here
    TOutcome Outcome = TOutcome::Answered;
    TSignalReading Signal;
    bool Squelched = true;
    TLCD Lcd;
};

class TScannerPoll : public QObject {
    Q_OBJECT

public:
    explicit TScannerPoll(QObject* parent = nullptr);

    // The link is not owned; none makes ticks send nothing until one is set. Not to be changed
    // while a tick runs. Another link starts with no reading.
    void SetLink(TBC780XLT* link);
    TBC780XLT* Link() const { return Scanner; }
    // The program's is PollInterval; tests choose a shorter one. It is the timer's interval.
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const;
    void SetQuietWait(std::chrono::milliseconds gap, std::chrono::milliseconds limit);
    void SetWallClock(TPollClock::TWallClock wall) { Clock.SetWallClock(std::move(wall)); }
    TPollTime Now() const { return Clock.Now(); }

    // A reader that comes while the poll waits for its next tick keeps that tick's rhythm; the
    // first reader starts the poll one interval later, as does any reader after a failure.
    void Subscribe(const QObject* reader);
    void Unsubscribe(const QObject* reader);
    // One reading for this reader: the poll runs for it until the next tick is over.
    void AskForReading(const QObject* reader);
    bool Running() const { return Needed() && !Stopped; }
    bool Ticking() const { return InTick; }

    // The latest tick's reading, with when it was taken and how it ended; none before the first
    // tick on this link.
    const std::optional<TPollReading>& Latest() const { return LastReading; }

    // A command went out whose reply may bring several lines; a line of the link's traffic came.
    void AwaitQuiet();
    void LineHeard();

    // The timer whose timeouts run the ticks, one interval after the previous tick ended.
    QTimer* Timer() const { return Ticker; }
    // One tick now.
    void Tick();

signals:
    void SignalRead(const TSignalReading& signal);
    void SquelchRead(bool squelched);
    void LcdRead(const TLCD& lcd);
    void Read(const TPollReading& reading);
    // A tick ended without values: the port is gone and the poll goes on, or (stopped) another
    // failure stopped it.
    void Failed(const TPollTime& when, bool stopped);
    void RunningChanged(bool running, const TPollTime& when);

private:
    bool Needed() const { return !Readers.isEmpty() || !Askers.isEmpty(); }
    void Poll(TBC780XLT& link);
    // How much longer the reply of a typed command may still bring lines; 0 when it is over.
    qint64 QuietLeft();
    void Arm();
    void RunningMayHaveChanged(bool wasRunning);

    TBC780XLT* Scanner = nullptr;
    QTimer* Ticker = nullptr;
    // Brings the tick that waited for a typed command's reply to end.
    QTimer* QuietWait = nullptr;
    std::chrono::milliseconds QuietGap = ReplyQuietGap;
    std::chrono::milliseconds QuietLimit = ReplyQuietLimit;
    TPollClock Clock;
    QSet<const QObject*> Readers;
    QSet<const QObject*> Askers;
    bool Stopped = false;
    bool InTick = false;
    std::optional<TPollReading> LastReading;
    // Monotonic times of the typed command and of its latest line; -1 while none waits.
    qint64 QuietSince = -1;
    qint64 LastLine = -1;
};
