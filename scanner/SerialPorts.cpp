#include "scanner/SerialPorts.h"

#include "scanner/ComPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace {

// The serial core's PORT_UNKNOWN: the driver found no UART at the port's address.
constexpr int NoUart = 0;

// "ttyUSB10" sorts as ("ttyUSB", 10), after ("ttyUSB", 2).
std::tuple<QString, int, QString> DeviceOrder(const QString& device)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    const QString name = QFileInfo(device).fileName();
    const QRegularExpressionMatch match = numbered.match(name);
    if (!match.hasMatch()) {
        return {name, -1, device};
    }
    return {match.captured(1), match.captured(2).toInt(), device};
}

QString EntryText(const TPortFacts& port, bool usb, const QString& link)
{
    QString what = port.Description.trimmed();
    if (what.isEmpty()) {
        what = usb ? QStringLiteral("USB serial adapter") : QStringLiteral("built-in serial port");
    }
    QStringList details;
    const QString maker = port.Manufacturer.trimmed();
    if (!maker.isEmpty() && !what.contains(maker, Qt::CaseInsensitive)) {
        details << maker;
    }
    if (!port.SerialNumber.trimmed().isEmpty()) {
        details << QStringLiteral("serial %1").arg(port.SerialNumber.trimmed());
    }
    QString text = QStringLiteral("%1 \u2014 %2").arg(port.Device, what);
    if (!details.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(details.join(QStringLiteral(", ")));
    }
    if (!link.isEmpty()) {
        text += QStringLiteral(" \u2014 by-id %1").arg(QFileInfo(link).fileName());
    }
    return text;
}

QString ReadSysfs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll()).trimmed();
}

QString Canonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

// Linux makes a ttyS device for every slot that the 8250 driver reserves for built-in ports
// (four by default, up to 32), whether or not there is a UART at the slot's address, and Qt lists
// them, since each has a device in sysfs. Such a port answers nothing, and Qt's texts do not tell
// it apart: Qt reports no description and no vendor for it, nor for a real built-in port. (Qt
// opens the ports of the "serial8250" driver to ask, but since the kernel put serial ports on its
// serial-base bus their driver reads "port", and that check no longer runs.) What the serial core
// found is in the port's sysfs attribute "type", readable by every user: PORT_UNKNOWN (0) when no
// UART answered at the address, the UART's model (4 for a 16550A) when one did. Ports outside
// the serial core (USB serial, ACM modems) have no such attribute and are all real devices.
bool HasUart(const TPortFacts& port)
{
    return port.UartType != NoUart;
}

// A USB device's sysfs path goes through its bus's root hub: ".../usb1/1-2/1-2:1.0/ttyUSB0".
bool IsUsbPort(const TPortFacts& port)
{
    static const QRegularExpression usbBus(QStringLiteral("/usb\\d+/"));
    return usbBus.match(port.SysfsDevice).hasMatch();
}

QList<TPortEntry> PortEntries(const QList<TPortFacts>& ports, const QList<TByIdLink>& links)
{
    QList<TPortFacts> listed;
    for (const TPortFacts& port : ports) {
        if (HasUart(port)) {
            listed << port;
        }
    }
    std::sort(listed.begin(), listed.end(), [](const TPortFacts& a, const TPortFacts& b) {
        const bool usbA = IsUsbPort(a);
        const bool usbB = IsUsbPort(b);
        if (usbA != usbB) {
            return usbA;
        }
        return DeviceOrder(a.Device) < DeviceOrder(b.Device);
    });
    QList<TPortEntry> entries;
    for (const TPortFacts& port : listed) {
        // The first link by name, should a device have several.
        QString link;
        for (const TByIdLink& candidate : links) {
            if (candidate.Target == port.Device && (link.isEmpty() || candidate.Link < link)) {
                link = candidate.Link;
            }
        }
        const bool usb = IsUsbPort(port);
        entries << TPortEntry{EntryText(port, usb, link), link.isEmpty() ? port.Device : link,
                              port.Device, usb};
    }
    return entries;
}

QList<TPortFacts> SystemPortFacts()
{
    QList<TPortFacts> facts;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        const QString sysfs = QStringLiteral("/sys/class/tty/") + info.portName();
        TPortFacts port;
        port.Device = info.systemLocation();
        port.Description = info.description();
        port.Manufacturer = info.manufacturer();
        port.SerialNumber = info.serialNumber();
        port.SysfsDevice = QFileInfo(sysfs + QStringLiteral("/device")).canonicalFilePath();
        bool ok = false;
        const int type = ReadSysfs(sysfs + QStringLiteral("/type")).toInt(&ok);
        port.UartType = ok ? type : -1;
        facts << port;
    }
    return facts;
}

QList<TByIdLink> ByIdLinks(const QString& folder)
{
    QList<TByIdLink> links;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        // The links are relative ("../../ttyUSB0"): the device is what they resolve to.
        const QString target = file.canonicalFilePath();
        if (file.isSymLink() && !target.isEmpty()) {
            links << TByIdLink{file.absoluteFilePath(), target};
        }
    }
    return links;
}

QList<TPortEntry> SystemPorts()
{
    return PortEntries(SystemPortFacts(), ByIdLinks());
}

bool SameDevice(const QString& port, const QString& other)
{
    return Canonical(TComPort::DevicePath(port)) == Canonical(TComPort::DevicePath(other));
}
