// "Detect" in the Setup dialog, pressed as a user would, against simulated scanners: one set to a
// rate other than the dialog's, a slow one, a silent one, one unplugged in the middle, a listed
// USB adapter searched only when the user confirms it, a missing chosen port, a search stopped in
// the middle or cut short by closing the dialog; and the hint with which "&Retry" brings the
// dialog back, where Detect finds the scanner on the port the failed pass held.

#include "tests/OpenDevices.h"
#include "tests/QuickProbe.h"
#include "tests/ui/MainRig.h"
#include "ui/setup/ComSetupDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Called on each simulator that a test creates itself, before any dialog opens; only the "&Retry"
// test leaves it out, since its simulator belongs to TMainRig.
void Still(sim::SimScanner& sim)
{
    sim.SetBaudRate(0);
    sim.SetLive(false);
}

// The name has to be the widget's objectName. findChild gives null for a name it does not know,
// and callers use the result at once, so a widget renamed in the dialog must be renamed in these
// tests too.
QComboBox* Combo(QWidget* dialog, const char* name)
{
    return dialog->findChild<QComboBox*>(QLatin1String(name));
}

QPushButton* Button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

QLabel* Label(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(QLatin1String(name));
}

// The rates in the dialog's "Baud rate" list.
int RateCount(QWidget* dialog)
{
    return Combo(dialog, "BaudCombo")->count();
}

// The tries of a search that finds nothing on one port: every rate of the list quickly, then
// the chosen 19200 and the factory's 9600 patiently.
int SilentTries(QWidget* dialog)
{
    // The 2 stands for the two patient tries, so the sum holds for a dialog that has 19200 chosen:
    // a list of N rates gives N + 2 commands heard. Read it from the dialog under test, as the
    // list's length is not fixed here.
    return RateCount(dialog) + 2;
}

// The patient tries' wait, short for the tests.
constexpr std::chrono::milliseconds DetectWait{300};

} // namespace

// A click on Detect returns only when the search is over, so the tests check the outcome on the
// next line without waiting. Whatever has to happen during the search runs from a TProbe, which is
// called inside the search's waits, and boxes that would block the click are answered by a
// TModalDriver set up beforehand.
class TestDetect : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds init and cleanup by these names and runs them around each test function, so
    // every test starts with an empty port list.
    void init();
    void cleanup();

    void scannerAtAnotherRate_isFound_andItsPortAndRateSelected();
    void slowScanner_atTheChosenRate_isFoundByTheLongerWait();
    void longModelName_isShortened_andTheDialogKeepsItsWidth();
    void silentScanner_saysWhatToCheck_othersOnlyWhenTheUserConfirms();
    void missingChosenPort_offersTheOtherAdaptersAtOnce_andItsEntrySelected();
    void missingPort_withoutOtherAdapters_isNamedAlone();
    void unplug_duringDetect_namesOnlyTheRatesTried();
    void stop_inTheMiddle_endsTheSearch_andKeepsTheSettings();
    void cancel_whileDetecting_closesTheDialog_andChangesNothing();
    void retry_bringsTheHint_andDetectFindsTheScannerOnThePortThePassHeld();

private:
    // What the dialog is told the computer has. An entry holds the shown name, the stable path,
    // the port name and a flag: true for an adapter that Detect may offer to search, false for a
    // built-in port, which it leaves alone.
    QList<TPortEntry> Listed;
};

void TestDetect::init()
{
    // Only the ports a test lists: nothing real is ever probed.
    Listed.clear();
    // The lambda reads Listed when it is called, not now, so a test may fill the list after init,
    // as long as it does so before it opens the dialog.
    TComSetupDialog::SetPortSource([this] { return Listed; });
}

void TestDetect::cleanup()
{
    // The source is set on the class, not on one dialog, and it holds a pointer to this object.
    // Emptying it keeps that pointer from outliving the test.
    TComSetupDialog::SetPortSource({});
}

void TestDetect::scannerAtAnotherRate_isFound_andItsPortAndRateSelected()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetAcceptedRate(4800);
    TComPort port;
    TComSettings settings;
    settings.Port = sim.PortName();
    // Different from the 8 data bits expected at the end, so that check passes only if Detect
    // itself changes the list.
    settings.DataBits = QSerialPort::Data7;
    port.ApplySettings(settings);
    // Counted before the search and compared after it: an equal count shows that every descriptor
    // the search opened on this port was closed again.
    const int before = OpenDescriptors(sim.PortName());

    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(Combo(&dialog, "BaudCombo")->currentData().toInt(), 19200);
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    QVERIFY(!dialog.Detecting());
    const QString status = Label(&dialog, "DetectStatus")->text();
    QCOMPARE(status, QStringLiteral("Found: BC780XLT on %1 at 4800 baud. Press OK to connect.")
                         .arg(sim.PortName()));
    QCOMPARE(Label(&dialog, "DetectStatus")->textFormat(), Qt::PlainText);
    QCOMPARE(Combo(&dialog, "PortCombo")->currentText(), sim.PortName());
    QCOMPARE(Combo(&dialog, "BaudCombo")->currentData().toInt(), 4800);
    // The line settings the scanner answered with.
    QCOMPARE(Combo(&dialog, "DataBitsCombo")->currentText(), QStringLiteral("8"));
    QCOMPARE(dialog.Choice().BaudRate, 4800);
    QCOMPARE(dialog.Choice().Port, sim.PortName());
    QVERIFY(Button(&dialog, "OkButton")->isEnabled());
    QCOMPARE(Button(&dialog, "DetectButton")->text(), QStringLiteral("&Detect"));
    // Detect only fills in the dialog. The port object stays closed, as connecting is left to OK.
    QVERIFY(!port.Connected());
    QCOMPARE(OpenDescriptors(sim.PortName()), before);
    // 9600 and 19200 garbled, 4800 asked twice.
    QCOMPARE(HeardBefore(sim), Repeated("SI", 4));
}

void TestDetect::slowScanner_atTheChosenRate_isFoundByTheLongerWait()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetAcceptedRate(4800);
    // Later than the quick try at 4800 waits, within the link's reply wait.
    sim.SetLatency(std::chrono::milliseconds(400));
    TComPort port;
    SetPortName(&port, sim.PortName());

    // The patient wait of 1000 ms is longer than the 400 ms latency; DetectWait, at 300 ms, would
    // give up before the reply came.
    TComSetupDialog dialog(&port, nullptr, {}, std::chrono::milliseconds(1000));
    QComboBox* baud = Combo(&dialog, "BaudCombo");
    // Only the chosen rate and 9600 get a patient try, so 4800 has to be chosen here for the late
    // reply to be waited for.
    baud->setCurrentIndex(baud->findData(4800));
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    QCOMPARE(Label(&dialog, "DetectStatus")->text(),
             QStringLiteral("Found: BC780XLT on %1 at 4800 baud. Press OK to connect.")
                 .arg(sim.PortName()));
    QCOMPARE(dialog.Choice().BaudRate, 4800);
}

void TestDetect::longModelName_isShortened_andTheDialogKeepsItsWidth()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetModel(QByteArray(400, 'X'), 105, 200, "1.07");
    TComPort port;
    SetPortName(&port, sim.PortName());

    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int width = dialog.width();
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);
    // Lets layout requests posted by the new status text take effect; without this the width could
    // be compared before the dialog had a chance to grow.
    QApplication::processEvents();

    // Of the 400 letters 31 are kept and an ellipsis follows, 32 characters in all. The rate is
    // 9600 although 19200 is chosen, because the search tries 9600 first and this scanner answers
    // there.
    QCOMPARE(Label(&dialog, "DetectStatus")->text(),
             QStringLiteral("Found: %1\u2026 on %2 at 9600 baud. Press OK to connect.")
                 .arg(QString(31, u'X'), sim.PortName()));
    QCOMPARE(dialog.width(), width);
}

void TestDetect::silentScanner_saysWhatToCheck_othersOnlyWhenTheUserConfirms()
{
    sim::SimScanner chosen;
    Still(chosen);
    chosen.SetSilent(true);
    sim::SimScanner adapter;
    Still(adapter);
    adapter.SetSilent(true);
    // A built-in port may hold other equipment: it is listed, and never tried.
    sim::SimScanner builtIn;
    // Not silenced, unlike the other two, and still expected to have heard nothing at the end.
    Still(builtIn);
    Listed = {
        {QStringLiteral("Test adapter"), adapter.StablePath(), adapter.PortName(), true},
        {QStringLiteral("Test built-in port"), builtIn.PortName(), builtIn.PortName(), false}};
    TComPort port;
    SetPortName(&port, chosen.PortName());
    const int chosenBefore = OpenDescriptors(chosen.PortName());
    const int adapterBefore = OpenDescriptors(adapter.PortName());
    // Not used by name below: what it does comes from being constructed and staying in scope, so
    // it has to stand before the first search.
    const TQuickProbeTries quick;

    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* others = Button(&dialog, "SearchOthersButton");
    // isVisible is false for every child of a window that is not shown, so this check and the
    // later one that expects true mean something only after the dialog has been exposed.
    QVERIFY(!others->isVisible());
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    // The chosen port alone.
    QString status = Label(&dialog, "DetectStatus")->text();
    QVERIFY2(status.startsWith(QStringLiteral("No scanner answered on %1 at any rate from 300 to "
                                              "115200 baud.")
                                   .arg(chosen.PortName())),
             qPrintable(status));
    // The second argument of QVERIFY2 makes a failure name the advice that is absent from the
    // status.
    for (const char* check : {"cable", "switched on", "baud rate setting", "group dialout"}) {
        QVERIFY2(status.contains(QLatin1String(check)), check);
    }
    QCOMPARE(Combo(&dialog, "BaudCombo")->currentData().toInt(), 19200);
    QCOMPARE(Combo(&dialog, "PortCombo")->currentText(), chosen.PortName());
    QCOMPARE(OpenDescriptors(chosen.PortName()), chosenBefore);
    QCOMPARE(HeardBefore(chosen), Repeated("SI", SilentTries(&dialog)));
    QCOMPARE(HeardBefore(adapter), QList<QByteArray>());
    QVERIFY(others->isVisible());

    // The user asks for the others, and says no when the box names them.
    {
        // Has to exist before the click, because the box keeps the click from returning until
        // something answers it. The block ends this driver before the next one is made.
        TModalDriver refuse({Press(QStringLiteral("Cancel"))});
        QTest::mouseClick(others, Qt::LeftButton);
        QCOMPARE(refuse.Seen, QStringList{QStringLiteral("Detect")});
        const QString named = refuse.Texts.value(0);
        QVERIFY2(named.contains(QLatin1String("Test adapter")), qPrintable(named));
        QVERIFY2(!named.contains(QLatin1String("Test built-in port")), qPrintable(named));
        QVERIFY2(named.contains(QLatin1String("disturb other equipment")), qPrintable(named));
    }
    // A refusal starts no search, so the chosen port's result stays on display.
    QCOMPARE(Label(&dialog, "DetectStatus")->text(), status);
    QCOMPARE(HeardBefore(adapter), QList<QByteArray>());

    // Then yes. The fences above were heard too.
    chosen.ClearReceived();
    adapter.ClearReceived();
    {
        TModalDriver confirm({Press(QStringLiteral("&Search"))});
        QTest::mouseClick(others, Qt::LeftButton);
        QCOMPARE(confirm.Seen, QStringList{QStringLiteral("Detect")});
    }
    status = Label(&dialog, "DetectStatus")->text();
    QVERIFY2(status.startsWith(QStringLiteral("No scanner answered on %1 at any rate from 300 to "
                                              "115200 baud.")
                                   .arg(adapter.PortName())),
             qPrintable(status));
    QCOMPARE(OpenDescriptors(adapter.PortName()), adapterBefore);
    QCOMPARE(HeardBefore(adapter), Repeated("SI", SilentTries(&dialog)));
    // The second search covers the other adapters only; the chosen port is not asked again.
    QCOMPARE(HeardBefore(chosen), QList<QByteArray>());
    QCOMPARE(HeardBefore(builtIn), QList<QByteArray>());
}

void TestDetect::missingChosenPort_offersTheOtherAdaptersAtOnce_andItsEntrySelected()
{
    sim::SimScanner adapter;
    Still(adapter);
    Listed = {{QStringLiteral("Test adapter"), adapter.StablePath(), adapter.PortName(), true}};
    TComPort port;
    // As on a first start.
    SetPortName(&port, QStringLiteral("/dev/ttyQuillfernMissing"));

    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Made before the click on Detect itself: with the chosen port missing there is nothing to try
    // first, so the box comes up within that same click.
    TModalDriver confirm({Press(QStringLiteral("&Search"))});
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    QCOMPARE(confirm.Seen, QStringList{QStringLiteral("Detect")});
    QVERIFY2(confirm.Texts.value(0).contains(QLatin1String("Test adapter")),
             qPrintable(confirm.Texts.value(0)));
    // The message gives the port name, while the list shows the entry's label and Choice returns
    // the stable path: three names for one device.
    QCOMPARE(Label(&dialog, "DetectStatus")->text(),
             QStringLiteral("Found: BC780XLT on %1 at 9600 baud. Press OK to connect.")
                 .arg(adapter.PortName()));
    QCOMPARE(Combo(&dialog, "PortCombo")->currentText(), QStringLiteral("Test adapter"));
    // The stable name is what the port is given.
    QCOMPARE(dialog.Choice().Port, adapter.StablePath());
    QCOMPARE(dialog.Choice().BaudRate, 9600);
    QVERIFY(!Button(&dialog, "SearchOthersButton")->isVisible());
}

void TestDetect::missingPort_withoutOtherAdapters_isNamedAlone()
{
    TComPort port;
    SetPortName(&port, QStringLiteral("/dev/ttyQuillfernMissing"));
    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    // Any box would be noted in Seen, which must stay empty: with no adapter listed there is
    // nothing to offer.
    TModalWatch boxes([](QWidget*) { return TModalAction(); });
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    // Nothing was sent anywhere, so no rate is named.
    const QStringList lines = Label(&dialog, "DetectStatus")->text().split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("/dev/ttyQuillfernMissing does not exist."));
    QVERIFY(boxes.Seen.isEmpty());
    // isHidden, not isVisible, because this dialog is never shown and isVisible would be false
    // whatever the button's state.
    QVERIFY(Button(&dialog, "SearchOthersButton")->isHidden());
}

void TestDetect::unplug_duringDetect_namesOnlyTheRatesTried()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetSilent(true);
    TComPort port;
    SetPortName(&port, sim.StablePath());

    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    bool unplugged = false;
    TProbe user([&] {
        // The status counts the tries, so "(2 of" means that 9600 is done and 19200 is under way.
        // Pulling the port then makes these two the only rates the result may name. The flag keeps
        // later calls of the probe from hanging up again.
        if (!unplugged && Label(&dialog, "DetectStatus")->text().contains(QLatin1String("(2 of"))) {
            unplugged = true;
            sim.HangUp();
        }
    });
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    QVERIFY(unplugged);
    const QStringList lines = Label(&dialog, "DetectStatus")->text().split(u'\n');
    QCOMPARE(
        lines.value(0),
        QStringLiteral("No scanner answered on %1 at 9600 and 19200 baud.").arg(sim.StablePath()));
    QVERIFY2(lines.value(1).contains(QLatin1String("has disappeared")), qPrintable(lines.value(1)));
}

void TestDetect::stop_inTheMiddle_endsTheSearch_andKeepsTheSettings()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetSilent(true);
    TComPort port;
    SetPortName(&port, sim.PortName());
    const int before = OpenDescriptors(sim.PortName());

    TComSetupDialog dialog(&port, nullptr, {}, DetectWait);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* detect = Button(&dialog, "DetectButton");
    QStringList seen;
    bool liveWhileSearching = false;
    // Looks from inside the search's waits, as the user does while it runs.
    TProbe user([&] {
        const QString status = Label(&dialog, "DetectStatus")->text();
        // Passes over calls outside the search, the whole first try, and a status already dealt
        // with, so Stop is pressed once for each new status from the second try on.
        if (!dialog.Detecting() || status.contains(QLatin1String("(1 of")) ||
            seen.contains(status)) {
            return;
        }
        seen << status;
        // Read before the click below, since that click ends the search and the widgets return to
        // their idle state.
        liveWhileSearching =
            !Button(&dialog, "OkButton")->isEnabled() &&
            !Combo(&dialog, "BaudCombo")->isEnabled() &&
            dialog.findChild<QProgressBar*>(QStringLiteral("DetectProgress"))->isVisible() &&
            detect->text() == QStringLiteral("&Stop");
        QTest::mouseClick(detect, Qt::LeftButton);
    });
    QTest::mouseClick(detect, Qt::LeftButton);

    // Exactly one entry proves that no third try began after Stop.
    QCOMPARE(seen, QStringList{QStringLiteral("Trying %1 at 19200 baud (2 of %2)\u2026")
                                   .arg(sim.PortName())
                                   .arg(SilentTries(&dialog))});
    QVERIFY(liveWhileSearching);
    QVERIFY(!dialog.Detecting());
    QCOMPARE(Label(&dialog, "DetectStatus")->text(),
             QStringLiteral("Detect stopped. The settings are as they were."));
    QCOMPARE(detect->text(), QStringLiteral("&Detect"));
    QVERIFY(Button(&dialog, "OkButton")->isEnabled());
    QVERIFY(Combo(&dialog, "BaudCombo")->isEnabled());
    QCOMPARE(Combo(&dialog, "BaudCombo")->currentData().toInt(), 19200);
    QCOMPARE(OpenDescriptors(sim.PortName()), before);
    QCOMPARE(HeardBefore(sim), Repeated("SI", 2));
}

void TestDetect::cancel_whileDetecting_closesTheDialog_andChangesNothing()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetSilent(true);
    TComPort port;
    SetPortName(&port, sim.PortName());
    const TComSettings before = port.Settings();
    const int open = OpenDescriptors(sim.PortName());

    TModalDriver driver({[](QWidget* modal) {
        // Queued, not clicked directly: a direct click would return only after the search, and
        // this step of the driver would be held up until then.
        QTimer::singleShot(0, Button(modal, "DetectButton"), &QPushButton::click);
    }});
    TProbe user([] {
        // Execute creates the dialog itself, so the probe has to look it up. The result is null
        // while no Setup dialog is the active modal window, and Detecting holds Cancel back until
        // the search runs.
        auto* dialog = qobject_cast<TComSetupDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->Detecting()) {
            Button(dialog, "CancelButton")->click();
        }
    });
    QVERIFY(!TComSetupDialog::Execute(&port));

    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Setup")});
    QCOMPARE(port.Settings().Port, before.Port);
    QCOMPARE(port.Settings().BaudRate, before.BaudRate);
    QCOMPARE(OpenDescriptors(sim.PortName()), open);
    // Cancel arrives during the first try, so a single "SI" is heard.
    QCOMPARE(HeardBefore(sim), Repeated("SI", 1));
}

void TestDetect::retry_bringsTheHint_andDetectFindsTheScannerOnThePortThePassHeld()
{
    TMainRig rig;
    rig.Sim.SetSilent(true);
    // Starts as true so that the check at the end passes only if the first step ran and found the
    // hint hidden.
    bool firstHintShown = true;
    QString hint;
    bool portHeld = false;
    QString status;
    TModalDriver driver({
        [&](QWidget* setup) {
            firstHintShown = Label(setup, "HintLabel")->isVisibleTo(setup);
            Button(setup, "OkButton")->click();
        },
        Press(QStringLiteral("&Retry")),
        [&](QWidget* setup) {
            hint = Label(setup, "HintLabel")->isVisibleTo(setup) ? Label(setup, "HintLabel")->text()
                                                                 : QStringLiteral("(hidden)");
            // Taken before Detect is pressed: the failed pass still has the port open, and the
            // search has to work on that same port.
            portHeld = rig.Form.ComPort1->Connected();
            // The user sets the scanner to 4800 baud, switched on now.
            rig.Sim.SetSilent(false);
            rig.Sim.SetAcceptedRate(4800);
            // Returns when the search has ended, so the status read next is the final one, and the
            // OK after it accepts the 4800 just found.
            Button(setup, "DetectButton")->click();
            status = Label(setup, "DetectStatus")->text();
            Button(setup, "OkButton")->click();
        },
        // Only if that pass fails, so that the test ends.
        Press(QStringLiteral("Cancel")),
    });
    rig.Form.ConnectScanner();

    // Three windows and no more: the driver's last step, the spare Cancel, was not needed.
    QCOMPARE(driver.Seen, (QStringList{QStringLiteral("Setup"), QStringLiteral("Warning"),
                                       QStringLiteral("Setup")}));
    QVERIFY(!firstHintShown);
    QCOMPARE(hint, QStringLiteral("The scanner did not answer on %1 at 19200 baud. Press Detect "
                                  "to look for it at every rate, or check the baud rate set in "
                                  "the scanner's own menu.")
                       .arg(rig.Sim.PortName()));
    QVERIFY(portHeld);
    QCOMPARE(status, QStringLiteral("Found: BC780XLT on %1 at 4800 baud. Press OK to connect.")
                         .arg(rig.Sim.PortName()));
    QCOMPARE(rig.Form.ComPort1->Settings().BaudRate, 4800);
    QCOMPARE(rig.Form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    // The failed pass, Detect's tries at 9600, 19200 and twice at 4800, then the pass that
    // connects.
    QCOMPARE(rig.Sim.Commands(),
             (QList<QByteArray>{"SI", "VR", "SB", "SI", "SI", "SI", "SI", "SI", "VR", "SB"}));
}

// The generated main creates a QApplication, which the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestDetect)
#include "tst_detect.moc"
