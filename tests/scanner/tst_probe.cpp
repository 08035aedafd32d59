// The search for the scanner: how long one try waits, the order of the rates, what counts as an
// answer, the rate a garbled answer points to, and the search itself against the simulated
// scanner set to one rate, slow to answer, silent, gone in the middle, or cancelled.

#include "scanner/BC780XLTUnit.h"
#include "scanner/ErrorReport.h"
#include "scanner/ScannerProbe.h"
#include "sim/SimScanner.h"
#include "tests/LinkRig.h"
#include "tests/OpenDevices.h"
#include "tests/QuickProbe.h"

#include <QTest>
#include <QTimer>

namespace {

// In rising order, unlike the search's own: most tests pass it through ProbeRates, which puts 9600
// first, while the cancel test hands it over as it is and so begins at 300 and 600.
const QList<qint32> DialogRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The paced test does not call this, as it needs a real rate where this sets 0.
void Still(sim::SimScanner& sim)
{
    sim.SetBaudRate(0);
    sim.SetLive(false);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for the slot of the same name without it, so the two must be renamed together. The first four
// pairs check the rules of the search without a port: wait, order, reading, next rate. The others
// run TScannerProbe::Find against sim::SimScanner and check what was found, the rates recorded,
// the commands the simulator heard and whether the port was closed again.
class TestProbe : public QObject {
    Q_OBJECT

private slots:
    void probeTime_coversCommandAndReply_andStaysAFractionOfTheReplyWait_data();
    void probeTime_coversCommandAndReply_andStaysAFractionOfTheReplyWait();
    void probeRates_putTheLikelyOnesFirst_data();
    void probeRates_putTheLikelyOnesFirst();
    void reading_takesOnlyAnSiLine_andTellsGarbledBytes_data();
    void reading_takesOnlyAnSiLine_andTellsGarbledBytes();
    void nextRate_isTheOneAGarbledAnswerPointsTo_farFromTheLikelyOnes_data();
    void nextRate_isTheOneAGarbledAnswerPointsTo_farFromTheLikelyOnes();

    void scannerAtAnotherRate_isFoundThere_afterOnlySI();
    void scannerAtAnyRate_isTriedNextWhereItsGarbledAnswerPoints_data();
    void scannerAtAnyRate_isTriedNextWhereItsGarbledAnswerPoints();
    void garbledAnswerAtTheScannersPace_isWaitedOut_andPointsToItsRate_data();
    void garbledAnswerAtTheScannersPace_isWaitedOut_andPointsToItsRate();
    void slowScanner_isFoundAtItsRate_neverAtAnother_data();
    void slowScanner_isFoundAtItsRate_neverAtAnother();
    void silentScanner_givesNothing_afterEveryRate_andThePortIsClosed();
    void missingPort_isAFailure_andTheNextPortIsTried();
    void deviceGoneInATry_isAFailureWithoutABox_andTheNextPortIsTried();
    void cancel_inTheMiddle_endsTheSearchAtOnce();
};

void TestProbe::probeTime_coversCommandAndReply_andStaysAFractionOfTheReplyWait_data()
{
    QTest::addColumn<qint32>("baud");
    for (qint32 baud : DialogRates) {
        QTest::newRow(qPrintable(QString::number(baud))) << baud;
    }
}

void TestProbe::probeTime_coversCommandAndReply_andStaysAFractionOfTheReplyWait()
{
    QFETCH(qint32, baud);
    // "SI" and its CR out, "SI BC780XLT,105,200" and its CR back, ten bits a character.
    const qint64 onTheLine = (3 + 20) * 10 * 1000 / baud;
    // At 300 baud the 23 characters take 766 ms, so the wait must exceed 866 ms. At 9600 they take
    // 23 ms, and anything over 123 ms will do.
    const auto time = ProbeTime(baud);
    QVERIFY2(time.count() > onTheLine + 100, qPrintable(QString::number(time.count())));
    // The upper bound is the same for every rate, so 300 baud is the tight case: more than 866 ms
    // has to fit into three fifths of the reply timeout.
    QVERIFY2(time <= ReplyTimeoutDefault * 3 / 5, qPrintable(QString::number(time.count())));
}

void TestProbe::probeRates_putTheLikelyOnesFirst_data()
{
    QTest::addColumn<QList<qint32>>("offered");
    QTest::addColumn<QList<qint32>>("order");
    // 2400 and 38400 are both a factor of four from 9600, and the lower one goes first.
    QTest::newRow("the dialog's list")
        << DialogRates
        << QList<qint32>{9600, 19200, 4800, 2400, 38400, 57600, 1200, 115200, 600, 300};
    QTest::newRow("without 4800") << QList<qint32>{2400, 9600, 19200, 38400}
                                  << QList<qint32>{9600, 19200, 2400, 38400};
    // Nearness is a matter of ratio, not difference: 57600 is six times 9600 and 1200 an eighth of
    // it, so 57600 goes first although 1200 is fewer baud away. 115200 is twelve times, 300 a
    // thirty-second part.
    QTest::newRow("the rest, nearest 9600 first")
        << QList<qint32>{300, 115200, 1200, 57600} << QList<qint32>{57600, 1200, 115200, 300};
    // 14400 is nearer to 9600 than 19200 and 4800 are, yet it follows them: the likely rates go
    // before nearness counts. Offered twice, it is tried once.
    QTest::newRow("a rate of its own, twice") << QList<qint32>{19200, 14400, 4800, 14400, 9600}
                                              << QList<qint32>{9600, 19200, 4800, 14400};
    // Zero and negative rates are dropped, so the order may come out empty.
    QTest::newRow("nothing usable") << QList<qint32>{0, -1} << QList<qint32>{};
}

void TestProbe::probeRates_putTheLikelyOnesFirst()
{
    QFETCH(QList<qint32>, offered);
    QFETCH(QList<qint32>, order);
    QCOMPARE(ProbeRates(offered), order);
}

void TestProbe::reading_takesOnlyAnSiLine_andTellsGarbledBytes_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("model"); // empty: no answer
    QTest::addColumn<bool>("garbled");
    using Chunks = QList<QByteArray>;
    QTest::newRow("answer") << Chunks{"SI BC780XLT,105,200\r"} << QByteArray("BC780XLT") << false;
    QTest::newRow("answer in pieces, after a line feed")
        << Chunks{"\nSI BC7", "80XLT,1", "05,200\r"} << QByteArray("BC780XLT") << false;
    // The word GARBLED is plain text here. Only the byte values decide, so the flag stays false.
    QTest::newRow("a line that is no answer, then the answer")
        << Chunks{"#?GARBLED 12500\rSI BC785D,110,100\r"} << QByteArray("BC785D") << false;
    QTest::newRow("no answer but a refusal") << Chunks{"ERR\r"} << QByteArray() << false;
    // A line counts only once its carriage return has come; until then it might still be cut
    // short.
    QTest::newRow("text without its carriage return")
        << Chunks{"SI BC780XLT,105,200"} << QByteArray() << false;
    QTest::newRow("bytes of another rate") << Chunks{"\xf3\x9e", "\xfe"} << QByteArray() << true;
    // Control bytes count as garbled as well as those above 0x7f, except the carriage return and
    // line feed that frame a line.
    QTest::newRow("a control byte") << Chunks{"S\x01"} << QByteArray() << true;
    // The space after \x90 belongs in the literal: without it the hex escape would swallow the 80
    // that follows. One such byte within the line is enough to refuse the model.
    QTest::newRow("another rate's bytes inside the line")
        << Chunks{"SI BC7\x90 80XLT,105,200\r"} << QByteArray() << true;
    // A slow scanner's late answers to tries at other rates come before its answer to this one.
    QTest::newRow("another rate's bytes, then the answer")
        << Chunks{"\xf3\x9e\xfe", "SI BC780XLT,105,200\r"} << QByteArray("BC780XLT") << true;
}

void TestProbe::reading_takesOnlyAnSiLine_andTellsGarbledBytes()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, model);
    QFETCH(bool, garbled);
    TProbeReading reading;
    // One reading takes all the chunks in turn, so both a half-finished line and the garbled flag
    // must carry over from one to the next. In the last row the flag is still set after a good
    // answer has followed.
    for (const QByteArray& chunk : chunks) {
        reading.Take(chunk);
    }
    QCOMPARE(reading.Model().value_or(QByteArray()), model);
    // The comparison above cannot tell a missing model from an empty one; this one can.
    QCOMPARE(reading.Model().has_value(), !model.isEmpty());
    QCOMPARE(reading.Garbled(), garbled);
}

void TestProbe::nextRate_isTheOneAGarbledAnswerPointsTo_farFromTheLikelyOnes_data()
{
    QTest::addColumn<QList<qint32>>("untried");
    QTest::addColumn<qint32>("baud");
    QTest::addColumn<int>("bytes"); // 0: nothing garbled came
    QTest::addColumn<double>("spanMs");
    QTest::addColumn<qint32>("next");
    // Without 9600 the order begins 19200, 4800, 2400, 38400, which is what remains after a first
    // try at 9600.
    QList<qint32> afterFactory = ProbeRates(DialogRates);
    afterFactory.removeOne(9600);
    // "ERR" and its carriage return from a scanner at 1200 baud last 33 ms on the line.
    QTest::newRow("1200 read at 9600, byte after byte")
        << afterFactory << 9600 << 32 << 32.3 << 1200;
    // Four bytes would last only 4 ms at 9600, so here the span has to tell: 25 ms is three
    // characters of 8.3 ms each at 1200 baud.
    QTest::newRow("1200 read at 9600, a byte now and then")
        << afterFactory << 9600 << 4 << 25.0 << 1200;
    // With no span to go by, the number of bytes tells: 32 bytes of ten bits last 33 ms at 9600,
    // as long as four characters at 1200.
    QTest::newRow("1200 read at 9600, handed over at once")
        << afterFactory << 9600 << 32 << 0.0 << 1200;
    // Eight bytes at 600 baud last 133 ms, which is four characters at 300. The list puts 300
    // last, so taking the next in order would fail here.
    QTest::newRow("300 read at 600")
        << QList<qint32>{1200, 115200, 300} << 600 << 8 << 116.7 << 300;
    QTest::newRow("faster than 9600: one byte") << afterFactory << 9600 << 1 << 0.0 << 38400;
    // Eight bytes at 9600 last 8.3 ms, four characters at 4800. The answer does point to 4800, but
    // 19200 keeps its place ahead of it.
    QTest::newRow("4800, near the likely rates: their order stands")
        << afterFactory << 9600 << 8 << 7.3 << 19200;
    QTest::newRow("nothing garbled: the order stands") << afterFactory << 9600 << 0 << 0.0 << 19200;
    // 600 and 2400 are as near; 2400 comes first in the order.
    QTest::newRow("the rate pointed to, tried already")
        << QList<qint32>{2400, 38400, 57600, 115200, 600, 300} << 9600 << 32 << 0.0 << 2400;
}

void TestProbe::nextRate_isTheOneAGarbledAnswerPointsTo_farFromTheLikelyOnes()
{
    QFETCH(QList<qint32>, untried);
    QFETCH(qint32, baud);
    QFETCH(int, bytes);
    QFETCH(double, spanMs);
    QFETCH(qint32, next);
    const auto span = std::chrono::nanoseconds(qint64(spanMs * 1e6));
    // Both steps are checked as one: GarbledRate turns the bytes and their span into a hint, and
    // NextProbeRate picks from the untried rates by that hint or, failing one, by their order.
    QCOMPARE(NextProbeRate(untried, GarbledRate(baud, bytes, span)), next);
}

void TestProbe::scannerAtAnotherRate_isFoundThere_afterOnlySI()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetAcceptedRate(4800);
    // A line that is no answer to "SI" comes first at that rate, and is passed over.
    sim.SetStrayLine(1);
    const int before = OpenDescriptors(sim.PortName());

    TScannerProbe probe;
    QList<qint32> tried;
    probe.OnProgress = [&](const QString&, qint32 baud, int, int) { tried << baud; };
    const std::optional<TProbeFound> found = probe.Find({sim.PortName()}, ProbeRates(DialogRates));

    QVERIFY(found);
    QCOMPARE(found->Port, sim.PortName());
    QCOMPARE(found->BaudRate, 4800);
    QCOMPARE(found->Model, QByteArray("BC780XLT"));
    // The garbled answer at 9600 points near the likely rates, so 19200 still comes before 4800.
    QCOMPARE(tried, (QList<qint32>{9600, 19200, 4800}));
    QVERIFY(probe.Failures().isEmpty());
    // The probe still exists here, so it is Find that must have closed the port, not the
    // destructor.
    QCOMPARE(OpenDescriptors(sim.PortName()), before);
    // The rate that answered was asked twice.
    QCOMPARE(HeardBefore(sim), Repeated("SI", 4));
}

void TestProbe::scannerAtAnyRate_isTriedNextWhereItsGarbledAnswerPoints_data()
{
    QTest::addColumn<int>("accepted");
    QTest::addColumn<QList<qint32>>("tried");
    QTest::newRow("1200") << 1200 << QList<qint32>{9600, 1200};
    QTest::newRow("2400") << 2400 << QList<qint32>{9600, 2400};
    // In the plain order 300 would be the tenth try; the hints make it the third.
    QTest::newRow("300, by way of 600") << 300 << QList<qint32>{9600, 600, 300};
    QTest::newRow("4800, after the likely 19200") << 4800 << QList<qint32>{9600, 19200, 4800};
    QTest::newRow("38400") << 38400 << QList<qint32>{9600, 38400};
    QTest::newRow("57600, by way of 38400") << 57600 << QList<qint32>{9600, 38400, 57600};
    // One hint is not enough for the fastest rates: 9600 leads only to 38400, and the garbled
    // answer there leads on. Found in the third try instead of the eighth.
    QTest::newRow("115200, by way of 38400") << 115200 << QList<qint32>{9600, 38400, 115200};
}

void TestProbe::scannerAtAnyRate_isTriedNextWhereItsGarbledAnswerPoints()
{
    QFETCH(int, accepted);
    QFETCH(QList<qint32>, tried);
    sim::SimScanner sim;
    Still(sim);
    sim.SetAcceptedRate(accepted);

    TScannerProbe probe;
    const std::optional<TProbeFound> found = probe.Find({sim.PortName()}, ProbeRates(DialogRates));

    // No row uses 0, so a search that finds nothing fails here without the empty optional being
    // read.
    QCOMPARE(found ? found->BaudRate : 0, accepted);
    QCOMPARE(probe.Tried().size(), 1);
    QCOMPARE(probe.Tried()[0].Rates, tried);
    // The rate that answered was asked twice.
    QCOMPARE(HeardBefore(sim), Repeated("SI", int(tried.size()) + 1));
}

void TestProbe::garbledAnswerAtTheScannersPace_isWaitedOut_andPointsToItsRate_data()
{
    QTest::addColumn<int>("pace");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint32>("next");
    // Read faster than the scanner speaks, a garbled byte comes for each of its characters, as
    // far apart as they are: further than a character and the margin at the rate tried.
    QTest::newRow("1200, a byte for each character") << 1200 << 4 << 1200;
    // A character lasts 33 ms at 300 baud, so the four take 133 ms. Were the try cut off after the
    // first byte, the answer would look like the single byte of a fast scanner.
    QTest::newRow("300, a byte for each character") << 300 << 4 << 300;
    QTest::newRow("2400, a byte for each character") << 2400 << 4 << 2400;
    QTest::newRow("4800, near the likely rates: their order stands") << 4800 << 4 << 19200;
    QTest::newRow("faster than 9600: one byte") << 115200 << 1 << 38400;
}

void TestProbe::garbledAnswerAtTheScannersPace_isWaitedOut_andPointsToItsRate()
{
    QFETCH(int, pace);
    QFETCH(int, bytes);
    QFETCH(qint32, next);
    sim::SimScanner sim;
    sim.SetLive(false);
    // Hears the command and answers at its own pace, garbled at every rate tried.
    sim.SetBaudRate(pace);
    // 0x80 is no plain text, so each byte counts as garbled and no line can form.
    sim.SetReply("SI", QByteArray(bytes, '\x80'));

    TScannerProbe probe;
    // The first two rates are all that matters. Cancelling from within the callback stops the
    // third try before its rate is recorded, which is why Tried holds exactly two below.
    probe.OnProgress = [&probe](const QString&, qint32, int attempt, int) {
        if (attempt == 3) {
            probe.Cancel();
        }
    };
    probe.Find({sim.PortName()}, ProbeRates(DialogRates));

    QCOMPARE(probe.Tried().size(), 1);
    QCOMPARE(probe.Tried()[0].Rates, (QList<qint32>{9600, next}));
}

void TestProbe::slowScanner_isFoundAtItsRate_neverAtAnother_data()
{
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("found"); // 0: not found
    QTest::addColumn<QList<qint32>>("patient");
    // The quick round comes first and misses the late answer. The patient one then starts with the
    // chosen rate and goes on to the factory's.
    QTest::newRow("the factory's 9600") << 9600 << 9600 << QList<qint32>{19200, 9600};
    QTest::newRow("19200, the one chosen") << 19200 << 19200 << QList<qint32>{19200};
    // Too slow for a quick try, and not among the rates that are tried patiently.
    QTest::newRow("4800") << 4800 << 0 << QList<qint32>{19200, 9600};
}

// With a quick wait shorter than the latency, the answer to one rate's command arrives while
// another rate is being tried. Crediting it to that other rate would report a wrong one; the 4800
// row therefore expects nothing rather than a neighbour.
void TestProbe::slowScanner_isFoundAtItsRate_neverAtAnother()
{
    QFETCH(int, accepted);
    QFETCH(int, found);
    QFETCH(QList<qint32>, patient);
    sim::SimScanner sim;
    Still(sim);
    sim.SetAcceptedRate(accepted);
    // Later than any quick try waits at these rates: each answer comes in a later try.
    sim.SetLatency(std::chrono::milliseconds(400));
    const QList<qint32> rates = ProbeRates({2400, 4800, 9600, 19200});

    // Longer than the 400 ms latency, so that a patient try can hear the answer.
    TScannerProbe probe(std::chrono::milliseconds(1000));
    QList<qint32> patientTries;
    probe.OnProgress = [&](const QString&, qint32 baud, int, int) {
        // Patient must already be true when progress is reported for the first patient try, or
        // that rate would be missing from the list.
        if (probe.Patient()) {
            patientTries << baud;
        }
    };
    const std::optional<TProbeFound> result =
        probe.Find({sim.PortName()}, rates, PatientRates(19200));

    QCOMPARE(result ? result->BaudRate : 0, found);
    QVERIFY(probe.Failures().isEmpty());
    QCOMPARE(patientTries, patient);
    QCOMPARE(probe.Tried().size(), 1);
    // The patient tries repeat rates already recorded and do not add them a second time.
    QCOMPARE(probe.Tried()[0].Rates, rates);
}

void TestProbe::silentScanner_givesNothing_afterEveryRate_andThePortIsClosed()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetSilent(true);
    const int before = OpenDescriptors(sim.PortName());
    // Named so that it lasts until the test ends; an unnamed temporary would be gone before the
    // search begins.
    const TQuickProbeTries quick;

    TScannerProbe probe;
    QList<qint32> tried;
    int lastAttempt = 0;
    // A failed QCOMPARE in here returns from the callback only: the test is marked as failed, but
    // the search runs on.
    probe.OnProgress = [&](const QString& port, qint32 baud, int attempt, int attempts) {
        QCOMPARE(port, sim.StablePath());
        QCOMPARE(attempts, DialogRates.size());
        QCOMPARE(attempt, lastAttempt + 1);
        if (attempt > 1) {
            // Open from the first try on: the count sees an open port.
            QCOMPARE(OpenDescriptors(sim.PortName()), before + 1);
        }
        lastAttempt = attempt;
        tried << baud;
    };
    const std::optional<TProbeFound> found =
        probe.Find({sim.StablePath()}, ProbeRates(DialogRates));

    QVERIFY(!found);
    QVERIFY(!probe.Cancelled());
    QVERIFY(!probe.Running());
    QCOMPARE(tried, ProbeRates(DialogRates));
    QVERIFY(probe.Failures().isEmpty());
    QCOMPARE(probe.Tried().size(), 1);
    QCOMPARE(probe.Tried()[0].Rates, ProbeRates(DialogRates));
    QCOMPARE(OpenDescriptors(sim.PortName()), before);
    // One command for each rate: the second asking is for a rate that has answered.
    QCOMPARE(HeardBefore(sim), Repeated("SI", DialogRates.size()));
}

void TestProbe::missingPort_isAFailure_andTheNextPortIsTried()
{
    sim::SimScanner sim;
    Still(sim);
    const QString missing = QStringLiteral("/dev/ttyQuillfernMissing");

    TScannerProbe probe;
    QList<int> attempts;
    probe.OnProgress = [&](const QString&, qint32, int attempt, int) { attempts << attempt; };
    // Two ports at two rates make four attempts. The missing port uses up 1 and 2, so the next
    // port's first try is number 3.
    const std::optional<TProbeFound> found = probe.Find({missing, sim.StablePath()}, {9600, 19200});

    QVERIFY(found);
    QCOMPARE(found->Port, sim.StablePath());
    QCOMPARE(found->BaudRate, 9600);
    // The missing port's second try is never made, and counts as made.
    QCOMPARE(attempts, (QList<int>{1, 3}));
    // The size is checked first because QCOMPARE leaves the test on failure, before the index
    // below could run past the end.
    QCOMPARE(probe.Failures().size(), 1);
    QCOMPARE(probe.Failures()[0].Port, missing);
    QCOMPARE(probe.Failures()[0].Error, QSerialPort::DeviceNotFoundError);
    QVERIFY2(probe.Failures()[0].Text.contains(missing), qPrintable(probe.Failures()[0].Text));
    // Nothing went out on the missing port.
    QCOMPARE(probe.Tried().size(), 1);
    QCOMPARE(probe.Tried()[0].Port, sim.StablePath());
}

void TestProbe::deviceGoneInATry_isAFailureWithoutABox_andTheNextPortIsTried()
{
    QStringList posted;
    SetErrorSink([&posted](const QString& text) { posted << text; });
    sim::SimScanner gone;
    Still(gone);
    // Silent, so that no answer can end the search before the device is gone.
    gone.SetSilent(true);
    sim::SimScanner answering;
    Still(answering);

    TScannerProbe probe;
    probe.OnProgress = [&](const QString& port, qint32, int attempt, int) {
        // The zero timer fires only once control is back in the event loop that Find runs, after
        // the command has gone out. Hanging up directly in the callback would come before the
        // wait.
        if (attempt == 1) {
            QCOMPARE(port, gone.StablePath());
            // Unplugged once the try waits.
            QTimer::singleShot(0, [&gone] { gone.HangUp(); });
        }
    };
    const std::optional<TProbeFound> found =
        probe.Find({gone.StablePath(), answering.PortName()}, {9600, 19200});

    QVERIFY(found);
    QCOMPARE(found->Port, answering.PortName());
    QCOMPARE(probe.Failures().size(), 1);
    QCOMPARE(probe.Failures()[0].Port, gone.StablePath());
    QCOMPARE(probe.Failures()[0].Error, QSerialPort::ResourceError);
    QCOMPARE(probe.Tried()[0].Port, gone.StablePath());
    // 19200 is never tried on the lost port. Its 9600 is recorded, unlike anything on a port that
    // could not be opened, because the command was sent.
    QCOMPARE(probe.Tried()[0].Rates, QList<qint32>{9600});
    // Whatever was posted has been delivered by now: the answering port's try ran the loop.
    QCoreApplication::processEvents();
    QCOMPARE(posted, QStringList());
    SetErrorSink(nullptr);
}

void TestProbe::cancel_inTheMiddle_endsTheSearchAtOnce()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetSilent(true);
    const int before = OpenDescriptors(sim.PortName());
    const TQuickProbeTries quick;

    TScannerProbe probe;
    int attempts = 0;
    probe.OnProgress = [&](const QString&, qint32, int attempt, int) {
        attempts = attempt;
        if (attempt == 2) {
            // Pressed while the second try waits.
            QTimer::singleShot(0, [&probe] { probe.Cancel(); });
        }
    };
    // The list goes in unsorted, so the tries are at 300 and 600 baud, the slowest there are.
    const std::optional<TProbeFound> found = probe.Find({sim.PortName()}, DialogRates);

    QVERIFY(!found);
    // This tells a cancelled search from one that ran through all rates in vain; both return
    // nothing.
    QVERIFY(probe.Cancelled());
    QCOMPARE(attempts, 2);
    QCOMPARE(OpenDescriptors(sim.PortName()), before);
    // The second command was already out when the cancel came, and no third followed.
    QCOMPARE(HeardBefore(sim), Repeated("SI", 2));
}

// Supplies a QCoreApplication, whose event loop the timers and the serial port need, and no
// display. The moc include below is needed because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
