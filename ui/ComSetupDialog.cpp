/*
 * Fills six drop-down lists from a port's current settings and turns what they show back into a
 * settings value. Every list but the port's carries its value as item data, so reading back goes
 * by that data and not by the text shown. The constructor only reads the port, and Choice works on
 * a copy; the port is changed in one place, at the end of Execute. Flow control is reduced to
 * three choices for its list and expanded again on the way out.
 */
#include "ui/ComSetupDialog.h"

#include "ui/SimulatorPort.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <array>

namespace {

// A label for the list only, not a port name: the constructor shows it when IsSimulatorPort
// accepts the port's name, and Choice turns it back into SimulatorPortName().
const QString SimulatorEntry = QStringLiteral("Simulator");

// Not a limit: the constructor adds the port's own rate when it is missing here.
constexpr std::array<qint32, 10> StandardBaudRates{300,  600,   1200,  2400,  4800,
                                                   9600, 19200, 38400, 57600, 115200};

// Kept as int item data in the flow control list, so Choice can cast the data straight back.
enum class TFlowChoice { None, Hardware, Software };

// The result is coarser than the structure it comes from: two structures that differ only in how
// they hold DTR give the same choice. Choice relies on this when it decides whether the user
// changed anything.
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
    // Each case sets only its own fields. The others keep what a new TComFlowControl holds, and
    // None is that value unchanged.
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

// Selects by item data. A value the list does not hold leaves the selection alone, which for a
// freshly filled list is its first item.
void Select(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

} // namespace

// The port is neither owned nor checked for null. It must outlive the dialog, since Choice asks it
// for its settings again.
TComSetupDialog::TComSetupDialog(TComPort* port, QWidget* parent) : QDialog(parent), Port(port)
{
    setWindowTitle(QStringLiteral("Setup"));
    const TComSettings& settings = Port->Settings();

    PortCombo = NewCombo(QStringLiteral("PortCombo"), this);
    PortCombo->setEditable(true);
    // Without this, pressing Enter in the editable field would add the typed text to the list.
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.append(info.systemLocation());
    }
    ports.sort();
    const QString current =
        IsSimulatorPort(settings.Port) ? SimulatorEntry : settings.Port.trimmed();
    // A configured port that is not present now, such as an unplugged adapter, would be missing
    // from the list. It goes in after the sort, so it stands first.
    if (!current.isEmpty() && current != SimulatorEntry && !ports.contains(current)) {
        ports.prepend(current);
    }
    ports.append(SimulatorEntry);
    PortCombo->addItems(ports);
    PortCombo->setCurrentText(current);

    BaudCombo = NewCombo(QStringLiteral("BaudCombo"), this);
    for (qint32 baud : StandardBaudRates) {
        BaudCombo->addItem(QString::number(baud), baud);
    }
    // A port set to 14400, for example, gets that rate as an eleventh item after 115200, so that
    // OK does not change it.
    if (BaudCombo->findData(settings.BaudRate) < 0) {
        BaudCombo->addItem(QString::number(settings.BaudRate), settings.BaudRate);
    }
    Select(BaudCombo, settings.BaudRate);

    DataBitsCombo = NewCombo(QStringLiteral("DataBitsCombo"), this);
    // The enumerators equal the number of bits, so one int serves as both text and data.
    for (QSerialPort::DataBits bits :
         {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7, QSerialPort::Data8}) {
        DataBitsCombo->addItem(QString::number(int(bits)), int(bits));
    }
    Select(DataBitsCombo, int(settings.DataBits));

    StopBitsCombo = NewCombo(QStringLiteral("StopBitsCombo"), this);
    StopBitsCombo->addItem(QStringLiteral("1"), int(QSerialPort::OneStop));
    // The item data matters here: the enumerator for 1.5 stop bits has the value 3, so neither the
    // text nor the position in the list could be cast back.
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

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OkButton"));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    PortCombo->setFocus();
}

bool TComSetupDialog::Execute(TComPort* port, QWidget* parent)
{
    // Declared outside the block, so the choice outlives the dialog, which is destroyed at the
    // block's end.
    TComSettings choice;
    {
        TComSetupDialog dialog(port, parent);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        // Read while the lists still exist. Cancel has returned before this, so it never gets as
        // far as starting the simulator.
        choice = dialog.Choice();
    }
    port->ApplySettings(choice);
    return true;
}

TComSettings TComSetupDialog::Choice() const
{
    // Starting from the port's present settings keeps every field that has no list here.
    TComSettings settings = Port->Settings();
    // Typed text counts as well as a picked item: " simulator " is trimmed and matches in any
    // case. An empty field matches neither branch, so the port keeps its name.
    const QString port = PortCombo->currentText().trimmed();
    if (port.compare(SimulatorEntry, Qt::CaseInsensitive) == 0) {
        settings.Port = SimulatorPortName();
    } else if (!port.isEmpty()) {
        settings.Port = port;
    }
    settings.BaudRate = BaudCombo->currentData().toInt();
    settings.DataBits = QSerialPort::DataBits(DataBitsCombo->currentData().toInt());
    settings.StopBits = QSerialPort::StopBits(StopBitsCombo->currentData().toInt());
    settings.Parity = QSerialPort::Parity(ParityCombo->currentData().toInt());
    const auto flow = TFlowChoice(FlowControlCombo->currentData().toInt());
    // An unchanged choice keeps the port's own DTR and RTS settings.
    if (flow != FlowChoiceOf(settings.FlowControl)) {
        // Replaces the whole structure. A port on hardware flow control keeps its structure while
        // "Hardware" stays selected; moving to "None" discards it for the defaults.
        settings.FlowControl = FlowControlFor(flow);
    }
    return settings;
}
