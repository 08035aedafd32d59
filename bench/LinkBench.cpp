/*
 * Times the scanner link over a simulated serial port and holds each result against the ideal for
 * the same traffic. The simulator and the port's counter supply the bytes sent and received, and
 * TWire turns them into wire time plus latency. Both counts start afresh before each measurement,
 * so each ideal covers only its own exchanges.
 */
#include "bench/Measure.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "sim/SimScanner.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The largest gap between ticks of a 1 ms timer on the UI thread: how long it went without
// handling events.
class TGapMeter {
public:
    TGapMeter()
    {
        Timer.setTimerType(Qt::PreciseTimer);
        Timer.setInterval(1);
        // The first gap is counted from the start of the clock, as Last begins at 0. A gap enters
        // the figure only when the timer next fires. The lambda holds this, but its connection
        // ends with the Timer member.
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            const qint64 now = Clock.nsecsElapsed();
            Largest = std::max(Largest, now - Last);
            Last = now;
        });
        Clock.start();
        Timer.start();
    }
    double LargestMs() const { return Largest / 1e6; }

private:
    QTimer Timer;
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 Largest = 0;
};

} // namespace

void RunLinkBenchmarks(QTextStream& out)
{
    sim::SimScanner sim;
    sim.SetLive(false);
    sim.SetBaudRate(BenchBaud);
    sim.SetLatency(BenchLatency);
    TComPort port;
    TComSettings settings = port.Settings();
    settings.Port = sim.PortName();
    port.ApplySettings(settings);
    TBC780XLT link(&port, nullptr);

    constexpr int exchanges = 200;
    TWire wire;
    CountReceived(port, wire.Received);
    sim.ClearReceived();
    TGapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < exchanges; ++i) {
        link.ReadSignalLevel();
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;
    wire.Sent = SentBytes(sim);
    wire.Exchanges = exchanges;
    ReportRatio(out, QStringLiteral("one-line exchange (\"SG\"), mean"), elapsed / exchanges,
                wire.IdealMs() / exchanges, 1.10);
    out << QStringLiteral("longest UI thread gap during those exchanges: %1 ms (target < 20)\n")
               .arg(gaps.LargestMs(), 0, 'f', 2);
    out.flush();

    TWire bankWire;
    // The earlier counter stays connected and goes on adding to wire, whose figures are printed by
    // now; hence a new TWire.
    CountReceived(port, bankWire.Received);
    sim.ClearReceived();
    clock.restart();
    TChannelBank bank;
    link.ReadBank(0, bank);
    const double bankMs = clock.nsecsElapsed() / 1e6;
    bankWire.Sent = SentBytes(sim);
    // Taken from the commands heard, since ReadBank decides how many it sends.
    bankWire.Exchanges = int(sim.Commands().size());
    ReportRatio(out, QStringLiteral("first ReadBank (%1 exchanges)").arg(bankWire.Exchanges),
                bankMs, bankWire.IdealMs(), 1.10);
}
