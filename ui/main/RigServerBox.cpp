// TRigServerBox: the rig server's choices and state on General Config.

#include "ui/main/RigServerBox.h"

#include "station/RigServer.h"
#include "ui/common/StoredSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString AddressText(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

} // namespace

// Reads the stored choice, builds the controls, shows choice and state, and connects the signals
// last. The server is used without a null check, so it must exist already. Nothing is started
// here: that waits for Apply.
TRigServerBox::TRigServerBox(TRigServer* server, QWidget* parent)
    : QGroupBox(QStringLiteral("Rig Server (Hamlib)"), parent), Server(server)
{
    setObjectName(QStringLiteral("RigServerBox"));
    {
        QSettings settings = QuillfernSettings();
        Choice = LoadRigServerSettings(settings);
    }
    EnabledCheck = new QCheckBox(QStringLiteral("Serve other programs"), this);
    EnabledCheck->setObjectName(QStringLiteral("RigServerEnabled"));
    EnabledCheck->setToolTip(QStringLiteral(
        "Programs that speak Hamlib's network protocol (model 2, \"NET rigctl\") read the "
        "scanner through Quillfern."));
    AddressChoice = new QComboBox(this);
    AddressChoice->setObjectName(QStringLiteral("RigServerAddress"));
    AddressChoice->addItem(QStringLiteral("This computer"));
    AddressChoice->addItem(QStringLiteral("Every address"));
    AddressChoice->setItemData(0, QStringLiteral("127.0.0.1 and ::1: programs on this computer"),
                               Qt::ToolTipRole);
    AddressChoice->setItemData(
        1,
        QStringLiteral("The protocol has no password: anyone who can reach this computer on "
                       "the network can read the scanner, and tune it when tuning is allowed."),
        Qt::ToolTipRole);
    PortEdit = new QSpinBox(this);
    PortEdit->setObjectName(QStringLiteral("RigServerPort"));
    PortEdit->setRange(1, 65535);
    TuningCheck = new QCheckBox(QStringLiteral("Allow tuning"), this);
    TuningCheck->setObjectName(QStringLiteral("RigServerTuning"));
    TuningCheck->setToolTip(
        QStringLiteral("Other programs may put the scanner on a frequency or a memory channel."));
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("RigServerState"));
    StateLabel->setTextFormat(Qt::PlainText);
    StateLabel->setWordWrap(true);
    StateLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("On"), AddressChoice);
    form->addRow(QStringLiteral("Port"), PortEdit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(3);
    layout->addWidget(EnabledCheck);
    layout->addLayout(form);
    layout->addWidget(TuningCheck);
    layout->addWidget(StateLabel, 1);

    // Filled before the signals are connected, so that showing the stored values is not taken for
    // a change by the user and saved again.
    ShowChoice();
    ShowState();
    connect(EnabledCheck, &QCheckBox::toggled, this, &TRigServerBox::UserChanged);
    connect(TuningCheck, &QCheckBox::toggled, this, &TRigServerBox::UserChanged);
    // activated comes from the user's picks alone, not from setCurrentIndex, and editingFinished
    // does not come from setValue. That is why ShowChoice needs no blocker for these two controls.
    connect(AddressChoice, &QComboBox::activated, this, &TRigServerBox::UserChanged);
    connect(PortEdit, &QSpinBox::editingFinished, this, &TRigServerBox::UserChanged);
    connect(Server, &TRigServer::StateChanged, this, &TRigServerBox::ShowState);
}

// Lays the command line's choice over the stored one and shows it, without saving it or touching
// the server; a later Apply makes it count. Without an endpoint the stored address, port and
// on/off choice stay.
void TRigServerBox::SetRunChoice(const std::optional<TRigEndpoint>& endpoint, bool allowTuning)
{
    RunEndpoint = endpoint;
    if (endpoint) {
        Choice.Enabled = true;
        Choice.Port = endpoint->Port;
        // The list has two entries, so an address list that differs from EveryAddress() is shown
        // as the first one. RunEndpoint keeps the exact list, and Apply listens on that.
        Choice.EveryAddress = endpoint->Addresses == EveryAddress();
    }
    // The run can add the permission to tune but not take it away: a stored "allowed" stays when
    // allowTuning is false.
    Choice.TuningAllowed = Choice.TuningAllowed || allowTuning;
    ShowChoice();
}

void TRigServerBox::ShowChoice()
{
    // setChecked emits toggled, which would call UserChanged halfway through, with the controls
    // not yet all set, and copy the old values back into Choice.
    const QSignalBlocker enabled(EnabledCheck);
    const QSignalBlocker tuning(TuningCheck);
    EnabledCheck->setChecked(Choice.Enabled);
    AddressChoice->setCurrentIndex(Choice.EveryAddress ? 1 : 0);
    PortEdit->setValue(Choice.Port);
    TuningCheck->setChecked(Choice.TuningAllowed);
}

void TRigServerBox::UserChanged()
{
    // Kept to tell what changed. editingFinished also comes when the port box merely loses focus,
    // and an unchanged port must not make the server listen again.
    const TRigServerSettings before = Choice;
    Choice.Enabled = EnabledCheck->isChecked();
    Choice.EveryAddress = AddressChoice->currentIndex() == 1;
    Choice.Port = quint16(PortEdit->value());
    Choice.TuningAllowed = TuningCheck->isChecked();
    // Switching the server off and on, or changing the tuning permission, keeps RunEndpoint, so
    // the server comes back on the command line's addresses.
    if (Choice.Port != before.Port || Choice.EveryAddress != before.EveryAddress) {
        // The user's own address and port from now on.
        RunEndpoint.reset();
    }
    QSettings settings = QuillfernSettings();
    SaveRigServerSettings(settings, Choice);
    // Before the first Apply a change is stored and goes no further; the server is left alone
    // until the window has called Apply.
    if (Applied) {
        const bool listenAgain = Choice.Enabled != before.Enabled || Choice.Port != before.Port ||
                                 Choice.EveryAddress != before.EveryAddress;
        if (listenAgain) {
            Apply();
        } else {
            // A change of permission alone is passed on without a new Listen.
            Server->SetTuningAllowed(Choice.TuningAllowed);
        }
    }
}

// Puts Choice into effect, and from then on lets UserChanged do so at once. It can be called again
// at any time, with the server open or closed.
void TRigServerBox::Apply()
{
    Applied = true;
    // Set ahead of Listen, so that the server knows the permission before it begins to listen.
    Server->SetTuningAllowed(Choice.TuningAllowed);
    if (!Choice.Enabled) {
        Server->Close();
        return;
    }
    // The run's address list wins over the one worked out from Choice. The port needs no such
    // choice, as SetRunChoice has copied it into Choice.
    const QList<QHostAddress> addresses =
        RunEndpoint ? RunEndpoint->Addresses : AddressesOf(Choice);
    // A port that cannot be bound is said in the box; the rest of the program goes on.
    Server->Listen(addresses, Choice.Port);
}

// Rebuilds the whole text from the server's present state, at construction and at each
// StateChanged.
void TRigServerBox::ShowState()
{
    QStringList lines;
    if (Server->Listening()) {
        QStringList where;
        for (const QHostAddress& address : Server->Addresses()) {
            where.append(AddressText(address, Server->Port()));
        }
        lines.append(QStringLiteral("Listening on %1").arg(where.join(QStringLiteral(", "))));
        if (Choice.EveryAddress || RunEndpoint) {
            const bool open = std::any_of(where.begin(), where.end(), [](const QString& w) {
                return !w.startsWith(QLatin1String("127.")) &&
                       !w.startsWith(QLatin1String("[::1]"));
            });
            if (open) {
                lines.append(QStringLiteral("No password: anyone on the network can use it."));
            }
        }
        const QStringList clients = Server->Clients();
        lines.append(clients.isEmpty()
                         ? QStringLiteral("No program connected")
                         : QStringLiteral("%1 connected: %2")
                               .arg(clients.size() == 1
                                        ? QStringLiteral("1 program")
                                        : QStringLiteral("%1 programs").arg(clients.size()))
                               .arg(clients.join(QStringLiteral(", "))));
    } else {
        lines.append(QStringLiteral("Off"));
    }
    // Added in either state, so that "Off" is followed by the reason when listening failed.
    if (!Server->LastError().isEmpty()) {
        lines.append(Server->LastError());
    }
    StateLabel->setText(lines.join(QLatin1Char('\n')));
}
