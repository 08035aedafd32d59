// Reading memory channels and banks through the link's cache, against the simulated scanner.

#include "tests/LinkRig.h"
#include "tests/SimChannels.h"

#include <QTest>

using Lines = QList<QByteArray>;

namespace {

// The traffic of reading these channels of a bank, in order.
Lines ChannelTraffic(int bank, int firstSlot, int lastSlot)
{
    // Each channel takes three commands. Slots count from 0 within their bank and both ends are
    // included: bank 1, slot 0 gives MA051, BA C 051, TA C 051.
    Lines traffic;
    for (int slot = firstSlot; slot <= lastSlot; ++slot) {
        const QByteArray number = ChannelNumberText(TBC780XLT::ChannelNumber(bank, slot));
        traffic << "MA" + number << "BA C " + number << "TA C " + number;
    }
    return traffic;
}

QStringList ProgressTexts()
{
    QStringList texts;
    for (int i = 1; i <= 50; ++i) {
        texts << QStringLiteral("Reading %1 of 50").arg(i);
    }
    // The empty text at the end is the panel being cleared once the reading is over, so the list
    // has 51 entries.
    return texts << QString();
}

} // namespace

class TestBankReading : public QObject {
    Q_OBJECT

private slots:
    void firstReading_readsEveryChannelOnce_secondSendsThreeCommands();
    void channelFields_comeFromTheirReplies();
    void failedChannel_isKeptInvalidWithItsNumber_andRetriedNextTime();
    void unansweredChannel_stopsTheReading_nextReadingGoesOn();
    void stopWithoutANamedChannel_sendsNoRestore();
    void portErrorDuringBankName_leavesCallersRecordUnchanged();
    void copyForCaller_sharesNothingWithTheCache();
};

void TestBankReading::firstReading_readsEveryChannelOnce_secondSendsThreeCommands()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // This reply tells the link that the scanner stands on channel 137, which is why the traffic
    // expected below ends with MA137.
    rig.Sim.SetReply("MA", "C137 F04601250 TF DF LF AF RF N000\r");
    TChannelBank bank;
    link.ReadBank(1, bank);

    const Lines first = Lines{"TA B B", "MA"} + ChannelTraffic(1, 0, 49) + Lines{"MA137"};
    // 153 is the bank's name and the current channel (2), three commands for each of 50 channels
    // (150), and the way back (1).
    QCOMPARE(rig.Sim.Commands().size(), 153);
    QCOMPARE(rig.Sim.Commands(), first);
    QCOMPARE(rig.Panel.Texts, ProgressTexts());
    QCOMPARE(bank.Letter, 'B');
    QCOMPARE(bank.Channels[0].Number, QByteArray("051"));
    QCOMPARE(bank.Channels[49].Number, QByteArray("100"));
    for (const TChannelInfo& channel : bank.Channels) {
        QVERIFY(channel.Valid);
    }

    rig.Sim.ClearReceived();
    rig.Panel.Texts.clear();
    link.ReadBank(1, bank);
    // The 50 channels now come from the cache. The name and the current channel are still asked
    // for and the scanner still put back, and the progress runs through all its texts as before.
    QCOMPARE(rig.Sim.Commands(), (Lines{"TA B B", "MA", "MA137"}));
    QCOMPARE(rig.Panel.Texts, ProgressTexts());
}

void TestBankReading::channelFields_comeFromTheirReplies()
{
    LinkRig rig;
    // The simulator counts channels from 0, so 450 is number 451, the first slot of bank 9, and
    // 499 is number 500, its last. Frequencies are set as whole numbers 10,000 times the value
    // read back: 1183500 becomes 118.35.
    rig.Sim.SetChannel(450, Channel(1183500).Text("Tower North").Tone(42).Trunk().Rec().Beep());
    rig.Sim.SetChannel(499, Channel(13000000).LockOut().Att().Flag20());
    rig.Sim.SetBankName(9, "Air Band");
    TBC780XLT& link = rig.Connect();

    TChannelBank bank;
    link.ReadBank(9, bank);
    QCOMPARE(bank.Name, QByteArray("Air Band"));
    const TChannelInfo& a = bank.Channels[0];
    QCOMPARE(a.Number, QByteArray("451"));
    // 118.35 has no exact binary form, hence the tolerance; 1300 has one and is compared directly
    // below.
    QVERIFY(qAbs(static_cast<double>(a.Frequency) - 118.35) < 1e-9);
    QCOMPARE(a.Text, QByteArray("Tower North"));
    QCOMPARE(int(a.Tone), 42);
    QVERIFY(a.Trunk && a.Rec && a.Beep);
    QVERIFY(!a.LockOut && !a.Att && !a.Flag20);
    const TChannelInfo& b = bank.Channels[49];
    QCOMPARE(b.Number, QByteArray("500"));
    QCOMPARE(static_cast<double>(b.Frequency), 1300.0);
    QVERIFY(b.LockOut && b.Att && b.Flag20);
    QVERIFY(!b.Trunk && !b.Rec && !b.Beep);
    QCOMPARE(b.Text, QByteArray());
    // The scanner is put back on the channel it was on.
    QCOMPARE(rig.Sim.Commands().last(), "MA" + ChannelNumberText(rig.Sim.CurrentChannel()));
}

void TestBankReading::failedChannel_isKeptInvalidWithItsNumber_andRetriedNextTime()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Two ways to fail: channel 003 is refused at its first command, channel 005 gets a blank line
    // for its second. In both cases the rest of that channel's commands are not sent, and the
    // reading goes on with the next channel.
    rig.Sim.SetReply("MA003", "NG\r");
    rig.Sim.SetReply("BA C 005", "\r");
    TChannelBank bank;
    link.ReadBank(0, bank);

    const Lines commands = rig.Sim.Commands();
    QVERIFY(commands.contains("MA003"));
    QVERIFY(!commands.contains("BA C 003"));
    QVERIFY(!commands.contains("TA C 005"));
    // Slots 2 and 4 are channels 003 and 005. They have to be invalid both in the caller's record
    // and in the link's cache, as a cached channel marked valid would not be read again.
    for (const int slot : {2, 4}) {
        const TChannelInfo& failed = bank.Channels[slot];
        QVERIFY(!failed.Valid);
        QCOMPARE(failed.Number, ChannelNumberText(slot));
        QVERIFY(!link.Banks()[0].Channels[slot].Valid);
    }
    // Nothing of the channel read before it shows in a failed record.
    QCOMPARE(bank.Channels[2].Text, QByteArray());
    QCOMPARE(static_cast<double>(bank.Channels[2].Frequency), 0.0);
    QVERIFY(bank.Channels[3].Valid);

    rig.Sim.ClearReplies();
    rig.Sim.ClearReceived();
    link.ReadBank(0, bank);
    const Lines retry = rig.Sim.Commands();
    // After the two opening commands come just the six for the failed channels, then the way back:
    // 2 + 6 + 1 = 9.
    QCOMPARE(retry.mid(2, 6), ChannelTraffic(0, 2, 2) + ChannelTraffic(0, 4, 4));
    QCOMPARE(retry.size(), 9);
    QVERIFY(bank.Channels[2].Valid && bank.Channels[4].Valid);
}

void TestBankReading::unansweredChannel_stopsTheReading_nextReadingGoesOn()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // An empty reply keeps the simulator silent, here when channel 002 is asked for, the bank's
    // second slot. Unlike a refusal, silence ends the whole reading.
    rig.Sim.SetReply("MA" + ChannelNumberText(1), QByteArray());
    // Taken before the reading, which moves the simulator to other channels.
    const QByteArray restore = "MA" + ChannelNumberText(rig.Sim.CurrentChannel());
    TChannelBank bank;
    QVERIFY(!link.ReadBank(0, bank));
    // One wait for the silence, and the scanner put back on the channel it was on.
    QCOMPARE(rig.Sim.Commands(),
             (Lines{"TA B A", "MA"} + ChannelTraffic(0, 0, 0) + Lines{"MA002", restore}));
    QVERIFY(bank.Channels[0].Valid);
    // The slots not reached, and the one that stayed silent, still carry their numbers but nothing
    // else.
    for (int slot = 1; slot < ChannelsPerBank; ++slot) {
        QVERIFY(!bank.Channels[slot].Valid);
        QCOMPARE(bank.Channels[slot].Number, ChannelNumberText(slot));
        QCOMPARE(bank.Channels[slot].Text, QByteArray());
    }
    QCOMPARE(rig.Panel.Texts.last(), QString());

    rig.Sim.ClearReplies();
    rig.Sim.ClearReceived();
    QVERIFY(link.ReadBank(0, bank));
    const Lines again = rig.Sim.Commands();
    // Leaves out the two opening commands and the one at the end. Slot 0 was kept from the stopped
    // reading, so 49 channels remain.
    QCOMPARE(again.mid(2, again.size() - 3), ChannelTraffic(0, 1, 49));
    QCOMPARE(again.size(), 2 + 3 * 49 + 1);
    QVERIFY(bank.Channels[1].Valid && bank.Channels[49].Valid);
}

void TestBankReading::stopWithoutANamedChannel_sendsNoRestore()
{
    LinkRig rig;
    // Built here because Connect() passes no third argument; the simulator's record then has to be
    // cleared by hand as well.
    rig.Link = std::make_unique<TBC780XLT>(&rig.Port, &rig.Panel, std::chrono::milliseconds(400));
    rig.Sim.ClearReceived();
    // A refusal names no channel to go back to.
    rig.Sim.SetReply("MA", "NG\r");
    rig.Sim.SetReply("MA001", QByteArray());
    TChannelBank bank;
    QVERIFY(!rig.Link->ReadBank(0, bank));
    // MA001 is the silent command and the last one sent: without a channel from the bare MA there
    // is nothing to go back to.
    QCOMPARE(rig.Sim.Commands(), (Lines{"TA B A", "MA", "MA001"}));
}

void TestBankReading::portErrorDuringBankName_leavesCallersRecordUnchanged()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    // Closed and then pointed at a path with no device, so that the first command of the reading,
    // the one for the bank's name, meets the port error.
    rig.Port.Close();
    rig.PointAt(QStringLiteral("/dev/quillfern-no-such-device"));
    TChannelBank bank;
    // A value that the reading would overwrite, to show that the caller's record is filled only
    // after that first step has succeeded.
    bank.Name = "untouched";
    QVERIFY_THROWS_EXCEPTION(EComPortError, link.ReadBank(2, bank));
    QCOMPARE(bank.Name, QByteArray("untouched"));
    QCOMPARE(bank.Letter, '\0');
    QVERIFY(rig.Panel.Texts.isEmpty());
}

void TestBankReading::copyForCaller_sharesNothingWithTheCache()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    TChannelBank bank;
    link.ReadBank(0, bank);
    // Kept from before the change, so the cache is compared with its own earlier value.
    const QByteArray cached = link.Banks()[0].Channels[0].Text;
    bank.Channels[0].Text.append("changed");
    bank.Name = "changed";
    QCOMPARE(link.Banks()[0].Channels[0].Text, cached);
    QVERIFY(link.Banks()[0].Name != "changed");
}

QTEST_GUILESS_MAIN(TestBankReading)
#include "tst_bankreading.moc"
