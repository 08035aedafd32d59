// Faults that tests arm on the simulated scanner: scripted and missing replies, silence, unasked
// bytes, split replies, stray lines and bytes, a held-back reply, a refusal, and a babbling line.

#include "SimRig.h"

#include <QtTest>

// Arms faults on a simulated scanner and checks the bytes that a client then reads from the pty.
// init() and cleanup() run around each test and each data row, so every run starts with a fresh
// simulator, an open port and an empty command record. Many tests write several commands at once
// and compare the answers as one byte string, which checks their order and number together.
// Commands() shows what the simulator heard, whether or not it answered.
class TestSimFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scriptedReply_isSentExactly();
    void emptyScriptedReply_answersNothing();
    void silentScanner_recordsButDoesNotAnswer();
    void sendRaw_arrivesUnasked();
    void split_deliversReplyInPieces_data();
    void split_deliversReplyInPieces();
    void strayLine_comesAheadOfEveryNthReply();
    void strayBefore_comesAheadOfEachReplyToItsCommand();
    void strayBytes_comeAheadOfEveryNthReplyWithoutCarriageReturn();
    void heldReply_comesLateAndLaterRepliesQueueBehindIt();
    void refusal_answersEveryCommandAndChangesNothing_data();
    void refusal_answersEveryCommandAndChangesNothing();
    void babble_streamsWithoutCarriageReturnUntilStopped();
    void replugAnother_answersAsAnotherDeviceUntilTheScannerIsBack();

private:
    std::unique_ptr<sim::SimScanner> Sim;
    std::unique_ptr<Slave> Port;
};

// A still scanner with known channels, tuned to channel 001, lines unpaced unless a test says.
void TestSimFaults::init()
{
    Sim = KnownScanner();
    Port = std::make_unique<Slave>(Sim->PortName());
    QVERIFY(Port->IsOpen());
    QCOMPARE(Port->Query("MA001").left(4), QByteArray("C001"));
    // Comes after the reply to MA001 has been read, so that command is already recorded and cannot
    // turn up later in a test's own record.
    Sim->ClearReceived();
}

void TestSimFaults::cleanup()
{
    // The client's end is closed before the simulator behind it goes, the reverse of the order in
    // init().
    Port.reset();
    Sim.reset();
}

void TestSimFaults::scriptedReply_isSentExactly()
{
    const QByteArray lcd = "P +\r\nGARBAGE \x01\rLINE1 [short]\r";
    Sim->SetReply("LCD", lcd);
    Sim->SetReply("SQ", "no carriage return");
    QVERIFY(Port->Write("LCD\rSQ\rVR\r"));
    // The scripted LCD text holds three carriage returns and the SQ text none, so the fourth is
    // the one that ends VR1.07. Nothing is added to a scripted reply, which is why the SQ text
    // runs straight into the next answer.
    QCOMPARE(Port->ReadLines(4), lcd + "no carriage returnVR1.07\r");

    Sim->ClearReplies();
    QCOMPARE(Port->Query("SQ"), QByteArray("+"));
}

void TestSimFaults::emptyScriptedReply_answersNothing()
{
    Sim->SetReply("SI", QByteArray());
    // VR serves as the end mark: an answer to SI would have to arrive ahead of it.
    QVERIFY(Port->Write("SI\rVR\r"));
    QCOMPARE(Port->ReadLines(1), QByteArray("VR1.07\r"));
    QCOMPARE(Sim->Commands(), QList<QByteArray>({"SI", "VR"}));
}

void TestSimFaults::silentScanner_recordsButDoesNotAnswer()
{
    Sim->SetSilent(true);
    QVERIFY(Port->Write("SI\r"));
    // Waits until SI is recorded before the silence ends; otherwise the simulator might handle SI
    // only afterwards and answer it.
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands(), QList<QByteArray>({"SI"}), 3000);

    // Had the silent scanner answered, its reply would come before this one.
    Sim->SetSilent(false);
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
}

void TestSimFaults::sendRaw_arrivesUnasked()
{
    Sim->SendRaw("UNASKED\r");
    QCOMPARE(Port->ReadLines(1), QByteArray("UNASKED\r"));
    QVERIFY(Sim->Commands().isEmpty());
}

void TestSimFaults::split_deliversReplyInPieces_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<int>>("cuts");
    QTest::addColumn<bool>("lateReader");
    QTest::addColumn<QList<QByteArray>>("pieces");

    // Cuts are offsets from the start of the reply: 3 and 7 give pieces of three bytes, four bytes
    // and the rest.
    QTest::newRow("inside fields")
        << QByteArray("MA001") << QList<int>{3, 7} << false
        << QList<QByteArray>{"C00", "1 F0", "1183500 TN DF LN AF RN N012\r"};
    // VR1.07 is six bytes long, so a cut at 6 leaves the carriage return alone in the last piece.
    QTest::newRow("before the carriage return")
        << QByteArray("VR") << QList<int>{6} << false << QList<QByteArray>{"VR1.07", "\r"};
    // The reply is two bytes long; cuts behind its end have no effect and produce no empty piece.
    QTest::newRow("cut beyond the reply")
        << QByteArray("SQ") << QList<int>{5, 1000} << false << QList<QByteArray>{"+\r"};
    QTest::newRow("a reader later than the pause")
        << QByteArray("MA001") << QList<int>{3, 7} << true
        << QList<QByteArray>{"C00", "1 F0", "1183500 TN DF LN AF RN N012\r"};
}

void TestSimFaults::split_deliversReplyInPieces()
{
    QFETCH(QByteArray, command);
    QFETCH(QList<int>, cuts);
    QFETCH(bool, lateReader);
    QFETCH(QList<QByteArray>, pieces);

    // A piece waits until the one before has been read, so no two meet in one read, however
    // late the reader runs on a loaded machine; the late reader here is such a one.
    constexpr auto Pause = 300ms;
    Sim->SetSplit(cuts, Pause);
    QVERIFY(Port->Write(command + '\r'));
    QList<QByteArray> received;
    // One deadline covers all pieces. The late reader sleeps 500 ms before each of three reads,
    // 1.5 s in all, well within the 3 s of ReplyWait.
    const Clock::time_point end = Clock::now() + ReplyWait;
    while (received.size() < pieces.size()) {
        if (lateReader) {
            std::this_thread::sleep_for(Pause + 200ms);
        }
        const QByteArray chunk = Port->ReadChunk(end);
        // Nothing came before the deadline; the comparison below then fails and shows the pieces
        // received so far.
        if (chunk.isEmpty()) {
            break;
        }
        received.append(chunk);
    }
    QCOMPARE(received, pieces);
}

void TestSimFaults::strayLine_comesAheadOfEveryNthReply()
{
    Sim->SetStrayLine(2, "#?GARBLED");
    QVERIFY(Port->Write("VR\rSQ\rVR\rSQ\rVR\r"));
    // With every second reply hit, both SQ answers get a stray line ahead of them: five replies
    // and two strays make seven lines.
    QCOMPARE(Port->ReadLines(7),
             QByteArray("VR1.07\r#?GARBLED\r+\rVR1.07\r#?GARBLED\r+\rVR1.07\r"));
    // Stray lines displace no reply and do not count as commands.
    QCOMPARE(Sim->Commands(), QList<QByteArray>({"VR", "SQ", "VR", "SQ", "VR"}));

    Sim->SetStrayLine(0);
    QVERIFY(Port->Write("VR\rVR\r"));
    QCOMPARE(Port->ReadLines(2), QByteArray("VR1.07\rVR1.07\r"));
}

void TestSimFaults::strayBefore_comesAheadOfEachReplyToItsCommand()
{
    Sim->SetStrayBefore("SQ", "S000 F01183500");
    QVERIFY(Port->Write("SQ\rVR\rSQ\r"));
    // The stray is tied to the command, not to a count: both SQ replies have it and VR has none.
    // It is armed without a carriage return, and the simulator adds one.
    QCOMPARE(Port->ReadLines(5), QByteArray("S000 F01183500\r+\rVR1.07\rS000 F01183500\r+\r"));

    // An empty line disarms the fault for this command.
    Sim->SetStrayBefore("SQ", {});
    QCOMPARE(Port->Query("SQ"), QByteArray("+"));
}

void TestSimFaults::strayBytes_comeAheadOfEveryNthReplyWithoutCarriageReturn()
{
    Sim->SetStrayBytes(3, 6);
    QVERIFY(Port->Write("SQ\rSQ\rSQ\rSQ\r"));
    const QByteArray received = Port->ReadLines(4);
    // Four replies of two bytes and six stray bytes make 14. The strays precede the third reply,
    // at offsets 4 to 9. Their values are left open, except that none may be a carriage return,
    // which would split off a line of its own.
    QCOMPARE(received.size(), 4 * 2 + 6);
    QCOMPARE(received.left(4), QByteArray("+\r+\r"));
    QVERIFY(!received.mid(4, 6).contains('\r'));
    QCOMPARE(received.mid(10), QByteArray("+\r+\r"));
}

void TestSimFaults::heldReply_comesLateAndLaterRepliesQueueBehindIt()
{
    constexpr auto Hold = 700ms;
    Sim->SetHeldReply("MA005", Hold);
    // Taken before the write, so the measured time cannot come out shorter than the hold itself.
    const Clock::time_point start = Clock::now();
    QVERIFY(Port->Write("MA005\rVR\r"));
    const QByteArray received = Port->ReadLines(2, 5s);
    const auto took = Clock::now() - start;
    QCOMPARE(received.left(5), QByteArray("C005 "));
    QVERIFY(received.endsWith("\rVR1.07\r"));
    QVERIFY2(took >= Hold,
             QByteArray::number(std::chrono::duration<double, std::milli>(took).count()));

    // Only the reply is held: the radio tuned when it heard the command.
    QCOMPARE(Sim->CurrentChannel(), 4);
}

void TestSimFaults::refusal_answersEveryCommandAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("NG") << QByteArray("NG");
    QTest::newRow("ERR") << QByteArray("ERR");
}

void TestSimFaults::refusal_answersEveryCommandAndChangesNothing()
{
    QFETCH(QByteArray, answer);

    // A scripted reply is armed as well, to show that the refusal takes precedence over it.
    Sim->SetReply("SQ", "scripted\r");
    Sim->SetRefusal(answer);
    QVERIFY(Port->Write("MA007\rSB B\rSQ\rSI\r"));
    QCOMPARE(Port->ReadLines(4), QByteArray(answer + '\r').repeated(4));
    // MA007 would have moved the scanner to index 6, and SB B would have changed the banks; both
    // stay as init() and KnownScanner() left them.
    QCOMPARE(Sim->CurrentChannel(), 0);
    QCOMPARE(Sim->ScanBanks(), QByteArray("ACD"));

    Sim->SetRefusal({});
    QCOMPARE(Port->Query("SI"), QByteArray("SI BC780XLT,105,200"));
}

void TestSimFaults::babble_streamsWithoutCarriageReturnUntilStopped()
{
    Sim->SetBabble(4000);
    QByteArray babble;
    const Clock::time_point end = Clock::now() + ReplyWait;
    // A read may return any number of bytes, so chunks are gathered until 400 are there or the
    // deadline passes.
    while (babble.size() < 400) {
        const QByteArray chunk = Port->ReadChunk(end);
        if (chunk.isEmpty()) {
            break;
        }
        babble += chunk;
    }
    QVERIFY2(babble.size() >= 400, QByteArray::number(babble.size()));
    QVERIFY(!babble.contains('\r'));
    QVERIFY(Sim->Commands().isEmpty());

    // Babble sent before the stop ends at a fence; after it, nothing comes while a reply is
    // held back by its latency.
    Sim->SetBabble(0);
    // Babble may still be waiting unread in the pty. Reading up to the fence drains it, and
    // endsWith allows for whatever precedes the fence.
    Sim->SendRaw("FENCE\r");
    QVERIFY(Port->ReadLines(1).endsWith("FENCE\r"));
    Sim->SetLatency(300ms);
    QVERIFY(Port->Write("VR\r"));
    // Compared in full, so a single babble byte ahead of the reply would fail the test.
    QCOMPARE(Port->ReadLines(1), QByteArray("VR1.07\r"));
}

void TestSimFaults::replugAnother_answersAsAnotherDeviceUntilTheScannerIsBack()
{
    // The same path is used for all three devices; after each replug it must lead to the one now
    // plugged in, so the port is opened anew each time.
    const QString stable = Sim->StablePath();
    Sim->HangUp();
    Sim->ReplugAnother("GPS18X");
    Port = std::make_unique<Slave>(stable);
    QVERIFY(Port->IsOpen());
    QVERIFY(Port->Write("SQ\rSI\r"));
    // This device knows SI, which it answers with its own model name, and leaves SQ unanswered.
    QCOMPARE(Port->ReadLines(1), QByteArray("SI GPS18X,100,100\r"));

    Sim->HangUp();
    // With an empty name the device answers nothing at all, not even SI.
    Sim->ReplugAnother({});
    Port = std::make_unique<Slave>(stable);
    QVERIFY(Port->Write("SI\r"));
    // Silence has to be waited out in full, hence a wait shorter than ReplyWait.
    QCOMPARE(Port->ReadLines(1, 500ms), QByteArray());

    Sim->HangUp();
    Sim->Replug();
    Port = std::make_unique<Slave>(stable);
    QCOMPARE(Port->Query("SI"), QByteArray("SI BC780XLT,105,200"));
    // The record runs on through unplugging and replugging, and includes what the other devices
    // heard.
    QCOMPARE(Sim->Commands(), QList<QByteArray>({"SQ", "SI", "SI", "SI"}));
}

QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
