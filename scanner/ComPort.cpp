#include "scanner/ComPort.h"

#include "scanner/ErrorReport.h"

#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <limits>
#include <unistd.h>

namespace {

QString DescribePort(const QString& port)
{
    const QString path = TComPort::DevicePath(port);
    if (path == port) {
        return QStringLiteral("Serial port %1").arg(port);
    }
    return QStringLiteral("Serial port %1 (%2)").arg(port, path);
}

// Qt gives one error, PermissionError, for a device that we may not use, for one that another
// program holds (a lock file or an exclusive open), and for a missing one whose lock file another
// program holds while it tries the same name. The device itself tells them apart.
QSerialPort::SerialPortError PermissionCause(const QString& path)
{
    const QByteArray file = path.toLocal8Bit();
    if (::access(file.constData(), F_OK) != 0) {
        return QSerialPort::DeviceNotFoundError;
    }
    if (::access(file.constData(), R_OK | W_OK) == 0) {
        return QSerialPort::OpenError;
    }
    return QSerialPort::PermissionError;
}

} // namespace

EComPortError::EComPortError(const QString& message) : std::runtime_error(message.toStdString()) {}

bool TComFlowControl::operator==(const TComFlowControl& other) const
{
    return OutCTSFlow == other.OutCTSFlow && OutDSRFlow == other.OutDSRFlow &&
           ControlDTR == other.ControlDTR && ControlRTS == other.ControlRTS &&
           XonXoffOut == other.XonXoffOut && XonXoffIn == other.XonXoffIn;
}

TComPort::TComPort(QObject* parent) : QObject(parent), Serial(new QSerialPort(this))
{
    connect(Serial, &QSerialPort::readyRead, this, &TComPort::HandleReadyRead);
    connect(Serial, &QSerialPort::errorOccurred, this, &TComPort::HandlePortError);
}

TComPort::~TComPort()
{
    OnRxChar = nullptr;
    OnError = nullptr;
    CloseDevice();
}

void TComPort::ApplySettings(const TComSettings& settings)
{
    const bool otherDevice = DevicePath(settings.Port) != DevicePath(CurrentSettings.Port);
    CurrentSettings = settings;
    if (!Serial->isOpen()) {
        return;
    }
    if (otherDevice) {
        Close();
        Open();
        return;
    }
    ApplyLineSettings();
    ApplyModemLines();
}

QString TComPort::DevicePath(const QString& port)
{
    static const QRegularExpression comName(QStringLiteral("^COM(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString name = port.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
        return name;
    }
    const QRegularExpressionMatch match = comName.match(name);
    if (match.hasMatch()) {
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        if (ok && number >= 1) {
            return QStringLiteral("/dev/ttyS%1").arg(number - 1);
        }
    }
    return QStringLiteral("/dev/") + name;
}

bool TComPort::Connected() const
{
    return Serial->isOpen();
}

void TComPort::Open()
{
    RaisePendingFailure();
    if (Serial->isOpen()) {
        return;
    }
    const QString path = DevicePath(CurrentSettings.Port);
    Serial->setPortName(path);
    ApplyLineSettings();
    if (!Serial->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = Serial->error();
        Raise(error == QSerialPort::PermissionError ? PermissionCause(path) : error);
    }
    try {
        ApplyModemLines();
        // Bytes that reached the device before it was opened would pass for the first reply.
        Purge();
    } catch (...) {
        CloseDevice();
        throw;
    }
}

void TComPort::Close()
{
    CloseDevice();
    // A failure kept from this connection is not the next connection's.
    PendingFailure.clear();
}

void TComPort::WriteStr(const QByteArray& text)
{
    RaisePendingFailure();
    if (!Serial->isOpen()) {
        Raise(QSerialPort::NotOpenError);
    }
    if (Serial->write(text) != text.size()) {
        Raise(QSerialPort::WriteError);
    }
    // Starts the write now without waiting for it: waitForBytesWritten() can deliver readyRead
    // from inside the write, before the caller is ready for the reply.
    Serial->flush();
    if (!Serial->isOpen()) {
        Raise(QSerialPort::ResourceError);
    }
}

QByteArray TComPort::Read(int count)
{
    if (!Serial->isOpen() || count <= 0) {
        return {};
    }
    return Serial->read(count);
}

void TComPort::Purge()
{
    RaisePendingFailure();
    if (!Serial->isOpen()) {
        return;
    }
    // Empties the device's queues and the bytes that Qt has read but nobody has taken yet.
    if (!Serial->clear(QSerialPort::AllDirections)) {
        Raise(Serial->error());
    }
}

TComErrors TComPort::ReadErrors()
{
    const TComErrors errors = PendingLineErrors;
    PendingLineErrors = {};
    return errors;
}

void TComPort::SignalLineErrors(TComErrors errors)
{
    if (!errors || !Serial->isOpen()) {
        return;
    }
    PendingLineErrors |= errors;
    QTimer::singleShot(0, this, &TComPort::DeliverLineErrors);
}

QString TComPort::ErrorText(const QString& port, QSerialPort::SerialPortError error,
                            const QString& detail)
{
    const QString name = DescribePort(port);
    const QString because = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("%1 cannot be opened: the device does not exist. Check that the "
                              "scanner's cable or USB serial adapter is plugged in, then choose "
                              "its port in Setup.")
            .arg(name);
    case QSerialPort::PermissionError:
        return QStringLiteral("%1 cannot be opened: permission denied. Add your user to the "
                              "dialout group (sudo adduser $USER dialout), then log out and in "
                              "again.")
            .arg(name);
    case QSerialPort::OpenError:
        return QStringLiteral("%1 cannot be opened: it is in use by another program. Close that "
                              "program, or choose another port in Setup.")
            .arg(name);
    case QSerialPort::ResourceError:
        return QStringLiteral("%1 has disappeared: the device was unplugged or switched off%2. "
                              "Plug it back in, then try again.")
            .arg(name, because);
    case QSerialPort::WriteError:
        return QStringLiteral("%1: writing to the scanner failed%2. Check the cable and that the "
                              "scanner is switched on.")
            .arg(name, because);
    case QSerialPort::ReadError:
        return QStringLiteral("%1: reading from the scanner failed%2. Check the cable and that "
                              "the scanner is switched on.")
            .arg(name, because);
    case QSerialPort::NotOpenError:
        return QStringLiteral("%1 is not open. Connect to the scanner again.").arg(name);
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("%1 does not accept these settings%2. Choose other settings in "
                              "Setup.")
            .arg(name, because);
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnknownError:
        break;
    }
    return QStringLiteral("%1 failed%2. Check the port and its settings in Setup.")
        .arg(name, because);
}

QSerialPort::FlowControl TComPort::QtFlowControl(const TComFlowControl& flow)
{
    if (flow.OutCTSFlow || flow.ControlRTS == TRTSFlowControl::rtsHandshake) {
        return QSerialPort::HardwareControl;
    }
    if (flow.XonXoffOut || flow.XonXoffIn) {
        return QSerialPort::SoftwareControl;
    }
    return QSerialPort::NoFlowControl;
}

void TComPort::HandleReadyRead()
{
    const qint64 count = Serial->bytesAvailable();
    if (count <= 0 || !OnRxChar) {
        return;
    }
    PostingErrors([&] {
        OnRxChar(this, static_cast<int>(qMin<qint64>(count, std::numeric_limits<int>::max())));
    });
}

void TComPort::DeliverLineErrors()
{
    if (!PendingLineErrors || !OnError) {
        return;
    }
    PostingErrors([&] { OnError(this, PendingLineErrors); });
}

void TComPort::HandlePortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        // open() announces its cleared error state.
        return;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        // A hang-up: Qt keeps reporting it on every wake-up of the still open device, so close
        // at the first report. The next command reopens, or says that the device is gone.
        if (!Closing && Serial->isOpen()) {
            CloseDevice();
        }
        return;
    case QSerialPort::WriteError:
        if (PendingFailure.isEmpty()) {
            PendingFailure =
                ErrorText(CurrentSettings.Port, QSerialPort::WriteError, Serial->errorString());
        }
        return;
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
    case QSerialPort::UnsupportedOperationError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnknownError:
        // Only the port's own calls (open, settings, clear) report these, and each of them
        // raises the failure from its result.
        return;
    }
}

void TComPort::ApplyLineSettings()
{
    // On a closed port these only store the values, which open() applies.
    const bool applied = Serial->setBaudRate(CurrentSettings.BaudRate) &&
                         Serial->setDataBits(CurrentSettings.DataBits) &&
                         Serial->setParity(CurrentSettings.Parity) &&
                         Serial->setStopBits(CurrentSettings.StopBits) &&
                         Serial->setFlowControl(QtFlowControl(CurrentSettings.FlowControl));
    if (!applied) {
        Raise(Serial->error());
    }
}

void TComPort::ApplyModemLines()
{
    const TComFlowControl& flow = CurrentSettings.FlowControl;
    // A pseudo-terminal has no modem lines and answers "Inappropriate ioctl for device".
    const auto check = [this](bool done) {
        if (!done && Serial->error() != QSerialPort::UnsupportedOperationError) {
            Raise(Serial->error());
        }
    };
    check(Serial->setDataTerminalReady(flow.ControlDTR != TDTRFlowControl::dtrDisable));
    // With hardware handshake the driver drives RTS; in toggle mode it raises RTS while sending.
    const bool driverDrivesRts = QtFlowControl(flow) == QSerialPort::HardwareControl ||
                                 flow.ControlRTS == TRTSFlowControl::rtsToggle;
    if (!driverDrivesRts) {
        check(Serial->setRequestToSend(flow.ControlRTS == TRTSFlowControl::rtsEnable));
    }
}

void TComPort::CloseDevice()
{
    if (Closing || !Serial->isOpen()) {
        return;
    }
    Closing = true;
    Serial->close();
    Closing = false;
    // Line errors belong to the device that was open: none is reported after closing.
    PendingLineErrors = {};
}

void TComPort::RaisePendingFailure()
{
    if (PendingFailure.isEmpty()) {
        return;
    }
    const QString failure = PendingFailure;
    PendingFailure.clear();
    throw EComPortError(failure);
}

void TComPort::Raise(QSerialPort::SerialPortError error) const
{
    throw EComPortError(ErrorText(CurrentSettings.Port, error, Serial->errorString()));
}
