// The scanner's poll on its own, through a link to the simulated scanner: it runs while a reader
// listens, reports each step in order and then the reading with its time, serves one reading to a
// reader that asks, stops after a failure until a reader comes again, and waits for the end of a
// typed command's reply before its next tick.

#include "station/ScannerPoll.h"

#include "scanner/ErrorReport.h"
#include "tests/LinkRig.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Commands = QList<QByteArray>;
using namespace std::chrono_literals;

namespace {

// The tests lean on this delay: the first tick comes no sooner than one interval after a reader
// arrives, which leaves time to check that nothing is sent at once.
constexpr std::chrono::milliseconds ShortInterval{50};

// A connected link and a poll on it with a short interval; the two readers are bare objects. The
// link is on the simulator's stable path, which goes with a hang-up: the pty's own name may by
// then be another program's, and the link, opening it again, would poll that program's scanner.
struct TPollRig : LinkRig {
    // The order matters: the port gets its name before the link connects, and the poll gets the
    // link only when it is up. The poll is a member here and the link is inherited, so the poll is
    // destroyed before the link it points to.
    explicit TPollRig(std::chrono::milliseconds replyTimeout = TestReplyTimeout)
        : LinkRig(replyTimeout)
    {
        PointAt(Sim.StablePath());
        Connect();
        Poll.SetLink(Link.get());
        Poll.SetInterval(ShortInterval);
        QObject::connect(&Poll, &TScannerPoll::Read, &Poll,
                         [this](const TPollReading& reading) { Readings.append(reading); });
    }

    // Declared before the readers, so it outlives them: a reader still subscribed at the end of a
    // test is destroyed while the poll still exists.
    TScannerPoll Poll;
    QObject A;
    QObject B;
    QList<TPollReading> Readings;
};

} // namespace

// Qt Test pairs each _data slot with its test by name, so the two must be renamed together. Each
// test builds its own rig, so no poll state passes from one to the next.
class TestScannerPoll : public QObject {
    Q_OBJECT

private slots:
    void readers_pollRunsWhileAnyoneListens();
    void tick_reportsEachStepInOrder_thenTheReadingWithItsTime();
    void tick_saysHowItEnded_data();
    void tick_saysHowItEnded();
    void askForReading_waitsForTheNextTick_thenThePollStops();
    void failure_stopsThePoll_untilAReaderComesAgain_data();
    void failure_stopsThePoll_untilAReaderComesAgain();
    void typedCommand_nextTickWaitsForItsReplyToEnd_data();
    void typedCommand_nextTickWaitsForItsReplyToEnd();
};

void TestScannerPoll::readers_pollRunsWhileAnyoneListens()
{
    TPollRig rig;
    QSignalSpy running(&rig.Poll, &TScannerPoll::RunningChanged);
    QVERIFY(!rig.Poll.Running());

    rig.Poll.Subscribe(&rig.A);
    QVERIFY(rig.Poll.Timer()->isActive());
    // The event loop has not run since Subscribe, so the timer cannot have fired; a command here
    // would come from Subscribe itself.
    QCOMPARE(rig.Sim.Commands(), Commands{});
    QTRY_VERIFY(rig.Readings.size() >= 1);
    // Only the first three are compared, as later ticks may already have added theirs.
    QCOMPARE(rig.Sim.Commands().mid(0, 3), (Commands{"SG", "SQ", "LCD"}));

    rig.Poll.Subscribe(&rig.B);
    rig.Poll.Unsubscribe(&rig.A);
    QVERIFY(rig.Poll.Running());
    // Counted after A has left, so the next reading can only be owed to B.
    const qsizetype before = rig.Readings.size();
    QTRY_VERIFY(rig.Readings.size() > before);

    rig.Poll.Unsubscribe(&rig.B);
    QVERIFY(!rig.Poll.Running());
    QVERIFY(!rig.Poll.Timer()->isActive());
    // Four changes of readers give two signals: B's coming and A's leaving do not alter whether
    // the poll runs.
    QCOMPARE(running.count(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);
}

void TestScannerPoll::tick_reportsEachStepInOrder_thenTheReadingWithItsTime()
{
    TPollRig rig;
    const QDateTime wall(QDate(2024, 5, 1), QTime(14, 0));
    rig.Poll.SetWallClock([wall] { return wall; });
    rig.Sim.SetSignal(150);
    rig.Sim.SetSquelched(false);
    rig.Sim.SetLcdLines("Tower", "118.3500 AM");
    QStringList steps;
    connect(&rig.Poll, &TScannerPoll::SignalRead, &rig.Poll, [&](const TSignalReading& signal) {
        steps << QStringLiteral("signal %1").arg(signal.Level);
    });
    connect(&rig.Poll, &TScannerPoll::SquelchRead, &rig.Poll,
            [&](bool squelched) { steps << QStringLiteral("squelched %1").arg(squelched); });
    connect(&rig.Poll, &TScannerPoll::LcdRead, &rig.Poll, [&](const TLCD& lcd) {
        steps << QStringLiteral("lcd ") + QString::fromLatin1(lcd.LineText[0]);
    });
    connect(&rig.Poll, &TScannerPoll::Read, &rig.Poll,
            [&](const TPollReading&) { steps << QStringLiteral("reading"); });

    // Taken before Subscribe, so it bounds the steady time from below: if it is 1000, the first
    // reading must be stamped 1050 or later. Only the wall clock is replaced; the steady one stays
    // real.
    const qint64 before = TPollClock::SteadyMs();
    rig.Poll.Subscribe(&rig.A);
    QTRY_VERIFY(!rig.Readings.isEmpty());
    rig.Poll.Unsubscribe(&rig.A);
    // The first four steps are the first tick's; more ticks may have followed. Display lines come
    // back padded with blanks: the 11 characters of "118.3500 AM" become 16.
    QCOMPARE(steps.mid(0, 4),
             (QStringList{QStringLiteral("signal 150"), QStringLiteral("squelched 0"),
                          QStringLiteral("lcd Tower           "), QStringLiteral("reading")}));
    const TPollReading& reading = rig.Readings.first();
    QCOMPARE(reading.When.Wall, wall);
    QVERIFY(reading.When.SteadyMs >= before + ShortInterval.count());
    QVERIFY(reading.When.SteadyMs <= TPollClock::SteadyMs());
    QCOMPARE(reading.Signal.Level, 150);
    QVERIFY(!reading.Squelched);
    QCOMPARE(reading.Lcd.LineText[1], QByteArray("118.3500 AM     "));
    QVERIFY(rig.Poll.Latest());
    // Compared with the last reading, not the first, since more than one tick may have ended
    // before the poll was stopped.
    QCOMPARE(rig.Poll.Latest()->When.SteadyMs, rig.Readings.last().When.SteadyMs);
}

void TestScannerPoll::tick_saysHowItEnded_data()
{
    // An empty fault leaves the simulator as it is, "silent" and "unplugged" are cases of their
    // own, and any other text is taken as the command whose reply is made empty.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("outcome");
    constexpr int answered = int(TPollReading::TOutcome::Answered);
    QTest::newRow("answered") << QByteArray() << answered;
    QTest::newRow("no signal reply, the display shown") << QByteArray("SG") << answered;
    QTest::newRow("silent") << QByteArray("silent") << int(TPollReading::TOutcome::Silent);
    QTest::newRow("unplugged") << QByteArray("unplugged")
                               << int(TPollReading::TOutcome::PortFailed);
}

void TestScannerPoll::tick_saysHowItEnded()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, outcome);
    // A silent tick costs three reply waits.
    TPollRig rig(200ms);
    rig.Sim.SetSignal(0);
    rig.Sim.SetSquelched(true);
    rig.Sim.SetLcdLines("Tower", "118.3500 AM");
    if (fault == "silent") {
        rig.Sim.SetSilent(true);
    } else if (fault == "unplugged") {
        rig.Sim.HangUp();
    } else if (!fault.isEmpty()) {
        rig.Sim.SetReply(fault, QByteArray());
    }
    QSignalSpy failed(&rig.Poll, &TScannerPoll::Failed);
    rig.Poll.AskForReading(&rig.A);
    // The single request keeps the poll running for one tick, so its stop marks the end of that
    // tick. The silent row needs about 50 + 3 × 200 = 650 ms, well within the default wait of five
    // seconds.
    QTRY_VERIFY(!rig.Poll.Running());

    QVERIFY(rig.Poll.Latest());
    const TPollReading reading = *rig.Poll.Latest();
    QCOMPARE(int(reading.Outcome), outcome);
    QVERIFY(reading.EndedMs >= reading.When.SteadyMs);
    QVERIFY(reading.EndedMs <= TPollClock::SteadyMs());
    const bool portFailed = outcome == int(TPollReading::TOutcome::PortFailed);
    // A failed port is told through Failed and gives no Read, while a silent scanner still gives a
    // Read, with an empty display. Latest holds the outcome in both cases.
    QCOMPARE(failed.count(), portFailed ? 1 : 0);
    QCOMPARE(rig.Readings.size(), portFailed ? 0 : 1);
    QCOMPARE(reading.Lcd.LineText[0].isEmpty(), outcome != int(TPollReading::TOutcome::Answered));
    // Another link has no reading yet.
    rig.Poll.SetLink(nullptr);
    QVERIFY(!rig.Poll.Latest());
}

void TestScannerPoll::askForReading_waitsForTheNextTick_thenThePollStops()
{
    TPollRig rig;
    QVERIFY(!rig.Poll.Latest());
    rig.Poll.AskForReading(&rig.A);
    QVERIFY(rig.Poll.Running());
    // The reading comes from the next tick, not at once.
    QCOMPARE(rig.Sim.Commands(), Commands{});
    QTRY_COMPARE(rig.Readings.size(), 1);
    // An asker is dropped once served, so the poll stops without an Unsubscribe.
    QVERIFY(!rig.Poll.Running());
    QVERIFY(!rig.Poll.Timer()->isActive());
    // The whole list is compared, which also shows that there was exactly one tick.
    QCOMPARE(rig.Sim.Commands(), (Commands{"SG", "SQ", "LCD"}));
    QVERIFY(rig.Poll.Latest());

    // With a reader polling already, the asker waits for that poll's next tick.
    rig.Poll.Subscribe(&rig.B);
    QTRY_COMPARE(rig.Readings.size(), 2);
    rig.Poll.AskForReading(&rig.A);
    QTRY_COMPARE(rig.Readings.size(), 3);
    rig.Poll.Unsubscribe(&rig.B);
    // B was the last reader left: had A's request outlived its reading, the poll would still run.
    QVERIFY(!rig.Poll.Running());
}

void TestScannerPoll::failure_stopsThePoll_untilAReaderComesAgain_data()
{
    // The number picks the branch that the test takes after the failure; 3 matches none of them.
    QTest::addColumn<int>("comes");
    QTest::addColumn<bool>("polls");
    QTest::newRow("the reader leaves and comes back") << 0 << true;
    QTest::newRow("another reader comes") << 1 << true;
    QTest::newRow("one asks for a reading") << 2 << true;
    QTest::newRow("nobody comes") << 3 << false;
}

void TestScannerPoll::failure_stopsThePoll_untilAReaderComesAgain()
{
    QFETCH(int, comes);
    QFETCH(bool, polls);
    TPollRig rig;
    QStringList errors;
    SetErrorSink([&errors](const QString& text) { errors << text; });
    // The sink refers to the local list. The guard is declared after the list and so runs before
    // it is destroyed, also when a failed check returns early.
    const auto noSink = qScopeGuard([] { SetErrorSink(nullptr); });
    QSignalSpy failed(&rig.Poll, &TScannerPoll::Failed);
    QSignalSpy running(&rig.Poll, &TScannerPoll::RunningChanged);
    rig.Poll.Subscribe(&rig.A);
    QTRY_VERIFY(!rig.Readings.isEmpty());
    // Done after a first reading, so that the failure meets a poll already running; the new name
    // leaves no port to open again.
    rig.Port.Close();
    SetPortName(&rig.Port, QStringLiteral("/dev/quillfern-no-such-port"));

    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(1).toBool(), true);
    QVERIFY(!rig.Poll.Running());
    QVERIFY(!rig.Poll.Timer()->isActive());
    QCOMPARE(running.count(), 2);
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("quillfern-no-such-port")),
             qPrintable(errors.first()));

    // The port is made usable again before anyone comes, so whether polling resumes depends on the
    // reader alone. The received commands are cleared so that an empty list means no new tick.
    rig.PointAt(rig.Sim.StablePath());
    rig.Sim.ClearReceived();
    const qsizetype before = rig.Readings.size();
    if (comes == 0) {
        rig.Poll.Unsubscribe(&rig.A);
        rig.Poll.Subscribe(&rig.A);
    } else if (comes == 1) {
        rig.Poll.Subscribe(&rig.B);
    } else if (comes == 2) {
        rig.Poll.AskForReading(&rig.B);
    }
    // Checked before the event loop runs again: the reader's call itself must restart the timer.
    // With nobody coming, the inactive timer shows that no tick is due.
    QCOMPARE(rig.Poll.Timer()->isActive(), polls);
    if (polls) {
        QTRY_VERIFY(rig.Readings.size() > before);
    } else {
        QCOMPARE(rig.Sim.Commands(), Commands{});
    }
    // Still one of each: resuming brought no second failure and no second message.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(errors.size(), 1);
}

void TestScannerPoll::typedCommand_nextTickWaitsForItsReplyToEnd_data()
{
    QTest::addColumn<bool>("linesStop");
    QTest::newRow("the reply ends: the tick comes once the line is quiet") << true;
    QTest::newRow("lines go on: the tick comes at the longest wait") << false;
}

void TestScannerPoll::typedCommand_nextTickWaitsForItsReplyToEnd()
{
    QFETCH(bool, linesStop);
    constexpr qint64 gap = 400;
    constexpr qint64 limit = 800;
    TPollRig rig;
    rig.Poll.SetQuietWait(std::chrono::milliseconds(gap), std::chrono::milliseconds(limit));
    rig.Poll.Subscribe(&rig.A);
    QTRY_VERIFY(!rig.Readings.isEmpty());
    // Emptied with no return to the event loop before AwaitQuiet, so the next first reading is one
    // that had to wait.
    rig.Readings.clear();

    const qint64 sent = TPollClock::SteadyMs();
    rig.Poll.AwaitQuiet();
    // A line every 50 ms: five of them, or until the next reading.
    qint64 lastLine = sent;
    int lines = 0;
    QTimer feed;
    connect(&feed, &QTimer::timeout, &feed, [&] {
        // The feed also ends once a reading is in, so that the row with endless lines stops too.
        if ((linesStop && lines == 5) || !rig.Readings.isEmpty()) {
            feed.stop();
            return;
        }
        // Noted before the poll hears the line, so the poll's own quiet time cannot start earlier
        // than this and the lower bound below holds.
        lastLine = TPollClock::SteadyMs();
        rig.Poll.LineHeard();
        ++lines;
    });
    feed.start(50);

    QTRY_VERIFY_WITH_TIMEOUT(!rig.Readings.isEmpty(), 5000);
    const qint64 began = rig.Readings.first().When.SteadyMs;
    if (linesStop) {
        // Fewer than five would mean that a reading came in between the lines and stopped the
        // feed.
        QCOMPARE(lines, 5);
        QVERIFY2(began >= lastLine + gap, qPrintable(QString::number(began - lastLine)));
    } else {
        // The line was not yet quiet when the tick came.
        QVERIFY(lastLine + gap > began);
        QVERIFY2(began >= sent + limit, qPrintable(QString::number(began - sent)));
    }
}

// The moc file is included after the class because Q_OBJECT is used in a source file, not a
// header.
QTEST_MAIN(TestScannerPoll)
#include "tst_scannerpoll.moc"
