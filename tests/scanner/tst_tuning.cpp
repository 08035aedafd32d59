// The link's two tuning operations against the simulated scanner: what goes on the line, and
// which answers count as taken.

#include "tests/LinkRig.h"

#include <QTest>

using namespace std::chrono_literals;
using Lines = QList<QByteArray>;

namespace {

// Short enough that a silent scanner costs little, far above the simulator's answer time.
constexpr std::chrono::milliseconds ShortTimeout = 400ms;

} // namespace

// Checks what TuneToFrequency and TuneToChannel put on the line and which answers make them return
// true. A row's answer is scripted on the simulator, except that an empty one leaves the simulator
// to reply by itself and the byte 0x01 stands for silence. Each test builds its own LinkRig; the
// row-driven ones clear the simulator's record before tuning, so that Commands() holds the tuning
// command alone.
class TestTuning : public QObject {
    Q_OBJECT

private slots:
    void frequency_sendsEightDigitsAndTakesOkAlone_data();
    void frequency_sendsEightDigitsAndTakesOkAlone();
    void frequency_beyondEightDigits_sendsNothing();
    void channel_isTakenWhenTheChannelAnswers_data();
    void channel_isTakenWhenTheChannelAnswers();
};

void TestTuning::frequency_sendsEightDigitsAndTakesOkAlone_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: the simulator's own
    QTest::addColumn<quint32>("steps");
    QTest::addColumn<bool>("taken");
    QTest::newRow("in band") << QByteArray() << quint32(1625500) << true;
    // At 10000 steps per MHz this is 550 MHz, where the scanner has no band; 1625500 is 162.55
    // MHz.
    QTest::newRow("out of band") << QByteArray() << quint32(5500000) << false;
    QTest::newRow("ERR") << QByteArray("ERR\r") << quint32(1625500) << false;
    QTest::newRow("no answer") << QByteArray("\x01") << quint32(1625500) << false;
    // A line that is no answer to RF must be passed over, not taken as a refusal.
    QTest::newRow("stray line, then OK")
        << QByteArray("S000 F01183500\rOK\r") << quint32(1625500) << true;
}

void TestTuning::frequency_sendsEightDigitsAndTakesOkAlone()
{
    QFETCH(QByteArray, answer);
    QFETCH(quint32, steps);
    QFETCH(bool, taken);
    LinkRig rig;
    TBC780XLT link(&rig.Port, &rig.Panel, ShortTimeout);
    rig.Sim.ClearReceived();
    // Padded with zeros to eight digits: 1625500 goes out as RF01625500.
    const QByteArray command = "RF" + QByteArray::number(steps).rightJustified(8, '0');
    if (!answer.isEmpty()) {
        // An empty scripted reply makes the simulator stay silent, so the link runs into
        // ShortTimeout.
        rig.Sim.SetReply(command, answer == "\x01" ? QByteArray() : answer);
    }

    QCOMPARE(link.TuneToFrequency(steps), taken);
    QCOMPARE(rig.Sim.Commands(), Lines{command});
    if (answer.isEmpty()) {
        // Checked only when the simulator answered by itself. Out of band both sides must be
        // false: refused, and the frequency not taken over.
        QCOMPARE(rig.Sim.Frequency() == steps, taken);
    }
}

void TestTuning::frequency_beyondEightDigits_sendsNothing()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // The smallest number with nine digits, one above the largest that fits the command.
    QVERIFY(!link.TuneToFrequency(100000000));
    // The next command is the first thing the scanner hears.
    link.ReadFirmwareVersion();
    QCOMPARE(rig.Sim.Commands(), Lines{"VR"});
}

void TestTuning::channel_isTakenWhenTheChannelAnswers_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: the simulator's own
    QTest::addColumn<bool>("taken");
    QTest::newRow("the channel's reading") << QByteArray() << true;
    QTest::newRow("NG") << QByteArray("NG\r") << false;
    // A well-formed reading, but of 006: the number has to match the channel asked for.
    QTest::newRow("another channel's reading")
        << QByteArray("C006 F01183500 TF DN LF AF RF N000\r") << false;
    QTest::newRow("no answer") << QByteArray("\x01") << false;
}

void TestTuning::channel_isTakenWhenTheChannelAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, taken);
    LinkRig rig;
    TBC780XLT link(&rig.Port, &rig.Panel, ShortTimeout);
    rig.Sim.ClearReceived();
    if (!answer.isEmpty()) {
        rig.Sim.SetReply("MA005", answer == "\x01" ? QByteArray() : answer);
    }

    QCOMPARE(link.TuneToChannel("005"), taken);
    QCOMPARE(rig.Sim.Commands(), Lines{"MA005"});
    if (answer.isEmpty()) {
        // The simulator counts channels from 0, so channel 005 is index 4.
        QCOMPARE(rig.Sim.CurrentChannel(), 4);
    }
}

QTEST_GUILESS_MAIN(TestTuning)
#include "tst_tuning.moc"
