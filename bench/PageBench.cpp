/*
 * Drives the real main window against a simulated scanner and measures its polling, its bank
 * pages, its idle load and its memory. Each benchmark builds a TWindowRig of its own, so none
 * inherits loaded pages or counts from another. They wait by running events on the UI thread,
 * because the window's timers and painting need that thread. Where a time is held against the
 * wire, the simulator's commands and the rig's received bytes go into a TWire. Counters are
 * cleared just before the span they are to cover.
 */
#include "bench/Measure.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "sim/SimScanner.h"
#include "ui/banks/BankUnit.h"
#include "ui/main/MainUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include <sys/resource.h>

namespace {

// Unlike a sleep, this keeps the window's timers, link and painting going while the time passes.
void RunEventsFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// A main window on the simulated scanner, past its connection step.
struct TWindowRig {
    TWindowRig()
    {
        Sim.SetLive(false);
        Sim.SetBaudRate(BenchBaud);
        Sim.SetLatency(BenchLatency);
        TComSettings settings = Form.ComPort1->Settings();
        settings.Port = Sim.PortName();
        // The port has to be set before the connection step, which uses it as it stands.
        Form.ComPort1->ApplySettings(settings);
        ConnectLeavingSetup(Form);
        // Counting begins after the connection step, and the simulator's record is cleared below,
        // so the traffic of connecting enters neither count.
        CountReceived(*Form.ComPort1, Received);
        Form.resize(715, 558);
        Form.show();
        Sim.ClearReceived();
    }

    // Taken just before the simulator starts its clock: its arrival times count from here.
    const std::chrono::steady_clock::time_point SimStart = std::chrono::steady_clock::now();
    // Declared before Form, so the window is destroyed first and never outlives the scanner it
    // talks to.
    sim::SimScanner Sim;
    TMainForm Form;
    qint64 Received = 0;
};

// When each LCD tick starts (its timer event arrives) and ends (its handler has returned, the
// timer on again), from hooks on the window's own timer.
class TTickClock : public QObject {
public:
    explicit TTickClock(QTimer* timer)
    {
        Clock.start();
        // A filter sees the timer's event before the timer itself does, so the start is noted
        // before any timeout handler runs.
        timer->installEventFilter(this);
        // Connected after the window's handler, so it runs once the tick is over.
        connect(timer, &QTimer::timeout, this, [this] { Ends.append(Clock.nsecsElapsed()); });
    }

    // The pauses from the end of one tick to the start of the next, in milliseconds.
    QList<double> Pauses() const
    {
        QList<double> pauses;
        for (qint64 start : Starts) {
            // Finds the latest end not after this start. Ends is in ascending order, so it is
            // searched backwards with the comparison reversed. With ends at 100 and 700 ms, a
            // start at 600 ms pairs with 100 and gives a pause of 500.
            const auto end = std::lower_bound(Ends.rbegin(), Ends.rend(), start,
                                              [](qint64 a, qint64 b) { return a > b; });
            // A start with no earlier end, such as the first one after Clear, gives no pause.
            if (end != Ends.rend()) {
                pauses.append((start - *end) / 1e6);
            }
        }
        return pauses;
    }

    // The clock runs on, so later starts and ends still share one time base.
    void Clear()
    {
        Starts.clear();
        Ends.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            Starts.append(Clock.nsecsElapsed());
        }
        // Passes the event on; returning true would swallow it and the window would stop polling.
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer Clock;
    QList<qint64> Starts;
    QList<qint64> Ends;
};

// The value below which this share of the sorted values lies (nearest rank).
double Percentile(const QList<double>& sorted, double share)
{
    // The list must be sorted and not empty. Ten values at 0.5 give rank 5, index 4; the clamp
    // keeps a share of 0 at the first value.
    const auto rank = qsizetype(std::ceil(share * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

void LcdPoll(QTextStream& out)
{
    TWindowRig rig;
    TTickClock ticks(rig.Form.LCDTimer);
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet2);
    // Lets the page change and the first polls pass before the counts are cleared, so the measured
    // span holds steady polling.
    RunEventsFor(std::chrono::milliseconds(700));
    rig.Sim.ClearReceived();
    rig.Received = 0;
    ticks.Clear();
    constexpr std::chrono::seconds span{60};
    RunEventsFor(span);

    QList<std::chrono::milliseconds> polls;
    for (const sim::SimRecord& record : rig.Sim.Received()) {
        // One "SG" stands for one poll, so the times between them give the period.
        if (record.Command == "SG") {
            polls.append(record.Arrival);
        }
    }
    QList<double> pauses = ticks.Pauses();
    // Two polls would give a single period, and Percentile needs at least one pause.
    if (polls.size() < 3 || pauses.isEmpty()) {
        out << "LCD poll: too few polls to measure\n";
        return;
    }
    // Periods lie between polls: 101 polls from first to last over 60000 ms make 100 periods of
    // 600 ms.
    const int periods = int(polls.size()) - 1;
    const double period = double((polls.last() - polls.first()).count()) / periods;
    TWire tick;
    // An average over the span, in whole bytes; a poll cut off at either edge blurs it slightly.
    tick.Sent = SentBytes(rig.Sim) / polls.size();
    tick.Received = rig.Received / polls.size();
    tick.Exchanges = 3;
    // The pause is part of the ideal. With 96 bytes a poll the wire takes 50 ms and three
    // exchanges add 15 ms of latency, so the ideal is 565 ms.
    const double ideal = 500 + tick.IdealMs();
    ReportRatio(out,
                QStringLiteral("LCD poll period over %1 polls, 500 ms pause included").arg(periods),
                period, ideal, 1.10);

    // Percentile needs this order, and the shortest and longest pauses are read from the ends.
    std::sort(pauses.begin(), pauses.end());
    out << QStringLiteral("LCD pause, end of a tick to start of the next (window's timer hooks), "
                          "%1 pauses in %2 s: median %3 ms, 99th percentile %4 ms, shortest %5 ms, "
                          "longest %6 ms (target: median 500 to 505, 99th percentile <= 515, "
                          "none under 500)\n")
               .arg(pauses.size())
               .arg(span.count())
               .arg(Percentile(pauses, 0.5), 0, 'f', 2)
               .arg(Percentile(pauses, 0.99), 0, 'f', 2)
               .arg(pauses.first(), 0, 'f', 2)
               .arg(pauses.last(), 0, 'f', 2);
    out.flush();
}

// User and system time of the calling thread alone, so it has to be called on the UI thread to
// give that thread's cost.
double ThreadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void BankPage(QTextStream& out)
{
    TWindowRig rig;
    TBankFrame* frame = rig.Form.BankFrames[0];
    // Only the received bytes need a reset; the rig's constructor cleared the simulator's record
    // as its last step.
    rig.Received = 0;
    QElapsedTimer clock;
    clock.start();
    // Bank A's first showing reads it at once, since the link is idle.
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet3);
    // The list is visible again once the page has been read, so this waits for the filled rows.
    while (!frame->BankList->isVisible()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double shownMs = clock.nsecsElapsed() / 1e6;
    TWire wire;
    wire.Sent = SentBytes(rig.Sim);
    wire.Received = rig.Received;
    wire.Exchanges = int(rig.Sim.Commands().size());
    ReportRatio(out,
                QStringLiteral("bank page, first showing to rows filled (%1 exchanges)")
                    .arg(wire.Exchanges),
                shownMs, wire.IdealMs(), 1.15);

    RunEventsFor(std::chrono::milliseconds(300));
    constexpr int passes = 50;
    clock.restart();
    for (int i = 0; i < passes; ++i) {
        // Set anew for every pass, so that each call finds a placement pending whatever the one
        // before left behind.
        frame->PlacePending = true;
        frame->FrameMouseDown();
    }
    out << QStringLiteral("placement pass over 50 rows: %1 ms (target < 10)\n")
               .arg(clock.nsecsElapsed() / 1e6 / passes, 0, 'f', 2);
    out.flush();

    // Keeps the aftermath of the placement passes out of the idle figure.
    RunEventsFor(std::chrono::milliseconds(500));
    constexpr std::chrono::milliseconds idleSpan{10000};
    const double cpuBefore = ThreadCpuMs();
    RunEventsFor(idleSpan);
    // 50 ms of CPU in the 10000 ms span would print as 0.50%.
    const double cpu = ThreadCpuMs() - cpuBefore;
    out << QStringLiteral("idle window with a loaded bank page: %1 ms of UI thread CPU in %2 s, "
                          "%3% of one core (target < 1%)\n")
               .arg(cpu, 0, 'f', 1)
               .arg(idleSpan.count() / 1000)
               .arg(100.0 * cpu / double(idleSpan.count()), 0, 'f', 2);
    out.flush();
}

// Shows the bank tab and runs events until its page has placed its editors and painted them.
bool ShowBankTab(TMainForm& form, int bank)
{
    TBankFrame* frame = form.BankFrames[bank];
    int passes = 0;
    // Connected before the tab changes, so a placement made during the change itself is counted.
    const QMetaObject::Connection counting =
        QObject::connect(frame, &TBankFrame::EditorsPlaced, [&passes] { ++passes; });
    form.BankPageControl->setCurrentIndex(bank);
    QElapsedTimer clock;
    clock.start();
    while (passes == 0 && clock.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The lambda refers to the local passes, so the connection must not outlive this call.
    QObject::disconnect(counting);
    // The repaints of what the pass changed.
    QApplication::processEvents();
    // A second round for what the first one posted.
    QApplication::processEvents();
    // False when no placement came within two seconds.
    return passes > 0;
}

// A user's to and fro between two bank pages, each left with the focus in a row's Tone list: a
// showing runs a placement pass, and the list loses the focus with its page and gets it back.
void BankTabSwitches(QTextStream& out)
{
    TWindowRig rig;
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet3);
    for (int bank : {0, 1}) {
        rig.Form.BankPageControl->setCurrentIndex(bank);
        TBankFrame* frame = rig.Form.BankFrames[bank];
        while (!frame->BankList->isVisible()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Without a placement the switches would measure nothing of interest, so the benchmark
        // ends here.
        if (!ShowBankTab(rig.Form, bank)) {
            out << "bank tab switches: a shown page placed no editors\n";
            return;
        }
        frame->EntryOfRow(3)->ToneCombo->setFocus();
        QApplication::processEvents();
    }
    // What fills once (fonts, the style's painted controls) fills here.
    constexpr int warmUp = 100;
    constexpr int switches = 1000;
    constexpr int quarter = switches / 4;
    // Bank 1 is showing at this point and the count is even, so both loops start with bank 0 and
    // every call really changes the tab. An odd warmUp would make the first measured call a change
    // to the page already shown.
    for (int i = 0; i < warmUp; ++i) {
        ShowBankTab(rig.Form, i % 2);
    }
    QList<double> residentMb{ResidentMb()};
    for (int i = 0; i < switches; ++i) {
        ShowBankTab(rig.Form, i % 2);
        // Samples after 250, 500, 750 and 1000 switches, beside the one taken after the warm-up.
        if ((i + 1) % quarter == 0) {
            residentMb.append(ResidentMb());
        }
    }
    QStringList steps;
    for (double mb : residentMb) {
        steps << QString::number(mb, 'f', 1);
    }
    // From the first sample to the last only: a rise of 2 MB over 1000 switches gives 2.05 KB
    // each.
    const double growthKb = (residentMb.last() - residentMb.first()) * 1024 / switches;
    out << QStringLiteral("bank tab switches between two loaded pages: resident memory after %1 "
                          "switches and after each %2 more: %3 MB; growth %4 KB per switch "
                          "(target: none beyond noise)\n")
               .arg(warmUp)
               .arg(quarter)
               .arg(steps.join(QStringLiteral(", ")))
               .arg(growthKb, 0, 'f', 2);
    out.flush();
}

} // namespace

void RunBankPagesBenchmarks(QTextStream& out)
{
    TWindowRig rig;
    // Lets the new window finish its first painting, so that its memory counts as the start and
    // not as the pages'.
    RunEventsFor(std::chrono::milliseconds(500));
    const double startMb = ResidentMb();

    // Each page is read on its first showing: bank A with the "Banks" page, the others with
    // their tabs. A page is read once its list is shown again.
    QList<double> firstCommandMs;
    for (int bank = 0; bank < BankCount; ++bank) {
        // Makes the first record below the first command of this page.
        rig.Sim.ClearReceived();
        const auto shown = std::chrono::steady_clock::now();
        if (bank == 0) {
            rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet3);
        } else {
            rig.Form.BankPageControl->setCurrentIndex(bank);
        }
        const TBankFrame* frame = rig.Form.BankFrames[bank];
        while (!frame->BankList->isVisible()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const QList<sim::SimRecord> heard = rig.Sim.Received();
        if (!heard.isEmpty()) {
            // Arrival counts from the simulator's own start; adding SimStart puts it on the same
            // clock as shown. SimStart is read a moment earlier, so the result errs by that moment
            // towards the short side.
            const auto arrival = rig.SimStart + heard.first().Arrival;
            firstCommandMs.append(
                std::chrono::duration<double, std::milli>(arrival - shown).count());
        }
    }
    RunEventsFor(std::chrono::milliseconds(500));
    const double loadedMb = ResidentMb();

    out << QStringLiteral("resident memory: %1 MB at start, %2 MB with all ten bank pages read: "
                          "the pages add %3 MB (target < 35)\n")
               .arg(startMb, 0, 'f', 1)
               .arg(loadedMb, 0, 'f', 1)
               .arg(loadedMb - startMb, 0, 'f', 1);
    // Pages that sent no command left no time, so the list may be empty, which Percentile and
    // first() don't allow.
    if (firstCommandMs.isEmpty()) {
        out << "bank page, first showing to first command: no command heard\n";
    } else {
        std::sort(firstCommandMs.begin(), firstCommandMs.end());
        out << QStringLiteral("bank page, first showing to its first command at the simulator, "
                              "over %1 pages: median %2 ms, %3 to %4 ms (target < 50)\n")
                   .arg(firstCommandMs.size())
                   .arg(Percentile(firstCommandMs, 0.5), 0, 'f', 1)
                   .arg(firstCommandMs.first(), 0, 'f', 1)
                   .arg(firstCommandMs.last(), 0, 'f', 1);
    }
    out.flush();
}

// Each of the three destroys its window before the next builds one, so their polls never overlap.
void RunPageBenchmarks(QTextStream& out)
{
    LcdPoll(out);
    BankPage(out);
    BankTabSwitches(out);
}
