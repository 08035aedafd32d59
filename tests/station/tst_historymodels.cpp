// Reading the history back: the hit view's batches, newest first, with its filters and its live
// rows; the summary by frequency; the chart's hours and days in the local time zone (one a half
// hour off UTC); the CSV export, with a disk that fills and a stop; and the hits' recordings
// from their rows, for the whole filter beyond the rows fetched.

#include "station/CsvWriter.h"
#include "station/HeardChart.h"
#include "station/HistoryExport.h"
#include "station/HistoryModels.h"
#include "station/HistoryRecordings.h"
#include "tests/station/HistoryRig.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writes known hits into a history file in a temporary folder and checks what the list, the
// frequency summary, the hour chart and the exports read back from it. THistoryFile owns the
// folder and the writer, and its Add waits until the rows are stored, so a test can then open
// models, connections or exporters on the same file. Models and exports answer later, through the
// event loop, which is why the tests wait with QTRY macros or signal spies. Expected values follow
// from the hits' offsets to HistoryEpoch and from the zone that main sets.
constexpr quint64 F1 = 127750000;
constexpr quint64 F2 = 145500000;
constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Hour = 60 * Minute;

struct THistoryFile {
    THistoryFile()
        : Path(Dir.filePath(QStringLiteral("history.sqlite"))), History(Path, QuickSettings())
    {
    }

    // Records the hits and waits until the file holds them all and the writer has said so, so
    // that no news of them comes later.
    void Add(const QList<THistoryHit>& hits)
    {
        int reported = 0;
        // Connected before the first Record, so that no report is missed. One report may carry
        // several rows, so rows are counted and not signals.
        const QMetaObject::Connection counting = QObject::connect(
            &History, &THitHistory::Written,
            [&reported](const QVector<THitWritten>& rows) { reported += int(rows.size()); });
        for (const THistoryHit& hit : hits) {
            History.Record(hit);
        }
        const int expected = Count + int(hits.size());
        QTRY_COMPARE_WITH_TIMEOUT(reported, int(hits.size()), 20000);
        QObject::disconnect(counting);
        // The writer's word is not enough: the rows are read back from the file as well.
        QCOMPARE(StoredHits(Path).size(), expected);
        QVERIFY(History.Ready());
        Count = expected;
    }

    // A key of its own for each hit made here. Recording a hit again under its key changes the row
    // already there, as hits_followWhatIsWritten does with its live hit, so two hits must not
    // share one.
    quint64 NextKey = 1;
    THistoryHit Hit(qint64 at, qint64 length, quint64 hz, const QString& line1,
                    bool goingOn = false)
    {
        return MakeHit(NextKey++, at, length, hz, line1, goingOn);
    }

    // The order of the members matters: Path is built from Dir and History from Path. On
    // destruction History goes before Dir, while the folder it writes to still exists.
    QTemporaryDir Dir;
    QString Path;
    THitHistory History;
    // Follows the hits stored through Add alone. A test that also calls History.Record itself must
    // do so after its last Add, or the total expected there is too low.
    int Count = 0;
};

// Every batch, each fetched in turn on the model's reader.
void FetchAll(THistoryHitsModel& model)
{
    QElapsedTimer waited;
    waited.start();
    // canFetchMore covers a batch not yet asked for, Fetching one on its way; the loop ends when
    // neither is left. Rows arrive through the event loop, so it has to be run here. After 20
    // seconds the loop gives up without a word, and the caller's comparison then fails on the rows
    // that are lacking.
    while ((model.canFetchMore({}) || model.Fetching()) && waited.elapsed() < 20000) {
        model.fetchMore({});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The cells of one column from the top down, as displayed. The batches still to come are fetched
// first, so a check on the first batch alone must come before this call.
QStringList Column(THistoryHitsModel& model, int column)
{
    FetchAll(model);
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.index(row, column).data().toString();
    }
    return texts;
}

QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails for a
// missing file too.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The history used by the filter and summary tests: "now" is HistoryEpoch + 10 days.
constexpr qint64 Now = 10 * 24 * Hour;

// Five hits, oldest first. In local time they begin on 1 May 17:30, 8 May 17:30, 10 May 16:30, 11
// May 15:30 and 11 May 17:00, with now at 11 May 17:30, so they lie on both sides of the 24-hour
// and the 7-day limits. Their texts mix letter case and hold a percent sign for the text filter.
QList<THistoryHit> Week(THistoryFile& file)
{
    // Made first, so it takes key 1 although it is the newest hit: the list must put it on top by
    // its start, not by its key.
    THistoryHit typed = file.Hit(Now - 30 * Minute, 1500, F1, QStringLiteral("Tower 100%"));
    typed.Channel = QStringLiteral("007");
    return {file.Hit(0, 800, F1, QStringLiteral("ten days ago")),
            file.Hit(Now - 3 * 24 * Hour, 2000, F2, QStringLiteral("three days ago")),
            file.Hit(Now - 25 * Hour, 600, F1, QStringLiteral("yesterday TOWER")),
            file.Hit(Now - 2 * Hour, 400, F2, QStringLiteral("two hours ago")), typed};
}

} // namespace

class TestHistoryModels : public QObject {
    Q_OBJECT

private slots:
    void hits_comeNewestFirstABatchAtATime();
    void filter_choosesTheHits_data();
    void filter_choosesTheHits();
    void hits_followWhatIsWritten();
    void frequencies_summariseTheFilteredHitsAndFollow();
    void chart_countsLocalHours_data();
    void chart_countsLocalHours();
    void export_streamsTheFilteredHitsAsCsv();
    void export_thatFailsOrStops_leavesTheOldFile();
    void recordings_ofTheWholeFilter_beyondTheFetchedRows();
};

void TestHistoryModels::hits_comeNewestFirstABatchAtATime()
{
    THistoryFile file;
    QList<THistoryHit> hits;
    // Three hits at each moment: the order goes on by row where the times are the same.
    for (int i = 0; i < 700; ++i) {
        // Integer division: hits 0, 1 and 2 begin at 0 s, 3 to 5 at 1 s, and 699 alone at 233 s.
        // Among equal times the expected list still runs from the later recorded to the earlier.
        hits << file.Hit(i / 3 * 1000, 100, F1, QString::number(i));
    }
    file.Add(hits);
    THistoryHitsModel model(file.History);
    // Watches the model's signals and indexes from here on and reports a breach of the model rules
    // as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first batch, and no more until asked.
    QTRY_COMPARE(model.rowCount(), THistoryHitsModel::BatchSize);
    // Time for a second batch to turn up unasked, which would be an error.
    QTest::qWait(50);
    QCOMPARE(model.rowCount(), THistoryHitsModel::BatchSize);
    QVERIFY(model.canFetchMore({}));
    QStringList expected;
    for (int i = 699; i >= 0; --i) {
        expected << QString::number(i);
    }
    QCOMPARE(Column(model, THistoryHitsModel::Line1), expected);
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(model.index(0, THistoryHitsModel::Frequency).data().toString(),
             QStringLiteral("127.7500"));
    QCOMPARE(model.index(0, THistoryHitsModel::Duration).data().toString(),
             QStringLiteral("0:00.1"));
    QCOMPARE(model.index(0, THistoryHitsModel::Mode).data().toString(), QStringLiteral("FM"));
    QCOMPARE(model.headerData(THistoryHitsModel::Began, Qt::Horizontal).toString(),
             QStringLiteral("Began"));
    QCOMPARE(model.headerData(THistoryHitsModel::Scanner, Qt::Horizontal).toString(),
             QStringLiteral("Scanner"));
}

// A row holds the three inputs of the filter and the first lines expected from the hits of Week,
// newest first.
void TestHistoryModels::filter_choosesTheHits_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("frequencyOrChannel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    const int all = int(THistoryRange::All);
    QTest::newRow("all") << all << QString() << QString()
                         << Strings({"Tower 100%", "two hours ago", "yesterday TOWER",
                                     "three days ago", "ten days ago"});
    QTest::newRow("last 24 hours") << int(THistoryRange::Last24Hours) << QString() << QString()
                                   << Strings({"Tower 100%", "two hours ago"});
    QTest::newRow("last 7 days") << int(THistoryRange::Last7Days) << QString() << QString()
                                 << Strings({"Tower 100%", "two hours ago", "yesterday TOWER",
                                             "three days ago"});
    // The test passes yesterday first and then the day three days back, the later date before the
    // earlier, so their order must not matter. Yesterday's hit began at 16:30 and is in, since the
    // last day counts to its end; today's two hits are out.
    QTest::newRow("between two dates, the last one whole")
        << int(THistoryRange::Between) << QString() << QString()
        << Strings({"yesterday TOWER", "three days ago"});
    QTest::newRow("frequency in MHz") << all << QStringLiteral("145.5") << QString()
                                      << Strings({"two hours ago", "three days ago"});
    QTest::newRow("frequency with a comma")
        << all << QStringLiteral("127,75") << QStringLiteral("tower")
        << Strings({"Tower 100%", "yesterday TOWER"});
    // The newest hit carries channel 007, which the typed 7 has to find.
    QTest::newRow("channel without its zeros")
        << all << QStringLiteral("7") << QString() << Strings({"Tower 100%"});
    QTest::newRow("text, letter case aside") << all << QString() << QStringLiteral("tOwEr")
                                             << Strings({"Tower 100%", "yesterday TOWER"});
    QTest::newRow("a percent sign is a letter, not a wildcard")
        << all << QString() << QStringLiteral("0%") << Strings({"Tower 100%"});
    // In an SQL LIKE pattern an underscore stands for any one character and would match all five
    // hits. None of them holds a real one, so the list must stay empty.
    QTest::newRow("nothing matches") << all << QString() << QStringLiteral("_") << QStringList();
}

void TestHistoryModels::filter_choosesTheHits()
{
    QFETCH(int, range);
    QFETCH(QString, frequencyOrChannel);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    THistoryFile file;
    file.Add(Week(file));
    THistoryFilter filter;
    // A fixed now, so that the ranges do not move with the day the test runs. The two dates are
    // passed for all ranges, though the other rows expect hits outside them.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(HistoryEpoch + Now);
    SetRange(filter, THistoryRange(range), now, now.toLocalTime().date().addDays(-1),
             now.toLocalTime().date().addDays(-3));
    SetFrequencyOrChannel(filter, frequencyOrChannel);
    filter.Text = text;
    // The filter is set right after the model is made; rows left over from an unfiltered read
    // would show up in the comparison.
    THistoryHitsModel model(file.History);
    model.SetFilter(filter);
    QCOMPARE(Column(model, THistoryHitsModel::Line1), lines);
}

// Takes one live hit through its life in a filtered view: it comes, grows, stops matching and
// leaves, and at the end the history is cleared. The steps wait on a cell of the top row, because
// the model hears of a write some time after Record returns.
void TestHistoryModels::hits_followWhatIsWritten()
{
    THistoryFile file;
    QList<THistoryHit> old;
    for (int i = 0; i < 300; ++i) {
        old << file.Hit(i * 1000, 100, F1, QStringLiteral("old %1").arg(i));
    }
    file.Add(old);
    THistoryHitsModel model(file.History);
    THistoryFilter towers;
    // The letter is in "old", "on air" and "still on air" but not in "quiet", so a change of the
    // first line is enough to move the live hit out of the view.
    towers.Text = QStringLiteral("o");
    model.SetFilter(towers);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The whole list is fetched first, so that later changes of the row count come from new writes
    // and not from old batches.
    FetchAll(model);
    const int shown = model.rowCount();
    QCOMPARE(shown, 300);

    // A new hit comes on top and goes on there, drawn as going on.
    THistoryHit live = file.Hit(400 * 1000, 0, F2, QStringLiteral("on air"), true);
    file.History.Record(live);
    QTRY_COMPARE(model.index(0, THistoryHitsModel::Line1).data().toString(),
                 QStringLiteral("on air"));
    QCOMPARE(model.rowCount(), shown + 1);
    QVERIFY(model.index(0, 0).data(GoingOnRole).toBool());
    // The same hit with the same key: the row on top is changed in place and the count stays at
    // shown + 1.
    live.LengthMs = 1600;
    live.Line1 = QStringLiteral("still on air");
    file.History.Record(live);
    QTRY_COMPARE(model.index(0, THistoryHitsModel::Duration).data().toString(),
                 QStringLiteral("0:01.6, going on"));
    QCOMPARE(model.index(0, THistoryHitsModel::Line1).data().toString(),
             QStringLiteral("still on air"));
    QCOMPARE(model.rowCount(), shown + 1);

    // It no longer matches the filter: it goes; a hit that never matched never comes.
    live.GoingOn = false;
    live.Line1 = QStringLiteral("quiet");
    file.History.Record(live);
    file.History.Record(file.Hit(401 * 1000, 100, F2, QStringLiteral("quiet 2")));
    QTRY_COMPARE(model.index(0, THistoryHitsModel::Line1).data().toString(),
                 QStringLiteral("old 299"));
    // The 300 old hits, the live one and "quiet 2": leaving the view takes nothing out of the
    // file. Waiting for 302 also makes sure that "quiet 2" has been written before the view is
    // counted.
    QTRY_COMPARE(StoredHits(file.Path).size(), 302);
    QCOMPARE(Column(model, THistoryHitsModel::Line1).size(), shown);

    // Cleared: the view starts again from the file.
    file.History.Clear();
    QTRY_COMPARE(model.rowCount(), 0);
}

void TestHistoryModels::frequencies_summariseTheFilteredHitsAndFollow()
{
    THistoryFile file;
    file.Add(Week(file));
    THistoryFrequencyModel model(file.History);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Made before SetFilter, so that the signal cannot pass unseen.
    QSignalSpy summarised(&model, &THistoryFrequencyModel::Summarised);
    THistoryFilter filter;
    SetRange(filter, THistoryRange::Last7Days, QDateTime::fromMSecsSinceEpoch(HistoryEpoch + Now));
    model.SetFilter(filter);
    QVERIFY(summarised.wait(5000));
    // One string for each row, from the raw values of SortRole and not the displayed texts, up to
    // but without LastLine2. The strings are sorted because the order of the rows is not what is
    // checked here.
    const auto describe = [&] {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < THistoryFrequencyModel::LastLine2; ++column) {
                cells << model.index(row, column).data(SortRole).toString();
            }
            rows << cells.join(u' ');
        }
        rows.sort();
        return rows;
    };
    const auto at = [](qint64 ms) { return QString::number(HistoryEpoch + ms); };
    // F1 was heard for 600 + 1500 = 2100 ms with 1500 the longest, F2 for 2000 + 400 = 2400 ms
    // with 2000 the longest; the hit of ten days ago is outside the range. QString::arg leaves a
    // double percent sign as it is, so replace turns it into one.
    QCOMPARE(describe(), (QStringList{QStringLiteral("127750000 2 2100 1500 %1 %2 Tower 100%%")
                                          .arg(at(Now - 25 * Hour), at(Now - 30 * Minute))
                                          .replace(QStringLiteral("%%"), QStringLiteral("%")),
                                      QStringLiteral("145500000 2 2400 2000 %1 %2 two hours ago")
                                          .arg(at(Now - 3 * 24 * Hour), at(Now - 2 * Hour))}));
    QCOMPARE(model.index(0, THistoryFrequencyModel::Heard).data().toString().isEmpty(), false);
    QCOMPARE(model.headerData(THistoryFrequencyModel::Heard, Qt::Horizontal).toString(),
             QStringLiteral("Time heard"));

    // A hit going on adds to its frequency's row; one on a new frequency adds a row.
    file.History.Record(file.Hit(Now - Minute, 5000, F2, QStringLiteral("newest"), true));
    file.History.Record(file.Hit(Now - 2 * Minute, 100, 162000000, QStringLiteral("new one")));
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 5000);
    // The sums get a wait of their own, as the third row may show before they are right. F2 now
    // has three hits, 2400 + 5000 = 7400 ms and 5000 as the longest, while its first time stays.
    QTRY_VERIFY(describe().contains(QStringLiteral("145500000 3 7400 5000 %1 %2 newest")
                                        .arg(at(Now - 3 * 24 * Hour), at(Now - Minute))));
}

void TestHistoryModels::chart_countsLocalHours_data()
{
    // The machine's zone for this program is five and a half hours ahead of UTC.
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QStringList>("counted");
    // Now is 2024-05-11 17:30 local. A hit at Now - 30 min began at 17:00 local.
    QTest::newRow("today: a bar an hour from local midnight")
        << int(THistoryRange::Today) << int(THeardChart::Hours) << 24 << Strings({"15 1", "17 1"});
    // From 10 May 17:30 to 11 May 17:30 the range touches 25 clock hours. Cell 0 is 17:00 on the
    // 10th, so the hit at 15:30 falls in cell 22 and the one at 17:00 in cell 24. The hit 25 hours
    // back is out.
    QTest::newRow("last 24 hours") << int(THistoryRange::Last24Hours) << int(THeardChart::Hours)
                                   << 25 << Strings({"22 1", "24 1"});
    // Seven days before 11 May 17:30 is 4 May 17:30, so the range touches eight dates of 24 hours.
    // Day 0 is 4 May, which makes 8 May day 4, with its hit at 17:30 in hour 17.
    QTest::newRow("last 7 days: days by hours")
        << int(THistoryRange::Last7Days) << int(THeardChart::DaysByHours) << 8 * 24
        << Strings({"4 hour 17: 1", "6 hour 16: 1", "7 hour 15: 1", "7 hour 17: 1"});
}

void TestHistoryModels::chart_countsLocalHours()
{
    QFETCH(int, range);
    QFETCH(int, layout);
    QFETCH(int, cells);
    QFETCH(QStringList, counted);
    THistoryFile file;
    file.Add(Week(file));
    const qint64 now = HistoryEpoch + Now;
    THistoryFilter filter;
    SetRange(filter, THistoryRange(range), QDateTime::fromMSecsSinceEpoch(now));
    THeardChart chart;
    {
        // A connection of the test's own, closed at the end of the block. The chart is used after
        // that, so it must hold its counts itself.
        THistoryConnection connection(file.Path, std::chrono::milliseconds(1000));
        chart = BuildHeardChart(ReadHeardQuarters(connection.Database(), filter), filter, now);
    }
    QCOMPARE(int(chart.Layout), layout);
    QCOMPARE(int(chart.Cells.size()), cells);
    QStringList found;
    for (int cell = 0; cell < int(chart.Cells.size()); ++cell) {
        if (chart.Cells[std::size_t(cell)].Hits == 0) {
            continue;
        }
        // In the layout of days by hours the cells run day after day: cell 113 is 4 * 24 + 17, so
        // day 4, hour 17.
        found << (chart.Layout == THeardChart::Hours
                      ? QStringLiteral("%1 %2").arg(cell).arg(chart.Cells[std::size_t(cell)].Hits)
                      : QStringLiteral("%1 hour %2: %3")
                            .arg(cell / 24)
                            .arg(cell % 24)
                            .arg(chart.Cells[std::size_t(cell)].Hits));
        // A cell's span holds the hits counted in it, in local hours.
        const auto [from, to] = chart.Span(cell);
        QCOMPARE(to - from, Hour);
        // Cells cut at whole UTC hours would show minute 30 here.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(from).toLocalTime().time().minute(), 0);
    }
    QCOMPARE(found, counted);
    QCOMPARE(chart.MostHits(), 1);
}

void TestHistoryModels::export_streamsTheFilteredHitsAsCsv()
{
    THistoryFile file;
    THistoryHit formula = file.Hit(5000, 1234, 0, QStringLiteral("=SUM(A1)"), true);
    formula.Line2 = QStringLiteral("say \"hi\", then go");
    formula.Channel = QStringLiteral("-1");
    formula.Bank = QStringLiteral("+");
    // Set before the hits are recorded, because the rows expected below carry the scanner and its
    // port.
    file.History.SetScanner(QStringLiteral("BC780XLT"), QStringLiteral("/dev/ttyUSB0"));
    QList<THistoryHit> hits{file.Hit(0, 800, F1, QStringLiteral("first")), formula};
    for (int i = 0; i < 25000; ++i) {
        hits << file.Hit(10000 + i, 100, F2, QStringLiteral("bulk"));
    }
    file.Add(hits);
    THistoryExport exporter(file.History);
    QSignalSpy finished(&exporter, &THistoryExport::Finished);
    QSignalSpy progress(&exporter, &THistoryExport::Progress);
    const QString path = file.Dir.filePath(QStringLiteral("hits.csv"));
    THistoryFilter filter;
    // The end itself is not part of the range: the first bulk hit begins at exactly 10000 and is
    // left out, so two of the 25002 hits remain.
    filter.To = HistoryEpoch + 10000;
    QSet<qint64> goingOn;
    // Rows are named by their id in the file, not by their key. The hit in formula took key 1 but
    // is recorded second, so it is row 2 and reads "yes"; the other one has key 2 and still reads
    // "no".
    goingOn.insert(2);
    // Numbers as the file's readers take them, whatever the user's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    exporter.Start(path, filter, goingOn);
    QVERIFY(exporter.Running());
    const bool exported = finished.wait(20000);
    // Back to the C locale before a check can leave the test, so that a failure does not hand
    // German on to the tests that follow.
    QLocale::setDefault(QLocale::c());
    QVERIFY(exported);
    const THistoryExportResult result = finished.last().at(0).value<THistoryExportResult>();
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    QCOMPARE(result.Rows, 2);
    const QByteArray csv = ReadAll(path);
    // The byte order mark is a literal of its own: joined to "Began", its last hex escape would
    // take in the B and the e as further digits.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"
                           "Began,Frequency (MHz),Line 1,Line 2,Duration (s),"
                           "Strongest level,Channel,Bank,Going on,Mode,Scanner,Port\r\n"));
    const QList<QByteArray> records = csv.split('\n');
    // The header and two rows all end in a line break, so the split leaves a fourth, empty piece.
    // The carriage return stays at the end of a record, as the checks below show.
    QCOMPARE(records.size(), 4);
    QVERIFY(records[1].startsWith(
        CsvTime(QDateTime::fromMSecsSinceEpoch(HistoryEpoch + 5000)).toUtf8()));
    // Frequency 0 gives an empty field and 1234 ms reads 1.2. Text that begins with =, - or + gets
    // an apostrophe in front, so that a spreadsheet shows it and does not compute it. The comma
    // and the quotes in the second line put that field in quotes, with its own quotes doubled.
    QVERIFY2(records[1].endsWith(",,'=SUM(A1),\"say \"\"hi\"\", then go\",1.2,40,'-1,'+,yes,FM,"
                                 "BC780XLT,/dev/ttyUSB0\r"),
             records[1].constData());
    QVERIFY2(records[2].endsWith(",127.7500,first,,0.8,40,012,B,no,FM,BC780XLT,/dev/ttyUSB0\r"),
             records[2].constData());

    // The whole history, with its progress as it goes.
    exporter.Start(path, {}, {});
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).value<THistoryExportResult>().Rows, 25002);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(1).toLongLong(), 25002);
    // One line more than the rows, for the header.
    QCOMPARE(ReadAll(path).count('\n'), 25003);
}

void TestHistoryModels::export_thatFailsOrStops_leavesTheOldFile()
{
    THistoryFile file;
    QList<THistoryHit> hits;
    // Even at nine bytes a row, 30000 rows come to 270000 bytes, more than the 262144 allowed
    // below, so the export is sure to meet the limit.
    for (int i = 0; i < 30000; ++i) {
        hits << file.Hit(i, 100, F2, QStringLiteral("bulk %1").arg(i));
    }
    file.Add(hits);
    const QString path = file.Dir.filePath(QStringLiteral("hits.csv"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file\r\n");
    }
    THistoryExport exporter(file.History);
    QSignalSpy finished(&exporter, &THistoryExport::Finished);

    // A disk that fills: no file may grow beyond 256 KB while this runs.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit small = unlimited;
    // Just the soft limit is lowered, so the process may raise it again afterwards. With SIGXFSZ
    // ignored, a write past the limit fails with an error that the export can report; by default
    // the signal would end the process.
    small.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    exporter.Start(path, {}, {});
    const bool ended = finished.wait(20000);
    // The limit holds for the whole process, so it is lifted before the first check that could
    // leave the test.
    setrlimit(RLIMIT_FSIZE, &unlimited);
    QVERIFY(ended);
    const THistoryExportResult full = finished.last().at(0).value<THistoryExportResult>();
    QVERIFY2(full.Error.contains(path) && full.Error.contains(QStringLiteral("as it was")),
             qPrintable(full.Error + QStringLiteral(" rows %1").arg(full.Rows)));
    QCOMPARE(ReadAll(path), QByteArray("the old file\r\n"));

    // Stopped by the user.
    exporter.Start(path, {}, {});
    // Even a stop right after the start is answered with Finished. Stopped is then set and the
    // error text empty, which tells it from a failure.
    exporter.Stop();
    QVERIFY(finished.wait(20000));
    const THistoryExportResult stopped = finished.last().at(0).value<THistoryExportResult>();
    QVERIFY(stopped.Stopped);
    QVERIFY(stopped.Error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("the old file\r\n"));
    // The pattern also catches a partial file named after the target, so neither the failed run
    // nor the stopped one may leave such a file behind.
    QCOMPARE(QDir(file.Dir.path()).entryList({QStringLiteral("hits.csv*")}, QDir::Files),
             QStringList{QStringLiteral("hits.csv")});
}

void TestHistoryModels::recordings_ofTheWholeFilter_beyondTheFetchedRows()
{
    // More hits with a recording than a batch, between hits of another frequency that the
    // filter leaves out.
    THistoryFile file;
    // Counted from the newest, the first batch leaves the 44 oldest recorded hits unfetched.
    const int recorded = THistoryHitsModel::BatchSize + 44;
    QList<THistoryHit> hits;
    for (int i = 0; i < recorded; ++i) {
        hits << file.Hit(2 * i * 1000, 500, F1, QStringLiteral("recorded %1").arg(i))
             << file.Hit((2 * i + 1) * 1000, 500, F2, QStringLiteral("other %1").arg(i));
    }
    QVector<THitWritten> rows;
    // Connected before Add, so that rows receives all the hits as written, with the ids that name
    // the audio files; StoreRecording takes these rows too.
    QObject::connect(&file.History, &THitHistory::Written,
                     [&rows](const QVector<THitWritten>& written) { rows << written; });
    file.Add(hits);
    QStringList paths; // oldest first
    QSignalSpy stored(&file.History, &THitHistory::RecordingsWritten);
    for (const THitWritten& row : std::as_const(rows)) {
        if (row.FrequencyHz != F1) {
            continue;
        }
        TRecordingFacts facts;
        // Relative to the folder that holds the history file, which is where the audio file is
        // created below.
        facts.Path = QStringLiteral("recordings/2024/05/01/hit_%1.opus").arg(row.Id);
        facts.LengthMs = 1500;
        QDir(file.Dir.path()).mkpath(QStringLiteral("recordings/2024/05/01"));
        QFile audio(file.Dir.filePath(facts.Path));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        // With its own path as content, a file differs from the others and a copy can be matched
        // to its source.
        audio.write(facts.Path.toUtf8());
        paths << facts.Path;
        file.History.StoreRecording(row, facts);
    }
    QCOMPARE(paths.size(), recorded);
    // One of them removed for space.
    const QString removed = paths.takeAt(10);
    // Index 10 from the oldest lies among the 44 hits outside the first batch, so the fetched rows
    // keep all their recordings. From here on paths is one shorter than recorded.
    file.History.RecordingRemoved(removed);
    QFile::remove(file.Dir.filePath(removed));
    // Each row's recording, and the removed one once more.
    const auto storedRows = [&stored] {
        // Rows are added up over the signals, because one signal may carry several.
        qsizetype count = 0;
        for (const QList<QVariant>& signal : std::as_const(stored)) {
            count += signal.at(0).value<QVector<THitWritten>>().size();
        }
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedRows(), qsizetype(recorded + 1), 10000);

    THistoryFilter filter;
    filter.FrequencyHz = F1;
    THistoryHitsModel model(file.History);
    model.SetFilter(filter);
    QTRY_COMPARE(model.rowCount(), THistoryHitsModel::BatchSize);
    QTRY_VERIFY(model.HasRecordings());
    // Row 0 is the newest hit, while paths runs from the oldest, so its last entry belongs here.
    QCOMPARE(model.RowRecording(0)->Path, paths.last());
    QCOMPARE(model.RowRecording(0)->LengthMs, qint64(1500));
    QVERIFY(!model.RowRecording(0)->Removed);

    THistoryConnection connection(file.Path, std::chrono::milliseconds(2000));
    const QSqlDatabase db = connection.Database();
    // From the last row fetched to the newest; from the oldest, past the rows fetched.
    const int last = THistoryHitsModel::BatchSize - 1;
    // The last BatchSize entries of paths belong to the fetched rows. With recorded - 1 entries in
    // all, the slice begins at index 43, past the older hits that still have a file.
    QCOMPARE(RecordingsFrom(db, filter, model.RowPlace(last)), paths.mid(paths.size() - last - 1));
    // An empty place means from the oldest hit on. The removed recording is left out, as it is in
    // paths.
    QCOMPARE(RecordingsFrom(db, filter, {}), paths);
    const std::optional<THitPlace> latest = LatestRecordedHit(db, {}, F1);
    QVERIFY(latest);
    QCOMPARE(latest->Id, model.RowPlace(0).Id);
    // F2 has hits but no recordings, so there is no place to return.
    QVERIFY(!LatestRecordedHit(db, {}, F2));

    // Save Recordings: every kept file of the filter, the CSV of all its hits beside them.
    QTemporaryDir target;
    THistoryExport saver(file.History);
    QSignalSpy finished(&saver, &THistoryExport::Finished);
    saver.StartRecordings(target.path(), filter, {});
    QVERIFY(finished.wait(20000));
    const THistoryExportResult result = finished.last().at(0).value<THistoryExportResult>();
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    // Rows counts the files copied here, not the lines of the CSV, so it is one less than
    // recorded.
    QCOMPARE(result.Rows, qint64(paths.size()));
    QStringList copies = QDir(target.path()).entryList({QStringLiteral("*.opus")});
    QStringList names;
    for (const QString& path : std::as_const(paths)) {
        names << QFileInfo(path).fileName();
    }
    // Folder order and start order need not agree, so both lists are sorted as text before they
    // are compared.
    copies.sort();
    names.sort();
    QCOMPARE(copies, names);
    QCOMPARE(ReadAll(QDir(target.path()).filePath(names.first())),
             ReadAll(file.Dir.filePath(QStringLiteral("recordings/2024/05/01/") + names.first())));
    const QList<QByteArray> csv = ReadAll(result.Csv).split('\n');
    QCOMPARE(QFileInfo(result.Csv).path(), target.path());
    // The header, one line for each recorded hit and the empty piece after the last line break.
    // The hit whose recording was removed keeps its line.
    QCOMPARE(csv.size(), recorded + 2);
    QVERIFY(csv[0].endsWith(",Recording\r"));
    QVERIFY2(csv[1].endsWith("," + QFileInfo(paths.last()).fileName().toUtf8() + "\r"),
             csv[1].constData());
    // The removed one's row has no file.
    QCOMPARE(std::count_if(csv.begin(), csv.end(),
                           [](const QByteArray& record) { return record.endsWith(",\r"); }),
             1);

    // Stopped before the first copy: nothing is saved. A folder that cannot be written says so.
    QTemporaryDir stopped;
    saver.StartRecordings(stopped.path(), filter, {});
    saver.Stop();
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.last().at(0).value<THistoryExportResult>().Stopped);
    // Not even the CSV may be there after a stop.
    QVERIFY(QDir(stopped.path()).isEmpty());
    QFile plain(file.Dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // A plain file stands where a folder would be needed, so creating it fails whatever rights the
    // test runs with. Taking away write permission would not stop a test run as root.
    const QString unwritable = file.Dir.filePath(QStringLiteral("plain/folder"));
    saver.StartRecordings(unwritable, filter, {});
    QVERIFY(finished.wait(20000));
    const QString error = finished.last().at(0).value<THistoryExportResult>().Error;
    QVERIFY2(error.startsWith(QStringLiteral("Cannot copy the recording")) &&
                 error.contains(unwritable),
             qPrintable(error));
}

int main(int argc, char* argv[])
{
    // Hours that begin on the half hour in UTC: only whole local hours may come out.
    qputenv("TZ", "Asia/Kolkata");
    // The zone has to be in the environment by now, before the first local time is worked out.
    QCoreApplication app(argc, argv);
    // Sends Qt's standard paths to test locations, away from the user's own data and settings.
    QStandardPaths::setTestModeEnabled(true);
    TestHistoryModels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historymodels.moc"
