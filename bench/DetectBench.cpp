// Detect's figures: the time to find a scanner set to each rate of the dialog's list from 1200
// up, on its port, against a simulator that answers at that rate and sends the garbled bytes
// that a scanner at another rate gives; and the time that a silent port takes.

#include "bench/Measure.h"

#include "scanner/ScannerProbe.h"
#include "sim/SimScanner.h"

#include <QElapsedTimer>

namespace {

const QList<qint32> DialogRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The rate that the dialog starts at: the one that the patient tries begin with.
constexpr qint32 DialogRate = 19200;
constexpr double FoundTargetMs = 600;

struct TDetectRun {
    double Ms = 0;
    qint32 Found = 0;
    int Sent = 0;
};

TDetectRun Detect(sim::SimScanner& sim)
{
    TScannerProbe probe;
    QElapsedTimer clock;
    sim.ClearReceived();
    clock.start();
    const std::optional<TProbeFound> found =
        probe.Find({sim.PortName()}, ProbeRates(DialogRates), PatientRates(DialogRate));
    TDetectRun run;
    run.Ms = clock.nsecsElapsed() / 1e6;
    run.Found = found ? found->BaudRate : 0;
    run.Sent = int(sim.Commands().size());
    return run;
}

} // namespace

void RunDetectBenchmarks(QTextStream& out)
{
    double slowest = 0;
    for (qint32 rate : DialogRates) {
        if (rate < 1200) {
            continue;
        }
        sim::SimScanner sim;
        sim.SetLive(false);
        sim.SetBaudRate(rate);
        sim.SetLatency(BenchLatency);
        sim.SetAcceptedRate(rate);
        const TDetectRun run = Detect(sim);
        slowest = std::max(slowest, run.Ms);
        out << QStringLiteral("Detect, scanner at %1 baud: found at %2 baud in %3 ms, %4 \"SI\" "
                              "sent (target < %5 ms)\n")
                   .arg(rate)
                   .arg(run.Found)
                   .arg(run.Ms, 0, 'f', 0)
                   .arg(run.Sent)
                   .arg(FoundTargetMs, 0, 'f', 0);
        out.flush();
    }
    out << QStringLiteral("Detect, slowest of those: %1 ms (target < %2 ms)\n")
               .arg(slowest, 0, 'f', 0)
               .arg(FoundTargetMs, 0, 'f', 0);

    sim::SimScanner silent;
    silent.SetLive(false);
    silent.SetSilent(true);
    const TDetectRun run = Detect(silent);
    out << QStringLiteral("Detect, silent port: nothing found in %1 ms, %2 \"SI\" sent (each quick "
                          "try waits its window, then the patient tries the link's reply wait)\n")
               .arg(run.Ms, 0, 'f', 0)
               .arg(run.Sent);
    out.flush();
}
