// The simulated scanner's replies over a real pseudo-terminal: each layout at the positions the
// program reads, and the effect of the commands that change the radio.

#include "SimRig.h"

#include <QtTest>

// Talks to a simulated scanner as a serial program would, by writing commands to the pty and
// checking the bytes that come back. Each data function fills a table of rows, and the test
// function of the same name runs once per row against the fixture that init() has just built. Some
// tests only read replies. Others change the radio through a command or through a setter on Sim,
// then confirm the change from the other side, so that the wire and the object must agree. The
// expected values depend on the channels and pinned signal of that fixture.
class TestSimReplies : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for data-driven ones
    // around each row, so a row that retunes the radio or changes the banks can't affect the next.
    void init();
    void cleanup();

    void reply_hasFieldsAtTheirPositions_data();
    void reply_hasFieldsAtTheirPositions();
    void lcd_answersFortyOneKeywordLines();
    void lcd_showsTheCurrentChannel_data();
    void lcd_showsTheCurrentChannel();
    void pinnedLcdLines_areShownSixteenWide();
    void pinnedSignal_showsInSgAndSq_data();
    void pinnedSignal_showsInSgAndSq();
    void sbWithLetters_setsTheActiveBanks_data();
    void sbWithLetters_setsTheActiveBanks();
    void maWithNumber_tunesTheScanner();
    void rf_tunesToTheFrequencyUntilAChannelIsChosen_data();
    void rf_tunesToTheFrequencyUntilAChannelIsChosen();

private:
    // Sim is declared before Port, so Port is destroyed first even if cleanup() did not run.
    std::unique_ptr<sim::SimScanner> Sim;
    std::unique_ptr<Slave> Port;
};

// A still scanner with known channels, tuned to channel 001, lines unpaced unless a test says.
void TestSimReplies::init()
{
    // The port can be opened only once Sim exists, because Sim supplies the name of the pty.
    Sim = KnownScanner();
    Port = std::make_unique<Slave>(Sim->PortName());
    QVERIFY(Port->IsOpen());
    // This query does two jobs: it tunes to channel 001, on which the SG, SQ and LCD rows rely,
    // and it proves that the line answers before a test starts. ClearReceived() then takes the
    // query out of the record.
    QCOMPARE(Port->Query("MA001").left(4), QByteArray("C001"));
    Sim->ClearReceived();
}

void TestSimReplies::cleanup()
{
    // The slave end is closed while the scanner that serves the other end is still alive.
    Port.reset();
    Sim.reset();
}

void TestSimReplies::reply_hasFieldsAtTheirPositions_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("expected");

    // Positions are counted from 1 and both ends are included: in "SI BC780XLT,105,200" the model
    // is 4 to 11, eight characters. A last of -1 takes the rest of the line, which also proves
    // that nothing follows the field.
    QTest::newRow("SI prefix") << QByteArray("SI") << 1 << 3 << QByteArray("SI ");
    QTest::newRow("SI model") << QByteArray("SI") << 4 << 11 << QByteArray("BC780XLT");
    QTest::newRow("SI version 1") << QByteArray("SI") << 12 << 15 << QByteArray(",105");
    QTest::newRow("SI version 2") << QByteArray("SI") << 16 << -1 << QByteArray(",200");
    QTest::newRow("VR number") << QByteArray("VR") << 1 << -1 << QByteArray("VR1.07");
    QTest::newRow("SG prefix") << QByteArray("SG") << 1 << 1 << QByteArray("S");
    QTest::newRow("SG level") << QByteArray("SG") << 2 << 4 << QByteArray("159");
    QTest::newRow("SG frequency") << QByteArray("SG") << 5 << -1 << QByteArray(" F01183500");
    QTest::newRow("SQ squelched") << QByteArray("SQ") << 1 << -1 << QByteArray("+");
    QTest::newRow("SB active banks") << QByteArray("SB") << 1 << -1 << QByteArray("SB ACD");

    QTest::newRow("bare MA number") << QByteArray("MA") << 1 << 4 << QByteArray("C001");
    // This row fixes the whole line and the ones below it pick out single fields: digits at 7 to
    // 14, flag letters at 17, 20, 23, 26 and 29, tone from 32. MA002 expects the opposite letter
    // at each flag position, so a swapped or shifted flag fails in one of the two.
    QTest::newRow("MA001 whole") << QByteArray("MA001") << 1 << -1
                                 << QByteArray("C001 F01183500 TN DF LN AF RN N012");
    QTest::newRow("MA001 number") << QByteArray("MA001") << 2 << 4 << QByteArray("001");
    QTest::newRow("MA001 frequency") << QByteArray("MA001") << 7 << 14 << QByteArray("01183500");
    QTest::newRow("MA001 trunk") << QByteArray("MA001") << 17 << 17 << QByteArray("N");
    QTest::newRow("MA001 flag20") << QByteArray("MA001") << 20 << 20 << QByteArray("F");
    QTest::newRow("MA001 lockout") << QByteArray("MA001") << 23 << 23 << QByteArray("N");
    QTest::newRow("MA001 att") << QByteArray("MA001") << 26 << 26 << QByteArray("F");
    QTest::newRow("MA001 rec") << QByteArray("MA001") << 29 << 29 << QByteArray("N");
    QTest::newRow("MA001 tone") << QByteArray("MA001") << 32 << -1 << QByteArray("012");
    QTest::newRow("MA002 zero MHz") << QByteArray("MA002") << 7 << 14 << QByteArray("00000000");
    QTest::newRow("MA002 trunk") << QByteArray("MA002") << 17 << 17 << QByteArray("F");
    QTest::newRow("MA002 flag20") << QByteArray("MA002") << 20 << 20 << QByteArray("N");
    QTest::newRow("MA002 lockout") << QByteArray("MA002") << 23 << 23 << QByteArray("F");
    QTest::newRow("MA002 att") << QByteArray("MA002") << 26 << 26 << QByteArray("N");
    QTest::newRow("MA002 rec") << QByteArray("MA002") << 29 << 29 << QByteArray("F");
    QTest::newRow("MA002 tone") << QByteArray("MA002") << 32 << -1 << QByteArray("143");
    QTest::newRow("MA500 number") << QByteArray("MA500") << 1 << 4 << QByteArray("C500");
    QTest::newRow("MA500 1300 MHz") << QByteArray("MA500") << 7 << 14 << QByteArray("13000000");
    // The blanks on both sides are part of the expected text, so a frequency that grew past eight
    // digits would fail here. Memory replies show this value as stored, although RF refuses the
    // same number below.
    QTest::newRow("MA499 above 1300 MHz")
        << QByteArray("MA499") << 5 << 15 << QByteArray(" F13000001 ");

    QTest::newRow("BA beep on") << QByteArray("BA C 001") << 1 << -1 << QByteArray("BAN C001");
    QTest::newRow("BA beep off") << QByteArray("BA C 002") << 3 << 3 << QByteArray("F");
    // The head takes nine characters for a channel and seven for a bank, so the text starts at 10
    // or at 8. It fills sixteen characters, with blanks added on the right: "Tower" is 5 + 11.
    QTest::newRow("TA C head") << QByteArray("TA C 001") << 1 << 9 << QByteArray("TA C 001 ");
    QTest::newRow("TA C padded text")
        << QByteArray("TA C 001") << 10 << -1 << QByteArray("Tower") + Blanks(11);
    QTest::newRow("TA C empty text") << QByteArray("TA C 002") << 10 << -1 << Blanks(16);
    QTest::newRow("TA C full text")
        << QByteArray("TA C 500") << 10 << -1 << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("TA B head") << QByteArray("TA B A") << 1 << 7 << QByteArray("TA B A ");
    QTest::newRow("TA B padded name")
        << QByteArray("TA B A") << 8 << -1 << QByteArray("Air Band") + Blanks(8);
    QTest::newRow("TA B full name")
        << QByteArray("TA B B") << 8 << -1 << QByteArray("Sixteen Chars OK");
    QTest::newRow("PC whole") << QByteArray("PC A") << 1 << -1 << QByteArray("PC A003");
    QTest::newRow("PC other bank") << QByteArray("PC B") << 5 << 7 << QByteArray("001");

    // NG is the answer when the command is known but its argument is not accepted: a number
    // outside 001 to 500 or not three digits long, a letter outside A to J, or a missing blank.
    const QByteArray notGood[] = {
        "MA000", "MA501", "MA01", "MA0001", "MA 01", "MAabc", "BA C 000", "BA C 501", "BA X 001",
        "BAC001", "TA C 501", "TA C 00", "TA B K", "TA B a", "TA X 001", "PC K", "PC a", "PC",
        "PCA", "SB AK", "SB a", "SBA",
        // Outside the bands, or not eight digits.
        "RF00249999", "RF05120001", "RF08059999", "RF09560001", "RF12399999", "RF13000001",
        "RF99999999", "RF1625500", "RF016255000", "RF 1625500", "RF0162550A", "RF"};
    for (const QByteArray& command : notGood) {
        QTest::newRow(("NG " + command).constData()) << command << 1 << -1 << QByteArray("NG");
    }
    // ERR is the answer when the command itself is not known. Case matters, and so does the full
    // word: "SI" is answered, but neither "si" nor "SIX" is.
    const QByteArray unknown[] = {"KEY00", "KEY01", "si", "ma001", "XYZ", "SIX", "LCDX", ""};
    for (const QByteArray& command : unknown) {
        QTest::newRow(("ERR '" + command + "'").constData())
            << command << 1 << -1 << QByteArray("ERR");
    }
}

void TestSimReplies::reply_hasFieldsAtTheirPositions()
{
    QFETCH(QByteArray, command);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QByteArray, expected);

    // A second command right behind shows that the reply is one line with one carriage return
    // and nothing after it.
    QVERIFY(Port->Write(command + "\rVR\r"));
    // If the command under test answered with an additional line, the first two lines would not
    // end in the reply to VR, and the next check would fail.
    const QByteArray received = Port->ReadLines(2);
    QVERIFY2(received.endsWith("\rVR1.07\r"), received.constData());
    QCOMPARE(received.count('\r'), 2);
    QVERIFY(!received.contains('\n'));
    const QByteArray line = received.left(received.indexOf('\r'));
    // The line passed to Cut() has no carriage return, so a field that runs to the end compares
    // against plain text.
    QCOMPARE(Cut(line, first, last), expected);
}

void TestSimReplies::lcd_answersFortyOneKeywordLines()
{
    const QList<QByteArray> keywords = {
        "P",     "E",   "M",    "L",    "BANK", "LIST", "SCAN",  "TRUNK", "FDOT", "N",   "DCS",
        "CTCSS", "AM",  "FM",   "WFM",  "SRCH", "HOLD", "FREQ",  "CHAN",  "PRI",  "DLY", "LOUT",
        "ALPHA", "RMT", "AUTO", "CDOT", "HZ",   "S",    "KLOC",  "ATT",   "LINE", "ALT", "DATA",
        "BAR",   "SMT", "BNK",  "CHN",  "FRQ",  "CTC",  "LINE1", "LINE2"};
    // 41 lines belong to LCD and the 42nd is the reply to VR, which shows that the display ends
    // exactly there.
    QVERIFY(Port->Write("LCD\rVR\r"));
    const QByteArray received = Port->ReadLines(42);
    QVERIFY2(received.endsWith("\rVR1.07\r"), received.constData());
    QVERIFY(!received.contains('\n'));
    // The eight bytes removed are the carriage return of the last LCD line, the six of "VR1.07"
    // and its own carriage return. Leaving the first one in would make split() add an empty 42nd
    // entry.
    const QList<QByteArray> lines = received.chopped(8).split('\r');
    QCOMPARE(lines.size(), keywords.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        QCOMPARE(line.left(line.indexOf(' ')), keywords[i]);
        const QByteArray value = line.mid(keywords[i].size() + 1);
        QVERIFY2(!value.isEmpty() && value.trimmed() == value, line.constData());
        // Indexes 0 to 32, P to DATA, are on/off indicators. BAR, SMT and BNK at 33 to 35 have
        // other forms and get just the general check above; from CHN at 36 on, values stand in
        // brackets.
        if (i < 33) {
            QVERIFY2(value == "+" || value == "-", line.constData());
        } else if (i >= 36) {
            QVERIFY2(value.startsWith('[') && value.endsWith(']'), line.constData());
        }
    }
    // Six characters for "LINE1 " and eighteen for the value: sixteen of text and two brackets.
    QCOMPARE(lines[39].size(), 6 + 18);
    QCOMPARE(lines[40].size(), 6 + 18);
}

void TestSimReplies::lcd_showsTheCurrentChannel_data()
{
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("CHN") << QByteArray("CHN") << QByteArray("[001]");
    QTest::newRow("FRQ") << QByteArray("FRQ") << QByteArray("[ 118.3500]");
    QTest::newRow("BNK") << QByteArray("BNK") << QByteArray("A");
    QTest::newRow("CTC") << QByteArray("CTC") << QByteArray("[100.0]");
    QTest::newRow("CTCSS") << QByteArray("CTCSS") << QByteArray("+");
    QTest::newRow("DCS") << QByteArray("DCS") << QByteArray("-");
    QTest::newRow("TRUNK") << QByteArray("TRUNK") << QByteArray("+");
    QTest::newRow("LOUT") << QByteArray("LOUT") << QByteArray("+");
    QTest::newRow("ATT") << QByteArray("ATT") << QByteArray("-");
    QTest::newRow("AM") << QByteArray("AM") << QByteArray("+");
    QTest::newRow("FM") << QByteArray("FM") << QByteArray("-");
    QTest::newRow("PRI") << QByteArray("PRI") << QByteArray("-");
    QTest::newRow("S squelched") << QByteArray("S") << QByteArray("-");
    QTest::newRow("SCAN held by MA") << QByteArray("SCAN") << QByteArray("-");
    QTest::newRow("HOLD held by MA") << QByteArray("HOLD") << QByteArray("+");
    QTest::newRow("SMT") << QByteArray("SMT") << QByteArray("159");
    QTest::newRow("LINE1") << QByteArray("LINE1") << "[Tower" + Blanks(11) + ']';
    QTest::newRow("LINE2") << QByteArray("LINE2") << "[ 118.3500 AM" + Blanks(4) + ']';
}

void TestSimReplies::lcd_showsTheCurrentChannel()
{
    QFETCH(QByteArray, keyword);
    QFETCH(QByteArray, value);

    QVERIFY(Port->Write("LCD\r"));
    const QList<QByteArray> lines = Port->ReadLines(41).split('\r');
    QByteArray found;
    for (const QByteArray& line : lines) {
        // The blank after the keyword is needed because some keywords begin others: "S" also
        // starts SCAN and SMT, and "CTC" also starts CTCSS.
        if (line.startsWith(keyword + ' ')) {
            found = line.mid(keyword.size() + 1);
        }
    }
    QCOMPARE(found, value);
}

void TestSimReplies::pinnedLcdLines_areShownSixteenWide()
{
    // The first text is seven characters with its leading blanks, which must survive, so nine
    // blanks follow it. The second is cut after sixteen, which is "A very long line".
    Sim->SetLcdLines("  Hello", "A very long line that is cut");
    QVERIFY(Port->Write("LCD\r"));
    const QList<QByteArray> lines = Port->ReadLines(41).split('\r');
    // Guards the two indexes below, so a short answer fails the test instead of reading past the
    // list.
    QVERIFY(lines.size() >= 41);
    QCOMPARE(lines[39], "LINE1 [  Hello" + Blanks(9) + ']');
    QCOMPARE(lines[40], QByteArray("LINE2 [A very long line]"));
}

void TestSimReplies::pinnedSignal_showsInSgAndSq_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("squelched");
    QTest::addColumn<QByteArray>("sgLevel");
    QTest::addColumn<QByteArray>("sq");

    QTest::newRow("quiet") << 0 << true << QByteArray("000") << QByteArray("+");
    QTest::newRow("weak") << 7 << false << QByteArray("007") << QByteArray("-");
    QTest::newRow("full") << 255 << false << QByteArray("255") << QByteArray("-");
}

void TestSimReplies::pinnedSignal_showsInSgAndSq()
{
    QFETCH(int, level);
    QFETCH(bool, squelched);
    QFETCH(QByteArray, sgLevel);
    QFETCH(QByteArray, sq);

    // Both values replace those of the fixture. The level is sent as three digits, 7 as "007",
    // while SQ answers "+" for squelched and "-" for open.
    Sim->SetSignal(level);
    Sim->SetSquelched(squelched);
    QCOMPARE(Cut(Port->Query("SG"), 2, 4), sgLevel);
    QCOMPARE(Port->Query("SQ"), sq);
}

void TestSimReplies::sbWithLetters_setsTheActiveBanks_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("active");

    QTest::newRow("three banks") << QByteArray("SB BDJ") << QByteArray("OK") << QByteArray("BDJ");
    QTest::newRow("out of order") << QByteArray("SB JA") << QByteArray("OK") << QByteArray("AJ");
    QTest::newRow("twice") << QByteArray("SB AA") << QByteArray("OK") << QByteArray("A");
    // The blank makes the difference: "SB" alone asks for the active banks, "SB " sets them.
    QTest::newRow("none") << QByteArray("SB ") << QByteArray("OK") << QByteArray("");
    // A single bad letter rejects the whole command. The A in front of it is not applied either,
    // and the fixture's ACD stays.
    QTest::newRow("bad letter keeps set")
        << QByteArray("SB AK") << QByteArray("NG") << QByteArray("ACD");
}

void TestSimReplies::sbWithLetters_setsTheActiveBanks()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, active);

    QCOMPARE(Port->Query(command), answer);
    // The set is read back over the wire and from the object. Letters come back in bank order and
    // once each, whatever the order they were sent in.
    QCOMPARE(Port->Query("SB"), "SB " + active);
    QCOMPARE(Sim->ScanBanks(), active);
}

void TestSimReplies::maWithNumber_tunesTheScanner()
{
    // The object counts channels from 0 and the wire from 1, so index 6 is MA007.
    Sim->SetChannel(6, Channel(4625625));

    QCOMPARE(Cut(Port->Query("MA007"), 1, 4), QByteArray("C007"));
    QCOMPARE(Sim->CurrentChannel(), 6);
    QCOMPARE(Cut(Port->Query("MA"), 2, 4), QByteArray("007"));
    QCOMPARE(Cut(Port->Query("SG"), 7, 14), QByteArray("04625625"));

    // Neither a refused number nor a question about another channel's beep may move the radio, so
    // the bare MA must still report 007.
    QCOMPARE(Port->Query("MA000"), QByteArray("NG"));
    QCOMPARE(Port->Query("BA C 002"), QByteArray("BAF C002"));
    QCOMPARE(Cut(Port->Query("MA"), 2, 4), QByteArray("007"));
}

void TestSimReplies::rf_tunesToTheFrequencyUntilAChannelIsChosen_data()
{
    QTest::addColumn<QByteArray>("digits");
    // Eight digits in steps of 100 Hz: 01625500 is 162.5500 MHz. The other rows are the edges of
    // the accepted bands, whose neighbours one step outside are among the NG rows above.
    QTest::newRow("162.55 MHz") << QByteArray("01625500");
    QTest::newRow("lowest") << QByteArray("00250000");
    QTest::newRow("512 MHz") << QByteArray("05120000");
    QTest::newRow("806 MHz") << QByteArray("08060000");
    QTest::newRow("956 MHz") << QByteArray("09560000");
    QTest::newRow("1240 MHz") << QByteArray("12400000");
    QTest::newRow("highest") << QByteArray("13000000");
}

void TestSimReplies::rf_tunesToTheFrequencyUntilAChannelIsChosen()
{
    QFETCH(QByteArray, digits);
    QCOMPARE(Port->Query("RF" + digits), QByteArray("OK"));
    // toUInt() reads base ten by default, so the leading zeros do no harm.
    QCOMPARE(Sim->Frequency(), digits.toUInt());
    QCOMPARE(Cut(Port->Query("SG"), 7, 14), digits);
    // The memory reply is still the channel's own.
    QCOMPARE(Cut(Port->Query("MA"), 2, 4), QByteArray("001"));
    // Choosing a channel ends the direct tuning. Channel 002 is stored with frequency zero, which
    // no row uses, so a radio still on the RF frequency can't pass the next check.
    QCOMPARE(Port->Query("MA002").left(4), QByteArray("C002"));
    QCOMPARE(Sim->Frequency(), Sim->Channel(1).Frequency);
}

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSimReplies)
#include "tst_simreplies.moc"
