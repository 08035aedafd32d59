#include "station/ScannerPoll.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ErrorReport.h"

#include <QTimer>

#include <algorithm>

namespace {

// A tick that found the port failed: its time, and no values.
TPollReading FailedTick(const TPollTime& when)
{
    TPollReading reading;
    reading.When = when;
    reading.EndedMs = TPollClock::SteadyMs();
    reading.Outcome = TPollReading::TOutcome::PortFailed;
    return reading;
}

} // namespace

TScannerPoll::TScannerPoll(QObject* parent)
    : QObject(parent), Ticker(new QTimer(this)), QuietWait(new QTimer(this))
{
    Ticker->setInterval(PollInterval);
    Ticker->setTimerType(Qt::PreciseTimer);
    connect(Ticker, &QTimer::timeout, this, &TScannerPoll::Tick);
    QuietWait->setSingleShot(true);
    QuietWait->setTimerType(Qt::PreciseTimer);
    connect(QuietWait, &QTimer::timeout, this, &TScannerPoll::Tick);
}

void TScannerPoll::SetLink(TBC780XLT* link)
{
    if (link != Scanner) {
        LastReading.reset();
    }
    Scanner = link;
}

void TScannerPoll::SetInterval(std::chrono::milliseconds interval)
{
    Ticker->setInterval(interval);
}

std::chrono::milliseconds TScannerPoll::Interval() const
{
    return Ticker->intervalAsDuration();
}

void TScannerPoll::SetQuietWait(std::chrono::milliseconds gap, std::chrono::milliseconds limit)
{
    QuietGap = gap;
    QuietLimit = limit;
}

void TScannerPoll::Subscribe(const QObject* reader)
{
    const bool was = Running();
    Readers.insert(reader);
    // A reader that comes after a failure starts the poll again.
    Stopped = false;
    if (!was) {
        Arm();
    }
    RunningMayHaveChanged(was);
}

void TScannerPoll::Unsubscribe(const QObject* reader)
{
    const bool was = Running();
    Readers.remove(reader);
    if (!Running()) {
        // A running tick sees this when it ends and does not turn the timer on again.
        Ticker->stop();
        QuietWait->stop();
    }
    RunningMayHaveChanged(was);
}

void TScannerPoll::AskForReading(const QObject* reader)
{
    const bool was = Running();
    Askers.insert(reader);
    Stopped = false;
    if (!was) {
        Arm();
    }
    RunningMayHaveChanged(was);
}

void TScannerPoll::AwaitQuiet()
{
    QuietSince = TPollClock::SteadyMs();
    LastLine = QuietSince;
}

void TScannerPoll::LineHeard()
{
    if (QuietSince >= 0) {
        LastLine = TPollClock::SteadyMs();
    }
}

qint64 TScannerPoll::QuietLeft()
{
    if (QuietSince < 0) {
        return 0;
    }
    const qint64 end = std::min(LastLine + QuietGap.count(), QuietSince + QuietLimit.count());
    const qint64 left = end - TPollClock::SteadyMs();
    if (left <= 0) {
        QuietSince = -1;
        LastLine = -1;
        return 0;
    }
    return left;
}

void TScannerPoll::Arm()
{
    // While a tick runs the timer stays off: the tick's end turns it on.
    if (Running() && !InTick) {
        Ticker->start();
    }
}

void TScannerPoll::RunningMayHaveChanged(bool wasRunning)
{
    if (Running() != wasRunning) {
        emit RunningChanged(Running(), Clock.Now());
    }
}

void TScannerPoll::Tick()
{
    // No second tick may start while this one waits for the scanner.
    Ticker->stop();
    QuietWait->stop();
    if (!Scanner || Scanner->Busy()) {
        // Another exchange is waiting, and a poll now would nest inside it: not an error, the
        // poll tries again next period.
        Arm();
        return;
    }
    if (const qint64 left = QuietLeft(); left > 0) {
        if (Running()) {
            QuietWait->start(int(left));
        }
        return;
    }
    const bool was = Running();
    // A reader that asks while this tick runs waits for the next one: this reading began before.
    const QSet<const QObject*> served = Askers;
    InTick = true;
    Poll(*Scanner);
    InTick = false;
    Askers -= served;
    Arm();
    RunningMayHaveChanged(was);
}

void TScannerPoll::Poll(TBC780XLT& link)
{
    // The tick's own record, cleared: what the scanner does not send stays empty.
    TPollReading reading;
    reading.When = Clock.Now();
    try {
        reading.Signal = link.ReadSignal();
        emit SignalRead(reading.Signal);
        reading.Squelched = link.IsSquelched();
        emit SquelchRead(reading.Squelched);
        link.ReadLcd(reading.Lcd);
        emit LcdRead(reading.Lcd);
        // A silent scanner leaves all three empty; a squelched one still sends its display.
        const bool heard = reading.Signal.Frequency || reading.Signal.Level > 0 ||
                           !reading.Lcd.FRQ.isEmpty() || !reading.Lcd.LineText[0].isEmpty() ||
                           !reading.Lcd.LineText[1].isEmpty();
        reading.Outcome = heard ? TPollReading::TOutcome::Answered : TPollReading::TOutcome::Silent;
        reading.EndedMs = TPollClock::SteadyMs();
        LastReading = reading;
        emit Read(reading);
    } catch (const EComPortGone&) {
        // The user was told when the device went; the poll goes on, to pick up once it is back.
        LastReading = FailedTick(reading.When);
        emit Failed(reading.When, false);
    } catch (const std::exception& error) {
        Stopped = true;
        LastReading = FailedTick(reading.When);
        emit Failed(reading.When, true);
        PostError(ExceptionText(error));
    }
}
