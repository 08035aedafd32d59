// Prints Quillfern's speed figures against the simulated scanner at the real line's speed;
// "bench history" prints only the history's.
// Each ratio compares a measured time with the time that the bytes need on the wire (10 bits a
// byte) plus the simulator's answer latency: 1.00 would be a link with no overhead at all.
//
//     bench              every group of figures
//     bench detect rig   only the groups named

#include "bench/Measure.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The window as at a first start: the user's own choices (Log on every page) are not read.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const std::vector<std::pair<QString, void (*)(QTextStream&)>> groups{
        {QStringLiteral("banks"), RunBankPagesBenchmarks},
        {QStringLiteral("link"), RunLinkBenchmarks},
        {QStringLiteral("log"), RunLogBenchmarks},
        {QStringLiteral("pages"), RunPageBenchmarks},
        {QStringLiteral("activity"), RunActivityBenchmarks},
        {QStringLiteral("history"), RunHistoryBenchmarks},
        {QStringLiteral("rig"), RunRigBenchmarks},
        {QStringLiteral("detect"), RunDetectBenchmarks},
        {QStringLiteral("soak"), RunSoakBenchmarks},
        {QStringLiteral("audio"), RunAudioBenchmarks},
    };
    const QStringList chosen = app.arguments().mid(1);
    for (const QString& name : chosen) {
        const bool known = std::any_of(groups.begin(), groups.end(),
                                       [&name](const auto& group) { return group.first == name; });
        if (!known) {
            QTextStream(stderr) << "bench: no group \"" << name << "\"\n";
            return 2;
        }
    }
    out << "Quillfern benchmark: simulated scanner at " << BenchBaud << " baud, "
        << BenchLatency.count() << " ms answer latency\n";
    for (const auto& [name, run] : groups) {
        if (chosen.isEmpty() || chosen.contains(name)) {
            run(out);
        }
    }
    return 0;
}
