#include "scanner/ComPort.h"

#include "scanner/ErrorReport.h"
#include "scanner/LineTrace.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Qt takes a stale lock away by itself when it may; the text for one it may not, or for a
// holder that is still there.
QString InUseText(const QString& name, const QString& path)
{
    const std::optional<TDeviceLock> lock = TComPort::DeviceLock(path);
    if (lock && lock->Stale()) {
        return QStringLiteral("%1 cannot be opened: its lock file %2 was left by a program that "
                              "has ended (process %3). Remove that file (sudo rm %2), then start "
                              "Quillfern again.")
            .arg(name, lock->File, QString::number(lock->Pid));
    }
    return QStringLiteral("%1 cannot be opened: it is in use by another program%2. Close that "
                          "program, then start Quillfern again.")
        .arg(name, lock ? lock->Holder() : QString());
}

QString ErrorName(QSerialPort::SerialPortError error)
{
    return QLatin1String(QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error));
}

} // namespace

EComPortError::EComPortError(const QString& message, QSerialPort::SerialPortError error)
    : std::runtime_error(message.toStdString()), Cause(error)
{
}

EComPortGone::EComPortGone(const QString& message)
    : EComPortError(message, QSerialPort::ResourceError)
{
}

bool TComFlowControl::operator==(const TComFlowControl& other) const
{
    return OutCTSFlow == other.OutCTSFlow && OutDSRFlow == other.OutDSRFlow &&
           ControlDTR == other.ControlDTR && ControlRTS == other.ControlRTS &&
           XonXoffOut == other.XonXoffOut && XonXoffIn == other.XonXoffIn;
}

TComPort::TComPort(QObject* parent)
    : QObject(parent), Serial(new QSerialPort(this)), WriteTimer(new QTimer(this))
{
    WriteTimer->setSingleShot(true);
    WriteTimer->setTimerType(Qt::PreciseTimer);
    connect(Serial, &QSerialPort::readyRead, this, &TComPort::HandleReadyRead);
    connect(Serial, &QSerialPort::errorOccurred, this, &TComPort::HandlePortError);
    connect(WriteTimer, &QTimer::timeout, this, &TComPort::WriteTimedOut);
}

TComPort::~TComPort()
{
    CloseDevice();
}

void TComPort::ApplySettings(const TComSettings& settings)
{
    const bool otherDevice = DevicePath(settings.Port) != DevicePath(CurrentSettings.Port);
    CurrentSettings = settings;
    if (otherDevice) {
        // The device that went away is no longer the one asked for.
        GoneText.clear();
    }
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
        QSerialPort::SerialPortError error = Serial->error();
        if (error == QSerialPort::PermissionError) {
            error = PermissionCause(path);
        }
        if (Gone() && error == QSerialPort::DeviceNotFoundError) {
            Trace(PortTrace, QStringLiteral("%1 is still gone").arg(path));
            throw EComPortGone(GoneText);
        }
        Raise(error);
    }
    Trace(PortTrace, QStringLiteral("%1 %2 at %3 baud")
                         .arg(Gone() ? QStringLiteral("opened again after the hang-up:")
                                     : QStringLiteral("opened"),
                              path)
                         .arg(CurrentSettings.BaudRate));
    GoneText.clear();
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
    // Checked when the time is up: a driver may have taken the bytes without the device.
    WriteTimer->start(WriteTimeoutBase + WriteTimeoutPerCharacter * UnsentBytes());
    // Starts the write now without waiting for it: waitForBytesWritten() can deliver readyRead
    // from inside the write, before the caller is ready for the reply.
    Serial->flush();
    if (Gone()) {
        // The write found the device hung up: the user was told so once, as for a read.
        throw EComPortGone(GoneText);
    }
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
    Trace(PortTrace, QStringLiteral("purged the receive and transmit queues"));
}

void TComPort::CheckFailure()
{
    RaisePendingFailure();
}

void TComPort::CheckGone() const
{
    if (Gone() && !Serial->isOpen()) {
        throw EComPortGone(GoneText);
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
                              "scanner's cable or USB serial adapter is plugged in, then start "
                              "Quillfern again and choose its port in Setup.")
            .arg(name);
    case QSerialPort::PermissionError:
        return QStringLiteral("%1 cannot be opened: permission denied. %2")
            .arg(name, PermissionAdvice(DevicePath(port)));
    case QSerialPort::OpenError:
        return InUseText(name, DevicePath(port));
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
        return QStringLiteral("%1 does not accept these settings%2. Start Quillfern again and "
                              "choose other settings in Setup.")
            .arg(name, because);
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnknownError:
        break;
    }
    return QStringLiteral("%1 failed%2. Check the port and its settings in Setup.")
        .arg(name, because);
}

QString TComPort::DeviceGroup(const QString& path)
{
    struct stat status {};
    if (::stat(path.toLocal8Bit().constData(), &status) != 0) {
        return QStringLiteral("dialout");
    }
    const mode_t readWrite = S_IRGRP | S_IWGRP;
    if ((status.st_mode & readWrite) != readWrite || status.st_gid == 0) {
        return {};
    }
    if (const group* owner = ::getgrgid(status.st_gid)) {
        return QString::fromLocal8Bit(owner->gr_name);
    }
    return QString::number(status.st_gid);
}

QString TComPort::PermissionAdvice(const QString& path)
{
    const QString group = DeviceGroup(path);
    if (!group.isEmpty()) {
        return QStringLiteral("The device belongs to the group %1: add your user to it (sudo "
                              "adduser $USER %1), log out and in again (the new group counts only "
                              "from a new login), then start Quillfern again.")
            .arg(group);
    }
    struct stat status {};
    QString owner = QStringLiteral("its owner");
    if (::stat(path.toLocal8Bit().constData(), &status) == 0) {
        if (const passwd* user = ::getpwuid(status.st_uid)) {
            owner = QStringLiteral("its owner, %1,").arg(QString::fromLocal8Bit(user->pw_name));
        }
    }
    return QStringLiteral("Only %1 may open the device: no group may read and write it, so "
                          "joining a group does not help. A udev rule is what gives a device its "
                          "group and permissions each time it appears: one that gives this device "
                          "to the group dialout with MODE=\"0660\" lets the members of dialout "
                          "open it. Ask the machine's administrator for such a rule, then start "
                          "Quillfern again.")
        .arg(owner);
}

QString TDeviceLock::Holder() const
{
    if (!Running) {
        return {};
    }
    return Program.isEmpty()
               ? QStringLiteral(" (process %1)").arg(Pid)
               : QStringLiteral(" (%1, process %2)").arg(Program, QString::number(Pid));
}

std::optional<TDeviceLock> TComPort::DeviceLock(const QString& path)
{
    TDeviceLock lock;
    lock.File = LockFilePath(path);
    QFile file(lock.File);
    if (lock.File.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    lock.Pid = file.readLine().trimmed().toLongLong(&ok);
    if (!ok || lock.Pid <= 0) {
        lock.Pid = 0;
        return lock;
    }
    lock.Running = ::kill(pid_t(lock.Pid), 0) == 0 || errno == EPERM;
    if (lock.Running) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(lock.Pid));
        if (comm.open(QIODevice::ReadOnly)) {
            lock.Program = QString::fromLocal8Bit(comm.readAll().trimmed());
        }
    }
    return lock;
}

QString TComPort::LockFilePath(const QString& path)
{
    // The folders in Qt's order, and its name for the device: the path without /dev/, with each
    // slash made an underscore.
    static const QStringList folders{
        QStringLiteral("/var/lock"),
        QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"),
        QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock"),
        QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString& folder : folders) {
        const QFileInfo where(folder);
        if (where.isReadable() && (QFile::exists(folder + name) || where.isWritable())) {
            return folder + name;
        }
    }
    return {};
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
    if (count <= 0) {
        return;
    }
    emit RxChar(static_cast<int>(qMin<qint64>(count, std::numeric_limits<int>::max())));
}

void TComPort::DeliverLineErrors()
{
    if (!PendingLineErrors) {
        return;
    }
    Trace(PortTrace,
          QStringLiteral("line errors 0x%1").arg(int(PendingLineErrors), 2, 16, QLatin1Char('0')));
    emit LineErrors(PendingLineErrors);
}

void TComPort::HandlePortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        // open() announces its cleared error state.
        return;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        Trace(PortTrace,
              QStringLiteral("port error %1: %2").arg(ErrorName(error), Serial->errorString()));
        // A hang-up: Qt keeps reporting it on every wake-up of the still open device, so close
        // at the first report. The next command reopens once the device is back. Qt reports a
        // device that takes no more data for now the same way: that is no hang-up, and the
        // write's time-out decides.
        if (!Closing && Serial->isOpen() && HungUp()) {
            DeviceGone();
        }
        return;
    case QSerialPort::WriteError:
        Trace(PortTrace,
              QStringLiteral("port error %1: %2").arg(ErrorName(error), Serial->errorString()));
        // A write to a device that has just gone away fails too: that is its hang-up.
        if (!Closing && Serial->isOpen() && HungUp()) {
            DeviceGone();
            return;
        }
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

bool TComPort::HungUp() const
{
    pollfd device{int(Serial->handle()), POLLIN | POLLOUT, 0};
    if (::poll(&device, 1, 0) < 0) {
        return true;
    }
    return (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

qint64 TComPort::UnsentBytes() const
{
    // Bytes that Qt holds, and those that the driver holds for a device that does not take them.
    int driver = 0;
    if (::ioctl(int(Serial->handle()), TIOCOUTQ, &driver) != 0) {
        driver = 0;
    }
    return Serial->bytesToWrite() + driver;
}

void TComPort::DeviceGone()
{
    Trace(PortTrace, QStringLiteral("hang-up: %1").arg(Serial->errorString()));
    CloseDevice();
    // Without the system's text for it ("Resource temporarily unavailable"), which tells the
    // user nothing that the sentence does not.
    GoneText = QStringLiteral("%1 has gone away: the device was unplugged or switched off. Plug "
                              "it back in; Quillfern opens it again by itself when it is back.")
                   .arg(DescribePort(CurrentSettings.Port));
    if (!Quiet) {
        PostError(GoneText);
    }
    emit Broken();
}

void TComPort::WriteTimedOut()
{
    if (!Serial->isOpen() || UnsentBytes() == 0) {
        return;
    }
    // A stalled adapter: what it did not take is dropped, and the exchange fails.
    Trace(PortTrace,
          QStringLiteral("write stalled: %1 bytes not taken, dropped").arg(UnsentBytes()));
    Serial->clear(QSerialPort::Output);
    if (PendingFailure.isEmpty()) {
        PendingFailure =
            QStringLiteral("%1: writing to the scanner did not finish in time: the port does not "
                           "take data. Unplug the scanner's cable or USB serial adapter and plug "
                           "it back in, then try again.")
                .arg(DescribePort(CurrentSettings.Port));
    }
    emit Broken();
}

void TComPort::CloseDevice()
{
    if (Closing || !Serial->isOpen()) {
        return;
    }
    Closing = true;
    WriteTimer->stop();
    Serial->close();
    Closing = false;
    Trace(PortTrace, QStringLiteral("closed %1").arg(Serial->portName()));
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
    // Both kept failures are writes that did not complete.
    throw EComPortError(failure, QSerialPort::WriteError);
}

void TComPort::Raise(QSerialPort::SerialPortError error) const
{
    Trace(PortTrace,
          QStringLiteral("failed with %1: %2").arg(ErrorName(error), Serial->errorString()));
    throw EComPortError(ErrorText(CurrentSettings.Port, error, Serial->errorString()), error);
}
