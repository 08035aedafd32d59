// Connecting as a station does: the settings remembered from the last connection in which the
// scanner answered, quillfern --connect, the busy pointer of a pass, Connect… while the program
// runs (the pages, the poll and the rig server handed the new link, the old one freed), and the
// Connection group on General Config.

#include "MainRig.h"

#include "station/ActivityLog.h"
#include "station/ScannerPoll.h"
#include "ui/banks/BankExport.h"
#include "ui/banks/BankUnit.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/common/StoredSettings.h"
#include "ui/main/ConnectionBox.h"
#include "ui/main/RigServerBox.h"
#include "ui/setup/ConnectionMemory.h"
#include "ui/setup/SimulatorPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using Commands = QList<QByteArray>;

namespace {

// What the settings hold before a start: no connection, the simulator's port, or a port with no
// device behind it. Both stored kinds use 9600 baud, so a remembered rate can be told from the
// 19200 of a first start.
enum class TStored { Nothing, SimAt9600, GonePort };

// A name in the form of a real serial device, so that only its absence sets it apart. TStored's
// enumerator of the same name is scoped and does not clash with it.
const QString GonePort = QStringLiteral("/dev/serial/by-id/usb-Quillfern_test_gone-if00-port0");

// Puts the settings into one known state before a form is made. simPort is used for SimAt9600
// alone; the other two kinds ignore it.
void Remember(TStored stored, const QString& simPort)
{
    QSettings settings = QuillfernSettings();
    // Removes the whole group with its keys. The rows share one settings file, so what an earlier
    // row stored would otherwise be found by this one.
    settings.remove(QStringLiteral("Connection"));
    if (stored == TStored::Nothing) {
        return;
    }
    TComSettings port;
    port.Port = stored == TStored::GonePort ? GonePort : simPort;
    port.BaudRate = 9600;
    SaveConnection(settings, port);
}

// Reads through a settings object of its own, after the pass, so that a test sees what was stored
// and not what the form still holds. Empty when no connection is remembered.
std::optional<TComSettings> Remembered()
{
    QSettings settings = QuillfernSettings();
    return LoadConnection(settings);
}

// What the Setup dialog showed when it came.
struct TSetupSeen {
    QString Port;
    QString Rate;
    bool OkDefault = false;
    QString Hint;
};

// Copies the texts out while the dialog is up. It must run before the dialog is answered, since
// choosing a port changes PortCombo.
TSetupSeen Note(QWidget* setup)
{
    TSetupSeen seen;
    seen.Port = setup->findChild<QComboBox*>(QStringLiteral("PortCombo"))->currentText();
    seen.Rate = setup->findChild<QComboBox*>(QStringLiteral("BaudCombo"))->currentText();
    seen.OkDefault = setup->findChild<QPushButton*>(QStringLiteral("OkButton"))->isDefault();
    const auto* hint = setup->findChild<QLabel*>(QStringLiteral("HintLabel"));
    // isVisibleTo asks whether the label would show with its dialog, so a hidden hint gives an
    // empty text even if the label still has words in it.
    seen.Hint = hint->isVisibleTo(setup) ? hint->text() : QString();
    return seen;
}

// The state of the old link at the moment Connect… is pressed. NeverConnected is a first pass that
// got no answer and was cancelled.
enum class TLinkState { Connected, NotAnswering, PortGone, AnotherDevice, NeverConnected };

// What reads a bank when Connect… is pressed.
enum class TBankWork { PageShown, Export };

// VersionUnanswered and NeverAnswered are set on the simulator before the form connects; the
// faults after them strike a link that has already answered.
enum class TFault {
    None,
    VersionUnanswered,
    NeverAnswered,
    FallsSilent,
    Refuses,
    StrayLines,
    Unplugged,
    AnotherDevice
};

// A second simulated scanner, which Connect… goes to; it says so on its display.
struct TOtherScanner {
    TOtherScanner()
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        Sim.SetLcdLines("NEW LINK", "");
    }
    sim::SimScanner Sim;
};

// Compares whole commands, so "TA B A" does not match a longer command that merely starts with it.
bool Heard(const sim::SimScanner& sim, const QByteArray& command)
{
    return sim.Commands().contains(command);
}

// Chooses this port in the Setup dialog, keeping the rest, and presses OK.
TModalAction ChoosePort(const QString& port)
{
    // The port is captured by value: the action runs later, when the dialog comes, and by then the
    // caller's string may be gone.
    return [port](QWidget* setup) {
        setup->findChild<QComboBox*>(QStringLiteral("PortCombo"))->setCurrentText(port);
        Press(QStringLiteral("OK"))(setup);
    };
}

} // namespace

// QTest calls the private slots by name, initTestCase first. A slot ending in _data fills the
// table for the slot it is named after, which then runs once for each row.
class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void start_remembersOnlyAnsweredConnections_data();
    void start_remembersOnlyAnsweredConnections();
    void simulator_isRememberedByItsEntry();
    void pass_showsTheBusyPointerFromOkUntilItEnds();

    void connectAgain_fromEachState_handsEveryReaderTheNewLink_data();
    void connectAgain_fromEachState_handsEveryReaderTheNewLink();
    void connectAgain_duringABankReading_waitsForItsEnd_data();
    void connectAgain_duringABankReading_waitsForItsEnd();
    void connectAgain_endsAHitGoingOn();
    void connectAgain_toAPortThatCannotOpen_saysSo_windowGoesOnWithoutALink();

    void keyboard_reachesEveryPageAndAction();

    void diagnosticReport_savesTheTraceWithVersionsAndSettings_orSaysWhyNot();
    void group_showsTheLineAsItGoes_data();
    void group_showsTheLineAsItGoes();
};

// The tests delete and rewrite the Connection group, so they must work on the test settings and
// not the user's own. A failure here keeps every test from running.
void TestConnection::initTestCase()
{
    const QString file = QuillfernSettings().fileName();
    QVERIFY2(file.contains(QStringLiteral(".qttest")), qPrintable(file));
}

// QTest keeps the columns' values as QVariants, so the enums must be declared as metatypes before
// the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(TStored)
Q_DECLARE_METATYPE(TLinkState)
Q_DECLARE_METATYPE(TBankWork)
Q_DECLARE_METATYPE(TFault)

void TestConnection::start_remembersOnlyAnsweredConnections_data()
{
    QTest::addColumn<TStored>("stored");
    QTest::addColumn<bool>("connectAtOnce");
    QTest::addColumn<bool>("silentFirst"); // the first pass gets no answer
    // The captions of the dialogs in the order they come. An empty list means that the pass ended
    // without asking anything.
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("shownPort"); // in the first Setup; "sim": the simulator's
    QTest::addColumn<QString>("shownRate");
    QTest::addColumn<int>("rateAfter"); // remembered afterwards with the simulator's port; 0: none

    const QStringList setup{QStringLiteral("Setup")};
    // The Setup dialog marks an absent port with this suffix, so the text expected in its combo
    // box is more than the stored name.
    const QString notPresent = GonePort + QStringLiteral(" (not present)");
    QTest::newRow("first start: COM2 at 19200")
        << TStored::Nothing << false << false << setup << "COM2"
        << "19200" << 19200;
    QTest::newRow("after a connection: the Setup dialog opens on it")
        << TStored::SimAt9600 << false << false << setup << "sim"
        << "9600" << 9600;
    // The scanner stays silent here: Setup is accepted, the pass fails and the Warning is
    // cancelled. A rateAfter of 0 says that the failed settings must not be stored.
    QTest::newRow("after a failed one: nothing stored")
        << TStored::Nothing << false << true
        << QStringList{QStringLiteral("Setup"), QStringLiteral("Warning")} << "COM2"
        << "19200" << 0;
    // The port is replaced by the simulator's but the rate is left as offered, so the pass runs at
    // the remembered 9600 and stores the simulator's port with that rate.
    QTest::newRow("a remembered port that is gone")
        << TStored::GonePort << false << false << setup << notPresent << "9600" << 9600;
    QTest::newRow("--connect with remembered settings: no dialog")
        << TStored::SimAt9600 << true << false << QStringList{} << QString() << QString() << 9600;
    QTest::newRow("--connect without remembered settings: as a start without it")
        << TStored::Nothing << true << false << setup << "COM2"
        << "19200" << 19200;
    // The silent attempt must not wipe what was remembered: Setup still offers the simulator at
    // 9600. The scanner is switched on during Setup, and the pass that follows answers.
    QTest::newRow("--connect, the scanner silent: Setup, as a start without it")
        << TStored::SimAt9600 << true << true << setup << "sim"
        << "9600" << 9600;
    QTest::newRow("--connect, the remembered port gone: Setup")
        << TStored::GonePort << true << false << setup << notPresent << "9600" << 9600;
}

void TestConnection::start_remembersOnlyAnsweredConnections()
{
    QFETCH(TStored, stored);
    QFETCH(bool, connectAtOnce);
    QFETCH(bool, silentFirst);
    QFETCH(QStringList, seen);
    QFETCH(QString, shownPort);
    QFETCH(QString, shownRate);
    QFETCH(int, rateAfter);

    sim::SimScanner sim;
    sim.SetBaudRate(0);
    sim.SetLive(false);
    // Only the remembered rate, or the first start's, gets an answer.
    sim.SetAcceptedRate(stored == TStored::Nothing ? 19200 : 9600);
    sim.SetSilent(silentFirst);
    // Stored before the form is made, so that the form finds it whenever it reads the settings.
    // The port's name is known only now, with the simulator running.
    Remember(stored, sim.PortName());
    TMainForm form;
    form.LinkReplyTimeout = TestReplyTimeout;
    form.ConnectAtOnce = connectAtOnce;

    QList<TSetupSeen> setups;
    // Must stand before ConnectScanner, which waits in its dialogs: the driver answers them by
    // caption from inside that call and lists the captions in Seen.
    TModalsByCaption driver({
        {QStringLiteral("Setup"),
         [&](QWidget* setup) {
             setups << Note(setup);
             // The scanner is switched on while the dialog is up, after a failed --connect.
             if (connectAtOnce) {
                 sim.SetSilent(false);
             }
             ChoosePort(sim.PortName())(setup);
         }},
        {QStringLiteral("Warning"), Press(QStringLiteral("Cancel"))},
    });
    form.ConnectScanner();

    QCOMPARE(driver.Seen, seen);
    if (!setups.isEmpty()) {
        const TSetupSeen& first = setups.first();
        // The table cannot hold the simulator's port, which is known only at run time, so "sim"
        // stands in it for that name.
        QCOMPARE(first.Port, shownPort == QLatin1String("sim") ? sim.PortName() : shownPort);
        QCOMPARE(first.Rate, shownRate);
        // Enter must not accept a port that is not there, so OK is the default button except when
        // the remembered port is gone.
        QCOMPARE(first.OkDefault, stored != TStored::GonePort);
        // Only a pass without an answer gives a hint.
        QCOMPARE(first.Hint.isEmpty(), !(connectAtOnce && silentFirst));
    }
    // With silentFirst alone the scanner stays silent to the end. With connectAtOnce as well it is
    // switched on in Setup, so the second pass is answered and the model shown.
    const bool answered = !silentFirst || connectAtOnce;
    QCOMPARE(form.ModelLabel->text(), answered ? QStringLiteral("BC780XLT") : QString());
    const std::optional<TComSettings> after = Remembered();
    QCOMPARE(after.has_value(), rateAfter != 0);
    if (after) {
        // In the rows that end with an answer the simulator's port is stored, also where the gone
        // port was remembered before: the new connection replaces it.
        QCOMPARE(after->Port, sim.PortName());
        QCOMPARE(after->BaudRate, rateAfter);
    }
}

void TestConnection::simulator_isRememberedByItsEntry()
{
    // Its device differs from run to run.
    TComSettings port;
    port.Port = SimulatorPortName();
    QSettings settings = QuillfernSettings();
    SaveConnection(settings, port);
    // The settings hold a fixed word in place of the device, and loading turns that word back into
    // the name SimulatorPortName gives in this run.
    QCOMPARE(settings.value(QStringLiteral("Connection/Port")).toString(),
             QStringLiteral("Simulator"));
    QCOMPARE(LoadConnection(settings)->Port, SimulatorPortName());
}

void TestConnection::pass_showsTheBusyPointerFromOkUntilItEnds()
{
    TMainRig rig;
    // Each reply takes a while, so that the pass can be looked at while it waits.
    rig.Sim.SetLatency(std::chrono::milliseconds(100));
    // Silent at first, so that the pass goes through a failure: the pointer is then looked at over
    // a wait, a warning, a retry and a wait that succeeds.
    rig.Sim.SetSilent(true);
    QList<int> whileWaiting;
    QList<int> withABox;
    // Looks in from outside while ConnectScanner runs its loops, and sorts each sample by whether
    // a dialog was up at that moment.
    TProbe probe([&] {
        if (!rig.Form.Connecting()) {
            return;
        }
        // -1 stands for no override pointer. It is no Qt cursor shape, so it can be counted apart
        // from the real ones.
        const int shape =
            QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1;
        (QApplication::activeModalWidget() ? withABox : whileWaiting) << shape;
    });
    // The actions are taken in order, one to a dialog: Setup, Warning, and Setup again, to which
    // Retry leads back. The scanner must start answering before Retry is pressed, or the second
    // pass would fail too.
    TModalDriver driver({
        Press(QStringLiteral("OK")),
        [&](QWidget* warning) {
            rig.Sim.SetSilent(false);
            Press(QStringLiteral("&Retry"))(warning);
        },
        Press(QStringLiteral("OK")),
    });
    rig.Form.ConnectScanner();

    QCOMPARE(driver.Seen, (QStringList{QStringLiteral("Setup"), QStringLiteral("Warning"),
                                       QStringLiteral("Setup")}));
    // all_of holds for an empty list, and an empty count equals an empty size. Without these two
    // checks the test would pass with nothing sampled.
    QVERIFY(!whileWaiting.isEmpty());
    QVERIFY(!withABox.isEmpty());
    QVERIFY2(std::all_of(whileWaiting.begin(), whileWaiting.end(),
                         [](int shape) { return shape == Qt::WaitCursor; }),
             qPrintable(QString::number(whileWaiting.count(-1))));
    // With a dialog up the user has to act, so no sample may show an override pointer there.
    QCOMPARE(withABox.count(-1), withABox.size());
    // An override pointer is set for the whole application. One left behind would stay over every
    // window after the pass.
    QVERIFY(!QApplication::overrideCursor());
}

void TestConnection::connectAgain_fromEachState_handsEveryReaderTheNewLink_data()
{
    QTest::addColumn<TLinkState>("state");
    QTest::newRow("connected") << TLinkState::Connected;
    QTest::newRow("not answering") << TLinkState::NotAnswering;
    QTest::newRow("port gone") << TLinkState::PortGone;
    QTest::newRow("another device") << TLinkState::AnotherDevice;
    QTest::newRow("never connected") << TLinkState::NeverConnected;
}

void TestConnection::connectAgain_fromEachState_handsEveryReaderTheNewLink()
{
    QFETCH(TLinkState, state);
    TMainRig rig;
    rig.QuickenPoll();
    TMainForm& form = rig.Form;
    TOtherScanner other;
    // The stable path is the name Setup is expected to offer later, whether the scanner is there
    // or unplugged.
    SetPortName(form.ComPort1, rig.Sim.StablePath());
    rig.Sim.SetSilent(state == TLinkState::NeverConnected);
    {
        // The second action is used only for NeverConnected, where the silent scanner brings a
        // Warning. The block ends the driver here, so that it does not answer the dialogs of the
        // second connection.
        TModalDriver driver({Press(QStringLiteral("OK")), Press(QStringLiteral("Cancel"))});
        form.ConnectScanner();
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The old link is read by the poll, the rig server, a bank page and the command line.
    form.RigServerBox->EnabledCheck->setChecked(true);
    // Shows a bank page once, so that its bank has been read through the old link. Waiting until
    // the link is idle leaves no bank reading under way when Connect… is pressed.
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    QTRY_VERIFY(!form.Scanner->Busy());
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    if (state == TLinkState::NotAnswering) {
        rig.Sim.SetSilent(true);
    } else if (state == TLinkState::PortGone || state == TLinkState::AnotherDevice) {
        rig.Sim.HangUp();
        // Losing the port brings one box. It is closed and the window made active again, because
        // the shortcut sent below goes to the form. AnotherDevice starts with the same unplugging.
        QTRY_COMPARE(ErrorBoxCount(), 1);
        CloseErrorBoxes();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    } else {
        // Long enough replies that a tick is caught while it waits.
        rig.Sim.SetLatency(std::chrono::milliseconds(50));
    }

    // Connect… from the keyboard, in the middle of a poll tick where one waits for the scanner.
    QString offered;
    TModalsByCaption driver({{QStringLiteral("Setup"), [&](QWidget* setup) {
                                  offered = Note(setup).Port;
                                  ChoosePort(other.Sim.PortName())(setup);
                              }}});
    if (state == TLinkState::AnotherDevice) {
        // The poll's next tick finds it, and the box that says so offers Connect….
        rig.Sim.ReplugAnother("BC785D");
        QMessageBox* lost = nullptr;
        // The assignment inside the condition is meant: QTRY_VERIFY repeats the search until the
        // box exists and leaves it in lost.
        QTRY_VERIFY((lost = form.findChild<QMessageBox*>(QStringLiteral("ScannerLostBox"))));
        FindButton(lost, QStringLiteral("Connect\u2026"))->click();
    }
    // With the port gone, no tick waits for a reply, so the key is pressed at once. In the other
    // states the probe holds back until it finds a tick running.
    const bool ticksWait = state != TLinkState::PortGone && state != TLinkState::AnotherDevice;
    // For AnotherDevice the box's button has already been the press. Starting with true keeps the
    // probe from pressing a second time.
    bool pressed = state == TLinkState::AnotherDevice;
    bool pressedMidTick = false;
    TProbe press([&] {
        if (pressed || (!form.LcdTickRunning() && ticksWait)) {
            return;
        }
        // Set before the key is sent, since handling it can run loops in which the probe is called
        // again. Whether a tick is running is also noted first, because the key may change it.
        pressed = true;
        pressedMidTick = form.LcdTickRunning();
        QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        // In the middle of a tick the step waits for it to end.
        QCOMPARE(form.Connecting(), pressedMidTick);
    });
    QTRY_VERIFY(pressed);
    QCOMPARE(pressedMidTick, ticksWait);
    // The tick has to end, Setup has to be answered and the pass has to run at the simulator's
    // latency, so this gets 10 seconds instead of QTRY_VERIFY's usual 5.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Connecting(), 10000);
    // From here on the old scanner's list must stay empty. The comparison near the end would find
    // any reader that still held the old link.
    rig.Sim.ClearReceived();

    QStringList seen{QStringLiteral("Setup")};
    // The box that reported the other device is listed too, under the program's name, although the
    // driver has no action for it.
    if (state == TLinkState::AnotherDevice) {
        seen.prepend(QStringLiteral("Quillfern"));
    }
    QCOMPARE(driver.Seen, seen);
    // Setup offers the port of the last connection, as not present while it is unplugged.
    QCOMPARE(offered, state == TLinkState::PortGone
                          ? rig.Sim.StablePath() + QStringLiteral(" (not present)")
                          : rig.Sim.StablePath());
    QCOMPARE(form.ComPort1->Settings().Port, other.Sim.PortName());
    TBC780XLT* link = form.Scanner.get();
    QVERIFY(link);
    QCOMPARE(form.DebugFrame->Scanner, link);
    // The poll, and with it the rig server, reads the new link.
    QCOMPARE(form.Poll->Link(), link);
    QCOMPARE(form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    // The bank pages start empty, and the one shown next is read through the new link.
    for (TBankFrame* frame : form.BankFrames) {
        QVERIFY(!frame->Loaded());
        // A page not shown since the change may have no link yet. What it must not keep is a
        // pointer to the old link.
        QVERIFY(frame->Scanner == nullptr || frame->Scanner == link);
    }
    QTRY_COMPARE(form.LCDText1->text().trimmed(), QStringLiteral("NEW LINK"));
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    QTRY_VERIFY(Heard(other.Sim, "TA B A"));
    // Waits for the page and for the link, so that the VR sent next from the command line does not
    // meet a bank reading still going on.
    QTRY_VERIFY(form.BankFrames[0]->Loaded() && !link->Busy());
    form.PageControl1->setCurrentWidget(form.TabSheet5);
    form.DebugFrame->CMDEdit->setText(QStringLiteral("VR"));
    form.DebugFrame->SendButton->click();
    QTRY_VERIFY(form.DebugFrame->CommLogMemo->toPlainText().contains(QLatin1String("VR1.07")));
    // Nothing more went to the old scanner.
    QCOMPARE(rig.Sim.Commands(), Commands{});
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestConnection::connectAgain_duringABankReading_waitsForItsEnd_data()
{
    QTest::addColumn<TBankWork>("work");
    // The delay of each reply. It keeps the reading going long enough for the probe to find it
    // busy and press Connect… in the middle of it.
    QTest::addColumn<int>("latencyMs");
    QTest::newRow("a bank page's first showing: the banks start empty")
        << TBankWork::PageShown << 5;
    QTest::newRow("an export: it stops first and saves nothing") << TBankWork::Export << 2;
}

void TestConnection::connectAgain_duringABankReading_waitsForItsEnd()
{
    QFETCH(TBankWork, work);
    QFETCH(int, latencyMs);
    TMainRig rig;
    TMainForm& form = rig.Form;
    TOtherScanner other;
    rig.Connect();
    form.show();
    rig.Sim.SetLatency(std::chrono::milliseconds(latencyMs));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("banks.csv"));
    // A plain pointer that the Setup action below still reads. It therefore counts on the old link
    // being alive while that dialog is up, even with Connect… already pressed.
    TBC780XLT* old = form.Scanner.get();
    // Neither start value can pass by itself: a count of -1 matches no list size, and false fails
    // the idle check if Setup does not come.
    qsizetype heardAtSetup = -1;
    bool oldIdleAtSetup = false;
    TModalsByCaption driver({{QStringLiteral("Setup"), [&](QWidget* setup) {
                                  heardAtSetup = rig.Sim.Commands().size();
                                  oldIdleAtSetup = !old->Busy();
                                  ChoosePort(other.Sim.PortName())(setup);
                              }}});
    bool pressed = false;
    // Inside bank A's reading: a few channels into it, or, for the export, which runs in the
    // loops that the file dialog's closing runs, once it has begun.
    TProbe press([&] {
        const QList<QByteArray> heard = rig.Sim.Commands();
        const bool reading =
            work == TBankWork::PageShown ? heard.size() > 10 : heard.count("TA B A") == 1;
        // Busy is asked as well, because the count of commands alone would also hold after the
        // reading had ended. pressed is set before the click, which may run loops that call the
        // probe again.
        if (!pressed && reading && form.Scanner && form.Scanner->Busy()) {
            pressed = true;
            form.ConnectionBox->ConnectButton->click();
        }
    });
    // Becomes null when the exporter is deleted, which is how the test later sees that the export
    // has ended.
    QPointer<TBanksCsvExport> running;
    if (work == TBankWork::PageShown) {
        form.PageControl1->setCurrentWidget(form.TabSheet3);
    } else {
        TBanksCsvExport* exporter = TBanksCsvExport::Start(form.Scanner.get(), form.BankFrames[0]);
        running = exporter;
        QTRY_VERIFY(exporter->FileDialog);
        exporter->FileDialog->selectFile(path);
        // accept is protected in QFileDialog but public in QDialog. The cast reaches it, and as it
        // is virtual the file dialog's own version runs.
        static_cast<QDialog*>(exporter->FileDialog.data())->accept();
    }
    QTRY_VERIFY(pressed);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Connecting(), 20000);

    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Setup")});
    QVERIFY(oldIdleAtSetup);
    // Nothing followed the reading on the old port.
    QCOMPARE(rig.Sim.Commands().size(), heardAtSetup);
    if (work == TBankWork::PageShown) {
        // The reading ran to the end of its bank.
        QVERIFY(rig.Sim.Commands().size() > 50);
        // The Banks page is shown: its bank is read through the new link, from an empty page.
        QTRY_VERIFY(Heard(other.Sim, "TA B A"));
        QVERIFY(form.BankFrames[0]->Scanner == form.Scanner.get());
        // Starts at 1 because bank 0 is on the page being shown and is being read again. The
        // others must wait until they are shown.
        for (int bank = 1; bank < BankCount; ++bank) {
            QVERIFY(!form.BankFrames[bank]->Loaded());
        }
        // Lets the new reading finish before the test ends and the simulators and the form are
        // destroyed.
        QTRY_VERIFY(!form.Scanner->Busy());
    } else {
        // The export ended after the bank it was reading, and wrote nothing.
        QTRY_VERIFY(!running);
        // "TA B B" would be the next bank's reading, so its absence shows that the export stopped
        // after bank A. The new scanner must not be asked for bank A either: the export is not
        // taken up again there.
        QVERIFY(!rig.Sim.Commands().contains("TA B B"));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!Heard(other.Sim, "TA B A"));
    }
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestConnection::connectAgain_endsAHitGoingOn()
{
    TMainRig rig;
    rig.QuickenPoll();
    TMainForm& form = rig.Form;
    // Both scanners hear the same transmission: only the new link parts the two hits.
    TOtherScanner other;
    // Opened before the form connects, so the other scanner already hears the transmission when
    // the new link first reads it.
    other.Sim.SetSquelched(false);
    rig.Sim.SetSquelched(false);
    rig.Connect();
    form.show();
    form.PageControl1->setCurrentWidget(form.ActivitySheet);
    // Exactly one hit must be going on before the change. Otherwise the two counted later could
    // both come from the new link.
    QTRY_VERIFY(form.ActivityLog->HitCount() == 1 && form.ActivityLog->GoingOn(0));

    TModalsByCaption driver({{QStringLiteral("Setup"), ChoosePort(other.Sim.PortName())}});
    form.ConnectionBox->ConnectButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Connecting(), 10000);
    QTRY_COMPARE(form.ActivityLog->HitCount(), 2);
    // The log puts the newest hit first: row 0 is the new link's and still goes on, row 1 is the
    // old link's and has ended.
    QVERIFY(form.ActivityLog->GoingOn(0));
    QVERIFY(!form.ActivityLog->GoingOn(1));
}

void TestConnection::connectAgain_toAPortThatCannotOpen_saysSo_windowGoesOnWithoutALink()
{
    TMainRig rig;
    TMainForm& form = rig.Form;
    rig.Connect();
    form.show();
    const QString missing = QStringLiteral("/dev/quillfern-no-such-port");
    {
        // The block ends this driver before the window is used without a link; the second Connect…
        // further down gets a driver of its own.
        TModalsByCaption driver({{QStringLiteral("Setup"), ChoosePort(missing)}});
        form.ConnectionBox->ConnectButton->click();
        QTRY_VERIFY(!form.Connecting());
    }
    QTRY_COMPARE(ErrorBoxCount(), 1);
    // The old link is given up although the new port did not open, so the form is left with none.
    // Code that runs now has to cope with a null Scanner.
    QVERIFY(!form.Scanner);
    QCOMPARE(form.ModelLabel->text(), QString());
    QCOMPARE(form.ConnectionBox->StateLabel->text(), QStringLiteral("Not connected"));
    QVERIFY(form.PageControl1->isEnabled());
    // Without a link the pages send nothing and say nothing more.
    for (QWidget* page : {form.TabSheet2, form.TabSheet3, form.TabSheet5, form.ActivitySheet}) {
        form.PageControl1->setCurrentWidget(page);
    }
    form.DebugFrame->CMDEdit->setText(QStringLiteral("SI"));
    form.DebugFrame->SendButton->click();
    // Leaves time for a late box from the pages just shown or from the SI command. The count must
    // still be the one box from the failed opening.
    QTest::qWait(50);
    QCOMPARE(ErrorBoxCount(), 1);
    CloseErrorBoxes();

    // Connect… again finds the scanner.
    TModalsByCaption driver({{QStringLiteral("Setup"), ChoosePort(rig.Sim.PortName())}});
    form.ConnectionBox->ConnectButton->click();
    QTRY_VERIFY(!form.Connecting());
    QVERIFY(form.Scanner);
    QCOMPARE(form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestConnection::keyboard_reachesEveryPageAndAction()
{
    TMainRig rig;
    TMainForm& form = rig.Form;
    rig.Connect();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The pages, also from inside the bank pages, whose own tabs take Ctrl+Tab.
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    // Puts the focus inside a bank page, so that the first key has to get past that page's own
    // tabs.
    form.BankFrames[0]->setFocus();
    // No page follows itself in this order, so each later key has to make a real change. Page 4,
    // for example, is reached with Alt+5, as Key_1 + 4 is Key_5.
    for (int page : {4, 0, 5, 1, 3, 2}) {
        // A key press goes to the widget with the focus, and changing the page can move that. It
        // is therefore asked again for each key, with the form used when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                        Qt::Key(Qt::Key_1 + page), Qt::AltModifier);
        QCOMPARE(form.PageControl1->currentIndex(), page);
    }
    // General Config's buttons are in the Tab order.
    for (QPushButton* button : {form.ConnectionBox->ConnectButton, form.ConnectionBox->ReportButton,
                                form.ConnectionBox->AboutButton, form.ConnectionBox->QuitButton}) {
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }

    // F1: About Quillfern, with the versions, the licence and where the guide is.
    QTest::keyClick(&form, Qt::Key_F1);
    QMessageBox* about = nullptr;
    QTRY_VERIFY((about = form.findChild<QMessageBox*>(QStringLiteral("AboutBox"))) &&
                about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("About Quillfern"));
    QCOMPARE(about->textFormat(), Qt::PlainText);
    for (const QString& part :
         {QStringLiteral("Quillfern " QUILLFERN_VERSION), QString::fromLatin1(qVersion()),
          QStringLiteral("Licence: MIT"), QStringLiteral("README.md")}) {
        QVERIFY2(about->text().contains(part), qPrintable(about->text()));
    }
    QTest::keyClick(about, Qt::Key_Escape);
    // Escape must delete the box and not just hide it: findChild would still find a hidden one.
    QTRY_VERIFY(!form.findChild<QMessageBox*>(QStringLiteral("AboutBox")));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Ctrl+Q ends the program: the window closes.
    QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!form.isVisible());
}

void TestConnection::group_showsTheLineAsItGoes_data()
{
    QTest::addColumn<TFault>("fault");
    // Compared as a beginning, because a state that ends in "since " is followed by a time that
    // the table cannot know.
    QTest::addColumn<QString>("state"); // the start of the state's line
    QTest::addColumn<QString>("notRead");
    // Only silence counts as a missed reply. A refusal is an answer, and a port that is gone is
    // reported by its state and leaves the count at 0.
    QTest::addColumn<bool>("missed"); // whether a reply that did not come is counted
    QTest::addColumn<bool>("stray");

    QTest::newRow("answering") << TFault::None << "Answering" << QString() << false << false;
    QTest::newRow("the version figure not read") << TFault::VersionUnanswered << "Answering"
                                                 << "the firmware version" << true << false;
    QTest::newRow("Cancel at start-up")
        << TFault::NeverAnswered << "Not connected" << QString() << true << false;
    QTest::newRow("falls silent") << TFault::FallsSilent << "Not answering since " << QString()
                                  << true << false;
    QTest::newRow("refuses every command")
        << TFault::Refuses << "Answering, but refusing commands" << QString() << false << false;
    QTest::newRow("stray lines") << TFault::StrayLines << "Answering" << QString() << false << true;
    QTest::newRow("unplugged") << TFault::Unplugged << "Port gone since " << QString() << false
                               << false;
    QTest::newRow("another device after a re-plug")
        << TFault::AnotherDevice << "Another device on the port since " << QString() << false
        << false;
}

void TestConnection::group_showsTheLineAsItGoes()
{
    QFETCH(TFault, fault);
    QFETCH(QString, state);
    QFETCH(QString, notRead);
    QFETCH(bool, missed);
    QFETCH(bool, stray);
    TMainRig rig;
    TMainForm& form = rig.Form;
    SetPortName(form.ComPort1, rig.Sim.StablePath());
    // An empty reply leaves VR unanswered while other commands still work, so the model is known
    // and only the version figure is missing. It has to be set before the form connects.
    rig.Sim.SetReply("VR", fault == TFault::VersionUnanswered ? QByteArray() : "VR1.07\r");
    rig.Sim.SetSilent(fault == TFault::NeverAnswered);
    {
        // Cancel is used only when the scanner never answers. In the other rows the pass ends
        // after Setup.
        TModalDriver driver({Press(QStringLiteral("OK")), Press(QStringLiteral("Cancel"))});
        form.ConnectScanner();
    }
    TConnectionBox* box = form.ConnectionBox;
    const QString port = rig.Sim.StablePath();
    // The label may shorten what it shows, so the whole name is checked in FullText and in the
    // tooltip, and the visible text separately below.
    QCOMPARE(box->PortLabel->FullText(), port);
    QCOMPARE(box->PortLabel->toolTip(), port);
    QCOMPARE(box->RateLabel->text(), QStringLiteral("19200 baud"));
    // Inside the window's design size, beside the design's panel.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY2(form.frameGeometry().width() <= 715 && form.frameGeometry().height() <= 558,
             qPrintable(QStringLiteral("%1 x %2")
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())));
    QVERIFY(box->geometry().right() < form.Panel3->x());
    // A name too long for its place keeps its start and its end.
    const QString shown = box->PortLabel->text();
    QVERIFY2(shown == port || (shown.contains(QChar(0x2026)) && shown.startsWith(port.left(8)) &&
                               shown.endsWith(port.right(8))),
             qPrintable(shown));
    QCOMPARE(box->ScannerLabel->text(), fault == TFault::NeverAnswered
                                            ? QStringLiteral("none answered")
                                            : QStringLiteral("BC780XLT"));
    QCOMPARE(box->NotReadLabel->text(), notRead);
    QCOMPARE(box->NotReadLabel->isVisibleTo(box), !notRead.isEmpty());
    const QString exchangesAtStart = box->ExchangesLabel->text();
    // The same 3 in every row, including those where replies are missing: an exchange is counted
    // whether or not it was answered.
    QCOMPARE(exchangesAtStart, QStringLiteral("3"));

    switch (fault) {
    case TFault::FallsSilent:
        rig.Sim.SetSilent(true);
        break;
    case TFault::Refuses:
        rig.Sim.SetRefusal("NG");
        break;
    case TFault::StrayLines:
        rig.Sim.SetStrayLine(1);
        break;
    case TFault::Unplugged:
        rig.Sim.HangUp();
        // The form must have noticed the loss before another device is plugged in, so that the
        // change is seen as a re-plug and not as one unbroken connection.
        QTRY_VERIFY(form.ComPort1->Gone());
        break;
    case TFault::AnotherDevice:
        rig.Sim.HangUp();
        QTRY_VERIFY(form.ComPort1->Gone());
        rig.Sim.ReplugAnother("BC785D");
        break;
    default:
        break;
    }
    // Two of the link's own exchanges; the group follows each as it ends, without a timer.
    for (int i = 0; i < 2; ++i) {
        // A port that is gone makes the read throw. The exception is dropped here because the test
        // is about what the group shows afterwards.
        try {
            form.Scanner->ReadSignalLevel();
        } catch (const EComPortGone&) {
        }
    }
    // 3 exchanges from the start and the 2 above make 5. With the port gone the reads can throw,
    // so their count is not checked.
    if (fault != TFault::Unplugged && fault != TFault::AnotherDevice) {
        QCOMPARE(box->ExchangesLabel->text(), QStringLiteral("5"));
    }
    QTRY_VERIFY2(box->StateLabel->text().startsWith(state), qPrintable(box->StateLabel->text()));
    QCOMPARE(box->MissedLabel->text() != QStringLiteral("0"), missed);
    QCOMPARE(box->StrayLabel->text() != QStringLiteral("0"), stray);
    if (state.endsWith(QLatin1String("since "))) {
        // Cuts off the known beginning and reads the rest as a time. For "Not answering since
        // 14:05:09" the first 20 characters go and 14:05:09 is left, which must lie within a
        // minute of now.
        const QTime since = QTime::fromString(box->StateLabel->text().mid(state.size()),
                                              QStringLiteral("HH:mm:ss"));
        QVERIFY2(since.isValid() && std::abs(since.secsTo(QTime::currentTime())) < 60,
                 qPrintable(box->StateLabel->text()));
    }
    if (fault != TFault::AnotherDevice) {
        return;
    }
    // Said once, in a box that offers Connect…, which opens the Setup dialog.
    QMessageBox* lost = nullptr;
    QTRY_VERIFY((lost = form.findChild<QMessageBox*>(QStringLiteral("ScannerLostBox"))));
    QVERIFY2(lost->text().contains(QLatin1String("BC785D")), qPrintable(lost->text()));
    TModalsByCaption driver({{QStringLiteral("Setup"), Press(QStringLiteral("Cancel"))}});
    FindButton(lost, QStringLiteral("Connect\u2026"))->click();
    // Counts only Setup, since the driver may also list the box that was already open. Its Cancel
    // ends the connecting without a new link.
    QTRY_COMPARE(driver.Seen.count(QStringLiteral("Setup")), 1);
    QTRY_VERIFY(!form.Connecting());
}

void TestConnection::diagnosticReport_savesTheTraceWithVersionsAndSettings_orSaysWhyNot()
{
    TMainRig rig;
    TMainForm& form = rig.Form;
    rig.Connect();
    form.show();
    QTemporaryDir folder;
    // Goes the user's way: the button, the file dialog, a chosen name, accept. It returns without
    // waiting for the result, because the two callers expect different boxes.
    const auto save = [&](const QString& path) {
        form.ConnectionBox->ReportButton->click();
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = form.findChild<QFileDialog*>(QStringLiteral("ReportDialog"))) &&
                    dialog->isVisible());
        QVERIFY(dialog->isModal());
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };

    const QString path = folder.filePath(QStringLiteral("report.txt"));
    save(path);
    // Waits for the confirmation before the file is opened, so that a report not yet written is
    // not read.
    QTRY_VERIFY(form.findChild<QMessageBox*>(QStringLiteral("ReportSavedBox")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    // The last part is the traced command as the report spells it: in quotes, with its carriage
    // return written as a backslash and an r instead of a real line end.
    for (const QString& part :
         {QStringLiteral("Quillfern: " QUILLFERN_VERSION), QString::fromLatin1(qVersion()),
          QStringLiteral("Port: ") + rig.Sim.PortName(), QStringLiteral("19200 baud"),
          QStringLiteral("\"SI\\r\"")}) {
        QVERIFY2(report.contains(part), qPrintable(part));
    }
    QCOMPARE(ErrorBoxCount(), 0);

    // A folder where no file can be made, even by root.
    save(QStringLiteral("/proc/quillfern-report.txt"));
    QTRY_COMPARE(ErrorBoxCount(), 1);
    // The box must be the active modal one, so that a failed save cannot be overlooked, and its
    // text must name the path that was tried.
    const auto* error = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(error && error->objectName() == QStringLiteral("ErrorBox"));
    QVERIFY2(error->text().contains(QLatin1String("\"/proc/")) &&
                 error->text().contains(QLatin1String("could not be saved")),
             qPrintable(error->text()));
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
