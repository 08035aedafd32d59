// Bank pages against the simulated scanner: the traffic of a first showing, what the rows show,
// "Bank Active", "Activate This Frequency", and showings and clicks while the link is busy.

#include "BankRig.h"
#include "tests/SimChannels.h"

#include "ui/common/Beep.h"
#include "ui/common/ErrorBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

using Lines = QList<QByteArray>;
using namespace std::chrono_literals;

namespace {

// The commands of one ReadBank of a bank none of whose channels is cached.
Lines FirstReading(int bank, const QByteArray& restore)
{
    // Bank 0 gives "TA B A", "MA", then "MA001", "BA C 001", "TA C 001" and so on up to channel
    // 050, then the restore: 2 + 3 × 50 + 1 = 153 commands. The tests compare whole lists, so the
    // order here is part of what is checked.
    const QByteArray letter(1, BankLetter(bank));
    Lines traffic{"TA B " + letter, "MA"};
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        const QByteArray number = ChannelNumberText(TBC780XLT::ChannelNumber(bank, slot));
        traffic << "MA" + number << "BA C " + number << "TA C " + number;
    }
    return traffic << restore;
}

// A first showing after the "SB " (if any): both readings of LoadRows and the "PC " between.
Lines PageReading(int bank, const QByteArray& restore)
{
    // The second reading asks for no channel, because the first one left all of them cached. For
    // bank 0 that makes 153 + 4 = 157 commands. A channel that failed in the first reading would
    // be asked again here, so this list holds just for a reading without failures.
    const QByteArray letter(1, BankLetter(bank));
    return FirstReading(bank, restore) + Lines{"PC " + letter, "TA B " + letter, "MA", restore};
}

// Take this before the reading starts: each "MAnnn" of a reading moves the scanner's current
// channel, and the restore has to name the channel from before. CurrentChannel counts from zero,
// so "MA055" leaves it at 54.
QByteArray Restore(const sim::SimScanner& sim)
{
    return "MA" + ChannelNumberText(sim.CurrentChannel());
}

// The page is read when its list comes back into view.
bool Read(const TBankFrame* frame)
{
    // isVisible is true only if the window is shown and the page's tab is the current one, so
    // callers see to both before they wait. The result is false when qWaitFor runs into its
    // default timeout of five seconds.
    return QTest::qWaitFor([frame] { return frame->BankList->isVisible(); });
}

// The first placement pass after reading has shown the editors.
bool Placed(const TBankFrame* frame)
{
    return QTest::qWaitFor([frame] { return frame->EntryOfRow(0)->FreqEdit->isVisible(); });
}

// The page shown in an active window with its bank read and its editors placed; the traffic of
// the reading is forgotten.
bool ShowLoaded(TPageWindow& window, LinkRig& rig, int bank)
{
    // rig.Link must be set before the call, by rig.Connect() or by hand, since the page is
    // attached to whatever it holds.
    TBankFrame* frame = window.Frame();
    if (!window.ShowActive()) {
        return false;
    }
    frame->AttachBank(bank, rig.Link.get());
    // Placed is waited for only after Read has succeeded, so a page that never loads costs one
    // timeout and not two.
    const bool loaded = Read(frame) && Placed(frame);
    rig.Sim.ClearReceived();
    return loaded;
}

// Nothing went out while the first command waited for its reply, which the simulator held back
// for this long.
bool SentAfterReply(const sim::SimScanner& sim, std::chrono::milliseconds latency)
{
    // With a latency of 300 ms, a second command that arrives 300 ms or more after the first
    // passes and an earlier one fails. If just one command was heard there is nothing to compare,
    // and the result is false.
    const QList<sim::SimRecord> heard = sim.Received();
    return heard.size() > 1 && heard.at(1).Arrival >= heard.at(0).Arrival + latency;
}

// The default locale belongs to the whole process. The destructor puts the C locale back even when
// a failed QVERIFY returns early from the test, so the next data row starts clean. It does not
// remember the locale that was set before, so scopes do not nest.
struct TLocaleScope {
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(QLocale::c()); }
};

// The caption cell of a row, in the list's viewport.
QPoint Caption(const TBankFrame* frame, int row)
{
    // visualItemRect answers in coordinates of the viewport, so events at this point must go to
    // BankList->viewport() and not to the list itself.
    return frame->BankList->visualItemRect(frame->BankList->topLevelItem(row)).topLeft() +
           QPoint(8, 9);
}

// The box is searched by object name among all widgets, whatever its parent. A closed box that
// still exists is passed over by the isVisible test, and the result is null when none is shown.
QMessageBox* ShownBox(const QString& name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == name && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QMessageBox* ShownErrorBox()
{
    return ShownBox(QStringLiteral("ErrorBox"));
}

// Tells one box from several, which ShownErrorBox can't do as it stops at the first. Each
// comparison adds 0 or 1.
int ErrorBoxesShown()
{
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        boxes += widget->objectName() == QStringLiteral("ErrorBox") && widget->isVisible();
    }
    return boxes;
}

// The click goes near the left edge, where the indicator is, because the middle of a box that is
// wider than its caption may not react. The event is delivered before mouseClick returns, so
// callers can look at isChecked right away.
void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// A change that the user makes on a loaded page.
using TEdit = std::function<void(TBankFrame* frame)>;

} // namespace

// QTest::addColumn and QFETCH need TEdit known as a meta type. The macro specialises a Qt template
// and has to stand at global scope, which is why the unnamed namespace is closed first.
Q_DECLARE_METATYPE(TEdit)

class TestBankFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs slots by name: the one with the suffix _data fills the table and the test then
    // runs once for each row. Rename both together, or the test loses its rows.
    void firstShowing_sendsScanBanksOnlyForActiveBank_thenReadsIt_data();
    void firstShowing_sendsScanBanksOnlyForActiveBank_thenReadsIt();
    void otherPage_readsOnlyItsBank_pageShownAgainSendsNothing();
    void bankActive_onTwoPages_eachSendsTheWholeSetFromTheLast();
    void bankActive_notTaken_saysSoOnce_boxShowsTheSet_data();
    void bankActive_notTaken_saysSoOnce_boxShowsTheSet();
    void priRadio_marksOnlyThisBanksPriorityChannel_data();
    void priRadio_marksOnlyThisBanksPriorityChannel();
    void row_showsItsChannelsFields_delayKeepsTwoSeconds();
    void frequency_shownWithUsersSeparator_aboveRangeBeepsTwiceLeavesEmpty_data();
    void frequency_shownWithUsersSeparator_aboveRangeBeepsTwiceLeavesEmpty();
    void unreadChannel_showsEmptyEditorsAndMarkedRow_retriedOneShowsItsValues();
    void activateThisFrequency_onFifthRowOfBankB_sendsMA055();
    void activateThisFrequency_withNoRowSelected_sendsNothing();
    void activateThisFrequency_notTaken_saysSoOnce_data();
    void activateThisFrequency_notTaken_saysSoOnce();
    void leavingBankName_sendsAndReadsNothing();
    void pageShownDuringLcdPoll_isReadAfterIt_noCrossedReplies();
    void clicksDuringBusyLink_runInOrderWithStateAtTheClick();
    void bankActiveClickedBeforePageIsRead_boxShowsWhatWasSentLast();
    void portFailureDuringFirstShowing_showsError_pageStaysLoadedAndHidden();
    void bankName_designTextUntilAttached_emptyWhileRead();
    void reload_readsAsAFirstShowingWithoutScanBanks_showsWhatTheScannerHoldsNow_data();
    void reload_readsAsAFirstShowingWithoutScanBanks_showsWhatTheScannerHoldsNow();
    void reload_afterAChangeOnThePage_asksFirst_data();
    void reload_afterAChangeOnThePage_asksFirst();
};

void TestBankFrame::initTestCase()
{
    // Frequencies are shown with the separator of the default locale. The C locale makes texts
    // such as "118.3500" independent of the machine's settings.
    QLocale::setDefault(QLocale::c());
}

void TestBankFrame::firstShowing_sendsScanBanksOnlyForActiveBank_thenReadsIt_data()
{
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<int>("bank");
    // The command expected before the reading; an empty one means that none may be sent. The bank
    // counts from zero, so 3 is bank D and is found in "ACD", while 1 is bank B and is not.
    QTest::addColumn<QByteArray>("scanBanks");

    QTest::newRow("active bank A of ACD") << QByteArray("ACD") << 0 << QByteArray("SB ACD");
    QTest::newRow("active bank D of ACD") << QByteArray("ACD") << 3 << QByteArray("SB ACD");
    QTest::newRow("bank J, the only active") << QByteArray("J") << 9 << QByteArray("SB J");
    QTest::newRow("inactive bank B") << QByteArray("ACD") << 1 << QByteArray();
    QTest::newRow("no bank active") << QByteArray() << 0 << QByteArray();
}

void TestBankFrame::firstShowing_sendsScanBanksOnlyForActiveBank_thenReadsIt()
{
    QFETCH(QByteArray, active);
    QFETCH(int, bank);
    QFETCH(QByteArray, scanBanks);

    LinkRig rig;
    rig.Sim.SetScanBanks(active);
    rig.Sim.SetBankName(bank, "Harbour Ops");
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    // Computed before AttachBank, while the current channel is still the one that the reading must
    // return to.
    const QByteArray restore = Restore(rig.Sim);

    frame->AttachBank(bank, &link);

    // Loaded is true as soon as AttachBank returns. It says that the page has its bank and link,
    // not that the scanner was read: the port failure test finds it true on a page that could not
    // be read.
    QVERIFY(frame->Loaded());
    QCOMPARE(frame->BankIndex, bank);
    QCOMPARE(frame->Scanner, &link);
    QVERIFY(Read(frame));
    // For an active bank the list has 158 commands, "SB " first and then the 157 of PageReading.
    Lines expected = scanBanks.isEmpty() ? Lines() : Lines{scanBanks};
    expected += PageReading(bank, restore);
    QCOMPARE(rig.Sim.Commands(), expected);
    QCOMPARE(frame->ActiveCheck->isChecked(), !scanBanks.isEmpty());
    QCOMPARE(frame->BankNameEdit->text(), QStringLiteral("Harbour Ops"));
    QCOMPARE(frame->BankList->topLevelItemCount(), ChannelsPerBank);
    for (int row = 0; row < ChannelsPerBank; ++row) {
        // The caption counts within the bank and Number across the scanner: the first row of bank
        // B has caption "1" and number "051".
        QCOMPARE(frame->BankList->topLevelItem(row)->text(0), QString::number(row + 1));
        QCOMPARE(frame->EntryOfRow(row)->Number,
                 ChannelNumberText(TBC780XLT::ChannelNumber(bank, row)));
    }
    // The "SB " of a first showing repeats the set that the scanner already has, so its banks must
    // be the same afterwards.
    QCOMPARE(rig.Sim.ScanBanks(), active);
}

void TestBankFrame::otherPage_readsOnlyItsBank_pageShownAgainSendsNothing()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    TPageWindow window(3);
    QVERIFY(window.ShowActive());
    const QByteArray restore = Restore(rig.Sim);
    window.Frame(0)->AttachBank(0, &link);
    QVERIFY(Read(window.Frame(0)));
    rig.Sim.ClearReceived();

    // The tab is made current before the page is attached, because Read waits for a list that is
    // really visible.
    window.Tabs->setCurrentIndex(2);
    window.Frame(2)->AttachBank(2, &link);
    QVERIFY(Read(window.Frame(2)));
    // No set is given to the simulator here, so "SB ACD" is the one it starts with. Bank C is in
    // it, hence the command before the reading.
    QCOMPARE(rig.Sim.Commands(), Lines{"SB ACD"} + PageReading(2, restore));
    QVERIFY(!window.Frame(1)->Loaded());

    rig.Sim.ClearReceived();
    window.Tabs->setCurrentIndex(0);
    // Waiting for the editors to be placed lets the events of the second showing run, so a command
    // sent by it would be in the list compared next.
    QVERIFY(QTest::qWaitFor([&] { return window.Frame(0)->EntryOfRow(0)->FreqEdit->isVisible(); }));
    QCOMPARE(rig.Sim.Commands(), Lines());
}

void TestBankFrame::bankActive_onTwoPages_eachSendsTheWholeSetFromTheLast()
{
    LinkRig rig;
    rig.Sim.SetScanBanks("ACD");
    TBC780XLT& link = rig.Connect();
    TPageWindow window(2);
    QVERIFY(window.ShowActive());
    window.Frame(0)->AttachBank(0, &link);
    QVERIFY(Read(window.Frame(0)));
    window.Tabs->setCurrentIndex(1);
    window.Frame(1)->AttachBank(1, &link);
    QVERIFY(Read(window.Frame(1)));
    QVERIFY(!window.Frame(1)->ActiveCheck->isChecked());
    // Drops the traffic of both first showings, so that the two clicks are all that is compared.
    rig.Sim.ClearReceived();

    window.Tabs->setCurrentIndex(0);
    ClickBox(window.Frame(0)->ActiveCheck);
    QVERIFY(!window.Frame(0)->ActiveCheck->isChecked());
    window.Tabs->setCurrentIndex(1);
    ClickBox(window.Frame(1)->ActiveCheck);
    QVERIFY(window.Frame(1)->ActiveCheck->isChecked());

    // The first click takes A out of ACD and sends CD. The second adds B to that and sends BCD. A
    // page that kept the set from its own loading would send ABCD here and switch bank A on again.
    QCOMPARE(rig.Sim.Commands(), (Lines{"SB CD", "SB BCD"}));
    QCOMPARE(rig.Sim.ScanBanks(), QByteArray("BCD"));
    QCOMPARE(link.ScanBanks(),
             (TScanBankFlags{false, true, true, true, false, false, false, false, false, false}));
}

void TestBankFrame::bankActive_notTaken_saysSoOnce_boxShowsTheSet_data()
{
    // The column "set" is the answer to the query "SB", "change" the answer to "SB ABC", and
    // "said" a part of the message that the user must see.
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("said");
    QTest::newRow("refused") << QByteArray("SB AC\r") << QByteArray("NG\r")
                             << QStringLiteral("did not take the change: bank B is not scanned");
    // Without a known set there is nothing to add bank B to. The message must say that the bank
    // was not changed, even though the simulator would answer "SB ABC" with OK.
    QTest::newRow("set unknown") << QByteArray() << QByteArray("OK\r")
                                 << QStringLiteral("Bank B was not changed");
}

void TestBankFrame::bankActive_notTaken_saysSoOnce_boxShowsTheSet()
{
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, change);
    QFETCH(QString, said);
    LinkRig rig;
    // Both replies are in place before the link is built, so that they hold from its first command
    // on.
    rig.Sim.SetReply("SB", set);
    rig.Sim.SetReply("SB ABC", change);
    TBC780XLT link(&rig.Port, &rig.Panel, 500ms);
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(window.ShowActive());
    frame->AttachBank(1, &link);
    QVERIFY(Read(frame));

    // Bank B added to the set AC makes "SB ABC", the command that has the prepared reply.
    ClickBox(frame->ActiveCheck);
    QTRY_VERIFY(ShownErrorBox());
    QVERIFY2(ShownErrorBox()->text().contains(said), qPrintable(ShownErrorBox()->text()));
    QVERIFY(ShownErrorBox()->text().contains(rig.Sim.PortName()));
    // The click itself had checked the box, so an unchecked box shows that the page set it back to
    // what the scanner scans.
    QVERIFY(!frame->ActiveCheck->isChecked());
    QCOMPARE(ErrorBoxesShown(), 1);
    // An error box left open would be found by ShownErrorBox in the next test or data row.
    ShownErrorBox()->close();
}

void TestBankFrame::priRadio_marksOnlyThisBanksPriorityChannel_data()
{
    QTest::addColumn<QByteArray>("reply");
    // The row expected to be marked, or -1 for none.
    QTest::addColumn<int>("row");

    QTest::newRow("third channel of bank A") << QByteArray("PC A003\r") << 2;
    QTest::newRow("last channel of bank A") << QByteArray("PC A050\r") << 49;
    // In "PC A053" the number starts at character 5 and has three digits. Channel 053 is the third
    // of bank B, and it must not mark the third row of bank A.
    QTest::newRow("a channel of bank B") << QByteArray("PC A053\r") << -1;
    QTest::newRow("reply ends before character 5") << QByteArray("PC \r") << -1;
    // Two digits are not read as channel 3: a number that is cut short marks no row.
    QTest::newRow("number cut short") << QByteArray("PC A03\r") << -1;
}

void TestBankFrame::priRadio_marksOnlyThisBanksPriorityChannel()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, row);

    LinkRig rig;
    rig.Sim.SetReply("PC A", reply);
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();

    frame->AttachBank(0, &link);
    QVERIFY(Read(frame));

    // With -1 the comparison is false for all rows, so this also checks that no button is marked.
    for (int r = 0; r < ChannelsPerBank; ++r) {
        QCOMPARE(frame->EntryOfRow(r)->PriRadio->isChecked(), r == row);
    }
}

void TestBankFrame::row_showsItsChannelsFields_delayKeepsTwoSeconds()
{
    LinkRig rig;
    // SetChannel counts from zero, so 50 is channel 051, the first row of bank B. Frequencies are
    // in steps of 100 Hz: 1183500 / 10000 = 118.3500 MHz.
    rig.Sim.SetChannel(50, Channel(1183500).Text("Tower North").Tone(42).Att().Rec().Beep());
    // The flags are the exact opposite of those of the channel before, so two boxes filled from
    // each other's flag would fail in both rows.
    const sim::SimChannel ground = Channel(1219000).Text("Ground").Tone(0).LockOut().Trunk();
    rig.Sim.SetChannel(51, ground);
    // The tone code is also the index in the combo box. Code 143 has an entry of its own that
    // reads "Off", as code 0 does, while 200 has no entry and must leave the box without a choice.
    rig.Sim.SetChannel(52, ChannelLike(ground).Tone(143));
    rig.Sim.SetChannel(53, ChannelLike(ground).Tone(200));
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();

    frame->AttachBank(1, &link);
    QVERIFY(Read(frame));

    const TEntry* first = frame->EntryOfRow(0);
    QCOMPARE(first->FreqEdit->text(), QStringLiteral("118.3500"));
    QCOMPARE(first->TextEdit->text(), QStringLiteral("Tower North"));
    QCOMPARE(first->ToneCombo->currentIndex(), 42);
    QCOMPARE(first->ToneCombo->currentText(), QStringLiteral("DCS:42"));
    QVERIFY(first->AttCheck->isChecked());
    QVERIFY(!first->LockOutCheck->isChecked());
    QVERIFY(first->BeepCheck->isChecked());
    QVERIFY(first->RecCheck->isChecked());
    QVERIFY(!first->TrunkCheck->isChecked());
    QCOMPARE(first->Number, QByteArray("051"));

    const TEntry* second = frame->EntryOfRow(1);
    QCOMPARE(second->FreqEdit->text(), QStringLiteral("121.9000"));
    QCOMPARE(second->ToneCombo->currentIndex(), 0);
    QCOMPARE(second->ToneCombo->currentText(), QStringLiteral("Off"));
    QVERIFY(!second->AttCheck->isChecked());
    QVERIFY(second->LockOutCheck->isChecked());
    QVERIFY(!second->BeepCheck->isChecked());
    QVERIFY(!second->RecCheck->isChecked());
    QVERIFY(second->TrunkCheck->isChecked());

    QCOMPARE(frame->EntryOfRow(2)->ToneCombo->currentIndex(), 143);
    QCOMPARE(frame->EntryOfRow(2)->ToneCombo->currentText(), QStringLiteral("Off"));
    QCOMPARE(frame->EntryOfRow(3)->ToneCombo->currentIndex(), -1);
    QCOMPARE(frame->EntryOfRow(3)->ToneCombo->currentText(), QString());

    // The delay is the same in all rows, although the four channels set above differ in their
    // other fields.
    for (int row = 0; row < ChannelsPerBank; ++row) {
        QCOMPARE(frame->EntryOfRow(row)->DelayCombo->currentText(), QStringLiteral("2 Seconds"));
    }
}

void TestBankFrame::frequency_shownWithUsersSeparator_aboveRangeBeepsTwiceLeavesEmpty_data()
{
    QTest::addColumn<QString>("locale");
    // In steps of 100 Hz, so 1465200 stands for 146.52 MHz.
    QTest::addColumn<quint32>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");

    // 13000000 steps are exactly 1300 MHz, the highest value that is still shown. One step more,
    // 13000001, is refused with two beeps and an empty editor.
    QTest::newRow("1300 MHz") << "C" << 13000000u << "1300.0000" << 0;
    QTest::newRow("1300 MHz, comma locale") << "de_DE" << 13000000u << "1300,0000" << 0;
    QTest::newRow("0 MHz") << "C" << 0u << "0.0000" << 0;
    QTest::newRow("0 MHz, comma locale") << "de_DE" << 0u << "0,0000" << 0;
    QTest::newRow("146.52 MHz, comma locale") << "de_DE" << 1465200u << "146,5200" << 0;
    // Locales with digits of their own still get the digits that the editor's check reads.
    QTest::newRow("146.52 MHz, Arabic locale")
        << "ar_EG" << 1465200u << QStringLiteral("146\u066B5200") << 0;
    QTest::newRow("1300 MHz, Persian locale")
        << "fa_IR" << 13000000u << QStringLiteral("1300\u066B0000") << 0;
    QTest::newRow("100 Hz above 1300 MHz") << "C" << 13000001u << "" << 2;
    QTest::newRow("9999 MHz, comma locale") << "de_DE" << 99990000u << "" << 2;
}

// What the scanner holds is said where the editor stays empty.
QString RefusedTip(const QString& locale, quint32 steps)
{
    // Without this option a German locale would write 9999 MHz as "9.999,0000" and not as the
    // "9999,0000" looked for in the tip. 13000001 steps give "1300.0001" in the C locale.
    QLocale user(locale);
    user.setNumberOptions(QLocale::OmitGroupSeparator);
    return user.toString(steps / 10000.0, 'f', 4);
}

void TestBankFrame::frequency_shownWithUsersSeparator_aboveRangeBeepsTwiceLeavesEmpty()
{
    QFETCH(QString, locale);
    QFETCH(quint32, steps);
    QFETCH(QString, shown);
    QFETCH(int, beeps);

    // Declared first, so the locale is set before the page exists and is put back after the page
    // and the link are gone.
    const TLocaleScope scope{QLocale(locale)};
    LinkRig rig;
    // Index 7 is channel 008 in row 7. The other fields are kept from the simulator's channel, so
    // the frequency is the one thing that differs.
    rig.Sim.SetChannel(7, ChannelLike(rig.Sim.Channel(7)).Frequency(steps));
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    // The counter runs on through all tests, so the difference is what counts.
    const int beepsBefore = BeepCount();

    frame->AttachBank(0, &link);
    QVERIFY(Read(frame));

    QCOMPARE(frame->EntryOfRow(7)->FreqEdit->text(), shown);
    QCOMPARE(BeepCount() - beepsBefore, beeps);
    // A refused frequency empties the editor of its own row and leaves the row before it filled.
    QVERIFY(!frame->EntryOfRow(6)->FreqEdit->text().isEmpty());
    const QString tip = frame->EntryOfRow(7)->FreqEdit->toolTip();
    if (shown.isEmpty()) {
        QVERIFY2(tip.contains(RefusedTip(locale, steps) + QStringLiteral(" MHz")) &&
                     tip.contains(QStringLiteral("008")),
                 qPrintable(tip));
    } else {
        QCOMPARE(tip, QString());
    }
}

void TestBankFrame::unreadChannel_showsEmptyEditorsAndMarkedRow_retriedOneShowsItsValues()
{
    LinkRig rig;
    rig.Sim.SetChannel(
        1, Channel(4601250).Text("Dock Crane").Tone(12).Att().LockOut().Beep().Rec().Trunk());
    // Channel 002 fails in the first reading only, channel 003 in both: in the second reading
    // 003 fails right after 002 was read.
    rig.Sim.SetReply("MA002", "ERR\r");
    // Each reading ends with the panel's text going empty. The first time that happens, the
    // handler below changes the replies for the second reading.
    rig.Sim.SetReply("MA003", "ERR\r");
    TBC780XLT& link = rig.Connect();
    bool firstReadingDone = false;
    rig.Panel.OnText = [&](const QString& text) {
        if (text.isEmpty() && !firstReadingDone) {
            firstReadingDone = true;
            // ClearReplies drops the replies for both channels, so the one for 003 has to be set
            // again right after it.
            rig.Sim.ClearReplies();
            rig.Sim.SetReply("MA003", "ERR\r");
        }
    };
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    const int beepsBefore = BeepCount();

    frame->AttachBank(0, &link);
    QVERIFY(Read(frame));

    const Lines commands = rig.Sim.Commands();
    // A failed channel is not cached, so the second reading asks for it again. "TA C " goes out
    // only after a good "MA" reply: once for 002, in the second reading, and not at all for 003.
    QCOMPARE(commands.count("MA002"), 2);
    QCOMPARE(commands.count("TA C 002"), 1);
    QCOMPARE(commands.count("MA003"), 2);
    QCOMPARE(commands.count("TA C 003"), 0);

    const TEntry* retried = frame->EntryOfRow(1);
    QVERIFY(!retried->Unread);
    QCOMPARE(retried->FreqEdit->text(), QStringLiteral("460.1250"));
    QCOMPARE(retried->TextEdit->text(), QStringLiteral("Dock Crane"));
    QCOMPARE(retried->ToneCombo->currentIndex(), 12);
    QVERIFY(retried->TrunkCheck->isChecked());
    // The mark on the row must go away once the channel could be read.
    QVERIFY(retried->Item->toolTip(0).isEmpty());

    const TEntry* unread = frame->EntryOfRow(2);
    QVERIFY(unread->Unread);
    QCOMPARE(unread->Number, QByteArray("003"));
    // Channel 002 was read just before with all five flags, a tone and a text. Values carried over
    // from it into the row of 003 would show in the checks from here on.
    QCOMPARE(unread->FreqEdit->text(), QString());
    QCOMPARE(unread->TextEdit->text(), QString());
    QCOMPARE(unread->ToneCombo->currentIndex(), -1);
    for (QCheckBox* box : {unread->AttCheck, unread->LockOutCheck, unread->BeepCheck,
                           unread->RecCheck, unread->TrunkCheck}) {
        QVERIFY(!box->isChecked());
    }
    QVERIFY(unread->Item->toolTip(0).contains(QStringLiteral("003")));
    QCOMPARE(unread->DelayCombo->currentText(), QStringLiteral("2 Seconds"));
    // A row that could not be read is marked by its tool tip and makes no sound, unlike a
    // frequency out of range.
    QCOMPARE(BeepCount() - beepsBefore, 0);
}

void TestBankFrame::activateThisFrequency_onFifthRowOfBankB_sendsMA055()
{
    LinkRig rig;
    rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(ShowLoaded(window, rig, 1));

    // The press selects the row; the platform then asks for the context menu.
    QWidget* viewport = frame->BankList->viewport();
    // A simulated click does not bring the platform's context menu event with it, so that event is
    // built and sent by hand afterwards.
    QTest::mouseClick(viewport, Qt::RightButton, {}, Caption(frame, 4));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, Caption(frame, 4),
                           viewport->mapToGlobal(Caption(frame, 4)));
    QApplication::sendEvent(viewport, &menu);
    QTRY_VERIFY(frame->PopupMenu->isVisible());
    QCOMPARE(frame->BankList->selectedItems(),
             QList<QTreeWidgetItem*>{frame->BankList->topLevelItem(4)});
    // actionGeometry is relative to the menu, which is why the menu itself gets the click.
    const QRect item = frame->PopupMenu->actionGeometry(frame->ActivateThisFrequency1);
    QTest::mouseClick(frame->PopupMenu, Qt::LeftButton, {}, item.center());

    // Row 4 of bank B is channel 50 + 4 + 1 = 055. One command is all that may go out, with no
    // restore behind it, since the scanner is meant to stay there.
    QTRY_COMPARE(rig.Sim.Commands(), Lines{"MA055"});
    QCOMPARE(rig.Sim.CurrentChannel(), 54);
}

void TestBankFrame::activateThisFrequency_notTaken_saysSoOnce_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("refused") << QByteArray("NG\r");
    QTest::newRow("not answered") << QByteArray();
    // A well-formed reply, but for channel 054 while 055 was asked for. It must count as not
    // taken.
    QTest::newRow("another channel's reply") << QByteArray("C054 F01183500 TF DF LF AF RF N000\r");
}

void TestBankFrame::activateThisFrequency_notTaken_saysSoOnce()
{
    QFETCH(QByteArray, reply);
    LinkRig rig;
    // Put into rig.Link because ShowLoaded takes the link from there.
    rig.Link = std::make_unique<TBC780XLT>(&rig.Port, &rig.Panel, 500ms);
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(ShowLoaded(window, rig, 1));
    // Set only after the page is loaded: the reading of bank B sends "MA055" too, and this reply
    // would spoil that row.
    rig.Sim.SetReply("MA055", reply);

    frame->BankList->setCurrentItem(frame->BankList->topLevelItem(4));
    frame->ActivateThisFrequency1->trigger();
    QTRY_VERIFY(ShownErrorBox());
    const QString text = ShownErrorBox()->text();
    QVERIFY2(text.contains(QLatin1String("did not go to channel 055")) &&
                 text.contains(rig.Sim.PortName()),
             qPrintable(text));
    QCOMPARE(ErrorBoxesShown(), 1);
    // A failed change is reported and not sent a second time.
    QCOMPARE(rig.Sim.Commands(), Lines{"MA055"});
    ShownErrorBox()->close();
}

void TestBankFrame::activateThisFrequency_withNoRowSelected_sendsNothing()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    frame->AttachBank(0, &link);
    QVERIFY(Read(frame));
    // NoUpdate moves the current item but selects nothing, so row 3 is current and not selected.
    // The action must go by the selection.
    frame->BankList->setCurrentItem(frame->BankList->topLevelItem(3), 0,
                                    QItemSelectionModel::NoUpdate);
    QVERIFY(frame->BankList->selectedItems().isEmpty());
    rig.Sim.ClearReceived();

    frame->ActivateThisFrequency1->trigger();

    QCOMPARE(rig.Sim.Commands(), Lines());
}

void TestBankFrame::leavingBankName_sendsAndReadsNothing()
{
    LinkRig rig;
    rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(ShowLoaded(window, rig, 0));

    frame->BankNameEdit->setFocus();
    QTRY_VERIFY(frame->BankNameEdit->hasFocus());
    // The typed name replaces the old one, as when a user renames the bank.
    frame->BankNameEdit->selectAll();
    QTest::keyClicks(frame->BankNameEdit, QStringLiteral("Night Shift"));
    QLineEdit* text = frame->EntryOfRow(0)->TextEdit;
    // The click on another editor takes the focus away from the name, which ends its editing. That
    // must neither write the name nor read the bank again.
    QTest::mouseClick(text, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), text);

    QCOMPARE(rig.Sim.Commands(), Lines());
    QCOMPARE(frame->BankNameEdit->text(), QStringLiteral("Night Shift"));
}

void TestBankFrame::pageShownDuringLcdPoll_isReadAfterIt_noCrossedReplies()
{
    // The link has to wait longer than the simulator holds its replies back, or the delayed reply
    // would count as a timeout.
    LinkRig rig(ReplyTimeoutBeyond(300ms));
    rig.Sim.SetLcdLines(" 118.3500 AM    ", "Tower North     ");
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    const QByteArray restore = Restore(rig.Sim);
    rig.Sim.SetLatency(300ms);

    bool attached = false;
    bool busyAtAttach = false;
    bool labelShown = false;
    // Runs in the first pass of events inside the link's reply wait.
    QTimer::singleShot(0, frame, [&] {
        busyAtAttach = link.Busy();
        // The link is still waiting for the LCD reply here. The page has to be queued, because a
        // command sent now could take that reply for its own.
        frame->AttachBank(0, &link);
        attached = frame->Loaded();
        labelShown = !frame->BankList->isVisible() && frame->Label2->isVisible();
    });
    TLCD lcd;
    // Returns after the reply has come. The timer above fires while this call handles events, and
    // that is how the page gets attached in the middle of the poll.
    link.ReadLcd(lcd);
    // Taken back before the page is read: 158 commands at 300 ms each would need some 47 seconds,
    // far more than Read waits.
    rig.Sim.SetLatency(0ms);

    QVERIFY(busyAtAttach);
    QVERIFY(attached);
    QVERIFY(labelShown);
    QCOMPARE(lcd.LineText[0], QByteArray(" 118.3500 AM    "));
    QCOMPARE(lcd.LineText[1], QByteArray("Tower North     "));
    // The label is still there after the poll has ended, so the reading did not run inside it.
    QVERIFY(frame->Label2->isVisible());

    QVERIFY(Read(frame));
    QCOMPARE(rig.Sim.Commands(), (Lines{"LCD", "SB ACD"} + PageReading(0, restore)));
    QVERIFY(SentAfterReply(rig.Sim, 300ms));
    QCOMPARE(frame->EntryOfRow(0)->FreqEdit->text(),
             QLocale::c().toString(rig.Sim.Channel(0).Frequency / 10000.0, 'f', 4));
}

void TestBankFrame::clicksDuringBusyLink_runInOrderWithStateAtTheClick()
{
    LinkRig rig(ReplyTimeoutBeyond(300ms));
    rig.Sim.SetScanBanks("ACD");
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(ShowLoaded(window, rig, 0));
    rig.Sim.SetLatency(300ms);

    // Runs in the first pass of events inside the link's reply wait.
    QTimer::singleShot(0, frame, [&] {
        // Two clicks while the link is busy: the first makes CD out of ACD, the second ACD again.
        // Both must be sent, in this order, although the second undoes the first.
        ClickBox(frame->ActiveCheck);
        ClickBox(frame->ActiveCheck);
        frame->BankList->setCurrentItem(frame->BankList->topLevelItem(4));
        frame->ActivateThisFrequency1->trigger();
        // The selection moves on before the queued command is sent. "MA005" and not "MA008" must
        // go out, so the row has to be taken at the click.
        frame->BankList->setCurrentItem(frame->BankList->topLevelItem(7));
    });
    link.Query("SG", false);
    rig.Sim.SetLatency(0ms);

    QTRY_COMPARE(rig.Sim.Commands(), (Lines{"SG", "SB CD", "SB ACD", "MA005"}));
    QVERIFY(SentAfterReply(rig.Sim, 300ms));
    QVERIFY(frame->ActiveCheck->isChecked());
    QCOMPARE(rig.Sim.ScanBanks(), QByteArray("ACD"));
}

void TestBankFrame::bankActiveClickedBeforePageIsRead_boxShowsWhatWasSentLast()
{
    LinkRig rig(ReplyTimeoutBeyond(300ms));
    rig.Sim.SetScanBanks("ACD");
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(window.ShowActive());
    const QByteArray restore = Restore(rig.Sim);
    rig.Sim.SetLatency(300ms);

    // Runs in the first pass of events inside the link's reply wait: the page of inactive bank
    // B is queued, and its box is clicked before the page is read.
    QTimer::singleShot(0, frame, [&] {
        frame->AttachBank(1, &link);
        // The page has not been read at this point, so the reading that follows must not put the
        // box back to bank B's inactive state.
        ClickBox(frame->ActiveCheck);
    });
    link.Query("SG", false);
    rig.Sim.SetLatency(0ms);

    QVERIFY(Read(frame));
    // The page of an inactive bank sends no set of its own; the click comes after the reading
    // and is built on the scanner's set.
    const Lines expected = Lines{"SG"} + PageReading(1, restore) + Lines{"SB ABCD"};
    // The click is queued behind the reading and may still be waiting when the list appears, so
    // the traffic is polled.
    QTRY_COMPARE(rig.Sim.Commands(), expected);
    QCOMPARE(rig.Sim.ScanBanks(), QByteArray("ABCD"));
    QVERIFY(link.ScanBanks()[1]);
    QVERIFY(frame->ActiveCheck->isChecked());
}

void TestBankFrame::portFailureDuringFirstShowing_showsError_pageStaysLoadedAndHidden()
{
    LinkRig rig;
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    // The port is closed and then given a name that can't be opened, so the first command of the
    // page fails when the port is opened again.
    rig.Port.Close();
    TComSettings settings = rig.Port.Settings();
    settings.Port = QStringLiteral("/dev/quillfern-no-such-port");
    rig.Port.ApplySettings(settings);
    // As the window does.
    link.Queue().OnJobFailed = ShowFailure;

    frame->AttachBank(0, &link);

    QTRY_VERIFY(ShownErrorBox());
    QVERIFY(ShownErrorBox()->text().contains(settings.Port));
    // The failure reaches the user through OnJobFailed and leaves the page attached, with the
    // label still in place of the list.
    QVERIFY(frame->Loaded());
    QVERIFY(!frame->BankList->isVisible());
    QVERIFY(frame->Label2->isVisible());
    QCOMPARE(frame->Label2->text(), QStringLiteral("Reading Scanner..... Please Wait...."));
    QCOMPARE(rig.Sim.Commands(), Lines());
    ShownErrorBox()->close();
}

void TestBankFrame::bankName_designTextUntilAttached_emptyWhileRead()
{
    LinkRig rig;
    rig.Sim.SetBankName(0, "Harbour Ops");
    TBC780XLT& link = rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    window.Window.show();
    // Before a bank is attached the editor holds its own name as text. The user must not see that
    // during the reading.
    QCOMPARE(frame->BankNameEdit->text(), QStringLiteral("BankNameEdit"));
    QStringList whileRead;
    // Takes a sample of the editor each time the panel shows a text, which happens while the bank
    // is read.
    rig.Panel.OnText = [&](const QString& text) {
        if (!text.isEmpty()) {
            whileRead << frame->BankNameEdit->text();
        }
    };

    frame->AttachBank(0, &link);
    QVERIFY(Read(frame));

    // Without a sample the next comparison would pass with nothing checked. Joined samples are
    // empty only if each of them is.
    QVERIFY(!whileRead.isEmpty());
    QCOMPARE(whileRead.join(QString()), QString());
    QCOMPARE(frame->BankNameEdit->text(), QStringLiteral("Harbour Ops"));
}

void TestBankFrame::reload_readsAsAFirstShowingWithoutScanBanks_showsWhatTheScannerHoldsNow_data()
{
    QTest::addColumn<bool>("key");
    QTest::newRow("the button") << false;
    QTest::newRow("F5") << true;
}

void TestBankFrame::reload_readsAsAFirstShowingWithoutScanBanks_showsWhatTheScannerHoldsNow()
{
    QFETCH(bool, key);
    LinkRig rig;
    // Bank A is active here, so a reload that repeated the whole first showing would send "SB AB"
    // as well.
    rig.Sim.SetScanBanks("AB");
    rig.Sim.SetPriority(0, 2);
    TBC780XLT& link = rig.Connect();
    // Bank B read as well, so that F5 must keep to the page shown.
    TPageWindow window(2);
    QVERIFY(window.ShowActive());
    window.Tabs->setCurrentIndex(1);
    window.Frame(1)->AttachBank(1, &link);
    QVERIFY(Read(window.Frame(1)));
    window.Tabs->setCurrentIndex(0);
    TBankFrame* frame = window.Frame(0);
    frame->AttachBank(0, &link);
    QVERIFY(Read(frame) && Placed(frame));
    const QByteArray restore = Restore(rig.Sim);
    // The marked row and the old text are checked first, so that the checks after the reload can
    // tell new values from old ones.
    QVERIFY(frame->EntryOfRow(2)->PriRadio->isChecked());
    QVERIFY(frame->EntryOfRow(3)->TextEdit->text() != QStringLiteral("Crane 2"));
    // Changed on the scanner's keypad since: another channel, name, and a priority channel of
    // another bank, which marks no row of this one.
    rig.Sim.SetChannel(3, Channel(4625625).Text("Crane 2").Tone(7).Att().Trunk());
    rig.Sim.SetBankName(0, "Harbour Ops");
    // Index 60 is channel 061 in bank B. It is the answer for bank A all the same, so row 2 must
    // lose its mark and no other row may get one.
    rig.Sim.SetPriority(0, 60);
    rig.Sim.ClearReceived();

    if (key) {
        // The key goes to whichever widget has the focus, so F5 has to work from there and not
        // just on the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    } else {
        QTest::mouseClick(frame->ReloadButton, Qt::LeftButton);
    }
    QVERIFY(Read(frame));

    // All 50 channels are asked for again although they were cached: the first part is the long
    // reading, not the short one. Nothing of bank B may appear.
    QCOMPARE(rig.Sim.Commands(), PageReading(0, restore));
    QVERIFY(!ShownBox(QStringLiteral("ReloadConfirmBox")));
    QCOMPARE(frame->BankNameEdit->text(), QStringLiteral("Harbour Ops"));
    const TEntry* changed = frame->EntryOfRow(3);
    QCOMPARE(changed->FreqEdit->text(), QStringLiteral("462.5625"));
    QCOMPARE(changed->TextEdit->text(), QStringLiteral("Crane 2"));
    QCOMPARE(changed->ToneCombo->currentIndex(), 7);
    QVERIFY(changed->AttCheck->isChecked());
    QVERIFY(changed->TrunkCheck->isChecked());
    QVERIFY(!changed->RecCheck->isChecked());
    for (int row = 0; row < ChannelsPerBank; ++row) {
        QVERIFY2(!frame->EntryOfRow(row)->PriRadio->isChecked(), qPrintable(QString::number(row)));
    }
    // The values just read are what later changes are measured against.
    QVERIFY(!frame->EditorsChanged());
}

void TestBankFrame::reload_afterAChangeOnThePage_asksFirst_data()
{
    QTest::addColumn<TEdit>("edit");
    // The caption of the button to press in the question; an empty one means that no question may
    // come.
    QTest::addColumn<QString>("answer");

    const auto typed = [](QLineEdit* (*editor)(TBankFrame*), QString keys) {
        // Captured by value, because the edit runs later, when this function and its variables are
        // gone.
        return TEdit([editor, keys](TBankFrame* frame) {
            QLineEdit* edit = editor(frame);
            QVERIFY(FocusShown(edit));
            // Puts the cursor at the end without a selection, so the keys add to the text and
            // don't replace it.
            edit->end(false);
            QTest::keyClicks(edit, keys);
        });
    };
    const auto text = [](TBankFrame* frame) { return frame->EntryOfRow(1)->TextEdit; };
    const auto frequency = [](TBankFrame* frame) { return frame->EntryOfRow(1)->FreqEdit; };
    const auto name = [](TBankFrame* frame) { return frame->BankNameEdit; };

    QTest::newRow("a text typed, Cancel") << typed(text, QStringLiteral("X")) << "Cancel";
    QTest::newRow("the bank name typed, Reload") << typed(name, QStringLiteral("Y")) << "Reload";
    QTest::newRow("a box clicked, Reload")
        << TEdit([](TBankFrame* frame) { ClickBox(frame->EntryOfRow(4)->AttCheck); }) << "Reload";
    QTest::newRow("a delay chosen, Cancel")
        << TEdit([](TBankFrame* frame) { frame->EntryOfRow(5)->DelayCombo->setCurrentIndex(4); })
        << "Cancel";
    QTest::newRow("Pri moved, Cancel")
        << TEdit([](TBankFrame* frame) { frame->EntryOfRow(6)->PriRadio->click(); }) << "Cancel";
    // What the editors show is what counts: a change undone is none.
    QTest::newRow("a frequency typed and taken back: no question") << TEdit([=](TBankFrame* frame) {
        // Typing "5" and deleting it leaves the editor as it was read, so the page must not count
        // as changed.
        typed(frequency, QStringLiteral("5"))(frame);
        QTest::keyClick(frequency(frame), Qt::Key_Backspace);
    }) << "";
}

void TestBankFrame::reload_afterAChangeOnThePage_asksFirst()
{
    QFETCH(TEdit, edit);
    QFETCH(QString, answer);
    LinkRig rig;
    rig.Connect();
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    QVERIFY(ShowLoaded(window, rig, 0));
    const QByteArray restore = Restore(rig.Sim);
    // Kept from before the edit, since a reload must bring this name back.
    const QString name = frame->BankNameEdit->text();
    edit(frame);
    // A QVERIFY that fails inside the edit returns from the edit alone. This check ends the test
    // as well.
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(frame->EditorsChanged(), !answer.isEmpty());

    QTest::mouseClick(frame->ReloadButton, Qt::LeftButton);
    if (!answer.isEmpty()) {
        // The question does not block: the click on the button returns and the test goes on while
        // the box is open.
        QTRY_VERIFY(ShownBox(QStringLiteral("ReloadConfirmBox")));
        QMessageBox* box = ShownBox(QStringLiteral("ReloadConfirmBox"));
        QVERIFY(box->text().contains(QStringLiteral("Bank A")));
        // Nothing may be sent to the scanner before the user has answered.
        QCOMPARE(rig.Sim.Commands(), Lines());
        const QList<QAbstractButton*> buttons = box->buttons();
        const auto button = std::find_if(buttons.begin(), buttons.end(),
                                         [&](auto* b) { return b->text() == answer; });
        QVERIFY(button != buttons.end());
        (*button)->click();
    }

    if (answer == QStringLiteral("Cancel")) {
        QTRY_VERIFY(!ShownBox(QStringLiteral("ReloadConfirmBox")));
        // Cancel keeps the typed values, leaves the list in view and sends nothing.
        QCOMPARE(rig.Sim.Commands(), Lines());
        QVERIFY(frame->EditorsChanged());
        QVERIFY(frame->BankList->isVisible());
    } else {
        // The traffic is awaited before Read, because the list is visible from the first loading
        // and Read alone could return before the reload has begun.
        QTRY_COMPARE(rig.Sim.Commands(), PageReading(0, restore));
        QVERIFY(Read(frame));
        QVERIFY(!frame->EditorsChanged());
        QCOMPARE(frame->BankNameEdit->text(), name);
    }
}

// The test class is declared in this source file, so the code that moc makes for it has to be
// included below, after the class.
QTEST_MAIN(TestBankFrame)
#include "tst_bankframe.moc"
