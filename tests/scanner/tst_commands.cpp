// The command table: the command each entry sends, and which lines it takes as its reply, as a
// refusal, or as stray.

#include "scanner/BC780XLTCommands.h"

#include <QTest>

Q_DECLARE_METATYPE(const TCommandForm*)
Q_DECLARE_METATYPE(TLineFit)

namespace {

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
    const auto row = [](const char* name, const TCommandForm& command, const QByteArray& argument,
                        const QByteArray& sent, const QByteArray& line, TLineFit fit) {
        QTest::newRow(name) << Form(command) << argument << sent << line << fit;
    };
    using F = TLineFit;
    row("SI", Cmd::SystemInfo, {}, "SI", "SI BC780XLT,105,200", F::Reply);
    row("SI needs its blank", Cmd::SystemInfo, {}, "SI", "SI,BC780XLT", F::Stray);
    row("SI takes no VR", Cmd::SystemInfo, {}, "SI", "VR1.07", F::Stray);
    row("VR", Cmd::FirmwareVersion, {}, "VR", "VR1.07", F::Reply);
    row("SB", Cmd::ScanBanks, {}, "SB", "SB ACD", F::Reply);
    row("memory channel", Cmd::Memory, "005", "MA005", "C005 F01562500 TF DF", F::Reply);
    row("another channel", Cmd::Memory, "005", "MA005", "C004 F01560000 TF DF", F::Stray);
    row("beep", Cmd::Beep, "005", "BA C 005", "BAN C005", F::Reply);
    row("channel text", Cmd::ChannelText, "005", "TA C 005", "TA C 005 Tower", F::Reply);
    row("another text", Cmd::ChannelText, "005", "TA C 005", "TA C 008 Other", F::Stray);
    row("bank name", Cmd::BankName, "C", "TA B C", "TA B C Sea", F::Reply);
    row("another name", Cmd::BankName, "C", "TA B C", "TA B A Air", F::Stray);
    row("priority", Cmd::Priority, "J", "PC J", "PC J003", F::Reply);
    row("another priority", Cmd::Priority, "J", "PC J", "PC A001", F::Stray);
    row("NG", Cmd::Memory, "005", "MA005", "NG", F::Refusal);
    row("ERR", Cmd::BankName, "C", "TA B C", "ERR", F::Refusal);
    // Taken as they come.
    row("SG", Cmd::Signal, {}, "SG", "#?GARBLED", F::Reply);
    row("SQ", Cmd::Squelch, {}, "SQ", "#?GARBLED", F::Reply);
    row("LCD", Cmd::Lcd, {}, "LCD", "#?GARBLED", F::Reply);
    row("bare MA", Cmd::CurrentChannel, {}, "MA", "#?GARBLED", F::Reply);
    row("scan set", Cmd::WriteScanBanks, "BE", "SB BE", "#?GARBLED", F::Reply);
}

void TestCommands::lineFit()
{
    QFETCH(const TCommandForm*, command);
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, line);
    QFETCH(TLineFit, fit);
    QCOMPARE(command->Command(argument), sent);
    QCOMPARE(command->Fit(line, argument), fit);
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
