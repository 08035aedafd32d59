// The command table: the command each entry sends, and which lines it takes as its reply, as a
// refusal, or as stray.

#include "scanner/BC780XLTCommands.h"

#include <QTest>

// Lets QVariant hold the two types, which the columns of a Qt Test table require.
Q_DECLARE_METATYPE(const TCommandForm*)
Q_DECLARE_METATYPE(TLineFit)

namespace {

// The table holds the address of an entry, not a copy, so the entry has to outlive lineFit_data(),
// which only fills the table; lineFit() uses the pointer later. It also gives the stream the exact
// type of the column.
const TCommandForm* Form(const TCommandForm& command)
{
    return &command;
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void lineFit_data();
    void lineFit();
};

void TestCommands::lineFit_data()
{
    QTest::addColumn<const TCommandForm*>("command");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<TLineFit>("fit");
    // The values go in by position, so their order here has to be that of the columns above. A
    // command without an argument passes {}, an empty byte array.
    const auto row = [](const char* name, const TCommandForm& command, const QByteArray& argument,
                        const QByteArray& sent, const QByteArray& line, TLineFit fit) {
        QTest::newRow(name) << Form(command) << argument << sent << line << fit;
    };
    using F = TLineFit;
    row("SI", Cmd::SystemInfo, {}, "SI", "SI BC780XLT,105,200", F::Reply);
    // The letters alone are not enough: a comma where the blank should be makes the line stray.
    row("SI needs its blank", Cmd::SystemInfo, {}, "SI", "SI,BC780XLT", F::Stray);
    row("SI takes no VR", Cmd::SystemInfo, {}, "SI", "VR1.07", F::Stray);
    row("VR", Cmd::FirmwareVersion, {}, "VR", "VR1.07", F::Reply);
    row("SB", Cmd::ScanBanks, {}, "SB", "SB ACD", F::Reply);
    // A reply has to name the channel asked for: with 005 a line beginning C005 fits, and the C004
    // line of the next row does not.
    row("memory channel", Cmd::Memory, "005", "MA005", "C005 F01562500 TF DF", F::Reply);
    row("another channel", Cmd::Memory, "005", "MA005", "C004 F01560000 TF DF", F::Stray);
    // The reply is not an echo of the command: it begins with BAN and has no blank between C and
    // the number.
    row("beep", Cmd::Beep, "005", "BA C 005", "BAN C005", F::Reply);
    row("channel text", Cmd::ChannelText, "005", "TA C 005", "TA C 005 Tower", F::Reply);
    row("another text", Cmd::ChannelText, "005", "TA C 005", "TA C 008 Other", F::Stray);
    row("bank name", Cmd::BankName, "C", "TA B C", "TA B C Sea", F::Reply);
    row("another name", Cmd::BankName, "C", "TA B C", "TA B A Air", F::Stray);
    // Here the letter asked for is followed directly by a channel number, and the letter has to
    // agree.
    row("priority", Cmd::Priority, "J", "PC J", "PC J003", F::Reply);
    row("another priority", Cmd::Priority, "J", "PC J", "PC A001", F::Stray);
    // NG and ERR are refusals, not stray lines, so the link can tell a command turned down from an
    // answer that belongs to something else.
    row("NG", Cmd::Memory, "005", "MA005", "NG", F::Refusal);
    row("ERR", Cmd::BankName, "C", "TA B C", "ERR", F::Refusal);
    // The readings of the poll, by their whole form.
    row("SG with frequency", Cmd::Signal, {}, "SG", "S159 F01277500", F::Reply);
    // The frequency may be missing, and the level may have three digits or, in the next row, five.
    row("SG level alone", Cmd::Signal, {}, "SG", "S159", F::Reply);
    row("SG of five digits", Cmd::Signal, {}, "SG", "S15900", F::Reply);
    row("SG without digits", Cmd::Signal, {}, "SG", "S", F::Stray);
    row("SG with a sign", Cmd::Signal, {}, "SG", "S-05", F::Stray);
    // The frequency, when there is one, has exactly eight digits after the F: 01277500 fits, while
    // seven, nine or a letter among them make the whole line stray.
    row("SG frequency short", Cmd::Signal, {}, "SG", "S159 F0127750", F::Stray);
    row("SG frequency long", Cmd::Signal, {}, "SG", "S159 F012775000", F::Stray);
    row("SG frequency not digits", Cmd::Signal, {}, "SG", "S159 F0127750x", F::Stray);
    row("SG a squelch reply", Cmd::Signal, {}, "SG", "-", F::Stray);
    // The reply is a single sign and nothing more, + for closed and - for open. The rows for SG
    // and SQ also give each command the other's reply, and neither takes it.
    row("SQ closed", Cmd::Squelch, {}, "SQ", "+", F::Reply);
    row("SQ open", Cmd::Squelch, {}, "SQ", "-", F::Reply);
    row("SQ a signal reply", Cmd::Squelch, {}, "SQ", "S000 F01277500", F::Stray);
    row("SQ more than its sign", Cmd::Squelch, {}, "SQ", "--", F::Stray);
    // A display line is known by its first word, which has to be in the command's table and be
    // followed by something. Case does not matter: "p +" fits, "P" alone does not.
    row("LCD table line", Cmd::Lcd, {}, "LCD", "LINE1 [ TOWER ]", F::Reply);
    row("LCD keyword in lower case", Cmd::Lcd, {}, "LCD", "p +", F::Reply);
    row("LCD keyword alone", Cmd::Lcd, {}, "LCD", "P", F::Stray);
    row("LCD keyword not in the table", Cmd::Lcd, {}, "LCD", "XX +", F::Stray);
    row("LCD a channel reply", Cmd::Lcd, {}, "LCD", "C001 F01183500 TF", F::Stray);
    // The bare command cannot know which channel will come, so any number fits as long as it has
    // exactly three digits; what follows the number may be missing.
    row("bare MA", Cmd::CurrentChannel, {}, "MA", "C123 F01183500 TF DF", F::Reply);
    row("bare MA number alone", Cmd::CurrentChannel, {}, "MA", "C123", F::Reply);
    row("bare MA two digits", Cmd::CurrentChannel, {}, "MA", "C12 F01183500", F::Stray);
    row("bare MA four digits", Cmd::CurrentChannel, {}, "MA", "C1234", F::Stray);
    row("bare MA garbled", Cmd::CurrentChannel, {}, "MA", "#?GARBLED", F::Stray);
    // Writing the scan set is answered by OK alone. The row with "SB BE" has the form of a reply
    // to Cmd::ScanBanks, which reads the set, and must not pass as a confirmation.
    row("scan set taken", Cmd::WriteScanBanks, "BE", "SB BE", "OK", F::Reply);
    row("scan set refused", Cmd::WriteScanBanks, "BE", "SB BE", "NG", F::Refusal);
    row("scan set unknown command", Cmd::WriteScanBanks, "BE", "SB BE", "ERR", F::Refusal);
    row("scan set a reading", Cmd::WriteScanBanks, "BE", "SB BE", "SB BE", F::Stray);
    row("scan set garbled", Cmd::WriteScanBanks, "BE", "SB BE", "#?GARBLED", F::Stray);
}

void TestCommands::lineFit()
{
    QFETCH(const TCommandForm*, command);
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, line);
    QFETCH(TLineFit, fit);
    QCOMPARE(command->Command(argument), sent);
    // Fit() gets the same argument as Command(), since for many entries it decides whether the
    // line answers this very question.
    QCOMPARE(command->Fit(line, argument), fit);
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
