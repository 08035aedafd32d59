// The simulated scanner's line: the record of what it heard, wire pacing, the rate it takes, and
// the life of the pty across a reopen, a hang-up and a re-plug.

#include "SimRig.h"

#include <QFileInfo>
#include <QtTest>

#include <future>

// Drives a simulated scanner through the slave end of its pseudo-terminal and compares two views
// of each exchange: the record the simulator keeps of what it heard, and the bytes that come back
// on the port. Each test starts from a fresh simulator and an open slave on channel 001 with an
// empty record, so tests can compare whole command lists. The tests may replace the port or
// destroy the simulator themselves. Timing checks set lower bounds only.
class TestSimWire : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void record_keepsCommandsInArrivalOrder();
    void commandsInOneWrite_areHeardAtWireRate();
    void reply_takesAtLeastLatencyAndWireTime_data();
    void reply_takesAtLeastLatencyAndWireTime();
    void acceptedRate_answersOnlyAtThatRate_data();
    void acceptedRate_answersOnlyAtThatRate();
    void reopenedSlave_isStillAnswered();
    void hangUp_endsTheLineAndLeavesTheThreadIdle();
    void replug_bringsAFreshLineUnderTheStablePath();

private:
    std::unique_ptr<sim::SimScanner> Sim;
    std::unique_ptr<Slave> Port;
};

// A still scanner with known channels, tuned to channel 001, lines unpaced unless a test says.
void TestSimWire::init()
{
    Sim = KnownScanner();
    Port = std::make_unique<Slave>(Sim->PortName());
    QVERIFY(Port->IsOpen());
    // Puts the scanner on channel 001, index 0, which the refused-rate test later expects to find
    // unchanged. The record is cleared next, or this MA001 would head the command lists compared.
    QCOMPARE(Port->Query("MA001").left(4), QByteArray("C001"));
    Sim->ClearReceived();
}

void TestSimWire::cleanup()
{
    // The slave closes before its simulator goes. Either pointer may already be null after a test
    // that reset it, and resetting it again does nothing.
    Port.reset();
    Sim.reset();
}

void TestSimWire::record_keepsCommandsInArrivalOrder()
{
    // The line feed ahead of SI, and the one after VR below, must not end up in the recorded
    // commands.
    QVERIFY(Port->Write("\nSI\r"));
    QCOMPARE(Port->ReadLines(1), QByteArray("SI BC780XLT,105,200\r"));
    QVERIFY(Port->Write("VR\r\nKEY00\r"));
    QCOMPARE(Port->ReadLines(2), QByteArray("VR1.07\rERR\r"));
    // With no reply to wait for, only the record can show that MA001 arrived, so it is polled for
    // up to 3 s.
    Sim->SetSilent(true);
    QVERIFY(Port->Write("MA001\r"));

    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands(), QList<QByteArray>({"SI", "VR", "KEY00", "MA001"}),
                              3000);
    const QList<sim::SimRecord> records = Sim->Received();
    QCOMPARE(records.size(), 4);
    QVERIFY(records[0].Arrival.count() >= 0);
    for (int i = 1; i < records.size(); ++i) {
        // Equal arrivals pass, since two commands can fall in the same millisecond.
        QVERIFY(records[i].Arrival >= records[i - 1].Arrival);
    }

    Sim->ClearReceived();
    QVERIFY(Sim->Received().isEmpty());
}

void TestSimWire::commandsInOneWrite_areHeardAtWireRate()
{
    constexpr int Baud = 1200;
    Sim->SetBaudRate(Baud);
    QVERIFY(Port->Write("SI\rVR\r"));
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands().size(), 2, 3000);
    const QList<sim::SimRecord> records = Sim->Received();
    // "VR\r" is three bytes behind the end of "SI\r"; arrivals are whole milliseconds.
    const auto apart = records[1].Arrival - records[0].Arrival;
    // At ten bits a byte, 3 * 10 * 1000 / 1200 is 25 ms. One is taken off because rounding to
    // whole milliseconds can shorten the gap, so 24 passes.
    QVERIFY2(apart.count() >= 3 * 10 * 1000 / Baud - 1, QByteArray::number(apart.count()));
}

void TestSimWire::reply_takesAtLeastLatencyAndWireTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("lines");

    QTest::newRow("LCD at 19200") << 19200 << 0 << QByteArray("LCD") << 41;
    QTest::newRow("MA at 4800") << 4800 << 0 << QByteArray("MA001") << 1;
    // A baud of 0 means an unpaced line, so the bound is the latency alone.
    QTest::newRow("latency alone") << 0 << 250 << QByteArray("SI") << 1;
    QTest::newRow("latency and 9600") << 9600 << 150 << QByteArray("TA C 001") << 1;
}

void TestSimWire::reply_takesAtLeastLatencyAndWireTime()
{
    QFETCH(int, baud);
    QFETCH(int, latency);
    QFETCH(QByteArray, command);
    QFETCH(int, lines);

    Sim->SetBaudRate(baud);
    Sim->SetLatency(std::chrono::milliseconds(latency));
    // Taken before the write, so the time measured also holds the command's own way to the
    // scanner, which the bound leaves out.
    const Clock::time_point start = Clock::now();
    QVERIFY(Port->Write(command + '\r'));
    const QByteArray reply = Port->ReadLines(lines, 10s);
    const auto took = Clock::now() - start;
    // Checked before the timing: the bound is worked out from the bytes received, and a reply cut
    // short would lower it.
    QCOMPARE(reply.count('\r'), lines);

    // A lower bound only: the line may be slower, never faster.
    const auto wire =
        std::chrono::nanoseconds(baud > 0 ? reply.size() * 10 * 1000000000LL / baud : 0);
    // For MA001 at 4800 the reply is 35 bytes with its carriage return: 350 bits, or about 72.9
    // ms.
    QVERIFY2(took >= std::chrono::milliseconds(latency) + wire,
             QByteArray::number(std::chrono::duration<double, std::milli>(took).count()));
}

void TestSimWire::acceptedRate_answersOnlyAtThatRate_data()
{
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("answered");

    // An accepted rate of 0 takes a line of any speed.
    QTest::newRow("any rate") << 0 << 4800 << true;
    QTest::newRow("the accepted rate") << 9600 << 9600 << true;
    QTest::newRow("faster line") << 9600 << 19200 << false;
    QTest::newRow("slower line") << 9600 << 4800 << false;
}

void TestSimWire::acceptedRate_answersOnlyAtThatRate()
{
    QFETCH(int, accepted);
    QFETCH(int, baud);
    QFETCH(bool, answered);

    QVERIFY(Port->SetRate(baud));
    QCOMPARE(Sim->LineRate(), baud);
    Sim->SetAcceptedRate(accepted);

    QVERIFY(Port->Write("MA007\r"));
    // The command is recorded in every row, also where the rate is refused; only the answer and
    // the channel tell the rows apart.
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands(), QList<QByteArray>({"MA007"}), 3000);
    const QByteArray received = Port->ReadChunk(Clock::now() + ReplyWait);
    if (answered) {
        QCOMPARE(Cut(received, 1, 5), QByteArray("C007 "));
        // CurrentChannel counts from 0, so channel 007 is 6.
        QCOMPARE(Sim->CurrentChannel(), 6);
        return;
    }
    // Noise, and the command was lost in it.
    QVERIFY(!received.isEmpty());
    QVERIFY(!received.contains('\r'));
    for (const char byte : received) {
        // The cast matters where char is signed: a byte such as 0x80 would be negative and fail
        // the comparison.
        QVERIFY2(quint8(byte) >= 0x80, received.toHex().constData());
    }
    QCOMPARE(Sim->CurrentChannel(), 0);

    // The slave keeps its rate; only the scanner's demand is lifted, so the answer shows that the
    // refused command left nothing behind to spoil the next one.
    Sim->SetAcceptedRate(0);
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
}

void TestSimWire::reopenedSlave_isStillAnswered()
{
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
    Port->Close();
    // On Linux the master side reports a hang-up for as long as no slave is open, so a loop that
    // merely polls it again would run without rest.
    QVERIFY2(CpuShareDuring(400ms) < IdleCpuShare, "the server spins with the slave closed");

    Port = std::make_unique<Slave>(Sim->PortName());
    QVERIFY(Port->IsOpen());
    QCOMPARE(Port->Query("SI"), QByteArray("SI BC780XLT,105,200"));
    Port->Close();
    Port = std::make_unique<Slave>(Sim->PortName());
    QCOMPARE(Port->Query("SQ"), QByteArray("+"));
}

void TestSimWire::hangUp_endsTheLineAndLeavesTheThreadIdle()
{
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
    Sim->HangUp();

    pollfd fd{Port->Fd, POLLIN, 0};
    QVERIFY(poll(&fd, 1, 3000) == 1);
    char byte = 0;
    const ssize_t n = read(Port->Fd, &byte, 1);
    // Linux ends a hung-up terminal with either end of file or EIO, depending on the moment, so
    // both count.
    QVERIFY2(n == 0 || (n < 0 && errno == EIO), "the slave still reads after the hang-up");

    Sim->SendRaw("ignored\r");
    QVERIFY2(CpuShareDuring(400ms) < IdleCpuShare, "the server spins after the hang-up");

    // Leaves Sim null, which cleanup accepts.
    auto destroyed = std::async(std::launch::async, [this] { Sim.reset(); });
    QVERIFY(destroyed.wait_for(5s) == std::future_status::ready);
}

void TestSimWire::replug_bringsAFreshLineUnderTheStablePath()
{
    const QString stable = Sim->StablePath();
    const QString folder = QFileInfo(stable).path();
    QCOMPARE(QFileInfo(stable).symLinkTarget(), Sim->PortName());
    Sim->Replug(); // while the line is up: nothing changes
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));

    // The new slave opens before the assignment closes the old one, so the line is never without a
    // slave here.
    Port = std::make_unique<Slave>(stable);
    QVERIFY(Port->IsOpen());
    QCOMPARE(Port->Query("SQ"), QByteArray("+"));
    Sim->HangUp();
    // A new QFileInfo for each check, as one object may keep what it read before the link changed.
    QVERIFY(!QFileInfo(stable).isSymLink());
    QVERIFY(!Slave(stable).IsOpen());

    Sim->Replug();
    QCOMPARE(QFileInfo(stable).symLinkTarget(), Sim->PortName());
    Port = std::make_unique<Slave>(stable);
    QVERIFY(Port->IsOpen());
    // Content and record are the simulator's, not the line's: both outlive the re-plug.
    QCOMPARE(Port->Query("MA001"), QByteArray("C001 F01183500 TN DF LN AF RN N012"));
    // One record spans both lines: VR and SQ came before the hang-up, MA001 after it.
    QCOMPARE(Sim->Commands(), QList<QByteArray>({"VR", "SQ", "MA001"}));

    Port.reset();
    Sim.reset();
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(TestSimWire)
#include "tst_simwire.moc"
