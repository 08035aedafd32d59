// "Detect" in the Setup dialog, pressed as a user would, against simulated scanners: one set to a
// rate other than the dialog's, a silent one, a listed USB adapter and a built-in port, a search
// stopped in the middle or cut short by closing the dialog; and the hint with which "&Retry"
// brings the dialog back, where Detect finds the scanner on the port the failed pass held.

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

void Still(sim::SimScanner& sim)
{
    sim.SetBaudRate(0);
    sim.SetLive(false);
}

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

} // namespace

class TestDetect : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scannerAtAnotherRate_isFound_andItsPortAndRateSelected();
    void silentScanner_saysWhatToCheck_sendsOnlySI_andLeavesEveryPortClosed();
    void listedAdapter_isTriedAfterTheChosenPort_andItsEntrySelected();
    void missingPort_isNamedInTheSummary();
    void stop_inTheMiddle_endsTheSearch_andKeepsTheSettings();
    void cancel_whileDetecting_closesTheDialog_andChangesNothing();
    void retry_bringsTheHint_andDetectFindsTheScannerOnThePortThePassHeld();

private:
    QList<TPortEntry> Listed;
};

void TestDetect::init()
{
    // Only the ports a test lists: nothing real is ever probed.
    Listed.clear();
    TComSetupDialog::SetPortSource([this] { return Listed; });
}

void TestDetect::cleanup()
{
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
    settings.DataBits = QSerialPort::Data7;
    port.ApplySettings(settings);
    const int before = OpenDescriptors(sim.PortName());

    TComSetupDialog dialog(&port);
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
    QVERIFY(!port.Connected());
    QCOMPARE(OpenDescriptors(sim.PortName()), before);
    QCOMPARE(HeardBefore(sim), Repeated("SI", 3));
}

void TestDetect::silentScanner_saysWhatToCheck_sendsOnlySI_andLeavesEveryPortClosed()
{
    sim::SimScanner chosen;
    Still(chosen);
    chosen.SetSilent(true);
    sim::SimScanner adapter;
    Still(adapter);
    adapter.SetSilent(true);
    // A built-in port may hold other equipment: it is listed, and never tried.
    sim::SimScanner builtIn;
    Still(builtIn);
    Listed = {
        {QStringLiteral("Test adapter"), adapter.StablePath(), adapter.PortName(), true},
        {QStringLiteral("Test built-in port"), builtIn.PortName(), builtIn.PortName(), false}};
    TComPort port;
    SetPortName(&port, chosen.PortName());
    const int chosenBefore = OpenDescriptors(chosen.PortName());
    const int adapterBefore = OpenDescriptors(adapter.PortName());
    const TQuickProbeTries quick;

    TComSetupDialog dialog(&port);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    const QString status = Label(&dialog, "DetectStatus")->text();
    QVERIFY2(
        status.startsWith(QStringLiteral("No scanner answered on %1 or %2 at any rate from 300 "
                                         "to 115200 baud.")
                              .arg(chosen.PortName(), adapter.PortName())),
        qPrintable(status));
    for (const char* check : {"cable", "switched on", "baud rate setting", "group dialout"}) {
        QVERIFY2(status.contains(QLatin1String(check)), check);
    }
    QCOMPARE(Combo(&dialog, "BaudCombo")->currentData().toInt(), 19200);
    QCOMPARE(Combo(&dialog, "PortCombo")->currentText(), chosen.PortName());
    QCOMPARE(OpenDescriptors(chosen.PortName()), chosenBefore);
    QCOMPARE(OpenDescriptors(adapter.PortName()), adapterBefore);
    QCOMPARE(HeardBefore(chosen), Repeated("SI", RateCount(&dialog)));
    QCOMPARE(HeardBefore(adapter), Repeated("SI", RateCount(&dialog)));
    QCOMPARE(HeardBefore(builtIn), QList<QByteArray>());
}

void TestDetect::listedAdapter_isTriedAfterTheChosenPort_andItsEntrySelected()
{
    sim::SimScanner adapter;
    Still(adapter);
    Listed = {{QStringLiteral("Test adapter"), adapter.StablePath(), adapter.PortName(), true}};
    TComPort port;
    SetPortName(&port, QStringLiteral("/dev/ttyQuillfernMissing"));

    TComSetupDialog dialog(&port);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    QCOMPARE(Label(&dialog, "DetectStatus")->text(),
             QStringLiteral("Found: BC780XLT on %1 at 9600 baud. Press OK to connect.")
                 .arg(adapter.PortName()));
    QCOMPARE(Combo(&dialog, "PortCombo")->currentText(), QStringLiteral("Test adapter"));
    // The stable name is what the port is given.
    QCOMPARE(dialog.Choice().Port, adapter.StablePath());
    QCOMPARE(dialog.Choice().BaudRate, 9600);
}

void TestDetect::missingPort_isNamedInTheSummary()
{
    TComPort port;
    SetPortName(&port, QStringLiteral("/dev/ttyQuillfernMissing"));
    TComSetupDialog dialog(&port);
    QTest::mouseClick(Button(&dialog, "DetectButton"), Qt::LeftButton);

    const QStringList lines = Label(&dialog, "DetectStatus")->text().split(u'\n');
    QCOMPARE(lines.mid(0, 2),
             (QStringList{QStringLiteral("No scanner answered on /dev/ttyQuillfernMissing at any "
                                         "rate from 300 to 115200 baud."),
                          QStringLiteral("/dev/ttyQuillfernMissing does not exist.")}));
}

void TestDetect::stop_inTheMiddle_endsTheSearch_andKeepsTheSettings()
{
    sim::SimScanner sim;
    Still(sim);
    sim.SetSilent(true);
    TComPort port;
    SetPortName(&port, sim.PortName());
    const int before = OpenDescriptors(sim.PortName());

    TComSetupDialog dialog(&port);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* detect = Button(&dialog, "DetectButton");
    QStringList seen;
    bool liveWhileSearching = false;
    // Looks from inside the search's waits, as the user does while it runs.
    TProbe user([&] {
        const QString status = Label(&dialog, "DetectStatus")->text();
        if (!dialog.Detecting() || status.contains(QLatin1String("(1 of")) ||
            seen.contains(status)) {
            return;
        }
        seen << status;
        liveWhileSearching =
            !Button(&dialog, "OkButton")->isEnabled() &&
            !Combo(&dialog, "BaudCombo")->isEnabled() &&
            dialog.findChild<QProgressBar*>(QStringLiteral("DetectProgress"))->isVisible() &&
            detect->text() == QStringLiteral("&Stop");
        QTest::mouseClick(detect, Qt::LeftButton);
    });
    QTest::mouseClick(detect, Qt::LeftButton);

    QCOMPARE(seen, QStringList{QStringLiteral("Trying %1 at 19200 baud (2 of %2)\u2026")
                                   .arg(sim.PortName())
                                   .arg(RateCount(&dialog))});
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
        QTimer::singleShot(0, Button(modal, "DetectButton"), &QPushButton::click);
    }});
    TProbe user([] {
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
    QCOMPARE(HeardBefore(sim), Repeated("SI", 1));
}

void TestDetect::retry_bringsTheHint_andDetectFindsTheScannerOnThePortThePassHeld()
{
    TMainRig rig;
    rig.Sim.SetSilent(true);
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
            portHeld = rig.Form.ComPort1->Connected();
            // The user sets the scanner to 4800 baud, switched on now.
            rig.Sim.SetSilent(false);
            rig.Sim.SetAcceptedRate(4800);
            Button(setup, "DetectButton")->click();
            status = Label(setup, "DetectStatus")->text();
            Button(setup, "OkButton")->click();
        },
        // Only if that pass fails, so that the test ends.
        Press(QStringLiteral("Cancel")),
    });
    rig.Form.ConnectScanner();

    QCOMPARE(driver.Seen, (QStringList{QStringLiteral("Setup"), QStringLiteral("Warning"),
                                       QStringLiteral("Setup")}));
    QVERIFY(!firstHintShown);
    QCOMPARE(hint, QStringLiteral("The scanner did not answer on %1 at 19200 baud. Press Detect "
                                  "to look for it on every port and rate, or check the baud rate "
                                  "set in the scanner's own menu.")
                       .arg(rig.Sim.PortName()));
    QVERIFY(portHeld);
    QCOMPARE(status, QStringLiteral("Found: BC780XLT on %1 at 4800 baud. Press OK to connect.")
                         .arg(rig.Sim.PortName()));
    QCOMPARE(rig.Form.ComPort1->Settings().BaudRate, 4800);
    QCOMPARE(rig.Form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    // The failed pass, Detect's tries at 9600, 19200 and 4800, then the pass that connects.
    QCOMPARE(rig.Sim.Commands(),
             (QList<QByteArray>{"SI", "VR", "SB", "SI", "SI", "SI", "SI", "VR", "SB"}));
}

QTEST_MAIN(TestDetect)
#include "tst_detect.moc"
