// The activity log: which polls make which hits and frequency rows, its bound of kept hits, the
// texts it holds, and a log fed by polls of the simulated scanner.

#include "tests/ActivityScript.h"

#include "tests/LinkRig.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// In units of 100 Hz, so 145.5 MHz. It differs from the 127.7500 on the display, so a row shows
// which of the two sources the log used.
constexpr int F2 = 1455000;

} // namespace

// Feeds the log ticks and compares the hits it builds. Most tests play scripted steps with made-up
// times, which makes durations exact; the last two read each tick from the simulated scanner
// through the real link, in the order signal, squelch, display. Expected hits are listed newest
// first, as the log numbers them.
class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    void script_givesHits_data();
    void script_givesHits();
    void fullLog_dropsTheOldestAndCountsThem();
    void texts_areKeptOncePerTextAndOnlyWhileAHitShowsThem();
    void clear_emptiesTheLog();
    void simulatedScanner_pollsThroughTheLinkGiveTheHit();
    void simulatedScanner_strayLinesDuringAHit_keepItOneHit_data();
    void simulatedScanner_strayLinesDuringAHit_keepItOneHit();
};

// A row reads: start and length in milliseconds, frequency in units of 100 Hz, channel/bank, first
// display line, level, and "on" while the hit has not ended. An open step gives its time, level,
// displayed frequency and first line, and sometimes an SG frequency after them.
void TestActivityLog::script_givesHits_data()
{
    QTest::addColumn<TScript>("script");
    QTest::addColumn<TRows>("hits");

    // A hit lasts until the tick that finds the squelch closed, so one open tick at 800 followed
    // by a closed one at 1600 gives 800 ms.
    QTest::newRow("single-tick hit")
        << TScript{Closed(0), Open(800, 40, " 127.7500", "Tower"), Closed(1600)}
        << TRows{"800 +800 1277500 012/B 'Tower' L40"};
    // A hit still going on is as long as its latest tick: 1600 ms here, though level and line come
    // from the tick at 800.
    QTest::newRow("going on, with the lines of its strongest tick")
        << TScript{Open(0, 30, "127.7500", "A"), Open(800, 90, "127.7500", "B"),
                   Open(1600, 50, "127.7500", "C")}
        << TRows{"0 +1600 1277500 012/B 'B' L90 on"};
    // Only a strictly higher level replaces the line, so A stays although B is as strong.
    QTest::newRow("equal levels keep the first strongest tick")
        << TScript{Open(0, 50, "127.7500", "A"), Open(800, 50, "127.7500", "B"), Closed(1600)}
        << TRows{"0 +1600 1277500 012/B 'A' L50"};
    // The first hit ends at the pause itself, 1000, and not at its last tick, 800. Resuming at
    // 5000 begins nothing; the tick at 5800 does.
    QTest::newRow("hit across a pause ends at the pause, the next tick begins another")
        << TScript{Open(0, 40, "127.7500", "A"),    Open(800, 40, "127.7500", "A"),
                   Event(TStep::Pause, 1000),       Event(TStep::Resume, 5000),
                   Open(5800, 60, "127.7500", "B"), Closed(6600)}
        << TRows{"5800 +800 1277500 012/B 'B' L60", "0 +1000 1277500 012/B 'A' L40"};
    QTest::newRow("a tick reported while paused is not logged")
        << TScript{Event(TStep::Pause, 0), Open(100, 40, "127.7500", "A"),
                   Event(TStep::Resume, 900), Closed(1000)}
        << TRows{};
    // The stop at 1200 ends the hit as a closed tick would. The one open tick after it begins a
    // hit of length 0 that is still going on.
    QTest::newRow("hit cut by silence: the link stops answering")
        << TScript{Open(0, 40, "127.7500", "A"), Open(800, 40, "127.7500", "A"),
                   Event(TStep::Stop, 1200), Open(4000, 20, "127.7500", "B")}
        << TRows{"4000 +0 1277500 012/B 'B' L20 on", "0 +1200 1277500 012/B 'A' L40"};
    QTest::newRow("two hits on one frequency")
        << TScript{Open(0, 40, "127.7500", "A"), Closed(800), Open(1600, 70, "127.7500", "B"),
                   Open(2400, 60, "127.7500", "C"), Closed(3200)}
        << TRows{"1600 +1600 1277500 012/B 'B' L70", "0 +800 1277500 012/B 'A' L40"};
    QTest::newRow("two frequencies")
        << TScript{Open(0, 40, "127.7500", "A"), Closed(800), Open(1600, 70, "145.5000", "B"),
                   Closed(2400)}
        << TRows{"1600 +800 1455000 012/B 'B' L70", "0 +800 1277500 012/B 'A' L40"};
    // The tick at 800 is both the end of the first hit and the start of the second, so no time is
    // lost between them.
    QTest::newRow("another frequency while open ends the hit and begins the next")
        << TScript{Open(0, 40, "127.7500", "A"), Open(800, 30, "145.5000", "B"), Closed(1600)}
        << TRows{"800 +800 1455000 012/B 'B' L30", "0 +800 1277500 012/B 'A' L40"};
    // A missing frequency does not count as a change, yet the tick still takes part in the hit:
    // its level of 90 brings in line B.
    QTest::newRow("a tick without a frequency goes on with the hit")
        << TScript{Open(0, 40, "127.7500", "A"), Open(800, 90, "", "B"), Closed(1600)}
        << TRows{"0 +1600 1277500 012/B 'B' L90"};
    QTest::newRow("SG frequency where the display shows none")
        << TScript{Open(0, 40, "", "A", F2), Closed(800)} << TRows{"0 +800 1455000 012/B 'A' L40"};
    QTest::newRow("the display's FRQ before the SG frequency")
        << TScript{Open(0, 40, "127.7500", "A", F2), Closed(800)}
        << TRows{"0 +800 1277500 012/B 'A' L40"};
    // Neither dashes nor a number with two points may be read in part. Were 127.75.00 taken as
    // 127.75, the second tick would split the hit in two.
    QTest::newRow("unreadable FRQ gives way to SG")
        << TScript{Open(0, 40, "---.----", "A", F2), Open(800, 40, "127.75.00", "A", F2),
                   Closed(1600)}
        << TRows{"0 +1600 1455000 012/B 'A' L40"};
    // The text is scaled by its decimal point and not by its count of digits: 1300 gives 13000000,
    // and 127.75 gives the same 1277500 as 127.7500.
    QTest::newRow("FRQ in whole MHz or with few decimals")
        << TScript{Open(0, 40, "1300", "A"), Closed(800), Open(1600, 40, "127.75", "B"),
                   Closed(2400)}
        << TRows{"1600 +800 1277500 012/B 'B' L40", "0 +800 13000000 012/B 'A' L40"};
    QTest::newRow("no frequency at all is frequency 0")
        << TScript{Open(0, 40, "", "A"), Closed(800)} << TRows{"0 +800 0 012/B 'A' L40"};
    // The end at 1000 lies before the start at 5000; the length stops at 0 instead of becoming
    // -4000.
    QTest::newRow("a clock set back gives no negative duration")
        << TScript{Open(5000, 40, "127.7500", "A"), Closed(1000)}
        << TRows{"5000 +0 1277500 012/B 'A' L40"};
    constexpr int hour = 3600000;
    // The length follows the ticks' own times, 0 to 10000, and not the wall clock, which would add
    // 3600000. The start stays as first noted.
    QTest::newRow("10 s hit, the wall clock set an hour forward in it")
        << TScript{Open(0, 40, "127.7500", "A"), WallSet(Open(5000, 40, "127.7500", "A"), hour),
                   WallSet(Closed(10000), hour)}
        << TRows{"0 +10000 1277500 012/B 'A' L40"};
    QTest::newRow("10 s hit, the wall clock set an hour back in it")
        << TScript{Open(0, 40, "127.7500", "A"), WallSet(Open(5000, 40, "127.7500", "A"), -hour),
                   WallSet(Closed(10000), -hour)}
        << TRows{"0 +10000 1277500 012/B 'A' L40"};
    // Both ticks carry the shifted wall clock: the start is 1000 + 3600000 = 3601000, and the
    // length is still 11000 - 1000.
    QTest::newRow("a hit after the wall clock was set begins at the new time")
        << TScript{WallSet(Open(1000, 40, "127.7500", "A"), hour), WallSet(Closed(11000), hour)}
        << TRows{"3601000 +10000 1277500 012/B 'A' L40"};
    QTest::newRow("closed ticks alone log nothing")
        << TScript{Closed(0), Closed(800), Event(TStep::Stop, 900), Closed(1600)} << TRows{};

    TScript channels{Open(0, 40, "127.7500", "A"), Open(800, 90, "127.7500", "B"), Closed(1600)};
    // The second tick is the stronger one, so it gives the line and the level, but the hit keeps
    // the channel and bank it began with.
    channels[1].Chn = "013";
    channels[1].Bnk = "C";
    QTest::newRow("channel and bank of the first tick")
        << channels << TRows{"0 +1600 1277500 012/B 'B' L90"};
}

void TestActivityLog::script_givesHits()
{
    QFETCH(TScript, script);
    QFETCH(TRows, hits);
    TActivityLog log;
    Play(log, script);
    QCOMPARE(DescribeHits(log), hits);
    // These scripts stay far below the limit, so a drop here would mean hits lost for another
    // reason.
    QCOMPARE(log.Dropped(), 0);
}

void TestActivityLog::fullLog_dropsTheOldestAndCountsThem()
{
    TActivityLog log;
    QCOMPARE(log.HitLimit(), 100000);
    QSignalSpy status(&log, &TActivityLog::StatusChanged);
    log.Resume(ScriptTime(0));
    // One hit, then 100,005 alternating between two frequencies: the first six go.
    Play(log, Open(0, 10, "100.0000", "first"));
    Play(log, Closed(500));
    const int extra = 5;
    for (int i = 0; i < ActivityHitLimit + extra; ++i) {
        const int at = 1000 + i * 1000;
        // Each hit has a line of its own, L0 to L100004, so the hits left at both ends can be
        // named afterwards.
        TStep open = Open(at, 20, i % 2 ? "145.5000" : "127.7500", "L" + QByteArray::number(i));
        Play(log, open);
        Play(log, Closed(at + 400 + (i % 2) * 100));
    }
    QCOMPARE(log.HitCount(), ActivityHitLimit);
    QCOMPARE(log.Dropped(), extra + 1);
    // Seven signals for some 200,000 ticks: the signal goes with changes of the status, six of
    // them drops, and not with every tick or hit.
    QCOMPARE(status.count(), 1 + extra + 1);
    const int newest = ActivityHitLimit + extra - 1;
    // Row 0 is the newest hit, L100004. The last row is the oldest one kept, L5, as "first" and L0
    // to L4 are gone.
    QCOMPARE(QString::fromLatin1(log.Text(log.Hit(0).Lines[0])), QStringLiteral("L%1").arg(newest));
    QCOMPARE(QString::fromLatin1(log.Text(log.Hit(ActivityHitLimit - 1).Lines[0])),
             QStringLiteral("L%1").arg(extra));
}

void TestActivityLog::texts_areKeptOncePerTextAndOnlyWhileAHitShowsThem()
{
    TActivityLog log(3);
    Play(log, TScript{});
    for (int i = 0; i < 50; ++i) {
        TStep closed = Closed(i * 100);
        // A different text each time, so a log that stored the lines of closed ticks would count
        // 50 here.
        closed.Line1 = "never kept " + QByteArray::number(i);
        Play(log, closed);
    }
    QCOMPARE(log.TextCount(), 0);

    // Hits of one channel share their texts: channel, bank and the line.
    for (int i = 0; i < 3; ++i) {
        Play(log, Open(10000 + i * 1000, 40, "127.7500", "Tower"));
        Play(log, Closed(10500 + i * 1000));
    }
    // The three are 012, B and Tower, held once each for three hits.
    QCOMPARE(log.TextCount(), 3);

    // A hit whose strongest line changes lets the weaker line go.
    Play(log, Open(20000, 10, "145.5000", "weak"));
    Play(log, Open(20800, 90, "145.5000", "strong"));
    // Now 012, B, Tower and strong. The new hit has pushed out one of the Tower hits, but two
    // still hold that text; had weak stayed, the count would be 5.
    QCOMPARE(log.TextCount(), 4);
    Play(log, Closed(21600));

    // The limit of 3 drops the oldest hits: once no hit shows "Tower", it goes.
    for (int i = 0; i < 3; ++i) {
        Play(log, Open(30000 + i * 1000, 40, "150.0000", "Other"));
        Play(log, Closed(30500 + i * 1000));
    }
    // Left are 012, B and Other. The hit that showed strong has been dropped too, and its text
    // with it.
    QCOMPARE(log.TextCount(), 3);
}

void TestActivityLog::clear_emptiesTheLog()
{
    // Three hits against a limit of 2 give one drop, so the clear has a count to reset. The third
    // hit is left open on purpose.
    TActivityLog log(2);
    Play(log, TScript{Open(0, 40, "127.7500", "A"), Closed(800), Open(1600, 40, "145.5000", "B"),
                      Closed(2400), Open(3200, 40, "150.0000", "C")});
    QCOMPARE(log.Dropped(), 1);
    QSignalSpy status(&log, &TActivityLog::StatusChanged);
    log.Clear();
    QCOMPARE(status.count(), 1);
    QCOMPARE(log.HitCount(), 0);
    QCOMPARE(log.Dropped(), 0);
    QCOMPARE(log.TextCount(), 0);
    QVERIFY(!log.Paused());
    // The squelch still open after a clear: the next tick begins a new hit.
    Play(log, Open(4000, 40, "150.0000", "C"));
    // The hit begins at 4000 with length 0. A start of 3200 would mean that the open hit had
    // survived the clear.
    QCOMPARE(DescribeHits(log), TRows{"4000 +0 1500000 012/B 'C' L40 on"});
}

void TestActivityLog::simulatedScanner_pollsThroughTheLinkGiveTheHit()
{
    LinkRig rig;
    sim::SimChannel channel;
    channel.Frequency = 1277500;
    channel.Text = "Tower";
    // Bank index 1 and place index 4 stand for the channel that MA055 selects below and the hit
    // shows as 055/B.
    rig.Sim.SetChannel(TBC780XLT::ChannelNumber(1, 4), channel);
    TBC780XLT& link = rig.Connect();
    link.Query("MA055", false);
    // These lines differ from the channel's own text, Tower, so the hit shows that its line was
    // read from the display.
    rig.Sim.SetLcdLines("Tower North 1234", "Bank B Ch 005 ok");
    rig.Sim.ClearReceived();

    TActivityLog log;
    log.Resume(ScriptTime(0));
    // What a tick of the LCD page reads, in its order, fed to the log.
    auto poll = [&](int at, int level, bool squelched) {
        rig.Sim.SetSignal(level);
        rig.Sim.SetSquelched(squelched);
        // The order of these three reads is part of what is tested: the command list below expects
        // SG, SQ, LCD for each tick and nothing else.
        const TSignalReading signal = link.ReadSignal();
        const bool closed = link.IsSquelched();
        TLCD lcd;
        link.ReadLcd(lcd);
        log.Tick(ScriptTime(at), closed, signal, lcd);
        return signal;
    };
    const TSignalReading first = poll(0, 159, false);
    QCOMPARE(first.Level, 159);
    QCOMPARE(first.Frequency.value_or(0), 1277500u);
    poll(800, 200, false);
    poll(1600, 0, true);
    QCOMPARE(rig.Sim.Commands(),
             (QList<QByteArray>{"SG", "SQ", "LCD", "SG", "SQ", "LCD", "SG", "SQ", "LCD"}));
    // The closing tick at 1600 sets the end but does not touch the level, which stays at the 200
    // of the tick at 800.
    QCOMPARE(DescribeHits(log), TRows{"0 +1600 1277500 055/B 'Tower North 1234' L200"});
    QCOMPARE(QString::fromLatin1(log.Text(log.Hit(0).Lines[1])),
             QStringLiteral("Bank B Ch 005 ok"));

    // ReadSignalLevel gives what ReadSignal gives as its level, for the same reply.
    rig.Sim.SetSignal(42);
    QCOMPARE(link.ReadSignalLevel(), 42);
    QCOMPARE(link.ReadSignal().Level, 42);
}

void TestActivityLog::simulatedScanner_strayLinesDuringAHit_keepItOneHit_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("stray");
    QTest::newRow("a squelch reply before SG") << QByteArray("SG") << QByteArray("+");
    // A well-formed reply to another command, not mere garbage: the link has to see that it does
    // not answer SQ.
    QTest::newRow("a signal reply before SQ") << QByteArray("SQ") << QByteArray("S000 F01277500");
    QTest::newRow("a garbled line before LCD") << QByteArray("LCD") << QByteArray("#?GARBLED");
    QTest::newRow("a garbled line before every other reply") << QByteArray() << QByteArray();
}

void TestActivityLog::simulatedScanner_strayLinesDuringAHit_keepItOneHit()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, stray);
    LinkRig rig;
    rig.Sim.SetSignal(120);
    rig.Sim.SetSquelched(false);
    rig.Sim.SetLcdLines("Tower North 1234", "Bank B Ch 005 ok");
    TBC780XLT& link = rig.Connect();
    // An empty command selects the row where the stray line comes before every other reply,
    // whatever the command.
    if (command.isEmpty()) {
        rig.Sim.SetStrayLine(2);
    } else {
        rig.Sim.SetStrayBefore(command, stray);
    }

    TActivityLog log;
    log.Resume(ScriptTime(0));
    constexpr int polls = 8;
    // Nine ticks, 0 to 8, with the squelch closed before the last. At 500 ms apart the hit runs
    // from 0 to 4000.
    for (int poll = 0; poll <= polls; ++poll) {
        if (poll == polls) {
            rig.Sim.SetSquelched(true);
        }
        const TSignalReading signal = link.ReadSignal();
        const bool closed = link.IsSquelched();
        TLCD lcd;
        link.ReadLcd(lcd);
        log.Tick(ScriptTime(poll * 500), closed, signal, lcd);
    }
    // A stray line taken for an answer would leave the real one to be read by the next command; a
    // squelch wrongly seen as closed would then split the hit.
    QCOMPARE(log.HitCount(), 1);
    QCOMPARE(log.Hit(0).DurationMs(), qint64(polls * 500));
    QCOMPARE(log.Hit(0).Level, 120);
    QCOMPARE(log.Text(log.Hit(0).Lines[0]), QByteArray("Tower North 1234"));
    // Shows that stray lines did come and were skipped. A stray before one command gives one for
    // each of nine ticks; one before every other reply gives about 13 in 27, so 8 is a loose lower
    // bound.
    QVERIFY(link.DroppedLines() >= polls);
}

QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
