// The "Setup" dialog, driven as a user would: it runs modally, the test picks values in its lists
// and presses a button.

#include "tests/LinkRig.h"
#include "ui/setup/ComSetupDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using TUserAction = std::function<void(TComSetupDialog* dialog)>;

// The name is the widget's Qt object name, searched through all levels of the dialog. An unknown
// name gives null, which callers use unchecked, so the names here must match those the dialog
// sets.
QComboBox* Combo(TComSetupDialog* dialog, const char* name)
{
    return dialog->findChild<QComboBox*>(QLatin1String(name));
}

// A real click at the button's centre, handled before this returns. In a modal run the dialog may
// therefore be closed already when the next statement of the action runs.
void Press(TComSetupDialog* dialog, const char* name)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

// Acts on the dialog as soon as its modal loop runs; the action must close it.
void WhenShown(TUserAction action)
{
    // Call this before Execute, which blocks in the dialog's own event loop: the timer fires
    // inside that loop. The application is the parent, so a timer whose dialog never appears is
    // still owned.
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        // Until the modal dialog is up there is none to cast, or it is not visible yet; the timer
        // then simply tries again 5 ms later.
        auto* dialog = qobject_cast<TComSetupDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        // Stopped before the action runs, as the action may process events and a further timeout
        // would act on the same dialog twice. The deletion is deferred because this lambda belongs
        // to a connection of the timer being deleted.
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}

// Settings that the dialog can show in full: the CTS and RTS handshake pair at the end is what its
// list calls "Hardware (RTS/CTS)". The tests use them both as the starting state and as the state
// to be found again after Cancel.
TComSettings SomeSettings()
{
    TComSettings settings;
    settings.Port = QStringLiteral("/dev/ttyUSB7");
    settings.BaudRate = 9600;
    settings.DataBits = QSerialPort::Data7;
    settings.StopBits = QSerialPort::TwoStop;
    settings.Parity = QSerialPort::EvenParity;
    settings.FlowControl.OutCTSFlow = true;
    settings.FlowControl.ControlRTS = TRTSFlowControl::rtsHandshake;
    return settings;
}

// Answers from the scanner, one announced chunk at a time.
struct TRx {
    QByteArray Data;
    void Attach(TComPort& port)
    {
        // Reads exactly the count that the signal announces, so Data grows in the order of
        // arrival. The port is also the context object, so the connection ends with it.
        QObject::connect(&port, &TComPort::RxChar, &port,
                         [this, &port](int count) { Data += port.Read(count); });
    }
};

} // namespace

// Tests of what the dialog shows build it directly and read its widgets. Tests of what a button
// does go through Execute, with the user's part queued by WhenShown beforehand. Each test makes
// its own port, so no settings carry over from one to the next.
class TestComSetupDialog : public QObject {
    Q_OBJECT

private slots:
    void dialog_showsCurrentSettingsAndChoices();
    void ok_appliesAllSixSettings();
    void ok_withFlowControlUnchanged_keepsModemLines();
    void cancel_changesNothing();
    void simulator_givesAPortThatAnswers();
    void ok_withPortThatCannotOpen_raisesAfterClosing();
    void portList_showsTheListedPortsThenTheSimulator();
    void portChoice_appliesTheEntrysPathOrTheTypedName_data();
    void portChoice_appliesTheEntrysPathOrTheTypedName();
    void noHint_isHidden_andAHintIsShownAsPlainText();
    void enter_takesTheDefaultButton_okUnlessARememberedPortIsAbsent_data();
    void enter_takesTheDefaultButton_okUnlessARememberedPortIsAbsent();
};

namespace {

// The adapter's stable name. Tests expect this path to be applied even where the port was given as
// /dev/ttyUSB0.
const QString ByIdPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");

// Two ports as the system would list them: an adapter with a stable name, a built-in port.
QList<TPortEntry> TwoPorts()
{
    // An entry holds the text shown in the list, the path that choosing it applies, and the
    // device's own name. For the adapter the two paths differ; for the built-in port they are the
    // same.
    return {{QStringLiteral("/dev/ttyUSB0 \u2014 FT232R USB UART"), ByIdPath,
             QStringLiteral("/dev/ttyUSB0"), true},
            {QStringLiteral("/dev/ttyS0 \u2014 built-in serial port"), QStringLiteral("/dev/ttyS0"),
             QStringLiteral("/dev/ttyS0"), false}};
}

// Replaces the dialog's source of ports for as long as the object lives. The source is static,
// shared by all dialogs, so the destructor has to reset it or later tests would see this list.
// Declare it before the dialogs that are to use it.
struct TListedPorts {
    explicit TListedPorts(QList<TPortEntry> ports)
    {
        // The lambda keeps its own copy of the list, so the argument may be a temporary.
        TComSetupDialog::SetPortSource([ports] { return ports; });
    }
    ~TListedPorts() { TComSetupDialog::SetPortSource({}); }
};

// The entries' texts in list order, so that one comparison checks content, order and count.
QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

} // namespace

void TestComSetupDialog::dialog_showsCurrentSettingsAndChoices()
{
    TComPort port;
    port.ApplySettings(SomeSettings());
    TComSetupDialog dialog(&port);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));

    QStringList labels;
    // Only a caption has a buddy, the field it belongs to. Labels without one, such as the hint,
    // must be plain text too but are left out of the list of captions.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        if (label->buddy()) {
            labels.append(label->text());
        }
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("Port"), QStringLiteral("Baud rate"),
                                  QStringLiteral("Data bits"), QStringLiteral("Stop bits"),
                                  QStringLiteral("Parity"), QStringLiteral("Flow control")}));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("OkButton"))->text(),
             QStringLiteral("OK"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->text(),
             QStringLiteral("Cancel"));

    QComboBox* portCombo = Combo(&dialog, "PortCombo");
    QVERIFY(portCombo->isEditable());
    QCOMPARE(portCombo->currentText(), QStringLiteral("/dev/ttyUSB7"));
    // findText gives -1 for a missing text, so an entry at index 0 counts as found.
    QVERIFY(portCombo->findText(QStringLiteral("Simulator")) >= 0);
    QCOMPARE(Combo(&dialog, "BaudCombo")->currentText(), QStringLiteral("9600"));
    QCOMPARE(Combo(&dialog, "DataBitsCombo")->currentText(), QStringLiteral("7"));
    QCOMPARE(Combo(&dialog, "StopBitsCombo")->currentText(), QStringLiteral("2"));
    QCOMPARE(Combo(&dialog, "ParityCombo")->currentText(), QStringLiteral("Even"));
    QCOMPARE(Combo(&dialog, "FlowControlCombo")->currentText(),
             QStringLiteral("Hardware (RTS/CTS)"));

    QComboBox* baud = Combo(&dialog, "BaudCombo");
    // The rate is passed as the message, so a failure names the one that is missing.
    for (const char* rate : {"300", "9600", "19200", "115200"}) {
        QVERIFY2(baud->findText(QLatin1String(rate)) >= 0, rate);
    }
    // Three stop bit choices are 1, 1.5 and 2; five parities are none, even, odd, mark and space;
    // four data bit choices are 5 to 8.
    QCOMPARE(Combo(&dialog, "StopBitsCombo")->count(), 3);
    QCOMPARE(Combo(&dialog, "ParityCombo")->count(), 5);
    QCOMPARE(Combo(&dialog, "DataBitsCombo")->count(), 4);

    // The initial focus is settled when the dialog is shown, so it is checked only now.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.focusWidget(), portCombo);
}

void TestComSetupDialog::ok_appliesAllSixSettings()
{
    TComPort port;
    // In a list that is not editable, setCurrentText selects the matching entry and does nothing
    // if there is none. A misspelt text therefore leaves the old value, which the checks after
    // Execute report.
    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "PortCombo")->setCurrentText(QStringLiteral("/dev/ttyACM3"));
        Combo(dialog, "BaudCombo")->setCurrentText(QStringLiteral("9600"));
        Combo(dialog, "DataBitsCombo")->setCurrentText(QStringLiteral("7"));
        Combo(dialog, "StopBitsCombo")->setCurrentText(QStringLiteral("1.5"));
        Combo(dialog, "ParityCombo")->setCurrentText(QStringLiteral("Mark"));
        Combo(dialog, "FlowControlCombo")->setCurrentText(QStringLiteral("Software (XON/XOFF)"));
        Press(dialog, "OkButton");
    });
    // Execute returns only when the dialog has closed, and true stands for OK. The port can be
    // read right after it.
    QVERIFY(TComSetupDialog::Execute(&port));
    const TComSettings& s = port.Settings();
    QCOMPARE(s.Port, QStringLiteral("/dev/ttyACM3"));
    QCOMPARE(s.BaudRate, 9600);
    QCOMPARE(s.DataBits, QSerialPort::Data7);
    QCOMPARE(s.StopBits, QSerialPort::OneAndHalfStop);
    QCOMPARE(s.Parity, QSerialPort::MarkParity);
    QCOMPARE(TComPort::QtFlowControl(s.FlowControl), QSerialPort::SoftwareControl);
    QVERIFY(s.FlowControl.XonXoffIn && s.FlowControl.XonXoffOut);
    // OK on a closed port stores the settings without opening it. An open port behaves
    // differently, as the test of the missing device shows.
    QVERIFY(!port.Connected());

    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "FlowControlCombo")->setCurrentText(QStringLiteral("None"));
        Press(dialog, "OkButton");
    });
    QVERIFY(TComSetupDialog::Execute(&port));
    // This run starts from the software flow control set above, so None must also clear both
    // XON/XOFF flags, back to a default-made value.
    QVERIFY(port.Settings().FlowControl == TComFlowControl{});
}

void TestComSetupDialog::ok_withFlowControlUnchanged_keepsModemLines()
{
    TComPort port;
    TComSettings settings;
    // The flow control list has no entry for these line states. Choosing None gives a default-made
    // value, as in the test above, so writing the list's choice back unasked could lose them.
    settings.FlowControl.ControlDTR = TDTRFlowControl::dtrEnable;
    settings.FlowControl.ControlRTS = TRTSFlowControl::rtsEnable;
    port.ApplySettings(settings);
    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "BaudCombo")->setCurrentText(QStringLiteral("4800"));
        Press(dialog, "OkButton");
    });
    QVERIFY(TComSetupDialog::Execute(&port));
    QCOMPARE(port.Settings().BaudRate, 4800);
    // Compares the whole structure, so a change to any part that the comparison covers is noticed,
    // not just to the two lines set here.
    QVERIFY(port.Settings().FlowControl == settings.FlowControl);
}

void TestComSetupDialog::cancel_changesNothing()
{
    TComPort port;
    port.ApplySettings(SomeSettings());
    // Each value differs from its counterpart in SomeSettings, so a single setting that slipped
    // through Cancel would fail its own comparison below.
    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "PortCombo")->setCurrentText(QStringLiteral("COM1"));
        Combo(dialog, "BaudCombo")->setCurrentText(QStringLiteral("115200"));
        Combo(dialog, "DataBitsCombo")->setCurrentText(QStringLiteral("8"));
        Combo(dialog, "StopBitsCombo")->setCurrentText(QStringLiteral("1"));
        Combo(dialog, "ParityCombo")->setCurrentText(QStringLiteral("None"));
        Combo(dialog, "FlowControlCombo")->setCurrentText(QStringLiteral("None"));
        Press(dialog, "CancelButton");
    });
    QVERIFY(!TComSetupDialog::Execute(&port));
    const TComSettings expected = SomeSettings();
    const TComSettings& s = port.Settings();
    QCOMPARE(s.Port, expected.Port);
    QCOMPARE(s.BaudRate, expected.BaudRate);
    QCOMPARE(s.DataBits, expected.DataBits);
    QCOMPARE(s.StopBits, expected.StopBits);
    QCOMPARE(s.Parity, expected.Parity);
    QVERIFY(s.FlowControl == expected.FlowControl);
}

void TestComSetupDialog::simulator_givesAPortThatAnswers()
{
    TComPort port;
    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "PortCombo")->setCurrentText(QStringLiteral("Simulator"));
        Press(dialog, "OkButton");
    });
    QVERIFY(TComSetupDialog::Execute(&port));
    // The port does not keep the word "Simulator" but the path of a device under /dev/, which Open
    // then uses like any other.
    const QString device = port.Settings().Port;
    QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));

    TRx rx;
    // Attached before the port opens and the command is sent, so no part of the reply can arrive
    // unheard.
    rx.Attach(port);
    port.Open();
    port.WriteStr("SI\r");
    // The reply may come in several chunks; its closing carriage return tells that it is complete,
    // and only then is its beginning checked.
    QTRY_VERIFY(rx.Data.endsWith('\r'));
    QVERIFY2(rx.Data.startsWith("SI "), rx.Data.constData());

    // The next pass shows the simulator by its entry, and keeps the same one.
    QString shown;
    // Capturing a local by reference works here because the action runs while Execute is still
    // blocking in this function.
    WhenShown([&shown](TComSetupDialog* dialog) {
        shown = Combo(dialog, "PortCombo")->currentText();
        Press(dialog, "OkButton");
    });
    QVERIFY(TComSetupDialog::Execute(&port));
    QCOMPARE(shown, QStringLiteral("Simulator"));
    // The same path means that OK did not start a second simulator, and the port opened above is
    // still connected.
    QCOMPARE(port.Settings().Port, device);
    QVERIFY(port.Connected());
}

void TestComSetupDialog::ok_withPortThatCannotOpen_raisesAfterClosing()
{
    TComPort port;
    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "PortCombo")->setCurrentText(QStringLiteral("Simulator"));
        Press(dialog, "OkButton");
    });
    QVERIFY(TComSetupDialog::Execute(&port));
    // The port has to be open before the second dialog: only then does OK try to open the new
    // device, which is what raises the error.
    port.Open();

    // An open port reopens on a newly chosen device at once; this one is missing.
    WhenShown([](TComSetupDialog* dialog) {
        Combo(dialog, "PortCombo")->setCurrentText(QStringLiteral("/dev/ttyQuillfernMissing"));
        Press(dialog, "OkButton");
    });
    QString failure;
    bool dialogGone = false;
    // If nothing is thrown, failure stays empty and dialogGone false, so both checks below fail
    // instead of the test passing unnoticed.
    try {
        TComSetupDialog::Execute(&port);
    } catch (const EComPortError& error) {
        failure = QString::fromUtf8(error.what());
        // Looked up inside the handler, at the moment the error leaves Execute: a modal dialog
        // still open then would block the window that reports it.
        dialogGone = QApplication::activeModalWidget() == nullptr;
    }
    QVERIFY2(failure.contains(QLatin1String("does not exist")), qPrintable(failure));
    QVERIFY(dialogGone);
    // The new name stays in the settings although it could not be opened, and the port is left
    // closed instead of going back to the simulator.
    QCOMPARE(port.Settings().Port, QStringLiteral("/dev/ttyQuillfernMissing"));
    QVERIFY(!port.Connected());
}

void TestComSetupDialog::portList_showsTheListedPortsThenTheSimulator()
{
    const TListedPorts listed(TwoPorts());
    TComPort port;
    // The stored default stays as it is, ahead of the listed ports.
    TComSetupDialog stored(&port);
    // COM2 matches neither listed port, so it gets an entry of its own: four in all, with the
    // stored name first and the simulator last.
    QCOMPARE(Items(Combo(&stored, "PortCombo")),
             (QStringList{QStringLiteral("COM2"), TwoPorts()[0].Text, TwoPorts()[1].Text,
                          QStringLiteral("Simulator")}));
    QCOMPARE(Combo(&stored, "PortCombo")->currentText(), QStringLiteral("COM2"));
    // Each entry names the path it stands for.
    QCOMPARE(Combo(&stored, "PortCombo")->itemData(1, Qt::ToolTipRole).toString(), ByIdPath);

    // This name belongs to a listed port, so no extra entry is added: three remain, and the
    // adapter's text is the current one.
    SetPortName(&port, ByIdPath);
    TComSetupDialog listedPort(&port);
    QCOMPARE(Items(Combo(&listedPort, "PortCombo")),
             (QStringList{TwoPorts()[0].Text, TwoPorts()[1].Text, QStringLiteral("Simulator")}));
    QCOMPARE(Combo(&listedPort, "PortCombo")->currentText(), TwoPorts()[0].Text);
}

void TestComSetupDialog::portChoice_appliesTheEntrysPathOrTheTypedName_data()
{
    // The port's name before the dialog opens, what the user enters (empty for nothing), the text
    // the box then shows, and the path that the dialog would apply.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("applied");
    const QString adapter = TwoPorts()[0].Text;
    QTest::newRow("stored COM2") << "COM2" << QString() << "COM2"
                                 << "COM2";
    // The port is known by the adapter's own name, yet the choice is its stable path: the entry's
    // path replaces the name even if the user touches nothing.
    QTest::newRow("a listed device by its own name")
        << "/dev/ttyUSB0" << QString() << adapter << ByIdPath;
    QTest::newRow("a listed device by its stable name")
        << ByIdPath << QString() << adapter << ByIdPath;
    // The typed text equals an entry's text, so the entry's path is applied, not the text.
    QTest::newRow("an entry chosen") << "COM2" << adapter << adapter << ByIdPath;
    QTest::newRow("a built-in port chosen")
        << "COM2" << TwoPorts()[1].Text << TwoPorts()[1].Text << "/dev/ttyS0";
    // Matches no entry, so the text itself is taken as the path.
    QTest::newRow("a path typed") << "COM2"
                                  << "/dev/pts/77"
                                  << "/dev/pts/77"
                                  << "/dev/pts/77";
}

void TestComSetupDialog::portChoice_appliesTheEntrysPathOrTheTypedName()
{
    QFETCH(QString, current);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, applied);
    const TListedPorts listed(TwoPorts());
    TComPort port;
    SetPortName(&port, current);
    TComSetupDialog dialog(&port);
    QComboBox* combo = Combo(&dialog, "PortCombo");
    // An empty text would clear the box, so rows without input leave the dialog's own choice in
    // place.
    if (!typed.isEmpty()) {
        combo->setCurrentText(typed);
    }
    QCOMPARE(combo->currentText(), shown);
    // Choice is read from the dialog directly, without pressing OK, so the port itself is not
    // changed here.
    QCOMPARE(dialog.Choice().Port, applied);
}

void TestComSetupDialog::noHint_isHidden_andAHintIsShownAsPlainText()
{
    TComPort port;
    TComSetupDialog plain(&port);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    // A child of a window not yet shown is never visible, so the check means something only after
    // the dialog is exposed.
    QVERIFY(!plain.findChild<QLabel*>(QStringLiteral("HintLabel"))->isVisible());

    TComSettings settings;
    settings.Port = QStringLiteral("/dev/ttyUSB0");
    settings.BaudRate = 9600;
    const QString hint = TComSetupDialog::NoAnswerHint(settings);
    QVERIFY2(hint.contains(QLatin1String("/dev/ttyUSB0 at 9600 baud")), qPrintable(hint));
    // As rich text the added tag would disappear from the screen. text() returns it in either
    // case, so the format is checked as well.
    TComSetupDialog hinted(&port, nullptr, hint + QStringLiteral(" <b>"));
    hinted.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hinted));
    QLabel* label = hinted.findChild<QLabel*>(QStringLiteral("HintLabel"));
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), hint + QStringLiteral(" <b>"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Above the lists.
    QVERIFY(label->mapTo(&hinted, QPoint()).y() <
            Combo(&hinted, "PortCombo")->mapTo(&hinted, QPoint()).y());
}

void TestComSetupDialog::enter_takesTheDefaultButton_okUnlessARememberedPortIsAbsent_data()
{
    // How the port's name came about and whether its device exists. Only a remembered name without
    // a device changes the box's text and makes Detect the default button.
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("shown"); // %1: the port
    QTest::addColumn<bool>("connects"); // else Enter runs Detect
    QTest::newRow("a first start's absent COM2") << false << false << "%1" << true;
    QTest::newRow("a remembered port that is there") << true << true << "%1" << true;
    QTest::newRow("a remembered port that is gone") << true << false << "%1 (not present)" << false;
}

void TestComSetupDialog::enter_takesTheDefaultButton_okUnlessARememberedPortIsAbsent()
{
    QFETCH(bool, remembered);
    QFETCH(bool, present);
    QFETCH(QString, shown);
    QFETCH(bool, connects);
    // No port is listed, so the device can count as present only through its file.
    const TListedPorts none({});
    // A path inside a fresh folder exists only if the test creates it, whatever adapters the
    // machine has. The folder is removed at the end.
    QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("ttyUSB9"));
    if (present) {
        // Opening for writing creates the file. An ordinary empty file is enough, as OK on a
        // closed port does not open the device.
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TComPort port;
    SetPortName(&port, device);
    QString text;
    QString status;
    bool detected = false;
    WhenShown([&](TComSetupDialog* dialog) {
        QComboBox* combo = Combo(dialog, "PortCombo");
        // Both texts are read before Enter is pressed, since Detect writes its result into the
        // same status label.
        text = combo->currentText();
        status = dialog->findChild<QLabel*>(QStringLiteral("DetectStatus"))->text();
        // Sent to the box's line edit, where a user's typing would go, so the key has to get from
        // there to the dialog's default button.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        // OK would have closed the dialog by now. The result is read at once, so Detect must
        // report a missing port before the key click returns.
        if (dialog->isVisible()) {
            // Enter ran Detect, which found the port missing: Escape closes the dialog.
            detected = dialog->findChild<QLabel*>(QStringLiteral("DetectStatus"))
                           ->text()
                           .contains(QLatin1String("does not exist"));
            // Without this the dialog would stay open and Execute would never return. Escape
            // rejects it, so accepted becomes false.
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    const bool accepted =
        TComSetupDialog::Execute(&port, nullptr, {}, ReplyTimeoutDefault,
                                 remembered ? TPortOrigin::Remembered : TPortOrigin::AsSet);

    // For the absent remembered port the box shows the path followed by " (not present)"; in the
    // other rows just the path.
    QCOMPARE(text, shown.arg(device));
    QCOMPARE(accepted, connects);
    QCOMPARE(detected, !connects);
    // This is the status from before Enter: the absence is announced as the dialog opens, and only
    // for a remembered port.
    QCOMPARE(status.contains(QLatin1String("is not present")), !connects);
    // Whatever the box shows, the port keeps the device's own name.
    QCOMPARE(port.Settings().Port, device);
}

QTEST_MAIN(TestComSetupDialog)
#include "tst_comsetupdialog.moc"
