// The history's file: each change of a hit written as it comes and nothing lost by a kill, the
// file made at the first hit, upgraded from an older version, refused when newer or foreign,
// kept aside when damaged, hits held in memory while the file cannot be written (no permission,
// a full disk, a lock held too long) and written once it can, two programs on one file, and
// clearing with the space given back, the cleared hits' recordings included. The test program runs
// itself as the killed program and as the two programs.

#include "tests/ActivityScript.h"
#include "tests/station/HistoryRig.h"

#include "station/HistoryModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// In hertz, as the file's frequency_hz column holds them: 127750000 is the "127.7500" of the
// scripts, 145500000 the "145.5000". Expected rows below spell these digits out, so a change here
// has to be made in them as well.
constexpr quint64 F1 = 127750000;
constexpr quint64 F2 = 145500000;

// First argument of a child run of this same program. main compares it before QTest sees the
// command line, and the tests that start a child pass the same constant, so the two sides cannot
// drift apart.
const char KilledMode[] = "--write-until-killed";
const char ManyMode[] = "--write-many";

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// known bytes fails in both cases.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so the file afterwards holds these bytes and nothing of what
// it held before.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Records one change and waits until the writer has written it.
bool RecordAndWait(THitHistory& history, const THistoryHit& hit)
{
    // The spy is connected before the change is recorded, so a quick answer cannot slip by.
    // Whatever Written signal comes next ends the wait, so this fits only where no earlier change
    // is still on its way to the file. False means that five seconds passed without one.
    QSignalSpy written(&history, &THitHistory::Written);
    history.Record(hit);
    return written.wait(5000);
}

// A program killed in the middle of a hit: one hit ended, then a hit that goes on, longer by 100
// ms at each tick, each tick's length printed once written.
int WriteUntilKilled(const QString& path)
{
    THitHistory history(path);
    history.SetScanner(QStringLiteral("BC780XLT"), QStringLiteral("/dev/ttyUSB0"));
    RecordAndWait(history, MakeHit(1, 0, 0, F1, QStringLiteral("first"), true));
    // Same key as the line before and no longer going on, so the first hit is ended at 1600 ms
    // before the second begins. The parent expects this row whole, whenever the kill comes.
    RecordAndWait(history, MakeHit(1, 0, 1600, F1, QStringLiteral("first")));
    qint64 length = 0;
    // Left only by the kill from the parent. The length in the file thus grows 0, 100, 200 and so
    // on, and the last one printed tells the parent how far the file must have got.
    for (;;) {
        RecordAndWait(history, MakeHit(2, 3000, length, F2, QStringLiteral("cut short"), true));
        std::printf("written %lld\n", static_cast<long long>(length));
        // Standard output is a pipe here and would be buffered in blocks. Without the flush the
        // kill would take the printed lengths with it and the parent would have nothing to compare
        // the file with.
        std::fflush(stdout);
        length += 100;
        QTest::qWait(5);
    }
}

// One of two programs on one file: hits as fast as it can, each begun and ended.
int WriteMany(const QString& path, const QString& port, int hits)
{
    THitHistory history(path);
    history.SetScanner(QStringLiteral("BC780XLT"), port);
    // Counts hits whose end is in the file, not signals: one Written may carry several rows, and a
    // row still going on does not count. With 300 hits the count has to reach 300, however the
    // writer groups the changes.
    int ended = 0;
    QObject::connect(&history, &THitHistory::Written, [&](const QVector<THitWritten>& rows) {
        ended += int(std::count_if(rows.begin(), rows.end(),
                                   [](const THitWritten& row) { return !row.GoingOn; }));
    });
    for (int i = 0; i < hits; ++i) {
        history.Record(MakeHit(quint64(i + 1), i * 1000, 0, F1, port, true));
        history.Record(MakeHit(quint64(i + 1), i * 1000, 500, F1, port));
        // Lets the event loop run during the burst, so that answers from the writer can be counted
        // while hits are still being recorded. For 300 hits that is 30 times.
        if (i % 10 == 0) {
            QCoreApplication::processEvents();
        }
    }
    QElapsedTimer waited;
    waited.start();
    // Waits until each hit's end is reported as written, since returning earlier would destroy the
    // history with hits perhaps still on their way. The 30 seconds stay below the 60 that the
    // parent allows, so a slow run ends with its own message and exit code 1.
    while (ended < hits && waited.elapsed() < 30000) {
        QTest::qWait(20);
    }
    if (ended < hits) {
        std::fprintf(stderr, "%s\n", qPrintable(history.Status().Message));
        return 1;
    }
    return 0;
}

// A folder of its own for a test, removed with the object. Dir has to stay declared before Path,
// because members are built in that order and Path is made from Dir. Tests declare the folder
// before the history, so the history is destroyed first and its file is closed before the folder
// goes.
struct TFolder {
    TFolder() : Path(Dir.filePath(QStringLiteral("history.sqlite"))) {}
    QTemporaryDir Dir;
    QString Path;
};

// An older Quillfern's file, as version 1 or 2 made it.
void MakeOlderFile(const QString& path, int version)
{
    THistoryConnection connection(path, std::chrono::milliseconds(1000));
    const QSqlDatabase db = connection.Database();
    // The times are absolute milliseconds. 1714564800000 shows up as 0 in the expected rows and
    // 1714564805000 as 5000, so they have to agree with HistoryEpoch.
    QList<QByteArray> statements{
        "CREATE TABLE hits(id INTEGER PRIMARY KEY, began INTEGER NOT NULL, length_ms INTEGER "
        "NOT NULL, frequency_hz INTEGER NOT NULL, bank TEXT NOT NULL, channel TEXT NOT NULL, "
        "line1 TEXT NOT NULL, line2 TEXT NOT NULL, level INTEGER NOT NULL)",
        "CREATE INDEX hits_began ON hits(began)",
        "INSERT INTO hits VALUES(1, 1714564800000, 1200, 127750000, 'A', '001', 'old one', '', "
        "30)",
        "INSERT INTO hits VALUES(2, 1714564805000, 800, 145500000, 'C', '101', 'old two', '', "
        "50)"};
    // Made by altering the first version's table, so the new columns stand last. Row 1 keeps the
    // empty mode and a null scanner, while row 2 gets FM and scanner 1: the upgrade has to
    // preserve both a row that names a scanner and one that does not.
    if (version == 2) {
        statements << "CREATE TABLE scanners(id INTEGER PRIMARY KEY, model TEXT NOT NULL, "
                      "port TEXT NOT NULL, UNIQUE(model, port))"
                   << "ALTER TABLE hits ADD COLUMN mode TEXT NOT NULL DEFAULT ''"
                   << "ALTER TABLE hits ADD COLUMN scanner INTEGER REFERENCES scanners(id)"
                   << "CREATE INDEX hits_frequency ON hits(frequency_hz, began, length_ms)"
                   << "INSERT INTO scanners VALUES(1, 'BC780XLT', '/dev/ttyS0')"
                   << "UPDATE hits SET mode = 'FM', scanner = 1 WHERE id = 2";
    }
    statements << "PRAGMA user_version = " + QByteArray::number(version);
    for (const QByteArray& sql : std::as_const(statements)) {
        QSqlQuery query(db);
        QVERIFY2(query.exec(QString::fromLatin1(sql)), qPrintable(query.lastError().text()));
    }
}

// The columns of an index, in order.
QStringList IndexColumns(const QString& path, const QString& index)
{
    THistoryConnection connection(path, std::chrono::milliseconds(1000));
    QSqlQuery columns(connection.Database());
    QStringList names;
    // Each row of index_info is the rank in the index, the column's number in the table and its
    // name, hence value 2. An index that does not exist gives no rows, so a missing index shows as
    // an empty list in the comparison.
    if (columns.exec(QStringLiteral("PRAGMA index_info(%1)").arg(index))) {
        while (columns.next()) {
            names << columns.value(2).toString();
        }
    }
    return names;
}

// "path +length peak flags" of each hit's recording, oldest first; "-" for no path.
QStringList StoredRecordings(const QString& path)
{
    THistoryConnection connection(path, std::chrono::milliseconds(1000));
    QSqlQuery query(connection.Database());
    QStringList rows;
    if (!query.exec(QStringLiteral("SELECT coalesce(recording_path, '-'), recording_ms, "
                                   "recording_peak, recording_silent, recording_start_missing, "
                                   "recording_removed FROM hits ORDER BY id"))) {
        // The error comes back as the only row, so the failing comparison prints SQLite's own
        // words instead of an empty list.
        return {QStringLiteral("error: ") + query.lastError().text()};
    }
    while (query.next()) {
        QString row = QStringLiteral("%1 +%2 %3")
                          .arg(query.value(0).toString())
                          .arg(query.value(1).toLongLong())
                          .arg(query.value(2).toDouble());
        const char* flags[] = {" silent", " start-missing", " removed"};
        // Columns 3 to 5 of the query match the three flags in order, so a column added before
        // them shifts this index. A silent recording of 900 ms with peak 0.25 and a missing start
        // reads "path +900 0.25 silent start-missing"; a row without a recording reads "- +0 0".
        for (int flag = 0; flag < 3; ++flag) {
            if (query.value(3 + flag).toBool()) {
                row += QLatin1String(flags[flag]);
            }
        }
        rows << row;
    }
    return rows;
}

} // namespace

// Apart from the test of the default path, each test works in a TFolder of its own, so none
// depends on another's file. The usual course is to record hits through a THitHistory, wait for
// its signal or status, and then read the rows from the file by its path, so that what is compared
// is what is stored and not what the history remembers. Slots ending in _data give the rows for
// the test of the same name.
class TestHitHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void changesOfAHit_updateItsOneRow();
    void followedLog_givesTheSameHitsInTheFile_data();
    void followedLog_givesTheSameHitsInTheFile();
    void file_isMadeAtTheFirstHitInTheDataFolder();
    void killedInTheMiddleOfAHit_losesAtMostTheLastTick();
    void olderFile_isUpgradedStepByStep_data();
    void olderFile_isUpgradedStepByStep();
    void fileThatIsNotOurs_isLeftAsItWas_data();
    void fileThatIsNotOurs_isLeftAsItWas();
    void fileDamagedWithin_isFoundByAWriteAndKeptAside();
    void readOnlyFolder_holdsHitsUntilItMayBeWritten();
    void fullDisk_duringAHit_holdsItUntilThereIsRoom();
    void lockHeldByAnother_waitsThenSaysSoAndWritesLater();
    void heldHits_areBoundedAndTheDroppedCounted();
    void recordings_waitWithTheHits_andTheRemovedAreMarked();
    void twoProgramsAtOnce_bothKeepEveryHit();
    void clear_removesOlderHitsAndGivesTheSpaceBack();
    void clear_removesTheClearedHitsRecordingsAndTheFoldersLeftEmpty();
};

void TestHitHistory::initTestCase()
{
    // Moves the standard locations to those for tests. The test of the default path deletes its
    // whole data folder, which would otherwise be the user's own history.
    QStandardPaths::setTestModeEnabled(true);
}

void TestHitHistory::changesOfAHit_updateItsOneRow()
{
    TFolder folder;
    THitHistory history(folder.Path, QuickSettings());
    history.SetScanner(QStringLiteral("BC780XLT"), QStringLiteral("/dev/ttyUSB0"));
    QSignalSpy written(&history, &THitHistory::Written);
    // The three changes share key 7, and the key is what ties a change to its row. The first makes
    // the row and its Id is taken from the signal; the later ones must change that row, so the
    // file has one hit after each of them.
    QVERIFY(RecordAndWait(history, MakeHit(7, 0, 0, F1, QStringLiteral("Tower"), true)));
    const qint64 id = written.last().at(0).value<QVector<THitWritten>>().at(0).Id;
    QVERIFY(history.GoingOn(id));
    THistoryHit stronger = MakeHit(7, 0, 800, F1, QStringLiteral("Tower 2"), true);
    stronger.Level = 90;
    QVERIFY(RecordAndWait(history, stronger));
    // The second change replaces the length, the text and the level together: 0 became 800,
    // 'Tower' became 'Tower 2' and the level is now 90. A history that wrote only the length would
    // fail here.
    QCOMPARE(StoredHits(folder.Path),
             QStringList{QStringLiteral("0 +800 127750000 B/012 'Tower 2' L90 FM "
                                        "BC780XLT@/dev/ttyUSB0")});
    // Recorded without the last argument, which ends the hit. From here GoingOn is false for the
    // row's Id, though the row itself stays.
    QVERIFY(RecordAndWait(history, MakeHit(7, 0, 1600, F1, QStringLiteral("Tower 2"))));
    QVERIFY(!history.GoingOn(id));
    QCOMPARE(StoredHits(folder.Path).size(), 1);
    QCOMPARE(history.Status().State, THistoryStatus::Writing);
    QCOMPARE(Pragma(folder.Path, QStringLiteral("journal_mode")), QStringLiteral("wal"));
    QCOMPARE(Pragma(folder.Path, QStringLiteral("user_version")).toInt(), HistoryVersion);
}

void TestHitHistory::followedLog_givesTheSameHitsInTheFile_data()
{
    QTest::addColumn<TScript>("script");
    QTest::newRow("two hits, one cut by another frequency")
        << TScript{Open(0, 40, "127.7500", "A"), Open(800, 90, "127.7500", "B"),
                   Open(1600, 30, "145.5000", "C"), Closed(2400)};
    QTest::newRow("pause and silence") << TScript{
        Open(0, 40, "127.7500", "A"), Event(TStep::Pause, 500), Event(TStep::Resume, 4000),
        Open(4800, 60, "", "B", 1455000), Event(TStep::Stop, 5200)};
    // No Closed at the end, so the log's last hit is still open when the script is over. This row
    // checks that GoingOn is true in the history too; the two before it end their last hit.
    QTest::newRow("going on") << TScript{Open(0, 40, "127.7500", "A"),
                                         Open(800, 90, "127.7500", "B")};
}

void TestHitHistory::followedLog_givesTheSameHitsInTheFile()
{
    QFETCH(TScript, script);
    TFolder folder;
    TActivityLog log;
    THitHistory history(folder.Path, QuickSettings());
    // Followed before the script is played, so that each change reaches the history as it happens.
    // No scanner is set, which is why the expected rows carry "-" in its place.
    history.Follow(log);
    QSignalSpy written(&history, &THitHistory::Written);
    Play(log, script);
    // Each hit of the log, as the file holds it, with no scanner named.
    const QStringList expected = LoggedHits(log, QStringLiteral("-"));
    // Guards the comparison below: with a script that made no hit, an empty list would equal an
    // empty file and the test would prove nothing.
    QVERIFY(!expected.isEmpty());
    // The script's times count from a local time; the rows from the history's epoch.
    QTRY_COMPARE_WITH_TIMEOUT(StoredHits(folder.Path), expected, 5000);
    // The last hit's last change has come back from the writer: going on as in the log.
    const auto lastChange = [&] {
        return written.isEmpty() ? THitWritten{}
                                 : written.last().at(0).value<QVector<THitWritten>>().last();
    };
    QTRY_VERIFY(lastChange().Began == log.Hit(0).Began && lastChange().GoingOn == log.GoingOn(0));
    QCOMPARE(history.GoingOn(lastChange().Id), log.GoingOn(0));
}

void TestHitHistory::file_isMadeAtTheFirstHitInTheDataFolder()
{
    const QString path = THitHistory::DefaultPath();
    // Checked before the folder is deleted in the next line, so that a default path somewhere else
    // stops the test instead of losing that folder.
    QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    {
        THitHistory history(path, QuickSettings());
        // Time in which a history that made its file too early would have done so. Without the
        // pause the checks below could pass just because nothing had run yet.
        QTest::qWait(100);
        QCOMPARE(history.Status().State, THistoryStatus::NoFile);
        QVERIFY(!history.Ready());
        QVERIFY(!QFileInfo::exists(path));
        QSignalSpy ready(&history, &THitHistory::BecameReady);
        // The hit is the only thing that has changed, so it is what makes the file. The spy is set
        // up before it and must count exactly one BecameReady.
        QVERIFY(RecordAndWait(history, MakeHit(1, 0, 0, F1, QStringLiteral("x"))));
        QCOMPARE(ready.count(), 1);
    }
    QCOMPARE(StoredHits(path).size(), 1);
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
}

void TestHitHistory::killedInTheMiddleOfAHit_losesAtMostTheLastTick()
{
    TFolder folder;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(KilledMode), folder.Path});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    // The condition gathers output each time it is tried, so lines read in one try are kept for
    // the next. Five lines mean lengths 0 to 400 are reported as written, so the kill falls well
    // inside the second hit.
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).count('\n') >= 5, 20000);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Lines printed between the last read and the kill are still in the pipe. Left out, they would
    // make the expected length too small.
    output += child.readAllStandardOutput();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    // "written " is eight characters, so the rest of the line is the length: "written 400" gives
    // 400.
    const qint64 lastWritten = lines.last().mid(8).toLongLong();

    // A new start: every hit before, and the one cut short with its last tick or the one after.
    THitHistory restarted(folder.Path, QuickSettings());
    const QStringList hits = StoredHits(folder.Path);
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0],
             QStringLiteral("0 +1600 127750000 B/012 'first' L40 FM BC780XLT@/dev/ttyUSB0"));
    const QString cut = hits[1];
    // The kill can fall between a write and its printed line. If 400 was the last length printed,
    // the file may hold 400 or 500, but nothing shorter and nothing longer.
    const QString lengths[] = {QString::number(lastWritten), QString::number(lastWritten + 100)};
    QVERIFY2(cut == QStringLiteral("3000 +%1 145500000 B/012 'cut short' L40 FM "
                                   "BC780XLT@/dev/ttyUSB0")
                         .arg(lengths[0]) ||
                 cut == QStringLiteral("3000 +%1 145500000 B/012 'cut short' L40 FM "
                                       "BC780XLT@/dev/ttyUSB0")
                            .arg(lengths[1]),
             qPrintable(cut + QStringLiteral(" after ") + QString::number(lastWritten)));
    // No hit has been recorded in this run: a file that is already there is opened by itself,
    // unlike a missing one, which waits for a hit.
    QTRY_COMPARE(restarted.Status().State, THistoryStatus::Writing);
    // Row 2 was still going on when its program died. No hit of this run belongs to it, so it
    // counts as ended at the length it had.
    QVERIFY(!restarted.GoingOn(2));
    // Key 1 was used by the killed program too. Keys hold for one history object and not for the
    // file, so this must become a third row and leave the first as it was.
    QVERIFY(RecordAndWait(restarted, MakeHit(1, 9000, 0, F1, QStringLiteral("after"))));
    QCOMPARE(StoredHits(folder.Path).size(), 3);
}

void TestHitHistory::olderFile_isUpgradedStepByStep_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("oldTwo");
    // Version 1 knew neither mode nor scanner. The mode is empty after the upgrade, which leaves
    // the two spaces before the "-" that stands for no scanner.
    QTest::newRow("version 1") << 1 << QStringLiteral("5000 +800 145500000 C/101 'old two' L50  -");
    QTest::newRow("version 2") << 2
                               << QStringLiteral("5000 +800 145500000 C/101 'old two' L50 FM "
                                                 "BC780XLT@/dev/ttyS0");
}

void TestHitHistory::olderFile_isUpgradedStepByStep()
{
    QFETCH(int, version);
    QFETCH(QString, oldTwo);
    TFolder folder;
    MakeOlderFile(folder.Path, version);
    THitHistory history(folder.Path, QuickSettings());
    // The upgrade has to run on opening, without a hit, and the version is read only once the
    // history is ready.
    QTRY_VERIFY(history.Ready());
    QCOMPARE(Pragma(folder.Path, QStringLiteral("user_version")).toInt(), HistoryVersion);
    // Another port than the one in the version 2 file, so the new row needs a scanner entry of its
    // own while the old row must keep /dev/ttyS0.
    history.SetScanner(QStringLiteral("BC780XLT"), QStringLiteral("sim"));
    QVERIFY(RecordAndWait(history, MakeHit(1, 9000, 400, F1, QStringLiteral("new"))));
    QCOMPARE(StoredHits(folder.Path),
             (QStringList{QStringLiteral("0 +1200 127750000 A/001 'old one' L30  -"), oldTwo,
                          QStringLiteral("9000 +400 127750000 B/012 'new' L40 FM BC780XLT@sim")}));
    // The indexes made by the steps: the frequency, then the time; the recordings' files.
    QCOMPARE(IndexColumns(folder.Path, QStringLiteral("hits_frequency")).mid(0, 2),
             (QStringList{QStringLiteral("frequency_hz"), QStringLiteral("began")}));
    QCOMPARE(IndexColumns(folder.Path, QStringLiteral("hits_recording")),
             QStringList{QStringLiteral("recording_path")});
    // An old row takes a recording; the others have none.
    QSignalSpy recorded(&history, &THitHistory::RecordingsWritten);
    TRecordingFacts facts;
    facts.Path = QStringLiteral("recordings/2024/05/01/20240501T120005Z_145.5000MHz_2.opus");
    facts.LengthMs = 1800;
    // The row was not written in this run, so it is named by its Id 2, with the start and
    // frequency it has in the file and no key. The spy above is made first, so the answer is not
    // missed.
    history.StoreRecording({0, 2, HistoryEpoch + 5000, F2, false}, facts);
    QVERIFY(recorded.wait(5000));
    QCOMPARE(recorded.at(0).at(0).value<QVector<THitWritten>>().at(0).Id, qint64(2));
    QCOMPARE(StoredRecordings(folder.Path),
             (QStringList{QStringLiteral("- +0 0"), facts.Path + QStringLiteral(" +1800 0"),
                          QStringLiteral("- +0 0")}));
}

void TestHitHistory::recordings_waitWithTheHits_andTheRemovedAreMarked()
{
    TFolder folder;
    THitHistory history(folder.Path, QuickSettings());
    QSignalSpy written(&history, &THitHistory::Written);
    QVERIFY(RecordAndWait(history, MakeHit(7, 0, 800, F1, QStringLiteral("first"))));
    // The writer tells which hit went into which row.
    const THitWritten first = written.last().at(0).value<QVector<THitWritten>>().at(0);
    QCOMPARE(first.Key, quint64(7));
    QSignalSpy recorded(&history, &THitHistory::RecordingsWritten);
    TRecordingFacts facts;
    facts.Path = QStringLiteral("recordings/2024/05/01/20240501T120000Z_127.7500MHz_1.opus");
    facts.LengthMs = 900;
    facts.Peak = 0.25;
    facts.Silent = true;
    facts.StartMayBeMissing = true;
    {
        THistoryConnection other(folder.Path, std::chrono::milliseconds(0));
        QSqlQuery lock(other.Database());
        // The file is in WAL mode, where this keeps other writers out but lets readers go on. The
        // recording and a new hit are then both held, and no RecordingsWritten may come until the
        // COMMIT.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        history.StoreRecording(first, facts);
        history.Record(MakeHit(8, 2000, 400, F2, QStringLiteral("second")));
        QTRY_COMPARE(history.Status().Error.Fault, THistoryFault::Locked);
        QCOMPARE(recorded.count(), 0);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    }
    QTRY_COMPARE(history.Status().State, THistoryStatus::Writing);
    // Nothing new is recorded after the COMMIT, so the history has to try again by itself and
    // still have the recording. The row of the second hit shows that the facts went to the first
    // one only.
    QTRY_COMPARE(recorded.count(), 1);
    QCOMPARE(StoredRecordings(folder.Path),
             (QStringList{facts.Path + QStringLiteral(" +900 0.25 silent start-missing"),
                          QStringLiteral("- +0 0")}));

    // Given only the path, the history finds the row itself. The signal must name the same Id and
    // start as the first hit, and the row keeps its path, length and peak with just one more flag.
    history.RecordingRemoved(facts.Path);
    QTRY_COMPARE(recorded.count(), 2);
    const THitWritten removed = recorded.last().at(0).value<QVector<THitWritten>>().at(0);
    QCOMPARE(removed.Id, first.Id);
    QCOMPARE(removed.Began, first.Began);
    QCOMPARE(StoredRecordings(folder.Path).at(0),
             facts.Path + QStringLiteral(" +900 0.25 silent start-missing removed"));
}

void TestHitHistory::fileThatIsNotOurs_isLeftAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fault");
    QTest::newRow("a newer Quillfern's") << QStringLiteral("newer") << int(THistoryFault::Newer);
    QTest::newRow("another program's database")
        << QStringLiteral("foreign") << int(THistoryFault::NotHistory);
}

void TestHitHistory::fileThatIsNotOurs_isLeftAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(int, fault);
    TFolder folder;
    {
        THistoryConnection connection(folder.Path, std::chrono::milliseconds(1000));
        QSqlQuery query(connection.Database());
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE notes(text TEXT)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO notes VALUES('keep me')")));
        // Both kinds hold the same foreign table and differ only in the version number. One above
        // HistoryVersion has to be reported as newer; left at 0 with a table that is not the
        // history's, it is another program's.
        if (kind == QStringLiteral("newer")) {
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(HistoryVersion + 1)));
        }
    }
    const QByteArray before = ReadAll(folder.Path);
    const QDateTime modified = QFileInfo(folder.Path).lastModified();
    {
        THitHistory history(folder.Path, QuickSettings());
        history.Record(MakeHit(1, 0, 0, F1, QStringLiteral("x")));
        QTRY_COMPARE(int(history.Status().Error.Fault), fault);
        QCOMPARE(history.Status().State, THistoryStatus::Waiting);
        // The refused file does not cost the hit: it is held, as with any other reason for not
        // writing.
        QCOMPARE(history.Status().Held, 1);
        QVERIFY(!history.Ready());
        const QString message = history.Status().Message;
        QVERIFY2(message.contains(folder.Path) &&
                     message.contains(QStringLiteral("left as it is"), Qt::CaseInsensitive) &&
                     message.contains(QStringLiteral("move the file away"), Qt::CaseInsensitive),
                 qPrintable(message));
    }
    QCOMPARE(ReadAll(folder.Path), before);
    QCOMPARE(QFileInfo(folder.Path).lastModified(), modified);
    // Neither a copy kept aside nor a -wal or -shm file may be left beside it.
    QCOMPARE(QDir(folder.Dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("history.sqlite")});
}

void TestHitHistory::fileDamagedWithin_isFoundByAWriteAndKeptAside()
{
    TFolder folder;
    {
        THitHistory history(folder.Path, QuickSettings());
        for (quint64 key = 1; key <= 200; ++key) {
            history.Record(MakeHit(key, qint64(key) * 1000, 100, F1, QStringLiteral("old")));
        }
        QTRY_COMPARE(StoredHits(folder.Path).size(), 200);
    }
    // The pages after the first, where the tables' roots are, overwritten: the header is whole,
    // so the file opens, and only a write finds the damage.
    QByteArray bytes = ReadAll(folder.Path);
    QVERIFY(bytes.size() > 6 * 4096);
    // Pages 2 to 5 of 4096 bytes, that is bytes 4096 to 20479. As many bytes go in as come out, so
    // the length stays and the damage is in the content only.
    bytes.replace(4096, 4 * 4096, QByteArray(4 * 4096, '\xA5'));
    Write(folder.Path, bytes);

    THitHistory history(folder.Path, QuickSettings());
    // Ready and writing, although the file is damaged: opening does not read the broken pages.
    // This makes sure that the damage is found by the write below and not earlier.
    QTRY_VERIFY(history.Ready());
    QCOMPARE(history.Status().State, THistoryStatus::Writing);
    // A view that read the damaged file's first pages before the damage was found.
    THistoryHitsModel view(history);
    QTest::qWait(100);
    // One hit has to do it all: its write fails, the file is put aside, a new one is made and the
    // same hit is written there. The 200 old hits stay in the file kept aside and are not carried
    // over.
    QVERIFY(RecordAndWait(history, MakeHit(1, 500000, 100, F2, QStringLiteral("after"))));
    QCOMPARE(history.Status().State, THistoryStatus::Writing);
    QVERIFY(!history.Status().KeptAsideAs.isEmpty());
    QVERIFY2(history.Status().KeptAsideWhy.contains(QStringLiteral("malformed")),
             qPrintable(history.Status().KeptAsideWhy));
    // Equal to the last byte, so nothing was written into the damaged file before it was renamed.
    QCOMPARE(ReadAll(history.Status().KeptAsideAs), bytes);
    QCOMPARE(StoredHits(folder.Path),
             QStringList{QStringLiteral("500000 +100 145500000 B/012 'after' L40 FM -")});
    // It reads the new file.
    QTRY_COMPARE(view.rowCount(), 1);
    QCOMPARE(view.index(0, THistoryHitsModel::Line1).data().toString(), QStringLiteral("after"));
}

void TestHitHistory::readOnlyFolder_holdsHitsUntilItMayBeWritten()
{
    TFolder folder;
    QFile::Permissions writable = QFileInfo(folder.Dir.path()).permissions();
    // The folder can be listed and entered, but no file can be made in it. The former permissions
    // are kept in writable to be put back later.
    QVERIFY(QFile::setPermissions(folder.Dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Made before the history and so destroyed after it, which keeps it in place for as long as
    // the history is at work.
    TNoPermissionOverride asUser;
    THitHistory history(folder.Path, QuickSettings());
    history.Record(MakeHit(1, 0, 0, F1, QStringLiteral("held"), true));
    QTRY_COMPARE(history.Status().Error.Fault, THistoryFault::NoPermission);
    history.Record(MakeHit(1, 0, 800, F1, QStringLiteral("held")));
    history.Record(MakeHit(2, 2000, 400, F2, QStringLiteral("also held")));
    // Three changes but two hits: Held counts hits, and a later change of a held hit takes the
    // place of the earlier one. So the first is stored with its end at 800 and not with its
    // beginning at 0.
    QTRY_COMPARE(history.Status().Held, 2);
    QVERIFY2(history.Status().Message.contains(folder.Dir.path()) &&
                 history.Status().Message.contains(QStringLiteral("write access")),
             qPrintable(history.Status().Message));
    QVERIFY(!QFileInfo::exists(folder.Path));

    // Nothing is recorded after this; the history must notice by trying again that the folder can
    // be written.
    QVERIFY(QFile::setPermissions(folder.Dir.path(), writable));
    QTRY_COMPARE(history.Status().State, THistoryStatus::Writing);
    QCOMPARE(history.Status().Held, 0);
    QCOMPARE(StoredHits(folder.Path),
             (QStringList{QStringLiteral("0 +800 127750000 B/012 'held' L40 FM -"),
                          QStringLiteral("2000 +400 145500000 B/012 'also held' L40 FM -")}));
}

void TestHitHistory::fullDisk_duringAHit_holdsItUntilThereIsRoom()
{
    TFolder folder;
    THitHistory history(folder.Path, QuickSettings());
    QVERIFY(RecordAndWait(history, MakeHit(1, 0, 0, F1, QStringLiteral("before"))));
    QVERIFY(RecordAndWait(history, MakeHit(2, 1000, 0, F1, QStringLiteral("going on"), true)));
    // The disk has no room beyond the pages the file has now.
    history.LimitPages(Pragma(folder.Path, QStringLiteral("page_count")).toInt());
    // Longer lines than a page holds: each change needs pages that the file does not have.
    const QString wide(10000, QLatin1Char('w'));
    // Each tick has another length and another last character, so each is a real change of the one
    // hit. At 10000 characters a line needs at least three pages of 4096 bytes, which the limit
    // does not allow.
    for (int tick = 1; tick <= 4; ++tick) {
        history.Record(MakeHit(2, 1000, tick * 800, F1, wide + QString::number(tick), true));
    }
    QTRY_COMPARE(history.Status().Error.Fault, THistoryFault::DiskFull);
    QVERIFY2(history.Status().Message.contains(QStringLiteral("is full")),
             qPrintable(history.Status().Message));
    QTRY_COMPARE(history.Status().Held, 1);
    // The hit ends while the disk is still full, and another begins and ends. Held goes from 1 to
    // 2, because the end belongs to the hit already held.
    history.Record(MakeHit(2, 1000, 4000, F1, wide + QStringLiteral("end")));
    history.Record(MakeHit(3, 5000, 400, F2, QStringLiteral("while full")));
    QTRY_COMPARE(history.Status().Held, 2);

    // Zero lifts the limit, as if room had been made.
    history.LimitPages(0);
    QTRY_COMPARE(history.Status().State, THistoryStatus::Writing);
    const QStringList hits = StoredHits(folder.Path);
    QCOMPARE(hits.size(), 3);
    // Only the newest state of the held hit is written, the 4000 ms and the text that ends in
    // "end"; the ticks before it leave no trace.
    QCOMPARE(hits[1], QStringLiteral("1000 +4000 127750000 B/012 '%1end' L40 FM -").arg(wide));
    QCOMPARE(hits[2], QStringLiteral("5000 +400 145500000 B/012 'while full' L40 FM -"));
    // The writes that failed must have been rolled back whole, without a damaged page or index.
    QCOMPARE(Pragma(folder.Path, QStringLiteral("integrity_check")), QStringLiteral("ok"));
}

void TestHitHistory::lockHeldByAnother_waitsThenSaysSoAndWritesLater()
{
    TFolder folder;
    THitHistory history(folder.Path, QuickSettings());
    QVERIFY(RecordAndWait(history, MakeHit(1, 0, 0, F1, QStringLiteral("first"))));
    {
        THistoryConnection other(folder.Path, std::chrono::milliseconds(0));
        QSqlQuery lock(other.Database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Started before the hit is recorded, so the time measured includes the history's whole
        // wait and can be compared with BusyTimeout without falling short of it.
        QElapsedTimer waited;
        waited.start();
        history.Record(MakeHit(2, 1000, 0, F1, QStringLiteral("second")));
        QTRY_COMPARE(history.Status().Error.Fault, THistoryFault::Locked);
        // It waited for the lock before it said so.
        QVERIFY(waited.elapsed() >= QuickSettings().BusyTimeout.count());
        QVERIFY2(history.Status().Message.contains(QStringLiteral("locked")),
                 qPrintable(history.Status().Message));
        QCOMPARE(history.Status().Held, 1);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    }
    QTRY_COMPARE(history.Status().State, THistoryStatus::Writing);
    QCOMPARE(StoredHits(folder.Path).size(), 2);
}

void TestHitHistory::heldHits_areBoundedAndTheDroppedCounted()
{
    TFolder folder;
    // Written before the folder is closed to writing, since making the file needs that permission.
    // A page of 'x' has no SQLite header, so the damage is found on opening, without a write.
    Write(folder.Path, QByteArray(4096, 'x'));
    QVERIFY(QFile::setPermissions(folder.Dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    QByteArray garbage;
    THistorySettings settings = QuickSettings();
    // Five hits against a limit of three: the two oldest, keys 1 and 2, are dropped and counted,
    // and 3, 4 and 5 are left for the file.
    settings.HeldLimit = 3;
    {
        TNoPermissionOverride asUser;
        THitHistory history(folder.Path, settings);
        for (quint64 key = 1; key <= 5; ++key) {
            history.Record(MakeHit(key, qint64(key) * 1000, 100, F1, QString::number(key)));
        }
        QTRY_COMPARE(history.Status().Dropped, 2);
        QCOMPARE(history.Status().Held, 3);
        // Damaged, and its folder takes no new name: it stays where it is, untouched.
        QCOMPARE(history.Status().Error.Fault, THistoryFault::Damaged);
        QVERIFY(history.Status().KeptAsideAs.isEmpty());
        garbage = ReadAll(folder.Path);
        // With write permission back, the rename that failed before can succeed. It has to happen
        // on a new try of the history's own, since no more hits are recorded.
        QVERIFY(QFile::setPermissions(folder.Dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QTRY_COMPARE(history.Status().State, THistoryStatus::Writing);
        QVERIFY(!history.Status().KeptAsideAs.isEmpty());
        // The damaged file, kept aside under a new name, as it was.
        QCOMPARE(ReadAll(history.Status().KeptAsideAs), QByteArray(4096, 'x'));
        QVERIFY(history.Status().KeptAsideWhy.contains(QStringLiteral("not a database")));
    }
    QCOMPARE(garbage, QByteArray(4096, 'x'));
    QCOMPARE(StoredHits(folder.Path),
             (QStringList{QStringLiteral("3000 +100 127750000 B/012 '3' L40 FM -"),
                          QStringLiteral("4000 +100 127750000 B/012 '4' L40 FM -"),
                          QStringLiteral("5000 +100 127750000 B/012 '5' L40 FM -")}));
}

void TestHitHistory::twoProgramsAtOnce_bothKeepEveryHit()
{
    TFolder folder;
    const int hits = 300;
    QProcess first;
    QProcess second;
    // Both are started before either is waited for, so that they run side by side. The file does
    // not exist yet, so its making is part of the contest. Their error output is forwarded, which
    // puts a child's reason for failing into this test's output.
    for (QProcess* program : {&first, &second}) {
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(
            QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(ManyMode), folder.Path,
             program == &first ? QStringLiteral("/dev/ttyUSB0") : QStringLiteral("/dev/ttyUSB1"),
             QString::number(hits)});
    }
    for (QProcess* program : {&first, &second}) {
        QVERIFY(program->waitForFinished(60000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        // WriteMany returns 0 only when it has been told of the end of each of its hits, so the
        // rows counted below are ones the programs believed written.
        QCOMPARE(program->exitCode(), 0);
    }
    const QStringList stored = StoredHits(folder.Path);
    QCOMPARE(stored.size(), 2 * hits);
    for (const QString& port : {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")}) {
        const QString tail = QStringLiteral("' L40 FM BC780XLT@") + port;
        // The port is both the hit's text and the scanner's, so a row that mixed the two programs
        // would not match. Matching +500 also rules out a hit left at its beginning with length 0.
        QCOMPARE(stored.filter(QStringLiteral(" +500 127750000 B/012 '") + port + tail).size(),
                 hits);
    }
    QCOMPARE(Pragma(folder.Path, QStringLiteral("integrity_check")), QStringLiteral("ok"));
}

void TestHitHistory::clear_removesOlderHitsAndGivesTheSpaceBack()
{
    TFolder folder;
    THitHistory history(folder.Path, QuickSettings());
    const QString wide(500, QLatin1Char('w'));
    for (int i = 0; i < 2000; ++i) {
        // One hit a second, each about half a kilobyte of text, so the file becomes large enough
        // for the space given back to show in its page count.
        history.Record(MakeHit(quint64(i + 1), i * 1000, 100, F1, wide + QString::number(i)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(StoredHits(folder.Path).size(), 2000, 20000);
    const int full = Pragma(folder.Path, QStringLiteral("page_count")).toInt();

    QSignalSpy cleared(&history, &THitHistory::Cleared);
    // Hits 0 to 1499 began before this time and go. Hit 1500 began exactly at it and stays, as the
    // first kept row shows: the limit itself is not cleared.
    history.Clear(QDateTime::fromMSecsSinceEpoch(HistoryEpoch + 1500 * 1000));
    QVERIFY(cleared.wait(20000));
    QCOMPARE(cleared.last().at(0).toLongLong(), 1500);
    const QStringList kept = StoredHits(folder.Path);
    QCOMPARE(kept.size(), 500);
    QVERIFY(kept.first().startsWith(QStringLiteral("1500000 +100")));
    const int quarter = Pragma(folder.Path, QStringLiteral("page_count")).toInt();
    // A quarter of the hits is left; half of the pages is allowed, which leaves room for what does
    // not shrink in step. Without giving pages back, the count would stay as it was after the rows
    // were deleted.
    QVERIFY2(quarter < full / 2, qPrintable(QStringLiteral("%1 of %2").arg(quarter).arg(full)));
    // On disk too: the log is folded into the file and emptied.
    QVERIFY(QFileInfo(folder.Path).size() <= qint64(quarter) * 4096);
    QCOMPARE(QFileInfo(folder.Path + QStringLiteral("-wal")).size(), 0);

    // Without a time it clears everything.
    history.Clear();
    QVERIFY(cleared.wait(20000));
    QCOMPARE(cleared.last().at(0).toLongLong(), 500);
    QCOMPARE(StoredHits(folder.Path), QStringList());
    // Left: the tables and indexes, empty.
    QVERIFY2(Pragma(folder.Path, QStringLiteral("page_count")).toInt() <= 8,
             qPrintable(Pragma(folder.Path, QStringLiteral("page_count"))));
    QCOMPARE(history.Status().State, THistoryStatus::Writing);
}

void TestHitHistory::clear_removesTheClearedHitsRecordingsAndTheFoldersLeftEmpty()
{
    TFolder folder;
    const QDir root(folder.Dir.path());
    THitHistory history(folder.Path, QuickSettings());
    QVector<THitWritten> rows;
    QObject::connect(&history, &THitHistory::Written,
                     [&rows](const QVector<THitWritten>& written) { rows << written; });
    // Hits of three days; the fourth goes on. The third's file is gone already, and the
    // sixth's "file" is a folder with something in it, which no removal takes.
    const QStringList paths{QStringLiteral("recordings/2024/05/01/a.opus"),
                            QStringLiteral("recordings/2024/05/01/b.opus"),
                            QStringLiteral("recordings/2024/05/02/c.opus"),
                            QStringLiteral("recordings/2024/05/02/d.opus"),
                            QStringLiteral("recordings/2024/05/03/e.opus"),
                            QStringLiteral("recordings/2024/05/02/f.opus")};
    const QList<qint64> began{0, 1000, 2000, 3000, 5000, 2500};
    for (int i = 0; i < paths.size(); ++i) {
        // One change for each hit, in the order of paths, so rows[i] is later taken as the row of
        // paths[i]. The starts are in seconds and not in order: the sixth, at 2500 s, falls among
        // the older ones.
        history.Record(MakeHit(quint64(i + 1), began[i] * 1000, 100, F1, paths[i], i == 3));
    }
    QTRY_COMPARE(rows.size(), paths.size());
    QSignalSpy stored(&history, &THitHistory::RecordingsWritten);
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY(root.mkpath(QFileInfo(paths[i]).path()));
        if (i == 5) {
            QVERIFY(root.mkpath(paths[i] + QStringLiteral("/inside")));
        } else if (i != 2) {
            Write(root.filePath(paths[i]), "OggS");
        }
        TRecordingFacts facts;
        facts.Path = paths[i];
        facts.LengthMs = 100;
        history.StoreRecording(rows[i], facts);
    }
    // Adds up the rows in all signals so far, because the writer may report several recordings in
    // one signal and the number of signals is then not the number of recordings.
    const auto storedRows = [&stored] {
        qsizetype count = 0;
        for (const QList<QVariant>& signal : std::as_const(stored)) {
            count += signal.at(0).value<QVector<THitWritten>>().size();
        }
        return count;
    };
    QTRY_COMPARE(storedRows(), paths.size());

    // Older than 4000 s: the hits before it but the one that goes on, with their files.
    QSignalSpy cleared(&history, &THitHistory::Cleared);
    QSignalSpy recordings(&history, &THitHistory::RecordingsCleared);
    history.Clear(QDateTime::fromMSecsSinceEpoch(HistoryEpoch + 4000 * 1000));
    QVERIFY(cleared.wait(10000));
    // Five hits began before 4000 s; the one at 3000 s goes on and is spared, so four are cleared.
    // Left are the hit going on and the one at 5000 s.
    QCOMPARE(cleared.last().at(0).toLongLong(), 4);
    QCOMPARE(StoredHits(folder.Path).size(), 2);
    // Has to have arrived by the time Cleared has been waited for, as there is no second wait
    // here.
    QCOMPARE(recordings.count(), 1);
    QStringList gone = recordings.last().at(0).toStringList();
    // Sorted on both sides of the comparison, so the order in which the history names them does
    // not matter. The list is of cleared recordings, not of files deleted: it has c.opus, which
    // was gone before, and f.opus, which could not be removed.
    gone.sort();
    QCOMPARE(gone, (QStringList{paths[0], paths[1], paths[2], paths[5]}));
    // Both hits of this day were cleared, so its folder goes. The folder of 05/02 has to stay,
    // since d.opus belongs to the hit that goes on.
    QVERIFY(!root.exists(QStringLiteral("recordings/2024/05/01")));
    for (const int kept : {3, 4}) {
        QVERIFY2(QFileInfo::exists(root.filePath(paths[kept])), qPrintable(paths[kept]));
    }
    // The one that could not be removed is named, once, for the page.
    const QString note = history.Status().ClearNote;
    QVERIFY2(note.contains(QDir::toNativeSeparators(root.filePath(paths[5]))), qPrintable(note));
    // A file that was missing already is no failure to remove it, so the note leaves c.opus out.
    QVERIFY2(!note.contains(QStringLiteral("c.opus")), qPrintable(note));
    QCOMPARE(history.Status().State, THistoryStatus::Writing);

    // All: the hit going on too, and the folders left empty, up to the history's own.
    QVERIFY(QDir(root.filePath(paths[5])).removeRecursively());
    history.Clear();
    QVERIFY(cleared.wait(10000));
    QCOMPARE(StoredHits(folder.Path), QStringList());
    QCOMPARE(recordings.count(), 2);
    gone = recordings.last().at(0).toStringList();
    gone.sort();
    QCOMPARE(gone, (QStringList{paths[3], paths[4]}));
    // Emptying goes upwards from day to month to year to recordings itself, and stops at the
    // folder with the history's file, which must still exist.
    QVERIFY(!root.exists(QStringLiteral("recordings")));
    QVERIFY(QFileInfo::exists(folder.Path));
    // The note of the first clearing does not outlive a second one that removed everything it had
    // to.
    QCOMPARE(history.Status().ClearNote, QString());
}

// Written out instead of taken from a QTest macro, because a child run has to branch off before
// QTest reads the arguments. The modes are matched by name and by number of arguments; whatever
// does not match goes on to QTest.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Set here as well as in initTestCase, because a child run returns before the test object
    // exists.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = QCoreApplication::arguments();
    // Three arguments: the program, the mode and the path of the file.
    if (arguments.size() == 3 && arguments[1] == QLatin1String(KilledMode)) {
        return WriteUntilKilled(arguments[2]);
    }
    // Five arguments: the program, the mode, the path, the port and the number of hits. The result
    // becomes the exit code that the parent compares with 0.
    if (arguments.size() == 5 && arguments[1] == QLatin1String(ManyMode)) {
        return WriteMany(arguments[2], arguments[3], arguments[4].toInt());
    }
    TestHitHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hithistory.moc"
