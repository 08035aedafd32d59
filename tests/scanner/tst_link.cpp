// The command exchange against the simulated scanner over a pseudo-terminal: framing, echo,
// time-outs, port failures, and the rule of one operation at a time.

#include "tests/LinkRig.h"

#include "scanner/BC780XLTReplies.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using Lines = QList<QByteArray>;

// Every test builds its own LinkRig, so port, simulator and link start afresh. Connect leaves the
// simulator's list of commands empty after the identifying exchanges, which is why the lists
// compared after it hold only what the test itself sent.
class TestLink : public QObject {
    Q_OBJECT

private slots:
    void construction_identifiesTheScanner();
    void construction_whenPortCannotOpen_raisesAndLeavesPortUntouched();
    void construction_whenSiCannotConvert_connectsWithWhatItRead();
    void framing_data();
    void framing();
    void echo_reportsCommandAndEveryLineUntilEchoOff();
    void emptyCommand_writesLoneCarriageReturn();
    void unsolicitedLines_areSkippedByTheNextCommand();
    void unreadLine_isTakenWithoutHandlingEvents();
    void silence_timesOutEmpty_partialLineIsNoPartOfTheNextReply();
    void portCannotOpen_commandAlreadyHeard_nothingWritten();
    void lineErrors_areReadAndCleared();
    void destroyedLink_hearsNothing();
    void nestedOperation_isRefusedBeforeAnythingHappens();
    void queuedJobs_runInOrderAfterTheOperation();
    void scanBanks_writeThenWriteAgain();
    void status_signalAndSquelch();
};

void TestLink::construction_identifiesTheScanner()
{
    LinkRig rig;
    rig.Sim.SetModel("BC780XLT", 105, 200, "1.07");
    rig.Sim.SetScanBanks("ADJ");
    TBC780XLT link(&rig.Port, &rig.Panel);

    // Built without one, a link has the program's reply time-out.
    QCOMPARE(link.ReplyTimeout(), std::chrono::milliseconds(2500));
    QCOMPARE(rig.Sim.Commands(), (Lines{"SI", "VR", "SB"}));
    QCOMPARE(link.Model().ModelName, QByteArray("BC780XLT"));
    // The SI reply carries the versions as hundredths: 105 reads as 1.05 and 200 as 2.0.
    QCOMPARE(static_cast<double>(link.Model().SystemVersion1), 1.05);
    QCOMPARE(static_cast<double>(link.Model().SystemVersion2), 2.0);
    QVERIFY(qAbs(static_cast<double>(link.Model().FirmwareVersion) - 1.07) < 1e-12);
    // The flags run from bank A at 0 to J at 9, so "ADJ" sets 0, 3 and 9.
    const TScanBankFlags adj{true, false, false, true, false, false, false, false, false, true};
    QCOMPARE(link.ScanBanks(), adj);
    QCOMPARE(rig.Panel.Texts, (QStringList{QStringLiteral("Initializing"), QString()}));
    QVERIFY(rig.Port.Connected());
    QVERIFY(!link.Echo());
}

void TestLink::construction_whenPortCannotOpen_raisesAndLeavesPortUntouched()
{
    LinkRig rig;
    rig.PointAt(QStringLiteral("/dev/quillfern-no-such-device"));
    QVERIFY_THROWS_EXCEPTION(EComPortError, TBC780XLT(&rig.Port, &rig.Panel));
    QVERIFY(!rig.Port.Connected());
    // No destructor runs for an object whose constructor throws, so the constructor itself has to
    // take its connections off the port; otherwise a later signal would reach a link that does not
    // exist.
    QVERIFY(!StillListened(rig.Port));
    QCOMPARE(rig.Panel.Texts, QStringList{QStringLiteral("Initializing")});
}

void TestLink::construction_whenSiCannotConvert_connectsWithWhatItRead()
{
    LinkRig rig;
    // The reply holds a name but no versions. The constructor keeps the name, leaves the versions
    // at zero and goes on with VR and SB instead of failing.
    rig.Sim.SetReply("SI", "SI BC780XLT\r");
    rig.Sim.SetReply("VR", "VR\r");
    TBC780XLT link(&rig.Port, &rig.Panel);
    QCOMPARE(link.Model().ModelName, QByteArray("BC780XLT"));
    QCOMPARE(static_cast<double>(link.Model().SystemVersion1), 0.0);
    QCOMPARE(static_cast<double>(link.Model().FirmwareVersion), 0.0);
    QCOMPARE(rig.Sim.Commands(), (Lines{"SI", "VR", "SB"}));
    QVERIFY(link.ScanBanksKnown());
    QVERIFY(rig.Port.Connected());

    // Called on their own, the readings still say what they could not read, and where.
    try {
        link.ReadSystemInfo();
        QFAIL("an SI reply without versions was taken");
    } catch (const EScannerError& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.contains(rig.Sim.PortName()) && text.contains(QLatin1String("SI BC780XLT")),
                 qPrintable(text));
    }
}

void TestLink::framing_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QList<int>>("cuts");
    QTest::addColumn<Lines>("replies");
    QTest::newRow("one piece") << QByteArray("AB CD\r") << QList<int>{} << Lines{"AB CD"};
    // The cuts are byte offsets: 1, 2 and 5 send "A", "B", " CD" and the carriage return as four
    // pieces.
    QTest::newRow("cut in pieces")
        << QByteArray("AB CD\r") << QList<int>{1, 2, 5} << Lines{"AB CD"};
    QTest::newRow("cut before carriage return")
        << QByteArray("XYZ\r") << QList<int>{3} << Lines{"XYZ"};
    QTest::newRow("two lines in one piece")
        << QByteArray("L1\rL2\r") << QList<int>{} << Lines{"L1", "L2"};
    // An empty line counts as a reply, although by its value it equals the empty result of a
    // time-out.
    QTest::newRow("bare carriage return is a line")
        << QByteArray("\rX\r") << QList<int>{} << Lines{"", "X"};
    QTest::newRow("blanks and line feed around")
        << QByteArray("\n  A  B \t\r") << QList<int>{} << Lines{"A  B"};
    // Only the carriage return ends a line. The line feed behind it becomes the front of the next
    // line and is trimmed there.
    QTest::newRow("line feed starts the next line")
        << QByteArray("A\r\nB\r") << QList<int>{2} << Lines{"A", "B"};
}

void TestLink::framing()
{
    QFETCH(QByteArray, raw);
    QFETCH(QList<int>, cuts);
    QFETCH(Lines, replies);
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetReply("T", raw);
    rig.Sim.SetSplit(cuts, std::chrono::milliseconds(30));

    Lines got{link.Query("T", false)};
    // Query gives the first line only; the others are fetched one by one. An entry is added on
    // each turn, so a missing line ends as a mismatch and not as an endless loop.
    while (got.size() < replies.size()) {
        got.append(link.NextReply());
    }
    QCOMPARE(got, replies);
    QVERIFY(link.Lines().isEmpty());
    QVERIFY(link.RxBuffer().isEmpty());
}

void TestLink::echo_reportsCommandAndEveryLineUntilEchoOff()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    Lines heard;
    link.OnCommandSent = [&](TBC780XLT* sender, const QByteArray& command) {
        QCOMPARE(sender, &link);
        heard.append("> " + command);
    };
    link.OnLineReceived = [&](TBC780XLT*, const QByteArray& line) { heard.append("< " + line); };
    rig.Sim.SetReply("T", "L1\rL2\r");

    QCOMPARE(link.Query("T", true), QByteArray("L1"));
    // Listeners get the line with its carriage return, while Query's result has none. "L2" may
    // arrive after Query has returned, hence the retried comparison.
    QTRY_COMPARE(heard, (Lines{"> T", "< L1\r", "< L2\r"}));
    // Echo stays on after the exchange: a later unasked line is still heard.
    rig.Sim.SendRaw("LATE\r");
    QTRY_COMPARE(heard.size(), 4);
    QCOMPARE(heard.last(), QByteArray("< LATE\r"));

    heard.clear();
    QCOMPARE(link.Query("T", false), QByteArray("L1"));
    rig.Sim.SendRaw("QUIET\r");
    // The two lines are "L2", left over from the exchange, and "QUIET". Waiting for them first
    // gives the empty list below its meaning: the line has arrived and was not reported.
    QTRY_COMPARE(link.Lines().size(), 2);
    QCOMPARE(heard, Lines{});
}

void TestLink::emptyCommand_writesLoneCarriageReturn()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    Lines sent;
    link.OnCommandSent = [&](TBC780XLT*, const QByteArray& command) { sent.append(command); };
    rig.Sim.SetReply("", "ERR\r");
    QCOMPARE(link.Query("", true), QByteArray("ERR"));
    QCOMPARE(sent, Lines{""});
    QCOMPARE(rig.Sim.Commands(), Lines{""});
}

void TestLink::unsolicitedLines_areSkippedByTheNextCommand()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SendRaw("JUNK1\rJUNK2\r");
    // Both lines have to be in before SQ is sent, since it is the start of a command that discards
    // what is waiting.
    QTRY_COMPARE(link.Lines().size(), 2);
    QCOMPARE(link.Query("SQ", false), QByteArray("+"));
    QVERIFY(link.Lines().isEmpty());
}

void TestLink::unreadLine_isTakenWithoutHandlingEvents()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetReply("T", "A\rB\r");
    QCOMPARE(link.Query("T", false), QByteArray("A"));
    QTRY_COMPARE(link.Lines().size(), 1);

    bool eventsHandled = false;
    // The timer is due at the first turn of the event loop, so it shows whether NextReply entered
    // the loop. "B" is already there, and no turn is needed to return it.
    QTimer::singleShot(0, [&] { eventsHandled = true; });
    QCOMPARE(link.NextReply(), QByteArray("B"));
    QVERIFY(!eventsHandled);
    QTRY_VERIFY(eventsHandled);
}

void TestLink::silence_timesOutEmpty_partialLineIsNoPartOfTheNextReply()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetReply("T1", "PART");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.Query("T1", false), QByteArray());
    QVERIFY(clock.elapsed() >= link.ReplyTimeout().count());
    QCOMPARE(link.RxBuffer(), QByteArray("PART"));

    rig.Sim.SetReply("T2", "IAL\r");
    // Sending a command has to discard the unfinished "PART" as well, or this reply would read
    // "PARTIAL".
    QCOMPARE(link.Query("T2", false), QByteArray("IAL"));
    QCOMPARE(rig.Sim.Commands(), (Lines{"T1", "T2"}));
}

void TestLink::portCannotOpen_commandAlreadyHeard_nothingWritten()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Port.Close();
    rig.PointAt(QStringLiteral("/dev/quillfern-no-such-device"));
    Lines sent;
    link.OnCommandSent = [&](TBC780XLT*, const QByteArray& command) { sent.append(command); };

    try {
        // Query opens a closed port by itself. Echo is switched on and the listener told before
        // that, so both stay done although the opening fails; Busy has to be released in spite of
        // the exception.
        link.Query("SI", true);
        QFAIL("the command went out on a port that cannot open");
    } catch (const EComPortError& error) {
        QVERIFY(
            QString::fromUtf8(error.what()).contains(QLatin1String("quillfern-no-such-device")));
    }
    QCOMPARE(sent, Lines{"SI"});
    QVERIFY(link.Echo());
    QVERIFY(!link.Busy());
    // A command that is answered comes after anything written before it.
    rig.PointAt(rig.Sim.PortName());
    QCOMPARE(link.Query("SQ", false), QByteArray("+"));
    // After a plain Close the link sends no SI of its own on opening again, unlike after a
    // hang-up.
    QCOMPARE(rig.Sim.Commands(), Lines{"SQ"});
}

void TestLink::lineErrors_areReadAndCleared()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Port.SignalLineErrors(TComError::ceFrame | TComError::ceBreak);
    // The link's handler runs from the event loop and clears the flags by reading them.
    QTRY_COMPARE(rig.Port.ReadErrors(), TComErrors());
    QCOMPARE(link.Query("SQ", false), QByteArray("+"));
}

void TestLink::destroyedLink_hearsNothing()
{
    LinkRig rig;
    rig.Connect();
    rig.Port.SignalLineErrors(TComError::ceFrame);
    rig.Link.reset();
    QVERIFY(!rig.Port.Connected());
    QVERIFY(!StillListened(rig.Port));
    // The notification queued before the link went away is dropped with the closed device.
    int delivered = 0;
    QObject::connect(&rig.Port, &TComPort::LineErrors, &rig.Port, [&delivered] { ++delivered; });
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
}

void TestLink::nestedOperation_isRefusedBeforeAnythingHappens()
{
    const std::chrono::milliseconds latency(300);
    // The reply wait is longer than the latency, so SQ still gets its answer while the timer fires
    // in the middle of it.
    LinkRig rig(ReplyTimeoutBeyond(latency));
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetLatency(latency);
    bool refused = false;
    bool nestedHeard = false;
    link.OnCommandSent = [&](TBC780XLT*, const QByteArray& command) {
        nestedHeard = nestedHeard || command == "VR";
    };
    QTimer::singleShot(50, [&] {
        QVERIFY(link.Busy());
        try {
            link.Query("VR", true);
        } catch (const EScannerBusy&) {
            refused = true;
        }
    });
    QCOMPARE(link.Query("SQ", false), QByteArray("+"));
    QVERIFY(refused);
    QVERIFY(!nestedHeard);
    // Echo would be on if the refused Query had got as far as setting its echo argument.
    QVERIFY(!link.Echo());
    QCOMPARE(rig.Sim.Commands(), Lines{"SQ"});
    QVERIFY(!link.Busy());
}

void TestLink::queuedJobs_runInOrderAfterTheOperation()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Each of the reading's 153 exchanges takes at least this long, so the jobs come inside it.
    rig.Sim.SetLatency(std::chrono::milliseconds(2));
    Lines order;
    QTimer::singleShot(10, [&] {
        link.RunWhenIdle([&] { order.append("first:" + link.Query("VR", false)); });
        link.RunWhenIdle([&] { order.append("second:" + link.Query("SQ", false)); });
    });
    // A bank reading of several exchanges is one operation: nothing queued may land inside it.
    TChannelBank bank;
    link.ReadBank(0, bank);
    // Queued jobs do not start inside ReadBank, not even at its end: this entry is appended first,
    // and the jobs follow from the event loop.
    order.append("bank read");
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 60000);
    QCOMPARE(order, (Lines{"bank read", "first:VR1.07", "second:+"}));
    const Lines commands = rig.Sim.Commands();
    QCOMPARE(commands.mid(commands.size() - 2), (Lines{"VR", "SQ"}));

    // With nothing running, a job runs at once.
    bool ran = false;
    link.RunWhenIdle([&] { ran = true; });
    QVERIFY(ran);
}

void TestLink::scanBanks_writeThenWriteAgain()
{
    LinkRig rig;
    rig.Sim.SetScanBanks("A");
    TBC780XLT& link = rig.Connect();
    TScanBankFlags flags = link.ScanBanks();
    // Banks 1 and 4 are B and E. A write sends the whole set and not the difference, so A plus
    // these gives "SB ABE", and without A "SB BE".
    flags[1] = true;
    flags[4] = true;
    link.WriteScanBanks(flags);
    QCOMPARE(link.ScanBanks(), flags);
    TScanBankFlags next = link.ScanBanks();
    next[0] = false;
    link.WriteScanBanks(next);
    QCOMPARE(rig.Sim.Commands(), (Lines{"SB ABE", "SB BE"}));
    QCOMPARE(rig.Sim.ScanBanks(), QByteArray("BE"));
    // The set is read back to compare the link's copy with what the scanner holds; the commands
    // were checked before, so this SB does not count among them.
    link.ReadScanBanks();
    QCOMPARE(link.ScanBanks(), next);
}

void TestLink::status_signalAndSquelch()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetSignal(159);
    rig.Sim.SetSquelched(false);
    QCOMPARE(link.ReadSignalLevel(), 159);
    QVERIFY(!link.IsSquelched());
    rig.Sim.SetSquelched(true);
    QVERIFY(link.IsSquelched());
    // The squelch is asked anew on each call, hence SQ twice; nothing is remembered from the call
    // before.
    QCOMPARE(rig.Sim.Commands(), (Lines{"SG", "SQ", "SQ"}));
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
