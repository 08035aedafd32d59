// Reading the scanner's display: "LCD" and its 41 lines, against the simulated scanner.

#include "tests/LinkRig.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// A full reply of 41 lines: the given ones first, then filler lines of a flag that no test here
// looks at.
QByteArray LcdReply(const QList<QByteArray>& lines)
{
    QByteArray reply;
    for (const QByteArray& line : lines) {
        reply += line + '\r';
    }
    // The filler brings the reply to 41 lines: two given lines get 39 more, and an empty list gets
    // all 41. A shorter reply would make the reading wait for a line that does not come.
    for (int i = int(lines.size()); i < 41; ++i) {
        reply += "DATA +\r";
    }
    return reply;
}

} // namespace

// Each test has a LinkRig of its own, so scripted replies and recorded commands do not carry over.
class TestLcdReading : public QObject {
    Q_OBJECT

private slots:
    void simulatorsDisplay_decodesByKeyword();
    void scriptedReply_data();
    void scriptedReply();
    void silentScanner_costsOneWait_andChangesNothing();
    void partReply_setsWhatCame();
    void extraLines_areSkippedByTheNextCommand();
};

void TestLcdReading::simulatorsDisplay_decodesByKeyword()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Each text is 16 characters wide. The blanks at its ends and the angle brackets have to come
    // back unchanged.
    rig.Sim.SetLcdLines(" 118.3500 AM    ", "<b>Tower</b>    ");
    TLCD lcd;
    link.ReadLcd(lcd);
    QCOMPARE(lcd.LineText[0], QByteArray(" 118.3500 AM    "));
    QCOMPARE(lcd.LineText[1], QByteArray("<b>Tower</b>    "));
    // The whole display costs one command, not one for each line.
    QCOMPARE(rig.Sim.Commands(), QList<QByteArray>{"LCD"});
    QVERIFY(!link.Echo());
}

void TestLcdReading::scriptedReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<bool>("p");
    QTest::addColumn<bool>("line");
    QTest::addColumn<bool>("fdot");
    QTest::addColumn<QByteArray>("chn");
    // Lines are recognised by their keyword, whatever their place or case. The brackets are
    // removed, but the blanks inside them stay.
    QTest::newRow("any order, case ignored")
        << LcdReply({"line1 [ A  B ]", "CHN [012]", "p +", "FDOT +"}) << QByteArray(" A  B ")
        << true << false << true << QByteArray("012");
    // A bare LINE must not be taken for LINE1 or LINE2. The reply has no LINE1, so the first text
    // keeps its old value.
    QTest::newRow("LINE is the flag, not the text")
        << LcdReply({"LINE +", "LINE2 [x]"}) << QByteArray("keep") << false << true << false
        << QByteArray("keep");
    // Both keywords set the same field, and the later line decides: + and then - gives false.
    QTest::newRow("FREQ after FDOT wins") << LcdReply({"FDOT +", "FREQ -"}) << QByteArray("keep")
                                          << false << false << false << QByteArray("keep");
    // A flag without a sign reads as off, and a CHN without brackets gives an empty text instead
    // of keeping the old one.
    QTest::newRow("keyword alone and unbracketed CHN")
        << LcdReply({"P", "CHN 012"}) << QByteArray("keep") << false << false << false
        << QByteArray();
}

void TestLcdReading::scriptedReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, line1);
    QFETCH(bool, p);
    QFETCH(bool, line);
    QFETCH(bool, fdot);
    QFETCH(QByteArray, chn);
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetReply("LCD", reply);
    TLCD lcd;
    // The marker tells a field that was left alone from one that was set to empty.
    lcd.LineText[0] = "keep";
    lcd.CHN = "keep";
    link.ReadLcd(lcd);
    QCOMPARE(lcd.LineText[0], line1);
    QCOMPARE(lcd.P, p);
    QCOMPARE(lcd.LINE, line);
    QCOMPARE(lcd.FDOT, fdot);
    QCOMPARE(lcd.CHN, chn);
    QVERIFY(!lcd.SCAN && !lcd.HOLD && lcd.BAR.isEmpty());
}

void TestLcdReading::silentScanner_costsOneWait_andChangesNothing()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetSilent(true);
    TLCD lcd;
    // Filled beforehand, so that a reading without any reply would show if it cleared something.
    lcd.LineText = {"one", "two"};
    lcd.SCAN = true;
    QElapsedTimer clock;
    clock.start();
    link.ReadLcd(lcd);
    // Forty-one reply waits would be 41 times the time-out; the reading gives up after the first.
    QVERIFY(clock.elapsed() < 2 * link.ReplyTimeout().count());
    QCOMPARE(lcd.LineText[0], QByteArray("one"));
    QCOMPARE(lcd.LineText[1], QByteArray("two"));
    QVERIFY(lcd.SCAN);
}

void TestLcdReading::partReply_setsWhatCame()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Only 3 of the 41 lines come. They count although the reading then runs into its time-out,
    // and the second text stays as it was.
    rig.Sim.SetReply("LCD", "SCAN +\rLINE1 [first]\rBNK A\r");
    TLCD lcd;
    lcd.LineText[1] = "old second";
    link.ReadLcd(lcd);
    QVERIFY(lcd.SCAN);
    QCOMPARE(lcd.LineText[0], QByteArray("first"));
    QCOMPARE(lcd.BNK, QByteArray("A"));
    QCOMPARE(lcd.LineText[1], QByteArray("old second"));
}

void TestLcdReading::extraLines_areSkippedByTheNextCommand()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // The reply has 43 lines and the reading takes 41, which leaves two unread.
    rig.Sim.SetReply("LCD", LcdReply({}) + "EXTRA1\rEXTRA2\r");
    TLCD lcd;
    link.ReadLcd(lcd);
    // Without skipping the leftovers, the answer to this command would be "EXTRA1".
    QCOMPARE(link.Query("SQ", false), QByteArray("+"));
}

QTEST_GUILESS_MAIN(TestLcdReading)
#include "tst_lcdreading.moc"
