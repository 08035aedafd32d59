#pragma once

// The system's serial ports as the Setup dialog lists them: what each one is, and the name to
// open it by. A USB serial adapter is opened by its stable name under /dev/serial/by-id/ where it
// has one: that name survives re-plugging, where /dev/ttyUSB0 may come back as /dev/ttyUSB1.
//
// The system is read once into plain facts (SystemPortFacts, ByIdLinks); turning facts into
// entries (PortEntries) is a pure function.

#include <QList>
#include <QString>

// One port as Qt and sysfs report it.
struct TPortFacts {
    QString Device; // /dev/ttyUSB0
    QString Description;
    QString Manufacturer;
    QString SerialNumber;
    // The device behind /sys/class/tty/<name>/device, symbolic links resolved; empty when none.
    QString SysfsDevice;
    // The serial core's port type from /sys/class/tty/<name>/type; -1 when the port has none.
    int UartType = -1;
};

// A link in /dev/serial/by-id/ and the device it resolves to.
struct TByIdLink {
    QString Link;   // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
    QString Target; // /dev/ttyUSB0
};

struct TPortEntry {
    QString Text;   // what the list shows
    QString Path;   // what is applied to the port: the by-id link where there is one
    QString Device; // the device itself
    bool Usb = false;
};

// Whether a UART stands behind the port (see the source for how that is told).
bool HasUart(const TPortFacts& port);
// Whether the device sits on a USB bus.
bool IsUsbPort(const TPortFacts& port);
// The ports worth listing, USB serial adapters first, each group in the order of its devices'
// numbers (ttyUSB2 before ttyUSB10).
QList<TPortEntry> PortEntries(const QList<TPortFacts>& ports, const QList<TByIdLink>& links);

// What the system reports now.
QList<TPortFacts> SystemPortFacts();
QList<TByIdLink> ByIdLinks(const QString& folder = QStringLiteral("/dev/serial/by-id"));
QList<TPortEntry> SystemPorts();

// Whether two port names lead to one device (a by-id link and its /dev/ttyUSB0, for instance).
bool SameDevice(const QString& port, const QString& other);
