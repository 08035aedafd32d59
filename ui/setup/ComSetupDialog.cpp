/*
 * Lets the user pick a serial port and its line settings, and searches for the scanner on request.
 * Execute runs the dialog and applies the result of Choice to the port after OK. ChosenPort turns
 * the text of the port box into a port name, for the search as well as for the result. Detect goes
 * through RunDetect to Search, which hands ports and rates to Probe; ShowFound then puts a hit
 * into the lists, or NothingFoundText words Probe's records. The dialog borrows the port object,
 * which must outlive it.
 */
#include "ui/setup/ComSetupDialog.h"

#include "scanner/ScannerText.h"
#include "ui/common/ErrorBox.h"
#include "ui/setup/ConnectionMemory.h"
#include "ui/setup/SimulatorPort.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Both the visible entry and the word that ChosenPort recognises when it is typed; the port's real
// name comes from SimulatorPortName().
const QString SimulatorEntry = QStringLiteral("Simulator");
const QString DetectText = QStringLiteral("&Detect");
const QString StopText = QStringLiteral("&Stop");
// Room in the closed "Port" list for a device and the start of its description; the open list
// is as wide as its longest entry.
constexpr int PortComboCharacters = 40;
// The longest model name that Detect's summary shows whole.
constexpr int ShownModelCharacters = 32;

// One source shared by all dialogs of the process. While it is empty, the constructor lists
// SystemPorts(). Being a local static, it is created at first use, whatever the order in which
// other globals are initialised.
TComSetupDialog::TPortSource& PortSource()
{
    static TComSetupDialog::TPortSource source;
    return source;
}

// The rates offered at all times. The constructor adds the port's own rate when it is not among
// them, and Search reads the rates back from the list, not from here.
constexpr std::array<qint32, 10> StandardBaudRates{300,  600,   1200,  2400,  4800,
                                                   9600, 19200, 38400, 57600, 115200};

// The three kinds of flow control the dialog offers. The values are stored as item data in
// FlowControlCombo and cast back in Choice.
enum class TFlowChoice { None, Hardware, Software };

// Reduces the many fields of TComFlowControl to one of the three kinds. Details such as the state
// of DTR are lost on the way, which is why Choice does not convert there and back when the kind is
// unchanged.
TFlowChoice FlowChoiceOf(const TComFlowControl& flow)
{
    switch (TComPort::QtFlowControl(flow)) {
    case QSerialPort::HardwareControl:
        return TFlowChoice::Hardware;
    case QSerialPort::SoftwareControl:
        return TFlowChoice::Software;
    case QSerialPort::NoFlowControl:
        break;
    }
    return TFlowChoice::None;
}

// DTR and RTS stay held off, as the scanner's cable expects.
TComFlowControl FlowControlFor(TFlowChoice choice)
{
    TComFlowControl flow;
    switch (choice) {
    case TFlowChoice::Hardware:
        flow.OutCTSFlow = true;
        flow.ControlRTS = TRTSFlowControl::rtsHandshake;
        break;
    case TFlowChoice::Software:
        flow.XonXoffOut = true;
        flow.XonXoffIn = true;
        break;
    case TFlowChoice::None:
        break;
    }
    return flow;
}

QComboBox* NewCombo(const QString& name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

// Selects by item data, not by text. A value that is not in the list leaves the selection as it
// was, so a caller that needs the value shown must add it first, as is done for the baud rate.
void Select(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

// "a", "a or b", "a, b or c".
QString Enumeration(QStringList items, const QString& last)
{
    // With fewer than two items there is nothing to join: one item comes back as it is, none gives
    // an empty text.
    if (items.size() < 2) {
        return items.join(QString());
    }
    // The last item is taken off and set behind the word, which brings its own spaces: 300, 600,
    // 1200 with " and " gives "300, 600 and 1200".
    const QString final = items.takeLast();
    return items.join(QStringLiteral(", ")) + last + final;
}

} // namespace

// The list of ports is read once, here; an adapter plugged in while the dialog is open does not
// appear in it. The controls are filled from the port's settings before the signals that react to
// changes are connected.
TComSetupDialog::TComSetupDialog(TComPort* port, QWidget* parent, const QString& hint,
                                 std::chrono::milliseconds replyWait, TPortOrigin origin)
    : QDialog(parent), Port(port), Ports(PortSource() ? PortSource()() : SystemPorts()),
      Probe(replyWait)
{
    setWindowTitle(QStringLiteral("Setup"));
    const TComSettings& settings = Port->Settings();

    PortCombo = NewCombo(QStringLiteral("PortCombo"), this);
    PortCombo->setEditable(true);
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    PortCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    PortCombo->setMinimumContentsLength(PortComboCharacters);
    // An entry shows what the device is; its data is the name applied to the port.
    const QString current =
        IsSimulatorPort(settings.Port) ? SimulatorEntry : settings.Port.trimmed();
    int currentIndex = -1;
    for (const TPortEntry& entry : Ports) {
        PortCombo->addItem(entry.Text, entry.Path);
        PortCombo->setItemData(PortCombo->count() - 1, entry.Path, Qt::ToolTipRole);
        // The settings may hold either name of a device, its path or its device name. The first
        // match wins.
        if (currentIndex < 0 && (current == entry.Path || current == entry.Device)) {
            currentIndex = PortCombo->count() - 1;
        }
    }
    // A port that the system does not list (a typed path, the stored "COM2") stays as it is; a
    // remembered one that is not there now says so.
    const bool absent = currentIndex < 0 && origin == TPortOrigin::Remembered &&
                        current != SimulatorEntry && !PortPresent(current);
    // Inserting at the top shifts no index that matters, since nothing has matched so far. The
    // data is the bare name, so "COM2 (not present)" still stands for "COM2" when the choice is
    // read.
    if (currentIndex < 0 && !current.isEmpty() && current != SimulatorEntry) {
        PortCombo->insertItem(0, absent ? QStringLiteral("%1 (not present)").arg(current) : current,
                              current);
        currentIndex = 0;
    }
    // Added without data, unlike the other entries: ChosenPort and ShowFound know it by its text
    // or by IsSimulatorPort.
    PortCombo->addItem(SimulatorEntry);
    if (current == SimulatorEntry) {
        currentIndex = PortCombo->count() - 1;
    }
    PortCombo->setCurrentIndex(currentIndex);
    // Reached with an empty port name alone, as any other name has an entry by now. The box then
    // stays empty instead of showing the first port as if it had been chosen.
    if (currentIndex < 0) {
        PortCombo->setCurrentText(current);
    }
    ShowStartOfPort();
    // The open list is as wide as its longest entry plus a scroll bar, so that a bar that appears
    // does not cover the end of the text.
    PortCombo->view()->setMinimumWidth(PortCombo->view()->sizeHintForColumn(0) +
                                       PortCombo->view()->verticalScrollBar()->sizeHint().width());

    BaudCombo = NewCombo(QStringLiteral("BaudCombo"), this);
    for (qint32 baud : StandardBaudRates) {
        BaudCombo->addItem(QString::number(baud), baud);
    }
    // A rate outside the standard ones, such as 14400, is added at the end. Otherwise Select would
    // find nothing, the first entry would stay selected, and OK would change the rate to 300.
    // Detect tries its rates from this list too.
    if (BaudCombo->findData(settings.BaudRate) < 0) {
        BaudCombo->addItem(QString::number(settings.BaudRate), settings.BaudRate);
    }
    Select(BaudCombo, settings.BaudRate);

    DataBitsCombo = NewCombo(QStringLiteral("DataBitsCombo"), this);
    for (QSerialPort::DataBits bits :
         {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7, QSerialPort::Data8}) {
        DataBitsCombo->addItem(QString::number(int(bits)), int(bits));
    }
    Select(DataBitsCombo, int(settings.DataBits));

    StopBitsCombo = NewCombo(QStringLiteral("StopBitsCombo"), this);
    // The data is the number of the QSerialPort value, not the figure shown: "1.5" stands for
    // OneAndHalfStop. Choice casts it back, so data and cast must stay a pair.
    StopBitsCombo->addItem(QStringLiteral("1"), int(QSerialPort::OneStop));
    StopBitsCombo->addItem(QStringLiteral("1.5"), int(QSerialPort::OneAndHalfStop));
    StopBitsCombo->addItem(QStringLiteral("2"), int(QSerialPort::TwoStop));
    Select(StopBitsCombo, int(settings.StopBits));

    ParityCombo = NewCombo(QStringLiteral("ParityCombo"), this);
    ParityCombo->addItem(QStringLiteral("None"), int(QSerialPort::NoParity));
    ParityCombo->addItem(QStringLiteral("Odd"), int(QSerialPort::OddParity));
    ParityCombo->addItem(QStringLiteral("Even"), int(QSerialPort::EvenParity));
    ParityCombo->addItem(QStringLiteral("Mark"), int(QSerialPort::MarkParity));
    ParityCombo->addItem(QStringLiteral("Space"), int(QSerialPort::SpaceParity));
    Select(ParityCombo, int(settings.Parity));

    FlowControlCombo = NewCombo(QStringLiteral("FlowControlCombo"), this);
    FlowControlCombo->addItem(QStringLiteral("None"), int(TFlowChoice::None));
    FlowControlCombo->addItem(QStringLiteral("Hardware (RTS/CTS)"), int(TFlowChoice::Hardware));
    FlowControlCombo->addItem(QStringLiteral("Software (XON/XOFF)"), int(TFlowChoice::Software));
    Select(FlowControlCombo, int(FlowChoiceOf(settings.FlowControl)));

    auto* grid = new QGridLayout;
    const std::array<std::pair<QString, QComboBox*>, 6> rows{{
        {QStringLiteral("Port"), PortCombo},
        {QStringLiteral("Baud rate"), BaudCombo},
        {QStringLiteral("Data bits"), DataBitsCombo},
        {QStringLiteral("Stop bits"), StopBitsCombo},
        {QStringLiteral("Parity"), ParityCombo},
        {QStringLiteral("Flow control"), FlowControlCombo},
    }};
    for (int row = 0; row < int(rows.size()); ++row) {
        auto* label = new QLabel(rows[row].first, this);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(rows[row].second);
        grid->addWidget(label, row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    grid->setColumnStretch(1, 1);

    // Why the dialog came back, above the lists.
    auto* hintFrame = new QFrame(this);
    hintFrame->setObjectName(QStringLiteral("HintFrame"));
    hintFrame->setFrameShape(QFrame::StyledPanel);
    auto* hintIcon = new QLabel(hintFrame);
    hintIcon->setTextFormat(Qt::PlainText);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    hintIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
    hintIcon->setAlignment(Qt::AlignTop);
    HintLabel = new QLabel(hint, hintFrame);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    HintLabel->setTextFormat(Qt::PlainText);
    HintLabel->setWordWrap(true);
    auto* hintLayout = new QHBoxLayout(hintFrame);
    hintLayout->addWidget(hintIcon);
    hintLayout->addWidget(HintLabel, 1);
    hintFrame->setVisible(!hint.isEmpty());

    DetectButton = new QPushButton(DetectText, this);
    DetectButton->setObjectName(QStringLiteral("DetectButton"));
    // Push buttons in a dialog are auto-default, so that Enter presses the one with the focus.
    // Switched off here, Enter stays with the button that is explicitly made the default.
    DetectButton->setAutoDefault(false);
    DetectButton->setToolTip(
        QStringLiteral("Look for the scanner on the chosen port, at each baud rate"));
    connect(DetectButton, &QPushButton::clicked, this, &TComSetupDialog::DetectButtonClick);
    SearchOthersButton = new QPushButton(QStringLiteral("Search &other adapters\u2026"), this);
    SearchOthersButton->setObjectName(QStringLiteral("SearchOthersButton"));
    SearchOthersButton->setAutoDefault(false);
    SearchOthersButton->setToolTip(
        QStringLiteral("Look for the scanner on the other USB serial adapters too"));
    SearchOthersButton->setVisible(false);
    // Guarded is put around the call here, not inside SearchOthersButtonClick, because RunDetect
    // calls that method too and already runs under Guarded.
    connect(SearchOthersButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SearchOthersButtonClick(); }); });
    DetectProgress = new QProgressBar(this);
    DetectProgress->setObjectName(QStringLiteral("DetectProgress"));
    DetectProgress->setTextVisible(false);
    DetectProgress->setVisible(false);
    DetectStatus = new QLabel(this);
    DetectStatus->setObjectName(QStringLiteral("DetectStatus"));
    DetectStatus->setTextFormat(Qt::PlainText);
    DetectStatus->setWordWrap(true);
    DetectStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* detectRow = new QHBoxLayout;
    detectRow->addWidget(DetectButton);
    detectRow->addWidget(SearchOthersButton);
    detectRow->addWidget(DetectProgress, 1);
    detectRow->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setText(QStringLiteral("OK"));
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Called by Probe during a search. The attempt counts from 1 and the bar shows those
    // completed: at attempt 3 of 10 it stands at 2. The lambda uses the dialog's widgets, which is
    // possible because Probe is a member and goes with the dialog.
    Probe.OnProgress = [this](const QString& name, qint32 baud, int attempt, int attempts) {
        DetectProgress->setRange(0, attempts);
        DetectProgress->setValue(attempt - 1);
        const QString wait = Probe.Patient()
                                 ? QStringLiteral(", waiting up to %1 ms for a slow answer")
                                       .arg(Probe.ReplyWait().count())
                                 : QString();
        SetStatus(QStringLiteral("Trying %1 at %2 baud%3 (%4 of %5)\u2026")
                      .arg(ShownName(name), QString::number(baud), wait, QString::number(attempt),
                           QString::number(attempts)));
    };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hintFrame);
    layout->addLayout(grid);
    layout->addLayout(detectRow);
    layout->addWidget(DetectStatus);
    layout->addWidget(buttons);

    PortCombo->setFocus();
    // With the remembered port gone, Enter starts the search instead of trying to connect.
    if (absent) {
        // OK could only fail to open it.
        DetectButton->setDefault(true);
        SetStatus(QStringLiteral("%1 is not present. Plug in the scanner's cable or USB serial "
                                 "adapter, or press Detect to look for the scanner.")
                      .arg(current));
    }
    // Once a port is chosen, Enter connects again.
    connect(PortCombo, &QComboBox::currentTextChanged, OkButton,
            [this] { OkButton->setDefault(true); });
    // An editable combo box keeps Enter to itself: in the port's box it presses the default
    // button, as in the other boxes.
    connect(PortCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Asks which button is the default at the moment of the key press, since that moves from
        // Detect to OK when a port is chosen or found.
        QPushButton* button = DetectButton->isDefault() ? DetectButton : OkButton;
        if (button->isEnabled()) {
            button->click();
        }
    });
}

// Returns true after OK, with the settings applied, and false otherwise, with the settings
// untouched. A search may still have closed the port in either case, as RunDetect lets go of a
// connected one.
bool TComSetupDialog::Execute(TComPort* port, QWidget* parent, const QString& hint,
                              std::chrono::milliseconds replyWait, TPortOrigin origin)
{
    // The choice is copied out and the dialog destroyed, along with its Probe, before the port
    // gets its new settings.
    TComSettings choice;
    {
        TComSetupDialog dialog(port, parent, hint, replyWait, origin);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        choice = dialog.Choice();
    }
    port->ApplySettings(choice);
    return true;
}

// Words the hint for a dialog that comes back after a failed connection. The simulator is named as
// in the list, not by its internal port name.
QString TComSetupDialog::NoAnswerHint(const TComSettings& settings)
{
    const QString port = IsSimulatorPort(settings.Port) ? SimulatorEntry : settings.Port;
    return QStringLiteral("The scanner did not answer on %1 at %2 baud. Press Detect to look for "
                          "it at every rate, or check the baud rate set in the scanner's own "
                          "menu.")
        .arg(port, QString::number(settings.BaudRate));
}

// Takes effect for dialogs created afterwards, as each reads its list in the constructor. An empty
// source brings back the system's own list.
void TComSetupDialog::SetPortSource(TPortSource source)
{
    PortSource() = std::move(source);
}

// Gives the port name for what the box shows: first the simulator's word, in any case, then an
// entry with exactly this text, whose data is the name, and last the text itself, for a typed
// path. "COM2 (not present)" thus gives "COM2". The result is empty when the box is.
QString TComSetupDialog::ChosenPort() const
{
    const QString text = PortCombo->currentText().trimmed();
    if (text.compare(SimulatorEntry, Qt::CaseInsensitive) == 0) {
        return SimulatorPortName();
    }
    const int index = PortCombo->findText(text);
    if (index >= 0 && !PortCombo->itemData(index).toString().isEmpty()) {
        return PortCombo->itemData(index).toString();
    }
    return text;
}

// The way back from a port name to what messages show: the short device name for a listed path, or
// the name itself for a port that is not in the list.
QString TComSetupDialog::ShownName(const QString& port) const
{
    if (IsSimulatorPort(port)) {
        return SimulatorEntry;
    }
    for (const TPortEntry& entry : Ports) {
        if (entry.Path == port) {
            return entry.Device;
        }
    }
    return port;
}

// Starts from the port's present settings, so that whatever the dialog does not show keeps its
// value. An empty port box keeps the old port name rather than clearing it.
TComSettings TComSetupDialog::Choice() const
{
    TComSettings settings = Port->Settings();
    const QString port = ChosenPort();
    if (!port.isEmpty()) {
        settings.Port = port;
    }
    settings.BaudRate = BaudCombo->currentData().toInt();
    settings.DataBits = QSerialPort::DataBits(DataBitsCombo->currentData().toInt());
    settings.StopBits = QSerialPort::StopBits(StopBitsCombo->currentData().toInt());
    settings.Parity = QSerialPort::Parity(ParityCombo->currentData().toInt());
    const auto flow = TFlowChoice(FlowControlCombo->currentData().toInt());
    // An unchanged choice keeps the port's own DTR and RTS settings.
    if (flow != FlowChoiceOf(settings.FlowControl)) {
        settings.FlowControl = FlowControlFor(flow);
    }
    return settings;
}

// "Detect" starts the search; while it runs the same button, now "Stop", ends it.
void TComSetupDialog::DetectButtonClick()
{
    // The click arrives while RunDetect is still waiting inside Probe.Find. Cancel is enough here:
    // Search sees Probe.Cancelled() once Find returns, writes the status and restores the
    // controls.
    if (Probe.Running()) {
        Probe.Cancel();
        return;
    }
    Guarded([this] { RunDetect(); });
}

// Tries the chosen port first and turns to the other USB adapters when that brings nothing. It
// ends early, with the button for the others hidden, when the scanner was found or the user
// pressed Stop.
void TComSetupDialog::RunDetect()
{
    // At "&Retry" the link of the failed pass still holds the port: the device is let go so that
    // it can be tried, and the next pass opens it again as usual.
    if (Port->Connected()) {
        Port->Close();
    }
    SearchOthersButton->setVisible(false);
    const QString chosen = ChosenPort();
    bool tried = false;
    if (chosen.isEmpty()) {
        SetStatus(QStringLiteral("There is no port to try: no port is chosen."));
    } else {
        // Search returns when the whole attempt is over, so Found and Probe's records can be read
        // directly after it.
        Search({chosen});
        if (Found || Probe.Cancelled()) {
            return;
        }
        // Ports that could not be opened are in Probe.Failures(), and Tried() stays empty for
        // them. That tells "no answer" from "not tried", and the second leads straight on to the
        // other adapters.
        tried = !Probe.Tried().isEmpty();
    }
    const bool others = !OtherAdapters().isEmpty();
    SearchOthersButton->setVisible(others);
    // A port that could not be tried at all ("COM2" on a first start) leaves nothing to wait for:
    // the search of the others is offered at once.
    if (others && !tried) {
        // This still asks before it opens anything. If the user declines, the button stays visible
        // for later.
        SearchOthersButtonClick();
    }
}

// Asks for consent, then searches all the other adapters in one go. The list is worked out afresh,
// because the chosen port may have changed since the button appeared.
void TComSetupDialog::SearchOthersButtonClick()
{
    const QList<TPortEntry> adapters = OtherAdapters();
    if (adapters.isEmpty() || Probe.Running() || !ConfirmSearch(adapters)) {
        return;
    }
    QStringList ports;
    for (const TPortEntry& entry : adapters) {
        ports << entry.Path;
    }
    Search(ports);
    // After a search without result the button stays, so that it can be repeated, for example once
    // the scanner has been switched on.
    SearchOthersButton->setVisible(!Found && !Probe.Cancelled());
}

QList<TPortEntry> TComSetupDialog::OtherAdapters() const
{
    const QString chosen = ChosenPort();
    QList<TPortEntry> adapters;
    for (const TPortEntry& entry : Ports) {
        // SameDevice is used instead of comparing texts, since one device can go by several names
        // and the chosen port has just been tried. With no port chosen, every USB adapter counts
        // as another one.
        if (entry.Usb && (chosen.isEmpty() || !SameDevice(chosen, entry.Path))) {
            adapters << entry;
        }
    }
    return adapters;
}

// Lists the adapters and returns true for the Search button alone. Opening a port can disturb
// whatever is connected to it, so no search of ports the user did not choose may go round this
// question.
bool TComSetupDialog::ConfirmSearch(const QList<TPortEntry>& adapters)
{
    QStringList names;
    for (const TPortEntry& entry : adapters) {
        names << entry.Text;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Detect"),
                    QStringLiteral("Search these serial adapters for the scanner?\n\n%1\n\n"
                                   "Detect opens each one and sends \"SI\" at every baud rate. "
                                   "Opening a port raises its control lines, and the bytes can "
                                   "reset or disturb other equipment on it, such as an Arduino, "
                                   "a printer or a GPS receiver.")
                        .arg(names.join(u'\n')),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("SearchOthersBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* search = box.addButton(QStringLiteral("&Search"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter and Escape both mean Cancel, so a stray key press does not start the search.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == search;
}

// Runs one search over the given ports and shows its outcome. It returns when Probe.Find is done;
// in the meantime the controls are locked, apart from Stop and Cancel. Callers read the result
// from Found and Probe.
void TComSetupDialog::Search(const QStringList& ports)
{
    // Taken from the list, so that a rate of the port's own outside the standard ones is offered
    // to the search as well.
    QList<qint32> offered;
    for (int i = 0; i < BaudCombo->count(); ++i) {
        offered << BaudCombo->itemData(i).toInt();
    }
    const QList<qint32> rates = ProbeRates(offered);

    // Cleared before the search, so that a hit from an earlier one is not taken for this one's if
    // Find ends with an exception.
    Found = false;
    SetDetecting(true);
    // Its destructor unlocks the controls on every way out, an exception from Find included.
    // Without it the dialog could be left with OK and the lists disabled.
    struct TDetectEnd {
        TComSetupDialog& Dialog;
        ~TDetectEnd() { Dialog.SetDetecting(false); }
    } detectEnd{*this};
    const std::optional<TProbeFound> found =
        Probe.Find(ports, rates, PatientRates(BaudCombo->currentData().toInt()));
    if (found) {
        Found = true;
        ShowFound(*found);
    } else if (Probe.Cancelled()) {
        SetStatus(QStringLiteral("Detect stopped. The settings are as they were."));
    } else {
        SetStatus(NothingFoundText(rates));
    }
}

void TComSetupDialog::SetStatus(const QString& text)
{
    DetectStatus->setText(text);
    // Wrapped lines need more height at this width than the layout's minimum size tells: the
    // dialog grows with them instead of squeezing the lists.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    // The minimum follows each text, down as well as up, but the dialog itself only grows: at 400
    // with 460 needed it becomes 460, and a later text that needs 420 leaves it there.
    setMinimumHeight(needed);
    if (height() < needed) {
        resize(width(), needed);
    }
}

// A long entry shows its device and what it is, not the end of its by-id name.
void TComSetupDialog::ShowStartOfPort()
{
    PortCombo->lineEdit()->setCursorPosition(0);
}

// Switches the dialog between searching and waiting for input. The lists are locked so that port
// and rates stay as they were when the search began. The Detect button stays enabled, because it
// is now the one that stops it.
void TComSetupDialog::SetDetecting(bool detecting)
{
    DetectButton->setText(detecting ? StopText : DetectText);
    DetectProgress->setVisible(detecting);
    for (QComboBox* combo :
         {PortCombo, BaudCombo, DataBitsCombo, StopBitsCombo, ParityCombo, FlowControlCombo}) {
        combo->setEnabled(!detecting);
    }
    OkButton->setEnabled(!detecting);
    SearchOthersButton->setEnabled(!detecting);
}

// Puts the port, rate and line settings of a hit into the lists, so that OK applies them through
// Choice like a choice made by hand. Nothing is applied to the port here.
void TComSetupDialog::ShowFound(const TProbeFound& found)
{
    // Found by data, which is the path. The simulator's entry has none and is chosen by its text;
    // a typed port that is not listed goes into the box as it is.
    const int index = PortCombo->findData(found.Port);
    if (index >= 0) {
        PortCombo->setCurrentIndex(index);
    } else if (IsSimulatorPort(found.Port)) {
        PortCombo->setCurrentText(SimulatorEntry);
    } else {
        PortCombo->setCurrentText(found.Port);
    }
    ShowStartOfPort();
    Select(BaudCombo, found.BaudRate);
    // The line settings that the search used, which are the scanner's.
    const TComSettings probed;
    Select(DataBitsCombo, int(probed.DataBits));
    Select(StopBitsCombo, int(probed.StopBits));
    Select(ParityCombo, int(probed.Parity));
    Select(FlowControlCombo, int(FlowChoiceOf(probed.FlowControl)));
    // A name of any length must not widen the dialog past the screen.
    const QString model = found.Model.isEmpty() ? QStringLiteral("A scanner")
                                                : ShortText(found.Model, ShownModelCharacters);
    // Needed in addition to the handler on the port box: when the scanner is found on the port
    // already shown, the text does not change, no signal comes, and Detect could remain the
    // default.
    OkButton->setDefault(true);
    SetStatus(QStringLiteral("Found: %1 on %2 at %3 baud. Press OK to connect.")
                  .arg(model, ShownName(found.Port), QString::number(found.BaudRate)));
}

// Words an unsuccessful search in three parts: the ports tried with their rates, the ports that
// failed with the reason, and general advice.
QString TComSetupDialog::NothingFoundText(const QList<qint32>& rates) const
{
    QStringList lines;
    const QList<TProbeTried>& tried = Probe.Tried();
    // Only what was tried: a port that failed midway names the rates it got to.
    for (int i = 0; i < tried.size();) {
        QStringList names;
        int next = i;
        for (; next < tried.size() && tried[next].Rates == tried[i].Rates; ++next) {
            names << ShownName(tried[next].Port);
        }
        QList<qint32> sent = tried[i].Rates;
        // Sorted as a copy, since the order of trying need not be ascending and the text below
        // takes the first and last as lowest and highest.
        std::sort(sent.begin(), sent.end());
        const bool all = std::all_of(rates.cbegin(), rates.cend(),
                                     [&sent](qint32 rate) { return sent.contains(rate); });
        QString at;
        // A range is claimed only if each of the search's rates was sent: 300 to 115200 gives "any
        // rate from 300 to 115200". If a port got no further than 9600 and 19200, it reads "9600
        // and 19200".
        if (all && sent.size() > 1) {
            at = QStringLiteral("any rate from %1 to %2").arg(sent.first()).arg(sent.last());
        } else {
            QStringList figures;
            for (qint32 rate : sent) {
                figures << QString::number(rate);
            }
            at = Enumeration(figures, QStringLiteral(" and "));
        }
        lines << QStringLiteral("No scanner answered on %1 at %2 baud.")
                     .arg(Enumeration(names, QStringLiteral(" or ")), at);
        // The loop's only step forward. It always moves, because the inner loop accepts at least
        // the entry it starts from.
        i = next;
    }
    for (const TProbeFailure& failure : Probe.Failures()) {
        const QString name = ShownName(failure.Port);
        // Failures with a known remedy get their own wording; the rest show the text that Probe
        // recorded.
        switch (failure.Error) {
        case QSerialPort::DeviceNotFoundError:
            lines << QStringLiteral("%1 does not exist.").arg(name);
            break;
        case QSerialPort::PermissionError:
            lines << QStringLiteral("%1 may not be opened. %2")
                         .arg(name, TComPort::PermissionAdvice(TComPort::DevicePath(failure.Port)));
            break;
        case QSerialPort::OpenError: {
            // Looked up now, not when the port failed, so there may be no lock to report. The
            // message then says just that the port is in use, without naming a holder.
            const std::optional<TDeviceLock> lock =
                TComPort::DeviceLock(TComPort::DevicePath(failure.Port));
            if (lock && lock->Stale()) {
                lines << QStringLiteral("%1 is locked by a file that a program left when it ended "
                                        "(process %2): remove it (sudo rm %3), then press Detect "
                                        "again.")
                             .arg(name, QString::number(lock->Pid), lock->File);
            } else {
                lines << QStringLiteral("%1 is in use by another program%2.")
                             .arg(name, lock ? lock->Holder() : QString());
            }
            break;
        }
        default:
            lines << failure.Text;
            break;
        }
    }
    lines << QString();
    lines << QStringLiteral("Check that the scanner's cable or USB serial adapter is plugged in "
                            "at both ends, that the scanner is switched on, that its own baud "
                            "rate setting (in the scanner's menu) is one of the rates in the "
                            "list, and that your user may use serial ports (on Debian and Ubuntu "
                            "it must be in the group dialout).");
    return lines.join(u'\n');
}

// OK, Cancel, Escape and closing the window all come through here, so a search that is still
// running is cancelled however the dialog ends.
void TComSetupDialog::done(int result)
{
    if (Probe.Running()) {
        Probe.Cancel();
    }
    QDialog::done(result);
}
