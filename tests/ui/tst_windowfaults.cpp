// The window against a scanner off the happy path: identification replies that cannot be read in
// full, and an adapter unplugged while the program connects, reads a bank, polls the display or
// sends from the command line. Afterwards the user has been told once, in plain words, the window
// is live, nothing is shown that the scanner did not send, and all goes on once the adapter is
// back.

#include "MainRig.h"

#include "ui/banks/BankUnit.h"
#include "ui/cmdline/DebugUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <map>

using namespace std::chrono_literals;
using Commands = QList<QByteArray>;

namespace {

// The texts of the error boxes that are up.
QStringList ErrorTexts()
{
    QStringList texts;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->objectName() == QStringLiteral("ErrorBox") && box->isVisible()) {
            texts << box->text();
        }
    }
    return texts;
}

QString NotRespondingText()
{
    return QStringLiteral("Radio is not responding as expected!\n\nAre you sure the communication "
                          "is ok and\nthe radio is turned on?");
}

bool SaysGone(const QStringList& texts)
{
    return texts.size() == 1 && texts.first().contains(QLatin1String("has gone away")) &&
           texts.first().contains(QLatin1String("Plug it back in"));
}

// A connected window on the simulator's stable path, which survives the re-plug.
struct TPluggedRig : TMainRig {
    TPluggedRig()
    {
        QuickenPoll();
        SetPortName(Form.ComPort1, Sim.StablePath());
        Sim.SetLcdLines("HELLO", "WORLD");
        Connect();
        Form.show();
    }
};

int ValidRows(const TBankFrame* frame)
{
    int valid = 0;
    for (int row = 0; row < ChannelsPerBank; ++row) {
        valid += frame->EntryOfRow(row)->Unread ? 0 : 1;
    }
    return valid;
}

} // namespace

class TestWindowFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CloseErrorBoxes(); }

    void unreadableIdentification_connectsByTheModelName_data();
    void unreadableIdentification_connectsByTheModelName();
    void unplugWhileConnecting_retryConnectsOnceBack();
    void unplugDuringBankReading_pageReadsTheRestWhenShownAgain();
    void unplugDuringLcdPoll_pageShowsNothingAndPollsOn();
    void unplugBeforeCommandLineSend_noFurtherMessage_sendWorksOnceBack();
};

void TestWindowFaults::unreadableIdentification_connectsByTheModelName_data()
{
    QTest::addColumn<QByteArray>("si");
    QTest::addColumn<QByteArray>("vr");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("versions");
    QTest::newRow("model name alone")
        << QByteArray("SI BC780XLT\r") << QByteArray("VR1.07\r") << QStringLiteral("BC780XLT")
        << QStringLiteral("0.00, 0.00 (1.07)");
    QTest::newRow("a version that is no number")
        << QByteArray("SI X,abc,1\r") << QByteArray("VR1.07\r") << QStringLiteral("X")
        << QStringLiteral("0.00, 0.00 (1.07)");
    QTest::newRow("VR alone") << QByteArray("SI BC780XLT,105,200\r") << QByteArray("VR\r")
                              << QStringLiteral("BC780XLT") << QStringLiteral("1.05, 2.00 (0.00)");
    QTest::newRow("no model name") << QByteArray("SI ,105,200\r") << QByteArray("VR1.07\r")
                                   << QString() << QStringLiteral("1.05, 2.00 (1.07)");
}

void TestWindowFaults::unreadableIdentification_connectsByTheModelName()
{
    QFETCH(QByteArray, si);
    QFETCH(QByteArray, vr);
    QFETCH(QString, model);
    QFETCH(QString, versions);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TMainRig rig;
    rig.Sim.SetReply("SI", si);
    rig.Sim.SetReply("VR", vr);
    TModalsByCaption modals({{QStringLiteral("Setup"), Press(QStringLiteral("OK"))},
                             {QStringLiteral("Warning"), Press(QStringLiteral("Cancel"))}});
    rig.Form.ConnectScanner();

    // Only an empty model name counts as a scanner that did not answer.
    const QStringList seen = model.isEmpty()
                                 ? QStringList{QStringLiteral("Setup"), QStringLiteral("Warning")}
                                 : QStringList{QStringLiteral("Setup")};
    QCOMPARE(modals.Seen, seen);
    QCOMPARE(rig.Form.ModelLabel->text(), model);
    QCOMPARE(rig.Form.VersionLabel->text(), versions);
}

void TestWindowFaults::unplugWhileConnecting_retryConnectsOnceBack()
{
    // The unplug comes inside the first reply's wait, before the held reply.
    TMainRig rig(ReplyTimeoutBeyond(300ms));
    SetPortName(rig.Form.ComPort1, rig.Sim.StablePath());
    rig.Sim.SetLatency(300ms);
    bool unplugged = false;
    TModalsByCaption modals({
        {QStringLiteral("Setup"),
         [&](QWidget* modal) {
             if (!unplugged) {
                 unplugged = true;
                 QTimer::singleShot(100, [&rig] { rig.Sim.HangUp(); });
             }
             Press(QStringLiteral("OK"))(modal);
         }},
        {QStringLiteral("Warning"),
         [&](QWidget* modal) {
             rig.Sim.Replug();
             rig.Sim.SetLatency(0ms);
             Press(QStringLiteral("&Retry"))(modal);
         }},
        // The news that the port went away comes up over the warning box.
        {QStringLiteral("Quillfern"), [](QWidget* modal) { modal->close(); }},
    });
    rig.Form.ConnectScanner();

    QCOMPARE(modals.Seen.count(QStringLiteral("Warning")), 1);
    QCOMPARE(modals.Seen.count(QStringLiteral("Setup")), 2);
    QCOMPARE(rig.Form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    // Told once that the port went away, in a text of its own.
    QStringList errors = modals.Texts;
    errors.removeAll(NotRespondingText());
    QVERIFY2(SaysGone(errors), qPrintable(modals.Texts.join(u'|')));
}

void TestWindowFaults::unplugDuringBankReading_pageReadsTheRestWhenShownAgain()
{
    TPluggedRig rig;
    TBankFrame* frame = rig.Form.BankFrames[0];
    rig.Sim.SetLatency(5ms);
    QTimer::singleShot(300, [&rig] { rig.Sim.HangUp(); });
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet3);

    QTRY_VERIFY(frame->NeedsReading());
    QVERIFY(frame->BankList->isVisible());
    const int readBefore = ValidRows(frame);
    QVERIFY2(readBefore > 0 && readBefore < ChannelsPerBank,
             qPrintable(QString::number(readBefore)));
    QTRY_VERIFY(SaysGone(ErrorTexts()));

    rig.Sim.Replug();
    rig.Sim.SetLatency(0ms);
    rig.Form.BankPageControl->setCurrentIndex(1);
    rig.Form.BankPageControl->setCurrentIndex(0);
    QTRY_VERIFY(!frame->NeedsReading() && !rig.Form.Scanner->Busy() &&
                ValidRows(frame) == ChannelsPerBank);
    for (const int row : {0, readBefore, ChannelsPerBank - 1}) {
        const TEntry* entry = frame->EntryOfRow(row);
        QCOMPARE(entry->Number, ChannelNumberText(row));
        QCOMPARE(entry->TextEdit->text().toLatin1(), rig.Sim.Channel(row).Text);
    }
    QCOMPARE(ErrorTexts().size(), 1);
}

void TestWindowFaults::unplugDuringLcdPoll_pageShowsNothingAndPollsOn()
{
    TPluggedRig rig;
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet2);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Form.LCDText1->text(), QStringLiteral("HELLO           "), 3000);

    rig.Sim.HangUp();
    QTRY_VERIFY(SaysGone(ErrorTexts()));
    QTRY_COMPARE(rig.Form.LCDText1->text(), QString());
    QCOMPARE(rig.Form.SignalGauge->value(), 0);
    QVERIFY(!rig.Form.SquelchLabel->isHidden());

    // Polling goes on quietly while the device is away, and picks up once it is back.
    rig.Sim.ClearReceived();
    rig.Sim.Replug();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Form.LCDText1->text(), QStringLiteral("HELLO           "), 5000);
    // The scanner is asked who it is before anything else goes to it.
    QCOMPARE(rig.Sim.Commands().mid(0, 4), (Commands{"SI", "SG", "SQ", "LCD"}));
    QCOMPARE(ErrorTexts().size(), 1);
}

void TestWindowFaults::unplugBeforeCommandLineSend_noFurtherMessage_sendWorksOnceBack()
{
    TPluggedRig rig;
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet5);
    TDebugFrame* page = rig.Form.DebugFrame;
    rig.Sim.HangUp();
    QTRY_VERIFY(SaysGone(ErrorTexts()));
    QTRY_VERIFY(!rig.Form.ComPort1->Connected());

    page->CMDEdit->setText(QStringLiteral("SI"));
    page->SendButton->click();
    // The command shows as sent; the device's absence was already said.
    QTRY_VERIFY(page->CommLogMemo->toPlainText().startsWith(QLatin1String("SI")));
    QVERIFY(!rig.Form.Scanner->Busy());
    QCOMPARE(ErrorTexts().size(), 1);

    rig.Sim.Replug();
    page->SendButton->click();
    // The link's own "SI" after the reopen, then the typed one.
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "SI"}));
    QTRY_VERIFY(page->CommLogMemo->toPlainText().contains(QLatin1String("SI BC780XLT,105,200")));
    QCOMPARE(ErrorTexts().size(), 1);
}

QTEST_MAIN(TestWindowFaults)
#include "tst_windowfaults.moc"
