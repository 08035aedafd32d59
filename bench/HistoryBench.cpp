// The history's figures with a million hits in its file: one tick's bookkeeping (the handover,
// the write and the page's following of it), opening the Activity page, scrolling deep into
// the list, exporting every hit, and the file's size per hit.

#include "bench/Measure.h"

#include "station/ActivityLog.h"
#include "station/HistoryExport.h"
#include "station/HistoryModels.h"
#include "station/HitHistory.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/activity/HeardChartView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int MillionHits = 1000000;
// In milliseconds since the epoch. Fill spaces its hits 2400 ms apart from here, and Ticks goes on
// from Start + MillionHits * 2400, so new hits always come after the filled ones.
constexpr qint64 Start = 1714564800000;

// Takes its values by copy, so sorting leaves the caller's order alone. For an even count it gives
// the upper of the two middle values: 200 values give index 100, the 101st. No values give 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The index stays below the size for any count from 1 up: 200 values give index 198, the second
// largest, and 600 give 594.
double Percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() * 99 / 100];
}

// Waits for a condition, running events, at most the time given.
template <typename F> bool WaitFor(F done, int ms)
{
    // The time is checked only between rounds of events, so one slow handler can overrun the
    // limit.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked once more, so a condition met during the last round counts as met even when the time
    // is up.
    return done();
}

// A history of hits from 500 memory channels, 2.4 s apart, made by the program itself and then
// filled in one transaction.
void Fill(const QString& path, int hits)
{
    {
        // The history creates the file and its table and records hit 0. The inner scope closes it
        // before the plain connection below starts its bulk insert.
        THitHistory history(path);
        THistoryHit first;
        first.Key = history.NewHitKey();
        first.Began = Start;
        history.Record(first);
        WaitFor([&] { return history.Ready(); }, 10000);
    }
    THistoryConnection connection(path, std::chrono::milliseconds(5000));
    const QSqlDatabase db = connection.Database();
    // A page cache that holds the indexes' pages, and a commit every so many rows: a transaction
    // that spills its pages writes them to the log again and again.
    Exec(db, QStringLiteral("PRAGMA cache_size = -262144"));
    Exec(db, QStringLiteral("BEGIN"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO hits(began, length_ms, frequency_hz, bank, channel, "
                                  "line1, line2, level, mode, scanner) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"));
    // Starts at 1, as hit 0 was recorded above; the file then holds exactly the number of hits
    // asked for.
    for (int hit = 1; hit < hits; ++hit) {
        // 7919 has no factor in common with 500, so any 500 hits in a row visit each source once,
        // in scattered order. Hit 1 gives source 419: 105237500 Hz, bank I, channel 420. The
        // product passes the range of int near the end, hence qint64.
        const int source = int(qint64(hit) * 7919 % 500);
        // Values are bound by position, so these calls must keep the order of the column list;
        // scanner is the literal NULL and takes none.
        insert.addBindValue(Start + qint64(hit) * 2400);
        // Lengths run from 800 to 3200 ms in steps of 400, so some hits last beyond the start of
        // the next one.
        insert.addBindValue(800 + hit % 7 * 400);
        insert.addBindValue(qint64(100000000) + source * 12500);
        // Fifty sources to a bank: 0 to 49 give A, 450 to 499 give J.
        insert.addBindValue(QString(QLatin1Char(char('A' + source / 50))));
        insert.addBindValue(QStringLiteral("%1").arg(source + 1, 3, 10, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("Channel %1").arg(source).leftJustified(16));
        insert.addBindValue(QStringLiteral("Bank %1 ch %2")
                                .arg(QLatin1Char(char('A' + source / 50)))
                                .arg(source + 1)
                                .leftJustified(16));
        insert.addBindValue(40 + hit % 200);
        insert.addBindValue(QStringLiteral("FM"));
        insert.exec();
        // With a million hits the last commit here falls at hit 950000; the COMMIT after the loop
        // takes the remaining 49999.
        if (hit % 50000 == 0) {
            Exec(db, QStringLiteral("COMMIT"));
            Exec(db, QStringLiteral("BEGIN"));
        }
    }
    Exec(db, QStringLiteral("COMMIT"));
    // Moves the log's pages into the database file and cuts the log to nothing, so the later
    // figures don't start with a huge log to read through.
    Exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void Size(QTextStream& out, const QString& path, int hits)
{
    // Pages still in the write-ahead log belong to the history too. A log file that doesn't exist
    // counts as 0 bytes.
    const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    out << QStringLiteral("history file with %1 hits: %2 MB, %3 bytes a hit (indexes included)\n")
               .arg(hits)
               .arg(bytes / 1048576.0, 0, 'f', 1)
               .arg(bytes / hits);
    out.flush();
}

// Opening the page: the window's first rows, then the summary and the chart from the reader.
void OpenPage(QTextStream& out, THitHistory& history, TActivityLog& log)
{
    const double before = ResidentMb();
    // Started before the frame is built, so its construction is part of every figure. The three
    // times are all counted from here and are not to be added up.
    QElapsedTimer clock;
    clock.start();
    TActivityFrame frame(&log, &history);
    frame.resize(900, 600);
    frame.show();
    WaitFor([&] { return frame.HitsView->model()->rowCount() > 0; }, 60000);
    // One more round, so that what the arriving rows queued, such as repaints, falls within the
    // first figure.
    QCoreApplication::processEvents();
    const double firstRows = clock.nsecsElapsed() / 1e6;
    const int rows = frame.HitsView->model()->rowCount();
    QSignalSpy summarised(frame.FrequencyModel, &THistoryFrequencyModel::Summarised);
    WaitFor([&] { return !summarised.isEmpty(); }, 60000);
    const double summary = clock.nsecsElapsed() / 1e6;
    // Looked at only after the summary has come, so the chart's figure is never below the
    // summary's.
    WaitFor([&] { return !frame.HeardChart->Chart().Cells.empty(); }, 60000);
    const double chart = clock.nsecsElapsed() / 1e6;

    // Scrolling: a batch fetched deep down the list.
    std::vector<double> batches;
    QSignalSpy fetched(frame.HitsModel, &THistoryHitsModel::Fetched);
    for (int batch = 0; batch < 200; ++batch) {
        // The wait for the model to be ready for another batch stays outside the time measured.
        WaitFor([&] { return frame.HitsModel->canFetchMore({}); }, 10000);
        // Counts signals, and hides the memory figure of the same name inside this loop only.
        const qsizetype before = fetched.count();
        QElapsedTimer fetch;
        fetch.start();
        frame.HitsModel->fetchMore({});
        WaitFor([&] { return fetched.count() > before; }, 10000);
        batches.push_back(fetch.nsecsElapsed() / 1e6);
    }
    // The depth printed is the row count after the last batch, and the memory is read while the
    // frame still holds all those rows.
    out << QStringLiteral("Activity page on %1 hits: first %2 rows shown in %3 ms (target < "
                          "300), read on the reader's thread; summary by frequency in %4 ms and "
                          "the chart in %5 ms, on the "
                          "reader's thread; a batch of %6 rows %7 rows down: median %8 ms, "
                          "99th percentile %9 ms; resident memory +%10 MB\n")
               .arg(MillionHits)
               .arg(rows)
               .arg(firstRows, 0, 'f', 1)
               .arg(summary, 0, 'f', 0)
               .arg(chart, 0, 'f', 0)
               .arg(THistoryHitsModel::BatchSize)
               .arg(frame.HitsModel->rowCount())
               .arg(Median(batches), 0, 'f', 2)
               .arg(Percentile99(batches), 0, 'f', 2)
               .arg(ResidentMb() - before, 0, 'f', 1);
    out.flush();
}

// A tick's bookkeeping with the page shown: the log's tick (which hands the change over), the
// writer's transaction until it reports back, and the page's following of what was written.
void Ticks(QTextStream& out, THitHistory& history, TActivityLog& log)
{
    QElapsedTimer handling;
    double handled = 0;
    // Connected first and last around the page's own handlers of each write.
    QObject::connect(&history, &THitHistory::Written, &history, [&] { handling.start(); });
    // Must be built between the two connections: slots run in the order they were connected, so
    // only then do the page's handlers fall between the start of the timer and its reading.
    TActivityFrame frame(&log, &history);
    QObject::connect(&history, &THitHistory::Written, &history,
                     [&] { handled = handling.nsecsElapsed() / 1e6; });
    frame.resize(900, 600);
    frame.show();
    QCoreApplication::processEvents();

    std::vector<double> tick;
    std::vector<double> write;
    std::vector<double> follow;
    // Connected after the lambda that sets handled, since the loop below reads handled as soon as
    // this count has grown.
    QSignalSpy written(&history, &THitHistory::Written);
    TLCD lcd;
    TSignalReading signal;
    // One step after the last filled hit. The product, 2400000000, doesn't fit an int.
    qint64 time = Start + qint64(MillionHits) * 2400;
    log.Resume(QDateTime::fromMSecsSinceEpoch(time));
    for (int i = 0; i < 800; ++i) {
        // Two open ticks, then two closed ones: 0 and 1 are open, 2 ends the hit, 3 finds nothing
        // going on. The 800 ticks give 800 tick figures and 600 write figures.
        const bool open = i % 4 < 2;
        lcd.FRQ = QByteArray::number(100 + i % 500 * 0.0125, 'f', 4);
        lcd.CHN = "012";
        lcd.BNK = "B";
        lcd.LineText = {"Channel " + QByteArray::number(i % 500), "Bank B"};
        signal.Level = 40 + i % 100;
        // Read before the tick, so that a write reported at any time after this point is noticed.
        const int before = int(written.count());
        QElapsedTimer clock;
        clock.start();
        log.Tick(QDateTime::fromMSecsSinceEpoch(time), !open, signal, lcd);
        tick.push_back(clock.nsecsElapsed() / 1e6);
        // Moved on before the skip below, so the ticks that write nothing take up their half
        // second too.
        time += 500;
        if (i % 4 == 3) {
            // A closed tick with no hit going on writes nothing.
            continue;
        }
        WaitFor([&] { return written.count() > before; }, 10000);
        // The same clock as the tick's figure, so this one includes the tick itself.
        write.push_back(clock.nsecsElapsed() / 1e6);
        follow.push_back(handled);
    }
    out << QStringLiteral("tick with %1 hits in the history, its page shown: the tick on the "
                          "window's thread median %2 ms (99th percentile %3 ms); the page's "
                          "following of the write median %4 ms (99th percentile %5 ms); from "
                          "the tick to the write committed (synchronous=FULL) median %6 ms, 99th "
                          "percentile %7 ms (target < 1 ms median, the write included)\n")
               .arg(MillionHits)
               .arg(Median(tick), 0, 'f', 3)
               .arg(Percentile99(tick), 0, 'f', 3)
               .arg(Median(follow), 0, 'f', 3)
               .arg(Percentile99(follow), 0, 'f', 3)
               .arg(Median(write), 0, 'f', 3)
               .arg(Percentile99(write), 0, 'f', 3);
    out.flush();
}

void Export(QTextStream& out, THitHistory& history, const QString& folder)
{
    THistoryExport exporter(history);
    QSignalSpy finished(&exporter, &THistoryExport::Finished);
    double lowest = ResidentMb();
    // Both bounds start from the memory in use before the export, so the range printed always
    // contains that value.
    double highest = lowest;
    QTimer sample;
    // Fires only while WaitFor runs events on this thread; a peak between two samples goes unseen.
    QObject::connect(&sample, &QTimer::timeout, &sample, [&] {
        lowest = std::min(lowest, ResidentMb());
        highest = std::max(highest, ResidentMb());
    });
    sample.start(50);
    QElapsedTimer clock;
    clock.start();
    exporter.Start(folder + QStringLiteral("/all.csv"), {}, {});
    WaitFor([&] { return !finished.isEmpty(); }, 600000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const THistoryExportResult result = finished.first().at(0).value<THistoryExportResult>();
    // The rate divides by at least 1e-9 s, so a time of zero can't break it. After an error the
    // figures are still printed, with the error's text behind them.
    out << QStringLiteral("export of %1 hits to CSV: %2 s, %3 rows a second, %4 MB written; "
                          "resident memory during it %5 to %6 MB (target flat)%7\n")
               .arg(result.Rows)
               .arg(seconds, 0, 'f', 1)
               .arg(qint64(result.Rows / std::max(seconds, 1e-9)))
               .arg(QFileInfo(folder + QStringLiteral("/all.csv")).size() / 1048576.0, 0, 'f', 0)
               .arg(lowest, 0, 'f', 1)
               .arg(highest, 0, 'f', 1)
               .arg(result.Error.isEmpty() ? QString()
                                           : QStringLiteral(" FAILED: ") + result.Error);
    out.flush();
}

} // namespace

void RunHistoryBenchmarks(QTextStream& out)
{
    // Declared first and so destroyed last: the history has closed its file by the time the folder
    // is removed.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    QElapsedTimer clock;
    clock.start();
    Fill(path, MillionHits);
    out << QStringLiteral("(a history of %1 hits made in %2 s)\n")
               .arg(MillionHits)
               .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    // Measured before the page and the ticks touch the file, so the bytes are divided by the
    // number of hits really in it.
    Size(out, path, MillionHits);
    THitHistory history(path);
    WaitFor([&] { return history.Ready(); }, 10000);
    TActivityLog log;
    history.Follow(log);
    OpenPage(out, history, log);
    Ticks(out, history, log);
    // Runs after Ticks has added its own hits, which is why the export prints its own row count
    // rather than MillionHits.
    Export(out, history, folder.path());
}
