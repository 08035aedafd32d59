#include "bench/Measure.h"

#include "ui/cmdline/DebugUnit.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace {

// A command log on its own window, the size it has on the "CMD Line" page.
struct TLog {
    TLog()
    {
        Frame.resize(715, 520);
        Frame.show();
    }

    // Lines as the link's echo brings them: a command now and then among received lines, each
    // line followed by the events it causes (the log's repaint among them).
    void Append(int count, bool measure)
    {
        for (int i = 0; i < count; ++i, ++Serial) {
            QElapsedTimer clock;
            clock.start();
            const bool sent = Serial % 4 == 0;
            Frame.LogLine("LCD line " + QByteArray::number(Serial) + " [ SCAN  BANK A  146.5200 ]",
                          sent ? QColor(255, 0, 0) : QColor(0, 0, 0),
                          sent ? TFontStyles(TFontStyle::fsBold) : TFontStyles());
            QApplication::processEvents();
            if (measure) {
                const qint64 ns = clock.nsecsElapsed();
                TotalNs += ns;
                LongestNs = std::max(LongestNs, ns);
                ++Measured;
            }
        }
    }

    double MeanMs() const { return TotalNs / 1e6 / Measured; }
    double LongestMs() const { return LongestNs / 1e6; }

    TDebugFrame Frame;
    int Serial = 0;
    qint64 TotalNs = 0;
    qint64 LongestNs = 0;
    int Measured = 0;
};

} // namespace

void RunLogBenchmarks(QTextStream& out)
{
    // One log at a fifth of the limit and one at the limit, fed in turns, so that the load of a
    // shared machine falls on both alike. The full one drops old lines all along.
    TLog below;
    TLog full;
    below.Append(TDebugFrame::LogLineLimit / 5, false);
    full.Append(TDebugFrame::LogLineLimit, false);
    constexpr int rounds = 30;
    constexpr int linesPerRound = 100;
    for (int round = 0; round < rounds; ++round) {
        below.Append(linesPerRound, true);
        full.Append(linesPerRound, true);
    }

    out << QStringLiteral("command log line below the limit (%1 to %2 lines): %3 ms mean, "
                          "longest %4 ms\n")
               .arg(TDebugFrame::LogLineLimit / 5)
               .arg(below.Serial)
               .arg(below.MeanMs(), 0, 'f', 3)
               .arg(below.LongestMs(), 0, 'f', 2);
    out << QStringLiteral("command log line at the limit of %1 lines: %2 ms mean, longest %3 ms\n")
               .arg(TDebugFrame::LogLineLimit)
               .arg(full.MeanMs(), 0, 'f', 3)
               .arg(full.LongestMs(), 0, 'f', 2);
    out << QStringLiteral("command log line, at the limit / below it: ratio %1 (target <= 1.50)\n")
               .arg(full.MeanMs() / below.MeanMs(), 0, 'f', 2);
    out.flush();
}
