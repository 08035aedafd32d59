#include "bench/Measure.h"

#include "station/ActivityLog.h"
#include "station/HitHistory.h"
#include "ui/activity/ActivityUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// Heap bytes in use, mmapped blocks included.
qint64 HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// What the display shows for one poll. With channels > 0 the hits come from that many memory
// channels, each with its own text, frequency, channel and bank; with 0 every hit has lines and
// a frequency of its own (a search across a band, a display whose text keeps changing).
struct TPolls {
    explicit TPolls(int channels) : Channels(channels) {}

    void Fill(int hit, TLCD& lcd, TSignalReading& signal) const
    {
        const int source = Channels > 0 ? hit * 7919 % Channels : hit;
        lcd.FRQ = QByteArray::number(100 + source / 100.0, 'f', 4).rightJustified(9, ' ');
        lcd.CHN = QByteArray::number(source % 500 + 1).rightJustified(3, '0');
        lcd.BNK = QByteArray(1, char('A' + source % 500 / 50));
        lcd.LineText[0] = ("Channel " + QByteArray::number(source)).leftJustified(16, ' ');
        lcd.LineText[1] = ("Bank " + lcd.BNK + " ch " + lcd.CHN).leftJustified(16, ' ');
        signal.Level = 40 + hit % 200;
        signal.Frequency = std::nullopt;
    }

    int Channels;
};

QDateTime At(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(1714564800000 + ms);
}

// Fills a log with its limit of hits, each two open polls and a closed one, 800 ms apart.
void FillLog(TActivityLog& log, const TPolls& polls, qint64& time)
{
    log.Resume(At(time));
    TLCD lcd;
    TSignalReading signal;
    for (int hit = 0; hit < log.HitLimit(); ++hit) {
        polls.Fill(hit, lcd, signal);
        log.Tick(At(time), false, signal, lcd);
        log.Tick(At(time + 800), false, signal, lcd);
        log.Tick(At(time + 1600), true, signal, TLCD{});
        time += 2400;
    }
}

void Memory(QTextStream& out, const QString& what, int channels)
{
    const qint64 before = HeapInUse();
    qint64 time = 0;
    {
        auto log = std::make_unique<TActivityLog>();
        FillLog(*log, TPolls(channels), time);
        const qint64 used = HeapInUse() - before;
        out << QStringLiteral("activity log memory, %1 hits, %2: %3 MB, %4 bytes a hit "
                              "(%5 texts)\n")
                   .arg(log->HitCount())
                   .arg(what)
                   .arg(used / 1048576.0, 0, 'f', 1)
                   .arg(used / log->HitCount())
                   .arg(log->TextCount());
        out.flush();
    }
}

// One poll's bookkeeping with a full log: the log alone, and the log on its page as it is shown,
// with the history that follows it.
void TickCost(QTextStream& out, bool onPage)
{
    TActivityLog log;
    qint64 time = 0;
    const TPolls polls(500);
    FillLog(log, polls, time);
    QTemporaryDir folder;
    std::unique_ptr<THitHistory> history;
    std::unique_ptr<TActivityFrame> frame;
    if (onPage) {
        history = std::make_unique<THitHistory>(folder.filePath(QStringLiteral("history.sqlite")));
        history->Follow(log);
        frame = std::make_unique<TActivityFrame>(&log, history.get());
        frame->resize(602, 484);
        frame->show();
        QApplication::processEvents();
    }

    // Microseconds of the polls that begin a hit (and drop the oldest), continue it, end it,
    // and find the squelch closed with no hit going on.
    std::array<std::vector<double>, 4> us;
    TLCD lcd;
    TSignalReading signal;
    QElapsedTimer clock;
    auto timed = [&](std::size_t kind, bool squelched) {
        clock.start();
        log.Tick(At(time), squelched, signal, lcd);
        us[kind].push_back(clock.nsecsElapsed() / 1000.0);
        time += 800;
    };
    constexpr int hits = 2000;
    for (int hit = 0; hit < hits; ++hit) {
        polls.Fill(log.HitLimit() + hit, lcd, signal);
        timed(0, false);
        timed(1, false);
        timed(2, true);
        timed(3, true);
        if (hit % 50 == 0) {
            QApplication::processEvents();
        }
    }
    auto mean = [](const std::vector<double>& values) {
        double sum = 0;
        for (const double value : values) {
            sum += value;
        }
        return sum / double(values.size()) / 1000.0;
    };
    std::vector<double>& begins = us[0];
    std::sort(begins.begin(), begins.end());
    out << QStringLiteral("activity log poll, %1 hits kept, %2: begins a hit (dropping the "
                          "oldest) mean %3 ms, 99th percentile %4 ms; continues %5 ms; ends %6 "
                          "ms; closed with no hit %7 ms (target < 1)\n")
               .arg(log.HitCount())
               .arg(onPage ? QStringLiteral("on its shown page") : QStringLiteral("log alone"))
               .arg(mean(begins), 0, 'f', 3)
               .arg(begins[begins.size() * 99 / 100] / 1000.0, 0, 'f', 3)
               .arg(mean(us[1]), 0, 'f', 3)
               .arg(mean(us[2]), 0, 'f', 3)
               .arg(mean(us[3]), 0, 'f', 3);
    out.flush();
}

} // namespace

void RunActivityBenchmarks(QTextStream& out)
{
    Memory(out, QStringLiteral("from 500 memory channels"), 500);
    Memory(out, QStringLiteral("every hit its own lines and frequency"), 0);
    TickCost(out, false);
    TickCost(out, true);
}
