// The link against a scanner off the happy path: stray, late and garbled lines, refusals, a
// scan-bank change the scanner does not take, silence, an unplugged adapter and a stalled write.
// What the link keeps must be what the scanner sent for it, or nothing.

#include "tests/LinkRig.h"

#include "scanner/ErrorReport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;
using Lines = QList<QByteArray>;

// QTest passes table cells through the meta-type system, so the pointer type has to be declared to
// it before addColumn names it.
Q_DECLARE_METATYPE(const TCommandForm*)

namespace {

// A command's entry for a table column, whatever its reader.
const TCommandForm* Form(const TCommandForm& command)
{
    // Only the address goes into the table, so the entry has to outlive the rows that point to it.
    return &command;
}

// The link of LinkRig::Connect with a short reply wait, for tests in which replies are meant
// not to come.
constexpr std::chrono::milliseconds ShortWait{400};

// Replies scripted before the call are already met by the constructor's identifying exchanges.
// Commands and panel texts of that phase are cleared, so tests see only their own.
TBC780XLT& ConnectWithShortWait(LinkRig& rig)
{
    rig.Link = std::make_unique<TBC780XLT>(&rig.Port, &rig.Panel, ShortWait);
    rig.Sim.ClearReceived();
    rig.Panel.Texts.clear();
    return *rig.Link;
}

// Everything the link read of a channel is what the simulator holds for that channel.
QString WrongChannel(const sim::SimScanner& sim, const TChannelBank& bank, int bankIndex)
{
    // The first difference ends the comparison, and an empty text means none. The number must be
    // right even for a channel that was not read, but the other fields of such a channel are
    // skipped. A bank with nothing valid therefore passes, so callers check ValidCount too.
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        const TChannelInfo& read = bank.Channels[std::size_t(slot)];
        const int index = TBC780XLT::ChannelNumber(bankIndex, slot);
        if (read.Number != ChannelNumberText(index)) {
            return QStringLiteral("slot %1 holds number %2")
                .arg(slot)
                .arg(QString::fromLatin1(read.Number));
        }
        if (!read.Valid) {
            continue;
        }
        // The reply line ends at the text's last character: its padding is trimmed with it.
        const sim::SimChannel held = sim.Channel(index);
        // The simulator holds whole units of 0.0001 MHz: 118.35 MHz is 1183500. Rounding to that
        // unit avoids comparing floating-point values for equality.
        if (qRound64(double(read.Frequency) * 10000) != held.Frequency || read.Text != held.Text ||
            read.Tone != held.Tone || read.Beep != held.Beep || read.Att != held.Att) {
            return QStringLiteral("slot %1 shows %2 MHz \"%3\"")
                .arg(slot)
                .arg(double(read.Frequency))
                .arg(QString::fromLatin1(read.Text));
        }
    }
    return {};
}

int ValidCount(const TChannelBank& bank)
{
    int valid = 0;
    for (const TChannelInfo& channel : bank.Channels) {
        valid += channel.Valid ? 1 : 0;
    }
    return valid;
}

// Collects what the program's one error path is told.
struct TErrorLog {
    TErrorLog()
    {
        // The sink holds a pointer to this object. The destructor therefore takes it away, and
        // copying is forbidden, since a copy would not be the object the sink writes to.
        SetErrorSink([this](const QString& text) { Texts.append(text); });
    }
    ~TErrorLog() { SetErrorSink(nullptr); }
    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;
    QStringList Texts;
};

} // namespace

// The simulator's fault settings go on after connecting where the scanner has to be identified
// first, and before the link is built where the constructor itself has to meet the fault. Zero,
// empty or false switches a setting off again. SetReply is the exception: an empty reply there
// means that the command stays unanswered, until ClearReplies or another script.
class TestLinkFaults : public QObject {
    Q_OBJECT

private slots:
    void strayLines_areDropped_everyReadTakesItsOwnReply_data();
    void strayLines_areDropped_everyReadTakesItsOwnReply();
    void garbledReplies_failTheirChannelOnly();
    void lateReply_isNotTakenByALaterCommand();
    void pollAndScanSet_strayBeforeOrLateAfter_takeOnlyTheirOwnReply_data();
    void pollAndScanSet_strayBeforeOrLateAfter_takeOnlyTheirOwnReply();
    void bankReading_strayBeforeTheBareMa_restoresTheChannelItWasOn();
    void linesOfAnotherCommand_areNoReply_data();
    void linesOfAnotherCommand_areNoReply();
    void channelReplyThatDoesNotAnswer_leavesTheChannelUnread_data();
    void channelReplyThatDoesNotAnswer_leavesTheChannelUnread();
    void refusal_endsTheWaitAtOnce_andReadsNothing();
    void answering_followsTheScanner_silenceAndRefusalsToldOnEachChange();
    void scanBankWrite_isStoredOnlyWhenTaken_data();
    void scanBankWrite_isStoredOnlyWhenTaken();
    void unansweredScanBanks_leaveTheSetUnknown_data();
    void unansweredScanBanks_leaveTheSetUnknown();
    void bankScanned_isBuiltOnTheScannersSet_andToldOnce_data();
    void bankScanned_isBuiltOnTheScannersSet_andToldOnce();
    void silentScanner_bankReadingCostsOneWait();
    void unplugDuringWait_endsItAtOnce_tellsOnce_reopensWhenBack();
    void replug_asksWhoIsThere_goesOnOnlyWithTheSameScanner_data();
    void replug_asksWhoIsThere_goesOnOnlyWithTheSameScanner();
    void stalledWrite_failsAfterItsTimeOut();
    void queue_reportsHowManyJobsWait();
    void babblingDevice_keepsTheLinkSmall_andItGoesOnAfter();
    void overlongLine_isDropped_data();
    void overlongLine_isDropped();
};

void TestLinkFaults::strayLines_areDropped_everyReadTakesItsOwnReply_data()
{
    QTest::addColumn<int>("strayLineEvery");
    QTest::addColumn<int>("strayBytesEvery");
    QTest::newRow("a garbage line before every fifth reply") << 5 << 0;
    QTest::newRow("a garbage line before every reply") << 1 << 0;
}

void TestLinkFaults::strayLines_areDropped_everyReadTakesItsOwnReply()
{
    QFETCH(int, strayLineEvery);
    QFETCH(int, strayBytesEvery);
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetStrayLine(strayLineEvery);
    rig.Sim.SetStrayBytes(strayBytesEvery);

    TChannelBank bank;
    QVERIFY(link.ReadBank(1, bank));
    QCOMPARE(WrongChannel(rig.Sim, bank, 1), QString());
    QCOMPARE(bank.Name, QByteArray("Marine"));
    QCOMPARE(ValidCount(bank), ChannelsPerBank);
    // Without this check, a simulator that sent no stray lines would let the test pass.
    QVERIFY(link.DroppedLines() > 0);
}

void TestLinkFaults::garbledReplies_failTheirChannelOnly()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Bytes without a carriage return in front of a reply make it no reply: each such exchange
    // waits out its time-out, so a few channels are enough.
    rig.Sim.SetStrayBytes(8);
    TChannelBank bank;
    // Channels are read one by one because ReadBank gives up at an unanswered exchange. Up to
    // three exchanges for each of the six channels hold two spoiled ones, in different channels,
    // so 6 - 2 = 4 stay valid.
    for (int slot = 0; slot < 6; ++slot) {
        link.ReadChannel(slot, bank.Channels[std::size_t(slot)]);
    }
    // The slots that are not read get their numbers by hand, since WrongChannel checks the number
    // even where Valid is false.
    for (int slot = 6; slot < ChannelsPerBank; ++slot) {
        bank.Channels[std::size_t(slot)].Number = ChannelNumberText(slot);
    }
    QCOMPARE(WrongChannel(rig.Sim, bank, 0), QString());
    QCOMPARE(ValidCount(bank), 4);
}

void TestLinkFaults::lateReply_isNotTakenByALaterCommand()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Held until the link has given up on it and gone on with the next channels.
    rig.Sim.SetHeldReply("MA005", link.ReplyTimeout() + 200ms);
    TChannelInfo channel;
    // Index 4 is channel 005: ReadChannel counts from zero, the scanner's commands from one.
    link.ReadChannel(4, channel);
    QVERIFY(!channel.Valid);
    rig.Sim.SetHeldReply({}, 0ms);

    // The late "C005" reply comes in while these wait: none of them takes it.
    for (const int index : {5, 6, 7}) {
        TChannelInfo next;
        link.ReadChannel(index, next);
        QVERIFY(next.Valid);
        QCOMPARE(next.Number, ChannelNumberText(index));
        QCOMPARE(qRound64(double(next.Frequency) * 10000), rig.Sim.Channel(index).Frequency);
    }
    // One dropped line proves that the late "C005" did come in and was refused, rather than never
    // having arrived.
    QCOMPARE(link.DroppedLines(), 1);
}

// What one poll read and what a change of the scan set came to.
struct TPollReading {
    int Level = -1;
    bool Squelched = true;
    QByteArray Line1;
    QByteArray Line2;
};

// The order SG, SQ, LCD is part of the expected command list below. An unanswered read gives a
// value here and does not throw, so the poll goes on through all three.
TPollReading Poll(TBC780XLT& link)
{
    TPollReading reading;
    reading.Level = link.ReadSignalLevel();
    reading.Squelched = link.IsSquelched();
    TLCD lcd;
    link.ReadLcd(lcd);
    reading.Line1 = lcd.LineText[0];
    reading.Line2 = lcd.LineText[1];
    return reading;
}

constexpr std::chrono::milliseconds LateWait{800};
// Sixteen characters with their padding: display lines are compared with the trailing blanks,
// unlike channel texts, which lose theirs.
const QByteArray Line1 = "TOWER 118.350   ";
const QByteArray Line2 = "BANK A CH 001   ";

void TestLinkFaults::pollAndScanSet_strayBeforeOrLateAfter_takeOnlyTheirOwnReply_data()
{
    // An empty "stray" means that the reply to the command is held back instead; an empty "answer"
    // leaves the reply to the simulator. Level, squelched and lines are what the first poll should
    // read, and taken is the outcome of the scan-bank change.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("squelched");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<bool>("taken");
    // A line that the read before would have taken as its reply, ahead of the reply.
    const QByteArray memory = "C001 F01183500 TF DF LF AF RF N000";
    QTest::newRow("stray before SG")
        << QByteArray("SG") << QByteArray("-") << QByteArray() << 159 << false << true << true;
    QTest::newRow("stray before SQ") << QByteArray("SQ") << QByteArray("S000 F01277500")
                                     << QByteArray() << 159 << false << true << true;
    QTest::newRow("stray before LCD")
        << QByteArray("LCD") << memory << QByteArray() << 159 << false << true << true;
    QTest::newRow("stray before a taken SB") << QByteArray("SB AE") << QByteArray("#?GARBLED")
                                             << QByteArray() << 159 << false << true << true;
    QTest::newRow("stray before a refused SB")
        << QByteArray("SB AE") << QByteArray("#?GARBLED") << QByteArray("NG\r") << 159 << false
        << true << false;
    // A reply held past the wait: the read gets the result of no reply, and the late reply is
    // taken by nothing after it.
    QTest::newRow("late SG") << QByteArray("SG") << QByteArray() << QByteArray() << 0 << false
                             << true << true;
    // Without an answer the squelch reads as closed, although the simulator's is open, just as an
    // unanswered SG reads as level 0.
    QTest::newRow("late SQ") << QByteArray("SQ") << QByteArray() << QByteArray() << 159 << true
                             << true << true;
    QTest::newRow("late LCD") << QByteArray("LCD") << QByteArray() << QByteArray() << 159 << false
                              << false << true;
    QTest::newRow("late SB") << QByteArray("SB AE") << QByteArray() << QByteArray() << 159 << false
                             << true << false;
}

void TestLinkFaults::pollAndScanSet_strayBeforeOrLateAfter_takeOnlyTheirOwnReply()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, stray);
    QFETCH(QByteArray, answer);
    QFETCH(int, level);
    QFETCH(bool, squelched);
    QFETCH(bool, lines);
    QFETCH(bool, taken);
    LinkRig rig;
    rig.Sim.SetSignal(159);
    rig.Sim.SetSquelched(false);
    rig.Sim.SetLcdLines(Line1, Line2);
    rig.Sim.SetScanBanks("A");
    // The link identifies the scanner and learns the set "A" here, before the fault is set.
    rig.Link = std::make_unique<TBC780XLT>(&rig.Port, &rig.Panel, LateWait);
    TBC780XLT& link = *rig.Link;
    rig.Sim.ClearReceived();
    if (!answer.isEmpty()) {
        rig.Sim.SetReply(command, answer);
    }
    if (stray.isEmpty()) {
        rig.Sim.SetHeldReply(command, LateWait + 400ms);
    } else {
        rig.Sim.SetStrayBefore(command, stray);
    }

    const TPollReading first = Poll(link);
    QCOMPARE(first.Level, level);
    QCOMPARE(first.Squelched, squelched);
    QCOMPARE(first.Line1, lines ? Line1 : QByteArray());
    QCOMPARE(first.Line2, lines ? Line2 : QByteArray());
    // Bank 4 is E; added to the known "A" it makes "SB AE", which is the command the SB rows of
    // the table name. If it is not taken, the link's set stays "A".
    QCOMPARE(link.SetBankScanned(4, true),
             taken ? TScanBankChange::Taken : TScanBankChange::NotTaken);
    QCOMPARE(ScanBanksCommand(link.ScanBanks()), taken ? QByteArray("SB AE") : QByteArray("SB A"));

    // Whatever came late is taken by nothing: the next poll reads the scanner as it is.
    rig.Sim.SetHeldReply({}, 0ms);
    const TPollReading next = Poll(link);
    QCOMPARE(next.Level, 159);
    QVERIFY(!next.Squelched);
    QCOMPARE(next.Line1, Line1);
    QCOMPARE(next.Line2, Line2);
    // The list also shows that no command was repeated after a stray line or a time-out.
    QCOMPARE(rig.Sim.Commands(), (Lines{"SG", "SQ", "LCD", "SB AE", "SG", "SQ", "LCD"}));
    QVERIFY(link.DroppedLines() > 0);
}

void TestLinkFaults::bankReading_strayBeforeTheBareMa_restoresTheChannelItWasOn()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // ReadBank selects each channel to read it, so it first asks with a bare MA where the scanner
    // is and goes back there at the end. Taking the stray "S159" for the answer would read 159 at
    // the same place as 137 and end with "MA159".
    link.TuneToChannel("137");
    // A signal reply names a channel at 2..4 as well.
    rig.Sim.SetStrayBefore("MA", "S159 F01277500");
    rig.Sim.ClearReceived();
    TChannelBank bank;
    QVERIFY(link.ReadBank(0, bank));
    QCOMPARE(rig.Sim.Commands().at(1), QByteArray("MA"));
    QCOMPARE(rig.Sim.Commands().last(), QByteArray("MA137"));
}

void TestLinkFaults::linesOfAnotherCommand_areNoReply_data()
{
    QTest::addColumn<const TCommandForm*>("command");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("scripted");
    QTest::addColumn<QByteArray>("taken");
    QTest::newRow("SI") << Form(Cmd::SystemInfo) << QByteArray()
                        << QByteArray("VR1.07\rSI BC780XLT,105,200\r")
                        << QByteArray("SI BC780XLT,105,200");
    QTest::newRow("VR") << Form(Cmd::FirmwareVersion) << QByteArray()
                        << QByteArray("SB AC\rVR1.07\r") << QByteArray("VR1.07");
    QTest::newRow("memory channel")
        << Form(Cmd::Memory) << QByteArray("005")
        << QByteArray("C004 F01560000 TF DF LF AF RF N000\rC005 F01562500 TF DF LF AF RF N000\r")
        << QByteArray("C005 F01562500 TF DF LF AF RF N000");
    // "C005 F01" names the right channel but has the form of a memory reply; a match on the number
    // alone is not enough.
    QTest::newRow("beep") << Form(Cmd::Beep) << QByteArray("005")
                          << QByteArray("C005 F01\rBAN C005\r") << QByteArray("BAN C005");
    // Both lines have the right form; only the channel number, 008 or 005, tells the answer from
    // the stray.
    QTest::newRow("channel text") << Form(Cmd::ChannelText) << QByteArray("005")
                                  << QByteArray("TA C 008 Other\rTA C 005 Tower\r")
                                  << QByteArray("TA C 005 Tower");
    QTest::newRow("bank name") << Form(Cmd::BankName) << QByteArray("B")
                               << QByteArray("TA B A Air\rTA B B Sea\r")
                               << QByteArray("TA B B Sea");
    QTest::newRow("priority") << Form(Cmd::Priority) << QByteArray("B")
                              << QByteArray("PC A001\rPC B066\r") << QByteArray("PC B066");
    // The first line has the wrong channel, the second the wrong command. With neither taken, the
    // wait runs out and the line is empty.
    QTest::newRow("no answer among them")
        << Form(Cmd::Memory) << QByteArray("005") << QByteArray("C004 F01560000\rTA C 005 Tower\r")
        << QByteArray();
}

void TestLinkFaults::linesOfAnotherCommand_areNoReply()
{
    QFETCH(const TCommandForm*, command);
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, scripted);
    QFETCH(QByteArray, taken);
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetReply(command->Command(argument), scripted);
    QCOMPARE(link.Ask(*command, argument).Line, taken);
}

void TestLinkFaults::channelReplyThatDoesNotAnswer_leavesTheChannelUnread_data()
{
    // Only the named exchange is scripted; the other exchanges of the channel get the simulator's
    // own replies, so the outcome depends on that one alone.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("scripted");
    QTest::addColumn<bool>("valid");
    QTest::newRow("no text reply") << QByteArray("TA C 005") << QByteArray() << false;
    // The text never fails a channel: a refused one is no text.
    QTest::newRow("text refused") << QByteArray("TA C 005") << QByteArray("NG\r") << true;
    // A refused beep does fail the channel: the setting would otherwise stand there unread.
    QTest::newRow("beep refused") << QByteArray("BA C 005") << QByteArray("NG\r") << false;
    QTest::newRow("a channel without text")
        << QByteArray("TA C 005") << QByteArray("TA C 005\r") << true;
}

void TestLinkFaults::channelReplyThatDoesNotAnswer_leavesTheChannelUnread()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, scripted);
    QFETCH(bool, valid);
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetReply(command, scripted);
    TChannelInfo channel;
    link.ReadChannel(4, channel);
    QCOMPARE(channel.Valid, valid);
    QCOMPARE(channel.Text, QByteArray());
}

void TestLinkFaults::refusal_endsTheWaitAtOnce_andReadsNothing()
{
    LinkRig rig;
    rig.Sim.SetRefusal("NG");
    QElapsedTimer clock;
    clock.start();
    // Refusals do not make the constructor throw: it returns with no model name and an unknown
    // set.
    TBC780XLT link(&rig.Port, &rig.Panel);
    QVERIFY(link.Model().ModelName.isEmpty());
    QVERIFY(!link.ScanBanksKnown());

    TChannelBank bank;
    // True means that the reading ran to its end, not that it read anything: a refusal is an
    // answer, so the bank goes on, and each channel is left invalid.
    QVERIFY(link.ReadBank(0, bank));
    QCOMPARE(ValidCount(bank), 0);
    QCOMPARE(bank.Name, QByteArray());
    // The optional holds a value, and that value is empty: the scanner did answer, only without a
    // channel.
    QCOMPARE(link.ReadPriorityChannel(0), std::optional<QByteArray>(QByteArray()));
    rig.Sim.SetRefusal("ERR");
    TScanBankFlags flags{};
    flags[1] = true;
    QVERIFY(!link.WriteScanBanks(flags));
    QCOMPARE(link.ScanBanks(), TScanBankFlags{});
    // Some 160 exchanges, none of them waiting out its time-out (which would take 400 s).
    QVERIFY2(clock.elapsed() < 8 * link.ReplyTimeout().count(),
             qPrintable(QString::number(clock.elapsed())));
}

void TestLinkFaults::answering_followsTheScanner_silenceAndRefusalsToldOnEachChange()
{
    using S = TAnswering::TState;
    LinkRig rig;
    TBC780XLT& link = ConnectWithShortWait(rig);
    QCOMPARE(link.Answering().State, S::Answering);
    const QDateTime identified = link.Answering().LastAnswer;
    QVERIFY(identified.isValid());
    QList<S> told;
    link.OnAnsweringChanged = [&told](const TAnswering& answering) { told << answering.State; };

    // One refused command is an answer; refusals of every command are the scanner refusing.
    rig.Sim.SetReply("PC A", "NG\r");
    link.ReadPriorityChannel(0);
    QCOMPARE(link.Answering().State, S::Answering);
    // This answered SG breaks the run of refusals. Without it the refused SG below would be the
    // second in a row and already turn the state to Refusing.
    link.ReadSignalLevel();
    rig.Sim.SetRefusal("NG");
    link.ReadSignalLevel();
    QCOMPARE(link.Answering().State, S::Answering);
    TLCD lcd;
    link.ReadLcd(lcd);
    QCOMPARE(link.Answering().State, S::Refusing);
    // A further refusal keeps the state, so the listener is not told again.
    link.IsSquelched();

    // Silence, and stray lines only, are no answer; the time of the last answer stays.
    rig.Sim.SetRefusal({});
    rig.Sim.SetSilent(true);
    // One unanswered exchange is enough for Silent, whereas Refusing took two refusals.
    link.IsSquelched();
    QCOMPARE(link.Answering().State, S::Silent);
    const QDateTime last = link.Answering().LastAnswer;
    QVERIFY(last >= identified);
    rig.Sim.SetSilent(false);
    rig.Sim.SetReply("SQ", "#?GARBLED\r");
    link.IsSquelched();
    QCOMPARE(link.Answering().LastAnswer, last);

    link.ReadSignalLevel();
    QCOMPARE(link.Answering().State, S::Answering);
    // Two waits of 400 ms lie between the two answers, so the later time is strictly greater.
    QVERIFY(link.Answering().LastAnswer > last);
    QCOMPARE(told, (QList<S>{S::Refusing, S::Silent, S::Answering}));
}

void TestLinkFaults::scanBankWrite_isStoredOnlyWhenTaken_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("taken");
    QTest::newRow("taken") << QByteArray("OK\r") << true;
    QTest::newRow("NG") << QByteArray("NG\r") << false;
    QTest::newRow("ERR") << QByteArray("ERR\r") << false;
    QTest::newRow("no answer") << QByteArray() << false;
}

void TestLinkFaults::scanBankWrite_isStoredOnlyWhenTaken()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, taken);
    LinkRig rig;
    rig.Sim.SetScanBanks("AC");
    TBC780XLT& link = rig.Connect();
    int told = 0;
    link.OnScanBanksChanged = [&told](TBC780XLT*) { ++told; };
    const TScanBankFlags before = link.ScanBanks();
    TScanBankFlags wanted = before;
    // Bank 1 is B, so "AC" becomes "ABC", the command whose reply is scripted next.
    wanted[1] = true;
    rig.Sim.SetReply("SB ABC", answer);

    QCOMPARE(link.WriteScanBanks(wanted), taken);
    QCOMPARE(link.ScanBanks(), taken ? wanted : before);
    QVERIFY(link.ScanBanksKnown());
    // The listener is told once even when the write fails and the set stays as it was.
    QCOMPARE(told, 1);
}

void TestLinkFaults::unansweredScanBanks_leaveTheSetUnknown_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no answer") << QByteArray();
    QTest::newRow("a channel reply") << QByteArray("C001 F01183500 TF DN LF AF RF N000\r");
    QTest::newRow("refused") << QByteArray("NG\r");
}

void TestLinkFaults::unansweredScanBanks_leaveTheSetUnknown()
{
    QFETCH(QByteArray, answer);
    LinkRig rig;
    rig.Sim.SetScanBanks("AC");
    rig.Sim.SetReply("SB", answer);
    TBC780XLT link(&rig.Port, &rig.Panel, rig.ReplyTimeout);
    QVERIFY(!link.Model().ModelName.isEmpty());
    QVERIFY(!link.ScanBanksKnown());
    // An unknown set reads as all banks off, which looks the same as a scanner that scans none;
    // only ScanBanksKnown tells them apart.
    QCOMPARE(link.ScanBanks(), TScanBankFlags{});

    // With the scripts gone the simulator answers from its own set "AC", that is flags 0 and 2.
    rig.Sim.ClearReplies();
    link.ReadScanBanks();
    QVERIFY(link.ScanBanksKnown());
    QVERIFY(link.ScanBanks()[0] && link.ScanBanks()[2] && !link.ScanBanks()[1]);
}

Q_DECLARE_METATYPE(TScanBankChange)

void TestLinkFaults::bankScanned_isBuiltOnTheScannersSet_andToldOnce_data()
{
    // firstSet answers the constructor's SB, laterSet an SB after it, and write answers "SB ABC".
    // An empty one is no answer. The commands in sent are those after connecting.
    QTest::addColumn<QByteArray>("firstSet");
    QTest::addColumn<QByteArray>("laterSet");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<Lines>("sent");
    QTest::addColumn<TScanBankChange>("change");
    QTest::addColumn<QByteArray>("stored");
    const QByteArray known = "SB AC\r";
    QTest::newRow("set known") << known << known << QByteArray("OK\r") << Lines{"SB ABC"}
                               << TScanBankChange::Taken << QByteArray("ABC");
    QTest::newRow("set read first")
        << QByteArray() << known << QByteArray("OK\r") << Lines{"SB", "SB ABC"}
        << TScanBankChange::Taken << QByteArray("ABC");
    // Nothing is written while the set is unknown. Built on the empty flags, the command would be
    // "SB B" and would switch off the other banks that the scanner scans.
    QTest::newRow("set stays unknown")
        << QByteArray() << QByteArray() << QByteArray("OK\r") << Lines{"SB"}
        << TScanBankChange::SetUnknown << QByteArray();
    QTest::newRow("refused") << known << known << QByteArray("NG\r") << Lines{"SB ABC"}
                             << TScanBankChange::NotTaken << QByteArray("AC");
}

void TestLinkFaults::bankScanned_isBuiltOnTheScannersSet_andToldOnce()
{
    QFETCH(QByteArray, firstSet);
    QFETCH(QByteArray, laterSet);
    QFETCH(QByteArray, write);
    QFETCH(Lines, sent);
    QFETCH(TScanBankChange, change);
    QFETCH(QByteArray, stored);
    LinkRig rig;
    rig.Sim.SetReply("SB", firstSet);
    rig.Sim.SetReply("SB ABC", write);
    TBC780XLT& link = ConnectWithShortWait(rig);
    rig.Sim.SetReply("SB", laterSet);
    int told = 0;
    link.OnScanBanksChanged = [&told](TBC780XLT*) { ++told; };

    QCOMPARE(link.SetBankScanned(1, true), change);
    QCOMPARE(rig.Sim.Commands(), sent);
    // With no bank set, ScanBanksCommand gives "SB " with its trailing blank, which is what the
    // empty "stored" of the unknown set compares with.
    QCOMPARE(ScanBanksCommand(link.ScanBanks()), "SB " + stored);
    // The reading and the write of "set read first" together make one notification.
    QCOMPARE(told, 1);
}

void TestLinkFaults::silentScanner_bankReadingCostsOneWait()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetSilent(true);
    QElapsedTimer clock;
    clock.start();
    TChannelBank bank;
    QVERIFY(!link.ReadBank(3, bank));
    // One wait, not the 53 of a reading that goes on.
    QVERIFY(clock.elapsed() < 4 * link.ReplyTimeout().count());
    // Bank 3 is D, and its name is the first exchange of a reading; silence there ends the reading
    // before a channel is asked.
    QCOMPARE(rig.Sim.Commands(), Lines{"TA B D"});
    QCOMPARE(ValidCount(bank), 0);
    // Numbers are filled in without a reply: 3 * 50 + 49 is index 199, channel 200.
    QCOMPARE(bank.Channels[49].Number, QByteArray("200"));

    // Silence in the middle of a bank: what was read stays, the rest is read next time.
    rig.Sim.SetSilent(false);
    // Channel 175 is slot 24 of this bank, so slots 0 to 23, channels 151 to 174, are read before
    // the silence: 24 valid.
    rig.Sim.SetReply("MA175", QByteArray());
    QVERIFY(!link.ReadBank(3, bank));
    QCOMPARE(ValidCount(bank), 24);
    rig.Sim.ClearReplies();
    rig.Sim.ClearReceived();
    // The bank goes in with its valid channels, and those are not asked again: after the two
    // opening commands the first channel command is for 175, not 151.
    QVERIFY(link.ReadBank(3, bank));
    QCOMPARE(ValidCount(bank), ChannelsPerBank);
    QCOMPARE(rig.Sim.Commands().at(2), QByteArray("MA175"));
    QCOMPARE(WrongChannel(rig.Sim, bank, 3), QString());
}

void TestLinkFaults::unplugDuringWait_endsItAtOnce_tellsOnce_reopensWhenBack()
{
    // The program's time-out, far from the moment of the unplug: the wait ends on the unplug.
    LinkRig rig(ReplyTimeoutDefault);
    rig.PointAt(rig.Sim.StablePath());
    TBC780XLT& link = rig.Connect();
    // Declared after the rig, so it is destroyed first and the sink is gone before port and link
    // are taken down.
    TErrorLog errors;
    // The simulator stays silent so that Ask is still waiting when the hang-up comes after 200 ms.
    rig.Sim.SetSilent(true);
    QTimer::singleShot(200, [&rig] { rig.Sim.HangUp(); });
    QElapsedTimer clock;
    clock.start();
    // The interrupted wait returns an empty line and does not throw; the message arrives through
    // the error sink, from the event loop.
    QCOMPARE(link.Ask(Cmd::Signal).Line, QByteArray());
    QVERIFY2(clock.elapsed() < link.ReplyTimeout().count(),
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!rig.Port.Connected());
    QTRY_COMPARE(errors.Texts.size(), 1);
    QVERIFY2(errors.Texts.first().contains(QLatin1String("has gone away")) &&
                 errors.Texts.first().contains(QLatin1String("Plug it back in")),
             qPrintable(errors.Texts.first()));

    // While the device is away, every command fails the same way, without a further message.
    QVERIFY_THROWS_EXCEPTION(EComPortGone, link.Ask(Cmd::Squelch));
    QVERIFY_THROWS_EXCEPTION(EComPortGone, link.Ask(Cmd::Squelch));

    rig.Sim.Replug();
    // The first command after the reopening is the link's own SI, so the simulator has to answer
    // again by then.
    rig.Sim.SetSilent(false);
    QCOMPARE(link.Ask(Cmd::Squelch).Line, QByteArray("+"));
    QVERIFY(!rig.Port.Gone());
    QCOMPARE(errors.Texts.size(), 1);
}

void TestLinkFaults::replug_asksWhoIsThere_goesOnOnlyWithTheSameScanner_data()
{
    QTest::addColumn<bool>("scanner");
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<QString>("said");
    QTest::newRow("the scanner is back") << true << QByteArray() << QString();
    QTest::newRow("another model")
        << false << QByteArray("BC785D")
        << QStringLiteral("with another device on it: it answers as \"BC785D\", not as the "
                          "BC780XLT that was connected");
    QTest::newRow("a device that does not answer")
        << false << QByteArray()
        << QStringLiteral("but nothing on it answers as the BC780XLT that was connected");
}

void TestLinkFaults::replug_asksWhoIsThere_goesOnOnlyWithTheSameScanner()
{
    QFETCH(bool, scanner);
    QFETCH(QByteArray, other);
    QFETCH(QString, said);
    LinkRig rig;
    rig.PointAt(rig.Sim.StablePath());
    TBC780XLT& link = ConnectWithShortWait(rig);
    TErrorLog errors;
    rig.Sim.HangUp();
    QTRY_VERIFY(!rig.Port.Connected());
    // The message about the unplugging is counted here, so a second one below can only be about
    // who answers after the replug.
    QTRY_COMPARE(errors.Texts.size(), 1);
    if (scanner) {
        rig.Sim.Replug();
    } else {
        rig.Sim.ReplugAnother(other);
    }
    rig.Sim.ClearReceived();

    if (scanner) {
        rig.Sim.SetSignal(77);
        QCOMPARE(link.ReadSignalLevel(), 77);
        // The SI that checks the scanner goes ahead of the command asked for, and the caller sees
        // only the level.
        QCOMPARE(rig.Sim.Commands(), (Lines{"SI", "SG"}));
        QCOMPARE(errors.Texts.size(), 1);
        return;
    }
    // Told once, then quiet: nothing more goes to that port, whatever comes.
    QVERIFY_THROWS_EXCEPTION(EComPortGone, link.ReadSignalLevel());
    QTRY_COMPARE(errors.Texts.size(), 2);
    const QString text = errors.Texts.last();
    QVERIFY2(text.contains(said) && text.contains(rig.Sim.StablePath()) &&
                 text.contains(QStringLiteral("Connect\u2026 (Ctrl+Shift+K)")),
             qPrintable(text));
    QVERIFY_THROWS_EXCEPTION(EComPortGone, link.ReadSignalLevel());
    TChannelBank bank;
    QVERIFY_THROWS_EXCEPTION(EComPortGone, link.ReadBank(0, bank));
    rig.Sim.HangUp();
    // Even the right scanner coming back does not open the way again for this link.
    rig.Sim.Replug();
    QVERIFY_THROWS_EXCEPTION(EComPortGone, link.IsSquelched());
    // One SI is all that was written, in spite of four failing calls and a second replug.
    QCOMPARE(HeardBefore(rig.Sim), Lines{"SI"});
    QCOMPARE(errors.Texts.size(), 2);
    QCOMPARE(link.Model().ModelName, QByteArray("BC780XLT"));
}

void TestLinkFaults::stalledWrite_failsAfterItsTimeOut()
{
    // The write's time-out runs out within the program's reply wait.
    LinkRig rig(ReplyTimeoutDefault);
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetStalled(true);
    QElapsedTimer clock;
    clock.start();
    try {
        link.Ask(Cmd::Signal);
        QFAIL("a write that never went out was taken as done");
    } catch (const EComPortError& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.contains(QLatin1String("did not finish")), qPrintable(text));
    }
    // 1000 ms and 100 ms for each of the three characters, within the reply wait.
    QVERIFY(clock.elapsed() >= 1300);
    // Had the write's failure gone unnoticed, Ask would have run to the end of the reply wait.
    QVERIFY(clock.elapsed() < link.ReplyTimeout().count());
    QVERIFY(!link.Busy());

    rig.Sim.SetStalled(false);
    QCOMPARE(link.Ask(Cmd::Squelch).Line, QByteArray("+"));
}

void TestLinkFaults::queue_reportsHowManyJobsWait()
{
    LinkRig rig(ReplyTimeoutBeyond(300ms));
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetLatency(300ms);
    QList<int> reports;
    link.Queue().OnQueueChanged = [&reports](int waiting) { reports.append(waiting); };
    // Work that comes while an exchange waits goes on the queue; it need not be slow itself.
    QTimer::singleShot(50, [&rig, &link] {
        link.RunWhenIdle([&link] { link.Ask(Cmd::Squelch); });
        link.RunWhenIdle([&link] { link.Ask(Cmd::Squelch); });
        rig.Sim.SetLatency(0ms);
    });
    link.Ask(Cmd::Signal);
    // Two jobs are put on the queue while Ask waits (1, 2) and are taken off one by one when it
    // has returned (1, 0).
    QTRY_COMPARE(reports, (QList<int>{1, 2, 1, 0}));
    QCOMPARE(rig.Sim.Commands(), (Lines{"SG", "SQ", "SQ"}));
}

void TestLinkFaults::babblingDevice_keepsTheLinkSmall_andItGoesOnAfter()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetBabble(100000);
    // Bytes without a carriage return, unasked: the link keeps no more of them than a line's
    // bound, and drops the line that runs past it, up to the next carriage return.
    qsizetype largest = 0;
    int samples = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
        largest = std::max(largest, link.RxBuffer().size());
        ++samples;
    });
    sampler.start(10);
    // A hundred samples at 10 ms take about a second, so the buffer's size is watched over a
    // stretch of the stream and not at one moment.
    QTRY_VERIFY_WITH_TIMEOUT(link.OverlongLines() == 1 && samples >= 100, 10000);
    sampler.stop();
    // The stream has no carriage return, so it is a single line however long it gets, and counts
    // once, not once for each 4096 bytes.
    QCOMPARE(link.OverlongLines(), quint64(1));
    QVERIFY2(largest <= 4096, qPrintable(QString::number(largest)));
    // While it streams, the stream's bytes since the command make the front of the reply's line:
    // it is no squelch reply, and it is dropped (by the link, or by the framer when it ran long).
    const quint64 dropped = quint64(link.DroppedLines()) + link.OverlongLines();
    QVERIFY(!link.Ask(Cmd::Squelch).Answered());
    QVERIFY(quint64(link.DroppedLines()) + link.OverlongLines() > dropped);
    rig.Sim.SetBabble(0);
    // Ask is repeated on each try: the first ones may still meet the rest of the stream in front
    // of their reply.
    QTRY_COMPARE(link.Ask(Cmd::Squelch).Line, QByteArray("+"));
}

void TestLinkFaults::overlongLine_isDropped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("64 KiB") << QByteArray(65536, 'x');
    // With a bound of 4096 bytes, one byte more is enough to have the line dropped.
    QTest::newRow("just over the bound") << QByteArray(4097, 'y');
}

void TestLinkFaults::overlongLine_isDropped()
{
    QFETCH(QByteArray, line);
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // The carriage return after the long line ends the dropping, so the reply behind it is read
    // whole.
    rig.Sim.SetReply("SI", line + "\rSI BC780XLT,105,200\r");
    QCOMPARE(link.Ask(Cmd::SystemInfo).Line, QByteArray("SI BC780XLT,105,200"));
    QCOMPARE(link.OverlongLines(), quint64(1));
}

QTEST_GUILESS_MAIN(TestLinkFaults)
#include "tst_linkfaults.moc"
