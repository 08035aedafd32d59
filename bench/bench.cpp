// Prints Quillfern's speed figures against the simulated scanner at the real line's speed;
// "bench history" prints only the history's.
// Each ratio compares a measured time with the time that the bytes need on the wire (10 bits a
// byte) plus the simulator's answer latency: 1.00 would be a link with no overhead at all.

#include "bench/Measure.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "Quillfern benchmark: simulated scanner at " << BenchBaud << " baud, "
        << BenchLatency.count() << " ms answer latency\n";
    if (argc > 1 && QByteArray(argv[1]) == "history") {
        RunHistoryBenchmarks(out);
        return 0;
    }
    RunBankPagesBenchmarks(out);
    RunLinkBenchmarks(out);
    RunLogBenchmarks(out);
    RunPageBenchmarks(out);
    RunActivityBenchmarks(out);
    RunHistoryBenchmarks(out);
    RunSoakBenchmarks(out);
    return 0;
}
