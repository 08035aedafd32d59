// The reply readers, one table per reply: good replies, malformed ones, and what a failed read
// leaves untouched.

#include "scanner/BC780XLTCommands.h"
#include "scanner/BC780XLTReplies.h"
#include "scanner/BC780XLTUnit.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <cmath>

using Items = QList<QByteArray>;

// Calls the reply readers and command builders directly with literal bytes and compares what they
// return or store; no link or port takes part. A slot whose name ends in _data fills a table, and
// QtTest then runs the slot of the same name once per row, with QFETCH picking the columns by
// name. Readers that can raise EScannerError work on an object prefilled with marker values, so a
// row states both whether the read raised and which fields had been stored by then. Slots share no
// members; the one state that outlives a slot's locals is the process locale, which the
// comma-locale test switches and sets again at its end.
class TestReplies : public QObject {
    Q_OBJECT

private slots:
    void trimControls_removesBytesBelow33AtBothEndsOnly_data();
    void trimControls_removesBytesBelow33AtBothEndsOnly();
    void positions_countFromOneAndCutAtTheEnd();
    void commaTextItems_splitAsTheScannerListsThem_data();
    void commaTextItems_splitAsTheScannerListsThem();
    void systemInfo_data();
    void systemInfo();
    void firmwareVersion_data();
    void firmwareVersion();
    void firmwareVersion_readsPointUnderCommaLocale_andLeavesLocaleAlone();
    void signalLevel_data();
    void signalLevel();
    void signalFrequency_readsEightDigitsAfterF_data();
    void signalFrequency_readsEightDigitsAfterF();
    void squelch_data();
    void squelch();
    void scanBanks_data();
    void scanBanks();
    void scanBanksCommand_data();
    void scanBanksCommand();
    void keywordIndex_data();
    void keywordIndex();
    void bracketText_data();
    void bracketText();
    void lcdLine_setsTheFieldItsKeywordNames();
    void lcdLine_lastOfFdotAndFreqWins();
    void lcdLine_unknownOrBareKeywordChangesNothing_data();
    void lcdLine_unknownOrBareKeywordChangesNothing();
    void memoryReply_data();
    void memoryReply();
    void beepReply_data();
    void beepReply();
    void channelFields_cutAtTheirPositions();
    void tuneFrequencyCommand_isEightDigitsOf100Hz_data();
    void tuneFrequencyCommand_isEightDigitsOf100Hz();
    void acceptance_isOkAlone_data();
    void acceptance_isOkAlone();
    void unreadableReply_isQuotedALineLongWithItsLength();
};

void TestReplies::trimControls_removesBytesBelow33AtBothEndsOnly_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("carriage return") << QByteArray("SI X\r") << QByteArray("SI X");
    QTest::newRow("blanks and line feed in front")
        << QByteArray("\n  VR1.0 \r") << QByteArray("VR1.0");
    QTest::newRow("inner blanks stay") << QByteArray(" a  b\t\r") << QByteArray("a  b");
    QTest::newRow("bare carriage return") << QByteArray("\r") << QByteArray();
    // Bytes 0xE9 and 0xFF are negative where char is signed, so a plain "less than 33" on char
    // would strip them. The row requires the comparison to treat bytes as unsigned.
    QTest::newRow("high bytes are text") << QByteArray("\xe9x\xff\r") << QByteArray("\xe9x\xff");
    // The length 4 is needed because the constructor without it stops at the first NUL and would
    // give an empty array. The literals are split after \x7f because a hex escape takes in every
    // hex digit that follows, and the "a" is one. NUL and 0x01 go; DEL is 127 and stays.
    QTest::newRow("NUL and DEL") << QByteArray("\0\x7f"
                                               "a\x01",
                                               4)
                                 << QByteArray("\x7f"
                                               "a");
}

void TestReplies::trimControls_removesBytesBelow33AtBothEndsOnly()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, trimmed);
    QCOMPARE(TrimControls(raw), trimmed);
}

// Positions takes a first and a last position, both counted from 1 and both included: 2 to 4 of
// ABCDEF is BCD. A range that runs past the end is shortened, and one that starts past it gives an
// empty array instead of failing. The readers' handling of short replies rests on this.
void TestReplies::positions_countFromOneAndCutAtTheEnd()
{
    QCOMPARE(Positions("ABCDEF", 2, 4), QByteArray("BCD"));
    QCOMPARE(Positions("ABCDEF", 5, 9), QByteArray("EF"));
    QCOMPARE(Positions("ABCDEF", 7, 9), QByteArray());
    QCOMPARE(Positions("", 1, 3), QByteArray());
    QVERIFY(FlagAt("xN", 2));
    // A flag is on for a capital N at exactly that position. A lower-case n, or a position past
    // the end of the text, counts as off.
    QVERIFY(!FlagAt("xn", 2));
    QVERIFY(!FlagAt("xN", 3));
}

void TestReplies::commaTextItems_splitAsTheScannerListsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Items>("items");
    QTest::newRow("commas") << QByteArray("ABC,105,200") << Items{"ABC", "105", "200"};
    QTest::newRow("blanks") << QByteArray("ABC 105 200") << Items{"ABC", "105", "200"};
    QTest::newRow("blanks around commas") << QByteArray("  ABC , 105") << Items{"ABC", "105"};
    // Outside quotes a blank separates just as a comma does, so a name with a blank in it becomes
    // two items and shifts all that follow: here 1 is the third item, not the second.
    QTest::newRow("blank inside a name splits it")
        << QByteArray("BC 780,1") << Items{"BC", "780", "1"};
    QTest::newRow("quoted name keeps blanks and commas")
        << QByteArray("\"BC 780, XLT\",1") << Items{"BC 780, XLT", "1"};
    QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\",2") << Items{"a\"b", "2"};
    QTest::newRow("two commas give an empty item") << QByteArray("a,,b") << Items{"a", "", "b"};
    // A comma promises another item, so text ending in one yields a last, empty item. Empty text
    // yields no items at all, which lets a caller tell the two apart by the list's size.
    QTest::newRow("trailing comma gives an empty item") << QByteArray("a,") << Items{"a", ""};
    QTest::newRow("empty") << QByteArray() << Items{};
}

void TestReplies::commaTextItems_splitAsTheScannerListsThem()
{
    QFETCH(QByteArray, text);
    QFETCH(Items, items);
    QCOMPARE(CommaTextItems(text), items);
}

// The reader has three outcomes. Without the exact prefix "SI " it returns quietly and changes
// nothing; with the prefix and all items readable it stores them; with the prefix but a missing or
// unreadable item it raises. Versions arrive as whole hundredths, so 105 is stored as 1.05 and 1
// as 0.01.
void TestReplies::systemInfo_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<double>("version1");
    QTest::addColumn<double>("version2");
    QTest::addColumn<bool>("raises");
    // "old" marks a field that the read must leave as it was.
    QTest::newRow("commas") << QByteArray("SI ABC,105,200") << QByteArray("ABC") << 1.05 << 2.0
                            << false;
    QTest::newRow("blanks") << QByteArray("SI ABC 105 200") << QByteArray("ABC") << 1.05 << 2.0
                            << false;
    QTest::newRow("fourth item ignored")
        << QByteArray("SI A,1,2,x") << QByteArray("A") << 0.01 << 0.02 << false;
    QTest::newRow("no blank after SI")
        << QByteArray("SI,ABC,105,200") << QByteArray("old") << -1.0 << -1.0 << false;
    QTest::newRow("lower case") << QByteArray("si ABC,105,200") << QByteArray("old") << -1.0 << -1.0
                                << false;
    QTest::newRow("no reply") << QByteArray() << QByteArray("old") << -1.0 << -1.0 << false;
    // The name is stored before the first version is read, so it is already replaced when the
    // missing version raises. A caller that catches the error holds a partly updated model.
    QTest::newRow("only a name") << QByteArray("SI ABC") << QByteArray("ABC") << -1.0 << -1.0
                                 << true;
    QTest::newRow("second not a number")
        << QByteArray("SI ABC,1x,200") << QByteArray("ABC") << -1.0 << -1.0 << true;
    // Storing goes item by item: 105 has become 1.05 by the time the missing third item raises,
    // and SystemVersion2 keeps its marker.
    QTest::newRow("third missing")
        << QByteArray("SI ABC,105") << QByteArray("ABC") << 1.05 << -1.0 << true;
}

void TestReplies::systemInfo()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, name);
    QFETCH(double, version1);
    QFETCH(double, version2);
    QFETCH(bool, raises);

    TScannerModel model;
    model.ModelName = "old";
    model.SystemVersion1 = -1;
    model.SystemVersion2 = -1;
    // This reader has no business with the firmware version. The marker differs from the -1 of the
    // other two fields, so a value copied across from them would show up as well.
    model.FirmwareVersion = -7;
    bool raised = false;
    try {
        ParseSystemInfo(reply, model);
    } catch (const EScannerError&) {
        raised = true;
    }
    QCOMPARE(raised, raises);
    QCOMPARE(model.ModelName, name);
    // The cast gives both sides the type double, for which QCOMPARE compares with a relative
    // tolerance. The rounding in 105 / 100 therefore does not fail the row.
    QCOMPARE(static_cast<double>(model.SystemVersion1), version1);
    QCOMPARE(static_cast<double>(model.SystemVersion2), version2);
    QCOMPARE(static_cast<double>(model.FirmwareVersion), -7.0);
}

// A wrong prefix and an empty reply are passed over in silence, while a reply that starts with VR
// but holds no readable number raises. The whole rest must be a number apart from blanks around
// it: "1.0a" is refused, not read as 1.0.
void TestReplies::firmwareVersion_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("version");
    QTest::addColumn<bool>("raises");
    QTest::newRow("point") << QByteArray("VR1.07") << 1.07 << false;
    QTest::newRow("blanks around") << QByteArray("VR  2.5 ") << 2.5 << false;
    QTest::newRow("integer") << QByteArray("VR3") << 3.0 << false;
    QTest::newRow("wrong prefix stores nothing") << QByteArray("VX1.07") << -1.0 << false;
    QTest::newRow("no reply stores nothing") << QByteArray() << -1.0 << false;
    QTest::newRow("nothing after VR") << QByteArray("VR") << -1.0 << true;
    QTest::newRow("comma decimal") << QByteArray("VR1,07") << -1.0 << true;
    QTest::newRow("letters") << QByteArray("VR1.0a") << -1.0 << true;
}

void TestReplies::firmwareVersion()
{
    QFETCH(QByteArray, reply);
    QFETCH(double, version);
    QFETCH(bool, raises);
    TScannerModel model;
    model.FirmwareVersion = -1;
    bool raised = false;
    try {
        ParseFirmwareVersion(reply, model);
    } catch (const EScannerError&) {
        raised = true;
    }
    QCOMPARE(raised, raises);
    QVERIFY(std::fabs(static_cast<double>(model.FirmwareVersion) - version) < 1e-12);
}

void TestReplies::firmwareVersion_readsPointUnderCommaLocale_andLeavesLocaleAlone()
{
    // Called with a null pointer, setlocale reports the current setting without changing it. The
    // text is copied into a QByteArray at once because the next setlocale call may overwrite the C
    // library's buffer.
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        QSKIP("the de_DE.UTF-8 locale is not generated on this machine");
    }
    // Makes sure that the locale in force really uses a decimal comma; otherwise the checks below
    // would pass without testing anything.
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
    // Qt keeps a default locale of its own, apart from the C library's. Both are switched, so a
    // reader leaning on either one would misread the point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    TScannerModel model;
    ParseFirmwareVersion("VR1.07", model);
    QVERIFY(std::fabs(static_cast<double>(model.FirmwareVersion) - 1.07) < 1e-12);
    // The comma must stay refused even where it is the local decimal sign, because the reply
    // format does not depend on the machine's settings.
    QVERIFY_THROWS_EXCEPTION(EScannerError, ParseFirmwareVersion("VR1,07", model));
    // A reader could also get the point right by switching the C locale for a moment. This catches
    // one that does not switch back, including after the refused reply just above.
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, before.constData());
}

// The level is the number in the three characters after a capital S: "S12345" gives 123, and " 42"
// gives 42. Nothing here raises. An unreadable or missing reply gives 0, so a caller cannot tell
// it from a true level of zero.
void TestReplies::signalLevel_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("level");
    QTest::newRow("three digits and frequency") << QByteArray("S159 F01277500") << 159;
    QTest::newRow("five digits read as three") << QByteArray("S12345") << 123;
    QTest::newRow("short") << QByteArray("S7") << 7;
    QTest::newRow("blank inside the run") << QByteArray("S 42") << 42;
    QTest::newRow("S alone") << QByteArray("S") << 0;
    QTest::newRow("not a number") << QByteArray("SXYZ") << 0;
    QTest::newRow("other prefix") << QByteArray("X159") << 0;
    QTest::newRow("lower case s") << QByteArray("s159") << 0;
    QTest::newRow("no reply") << QByteArray() << 0;
}

void TestReplies::signalLevel()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, level);
    QCOMPARE(ParseSignalLevel(reply), level);
}

// The F must stand at position 6, after S, three characters and a blank, with its eight digits at
// 7 to 14. After them the reply must end or go on with a blank: a ninth digit makes the frequency
// absent rather than cut to eight.
void TestReplies::signalFrequency_readsEightDigitsAfterF_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("present");
    QTest::addColumn<uint>("frequency");
    QTest::newRow("level and frequency") << QByteArray("S159 F01277500") << true << 1277500u;
    QTest::newRow("highest") << QByteArray("S255 F99999999") << true << 99999999u;
    // Zero is a valid reading and differs from no reading, which is why the result is an optional
    // and the table has a separate column for presence.
    QTest::newRow("zeros") << QByteArray("S000 F00000000") << true << 0u;
    QTest::newRow("unreadable level, frequency still read")
        << QByteArray("SXYZ F01277500") << true << 1277500u;
    QTest::newRow("a further item after a blank")
        << QByteArray("S159 F01277500 X") << true << 1277500u;
    QTest::newRow("level alone") << QByteArray("S159") << false << 0u;
    QTest::newRow("F without digits") << QByteArray("S159 F") << false << 0u;
    QTest::newRow("seven digits") << QByteArray("S159 F0127750") << false << 0u;
    QTest::newRow("nine digits") << QByteArray("S159 F012775001") << false << 0u;
    QTest::newRow("letter among the digits") << QByteArray("S159 F0127750x") << false << 0u;
    // Qt's number conversion accepts a leading plus, so "+1277500" would pass if the eight
    // characters were merely converted. Each must be a digit.
    QTest::newRow("sign instead of a digit") << QByteArray("S159 F+1277500") << false << 0u;
    QTest::newRow("lower-case f") << QByteArray("S159 f01277500") << false << 0u;
    QTest::newRow("no blank before F") << QByteArray("S159F01277500") << false << 0u;
    // With a two-digit level the F slides to position 5. The reader does not search for it, so the
    // frequency counts as absent.
    QTest::newRow("two-digit level shifts the F") << QByteArray("S15 F01277500") << false << 0u;
    QTest::newRow("five-digit level") << QByteArray("S12345 F01277500") << false << 0u;
    QTest::newRow("other prefix") << QByteArray("X159 F01277500") << false << 0u;
    QTest::newRow("no reply") << QByteArray() << false << 0u;
}

void TestReplies::signalFrequency_readsEightDigitsAfterF()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, present);
    QFETCH(uint, frequency);
    const std::optional<quint32> read = ParseSignalFrequency(reply);
    QCOMPARE(read.has_value(), present);
    if (present) {
        QCOMPARE(*read, frequency);
    }
}

// The first character alone decides, and a minus means open. Anything else, an empty reply
// included, counts as squelched, so a lost reply never looks like a received signal.
void TestReplies::squelch_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("squelched");
    QTest::newRow("minus is open") << QByteArray("-") << false;
    QTest::newRow("minus with more") << QByteArray("-12") << false;
    QTest::newRow("plus") << QByteArray("+") << true;
    QTest::newRow("other") << QByteArray("ERR") << true;
    QTest::newRow("no reply") << QByteArray() << true;
}

void TestReplies::squelch()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, squelched);
    QCOMPARE(ParseSquelched(reply), squelched);
}

void TestReplies::scanBanks_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("letters");
    QTest::newRow("A D J") << QByteArray("SB ADJ") << QByteArray("ADJ");
    QTest::newRow("lower case, digits, K ignored") << QByteArray("SB aB1KC") << QByteArray("BC");
    QTest::newRow("twice sets once") << QByteArray("SB AA") << QByteArray("A");
    // Bank letters are read from positions 4 to 13. "SB " fills 1 to 3 and the ten dashes fill 4
    // to 13, so A and B at 14 and 15 fall outside.
    QTest::newRow("beyond position 13 ignored") << QByteArray("SB ----------AB") << QByteArray();
    QTest::newRow("prefix not tested") << QByteArray("XYZE") << QByteArray("E");
    QTest::newRow("no reply") << QByteArray() << QByteArray();
}

void TestReplies::scanBanks()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, letters);
    const TScanBankFlags flags = ParseScanBanks(reply);
    // Goes through all the banks, not just the expected letters, so a flag set by mistake fails
    // the row too.
    for (int bank = 0; bank < BankCount; ++bank) {
        QCOMPARE(flags[bank], letters.contains(BankLetter(bank)));
    }
}

void TestReplies::scanBanksCommand_data()
{
    QTest::addColumn<QByteArray>("letters");
    QTest::addColumn<QByteArray>("command");
    // The letters go in as E, B and come out as BE: the command follows the order of the banks,
    // not the order in which they were chosen.
    QTest::newRow("B and E") << QByteArray("EB") << QByteArray("SB BE");
    QTest::newRow("all ten") << QByteArray("ABCDEFGHIJ") << QByteArray("SB ABCDEFGHIJ");
    // With no bank chosen the command keeps its trailing blank and is still sent as a valid text,
    // not as an empty one.
    QTest::newRow("none") << QByteArray() << QByteArray("SB ");
}

void TestReplies::scanBanksCommand()
{
    QFETCH(QByteArray, letters);
    QFETCH(QByteArray, command);
    // The braces set every flag to false; the loop below only switches flags on. Its index is the
    // letter's distance from A, so a row may use no letters but A to J.
    TScanBankFlags flags{};
    for (const char c : letters) {
        flags[c - 'A'] = true;
    }
    QCOMPARE(ScanBanksCommand(flags), command);
}

void TestReplies::keywordIndex_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << QByteArray("P") << 0;
    QTest::newRow("lower case") << QByteArray("p") << 0;
    QTest::newRow("mixed case") << QByteArray("Line1") << 39;
    // Words match as a whole, not by their beginning: LINE has entry 30 although LINE1, entry 39,
    // starts with it.
    QTest::newRow("LINE is not LINE1") << QByteArray("LINE") << 30;
    QTest::newRow("FREQ has its own entry") << QByteArray("FREQ") << 17;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("unknown") << QByteArray("LINE3") << -1;
}

void TestReplies::keywordIndex()
{
    QFETCH(QByteArray, word);
    QFETCH(int, index);
    // The expected indexes are positions in this list, so inserting or moving a keyword shifts
    // them. Valid indexes run from 0 to 40, and -1 means not found.
    QCOMPARE(LcdKeywords().size(), 41);
    QCOMPARE(KeywordIndex(word, LcdKeywords()), index);
    // Case does not matter in a match, as "p" finding P shows, yet the answer here is 2 and not 0.
    // The earlier entry that differs in case must not win over the later exact one.
    QCOMPARE(KeywordIndex("a", {"A", "b", "a"}), 2);
}

void TestReplies::bracketText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("between brackets, blanks kept")
        << QByteArray("[  FIRE DISP   ]") << QByteArray("  FIRE DISP   ");
    // The two brackets are not treated alike. Without an opening one the text starts at the
    // beginning, giving "abc"; without a closing one the result is empty.
    QTest::newRow("no opening bracket") << QByteArray("abc]d") << QByteArray("abc");
    QTest::newRow("no closing bracket") << QByteArray("[abc") << QByteArray();
    // The first closing bracket is the one that counts, even when it comes before the opening one.
    // No text lies between them then, so the result is empty.
    QTest::newRow("closing before opening") << QByteArray("a]b[c") << QByteArray();
    QTest::newRow("neither") << QByteArray("abc") << QByteArray();
    QTest::newRow("empty brackets") << QByteArray("[]") << QByteArray();
    QTest::newRow("first brackets win") << QByteArray("[a][b]") << QByteArray("a");
}

void TestReplies::bracketText()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, text);
    QCOMPARE(BracketText(value), text);
}

// One display object is carried through all the steps, so a check may rest on an earlier line: P
// is switched on, off and on again, and LINE must still be on after LINE1 and LINE2 have been
// decoded. Keep the order when adding steps.
void TestReplies::lcdLine_setsTheFieldItsKeywordNames()
{
    TLCD lcd;
    DecodeLcdLine("P +", lcd);
    QVERIFY(lcd.P);
    DecodeLcdLine("P -", lcd);
    QVERIFY(!lcd.P);
    DecodeLcdLine("p +", lcd);
    QVERIFY(lcd.P);
    // A plus counts only as the first character of the value.
    DecodeLcdLine("WFM x+", lcd);
    QVERIFY(!lcd.WFM);
    DecodeLcdLine("LINE +", lcd);
    QVERIFY(lcd.LINE);
    QCOMPARE(lcd.LineText[0], QByteArray());
    DecodeLcdLine("LINE1 [ 118.3500 AM  ]", lcd);
    DecodeLcdLine("LINE2 [ Tower ]", lcd);
    QCOMPARE(lcd.LineText[0], QByteArray(" 118.3500 AM  "));
    QCOMPARE(lcd.LineText[1], QByteArray(" Tower "));
    QVERIFY(lcd.LINE);
    // BAR keeps its value as it came, brackets and trailing text included, whereas CHN and FRQ
    // below keep only what BracketText finds. "001" has no brackets, so CHN ends up empty.
    DecodeLcdLine("BAR [12] x", lcd);
    QCOMPARE(lcd.BAR, QByteArray("[12] x"));
    DecodeLcdLine("CHN 001", lcd);
    QCOMPARE(lcd.CHN, QByteArray());
    DecodeLcdLine("FRQ [ 118.3500]", lcd);
    QCOMPARE(lcd.FRQ, QByteArray(" 118.3500"));
    DecodeLcdLine("L +", lcd);
    DecodeLcdLine("DATA +", lcd);
    QVERIFY(lcd.L && lcd.DATA);
    QVERIFY(!lcd.E && !lcd.M && !lcd.BANK);
}

// Both keywords write the one field FDOT, so whichever line is decoded last decides its value.
void TestReplies::lcdLine_lastOfFdotAndFreqWins()
{
    TLCD lcd;
    DecodeLcdLine("FDOT +", lcd);
    DecodeLcdLine("FREQ -", lcd);
    QVERIFY(!lcd.FDOT);
    DecodeLcdLine("FREQ +", lcd);
    QVERIFY(lcd.FDOT);
}

void TestReplies::lcdLine_unknownOrBareKeywordChangesNothing_data()
{
    QTest::addColumn<QByteArray>("line");
    // A keyword without a value is not taken as "off". P is set to true beforehand in the test, so
    // a reader that treats the missing plus as a minus is caught.
    QTest::newRow("keyword alone") << QByteArray("P");
    QTest::newRow("unknown keyword") << QByteArray("XYZ +");
    QTest::newRow("empty line") << QByteArray();
    QTest::newRow("LINE3") << QByteArray("LINE3 [x]");
}

void TestReplies::lcdLine_unknownOrBareKeywordChangesNothing()
{
    QFETCH(QByteArray, line);
    TLCD lcd;
    lcd.P = true;
    lcd.LineText[0] = "keep";
    lcd.BAR = "bar";
    DecodeLcdLine(line, lcd);
    QVERIFY(lcd.P);
    QCOMPARE(lcd.LineText[0], QByteArray("keep"));
    QCOMPARE(lcd.BAR, QByteArray("bar"));
}

// Fields sit at fixed positions: frequency digits at 7 to 14, flags at 17, 20, 23, 26 and 29, tone
// at 32 to 34. The frequency counts steps of 100 Hz and is stored in MHz, so 01183500 / 10000 =
// 118.35.
void TestReplies::memoryReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QByteArray>("flags"); // trunk, flag20, lock-out, att, rec as 0/1
    QTest::addColumn<int>("tone");
    QTest::newRow("all off") << QByteArray("C001 F01183500 TF DF LF AF RF N000") << true << 118.35
                             << QByteArray("00000") << 0;
    QTest::newRow("all on") << QByteArray("C002 F13000000 TN DN LN AN RN N143") << true << 1300.0
                            << QByteArray("11111") << 143;
    QTest::newRow("zero frequency") << QByteArray("C003 F00000000 TF DF LN AF RF N012") << true
                                    << 0.0 << QByteArray("00100") << 12;
    QTest::newRow("ten thousand steps is 1 MHz") << QByteArray("C004 F00010000 TF DF LF AF RF N000")
                                                 << true << 1.0 << QByteArray("00000") << 0;
    QTest::newRow("lower case n is off") << QByteArray("C005 F01183500 Tn Dn Ln An Rn N000") << true
                                         << 118.35 << QByteArray("00000") << 0;
    // The tone is cut to eight bits without an error: 300 - 256 = 44.
    QTest::newRow("tone keeps low eight bits") << QByteArray("C006 F01183500 TF DF LF AF RF N300")
                                               << true << 118.35 << QByteArray("00000") << 44;
    // The tone is read last, so the frequency and all five flags are already stored when its
    // absence raises. Tone keeps its marker 99.
    QTest::newRow("ends before the tone") << QByteArray("C007 F01183500 TN DF LF AF RN") << false
                                          << 118.35 << QByteArray("10001") << 99;
    // The frequency is read before the flags. Its failure ends the read at once, so the trunk flag
    // stays off although the reply says TN.
    QTest::newRow("frequency not a number") << QByteArray("C008 F0118x500 TN DF LF AF RF N000")
                                            << false << -1.0 << QByteArray("00000") << 99;
    QTest::newRow("no reply") << QByteArray() << false << -1.0 << QByteArray("00000") << 99;
    QTest::newRow("NG") << QByteArray("NG") << false << -1.0 << QByteArray("00000") << 99;
}

void TestReplies::memoryReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, reads);
    QFETCH(double, frequency);
    QFETCH(QByteArray, flags);
    QFETCH(int, tone);
    TChannelInfo info;
    info.Frequency = -1;
    info.Tone = 99;
    bool raised = false;
    try {
        ParseMemoryReply(reply, info);
    } catch (const EScannerError&) {
        raised = true;
    }
    QCOMPARE(!raised, reads);
    QVERIFY(std::fabs(static_cast<double>(info.Frequency) - frequency) < 1e-9);
    // Starting from a QByteArray makes the + signs below join texts; between two bare literals +
    // would not compile.
    const QByteArray got{info.Trunk ? "1" : "0"};
    QCOMPARE(got + (info.Flag20 ? "1" : "0") + (info.LockOut ? "1" : "0") + (info.Att ? "1" : "0") +
                 (info.Rec ? "1" : "0"),
             flags);
    QCOMPARE(int(info.Tone), tone);
}

// The third character decides, and a capital N means on. Any other character there reads as off,
// while a reply too short to have one raises. The failing rows expect false because a new
// TChannelInfo starts with Beep off.
void TestReplies::beepReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("beep");
    QTest::newRow("on") << QByteArray("BAN C001") << true << true;
    QTest::newRow("off") << QByteArray("BAF C001") << true << false;
    QTest::newRow("lower case n") << QByteArray("BAn") << true << false;
    QTest::newRow("two characters fail") << QByteArray("BA") << false << false;
    QTest::newRow("empty fails") << QByteArray() << false << false;
}

void TestReplies::beepReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, reads);
    QFETCH(bool, beep);
    TChannelInfo info;
    bool raised = false;
    try {
        ParseBeepReply(reply, info);
    } catch (const EScannerError&) {
        raised = true;
    }
    QCOMPARE(!raised, reads);
    QCOMPARE(info.Beep, beep);
}

void TestReplies::channelFields_cutAtTheirPositions()
{
    QCOMPARE(ParseChannelText("TA C 001 Tower North 1234"), QByteArray("Tower North 1234"));
    // A channel text takes positions 10 to 25, sixteen characters at most, so the last four digits
    // are dropped. A shorter text is returned as it is, without padding.
    QCOMPARE(ParseChannelText("TA C 001 Tower North 12345678"), QByteArray("Tower North 1234"));
    QCOMPARE(ParseChannelText("TA C 001 Tower1"), QByteArray("Tower1"));
    QCOMPARE(ParseChannelText("TA C 001"), QByteArray());
    QCOMPARE(ParseBankName("TA B A Air Band"), QByteArray("Air Band"));
    QCOMPARE(ParseCurrentChannel("C123 F01183500"), QByteArray("123"));
    QCOMPARE(ParseCurrentChannel(""), QByteArray());
    QCOMPARE(ParsePriorityChannel("PC A003"), QByteArray("003"));
    QCOMPARE(ParsePriorityChannel("PC A"), QByteArray());
    // Bank and place count from 0, the scanner's channels from 1, with 50 to a bank: bank 9, place
    // 49 gives 9 * 50 + 49 + 1 = 500. The text is padded to three digits.
    QCOMPARE(ChannelNumberText(TBC780XLT::ChannelNumber(0, 0)), QByteArray("001"));
    QCOMPARE(ChannelNumberText(TBC780XLT::ChannelNumber(1, 0)), QByteArray("051"));
    QCOMPARE(ChannelNumberText(TBC780XLT::ChannelNumber(9, 49)), QByteArray("500"));
}

void TestReplies::tuneFrequencyCommand_isEightDigitsOf100Hz_data()
{
    QTest::addColumn<quint32>("steps");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("162.55 MHz") << quint32(1625500) << QByteArray("RF01625500");
    QTest::newRow("25 MHz") << quint32(250000) << QByteArray("RF00250000");
    QTest::newRow("1300 MHz") << quint32(13000000) << QByteArray("RF13000000");
    // 99999999 is the largest number that fits the eight digits; one more would need a ninth and
    // break the fixed width. Smaller values get zeros in front, as 250000 does above.
    QTest::newRow("largest") << MaxFrequencySteps << QByteArray("RF99999999");
}

void TestReplies::tuneFrequencyCommand_isEightDigitsOf100Hz()
{
    QFETCH(quint32, steps);
    QFETCH(QByteArray, command);
    QCOMPARE(TuneFrequencyCommand(steps), command);
}

void TestReplies::acceptance_isOkAlone_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << QByteArray("OK") << true;
    QTest::newRow("NG") << QByteArray("NG") << false;
    QTest::newRow("ERR") << QByteArray("ERR") << false;
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("lower case") << QByteArray("ok") << false;
    QTest::newRow("OK and more") << QByteArray("OK1") << false;
}

void TestReplies::acceptance_isOkAlone()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    // The command itself judges the line, and the whole line must be OK. "OK1" is refused, so a
    // test of the beginning alone would not do.
    QCOMPARE(Cmd::TuneFrequency.Fit(reply) == TLineFit::Reply, accepted);
}

void TestReplies::unreadableReply_isQuotedALineLongWithItsLength()
{
    // The three characters "SI " plus 65536 make the 65539 expected in the message. The long run
    // of x is taken as the name, and the missing versions then raise.
    const QByteArray reply = "SI " + QByteArray(65536, 'x');
    TScannerModel model;
    try {
        ParseSystemInfo(reply, model);
        QFAIL("a reply without versions was read");
    } catch (const EScannerError& error) {
        const QString text = QString::fromUtf8(error.what());
        // The error text must stay short however long the reply was, and still tell its full
        // length. The failure message is itself cut to 400 characters, so a broken limit does not
        // flood the test log.
        QVERIFY2(text.size() < 400, qPrintable(text.left(400)));
        QVERIFY2(text.contains(QLatin1String("65539 characters")), qPrintable(text));
    }
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
