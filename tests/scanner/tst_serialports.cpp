// The "Port" list's entries, made from what Qt and sysfs report of each port and from the links in
// /dev/serial/by-id/: which ports are listed, in which order, with which text, and the name that
// is applied for each. The system's own list cannot be controlled here; its facts can.

#include "scanner/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Builds port facts and link pairs by hand, passes them to PortEntries, IsUsbPort, ByIdLinks and
// SameDevice, and compares what comes back. Usb and BuiltIn shape the facts for the two kinds of
// port, and each _data slot fills the table for the slot named like it, which Qt Test runs once
// per row. Only the by-id test creates files, in a temporary folder of its own. The two list types
// are declared as metatypes because table columns carry them.
Q_DECLARE_METATYPE(QList<TPortFacts>)
Q_DECLARE_METATYPE(QList<TByIdLink>)

using namespace Qt::StringLiterals;

namespace {

// Ends in a slash so that a device name can be appended. The usb1 part is what matters: the PCI
// card in isUsbPort_data shares the pci0000:00 prefix, lacks such a part, and is expected not to
// be USB.
const QString UsbPath = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/");

// Texts left out stay empty, which is how a row describes an adapter that reports nothing about
// itself. Usb(u"ttyUSB0"_s) gives the device /dev/ttyUSB0 and a sysfs path ending in
// 1-2:1.0/ttyUSB0; UartType keeps its default.
TPortFacts Usb(const QString& name, const QString& description = {},
               const QString& manufacturer = {}, const QString& serial = {})
{
    TPortFacts port;
    port.Device = QStringLiteral("/dev/") + name;
    port.Description = description;
    port.Manufacturer = manufacturer;
    port.SerialNumber = serial;
    port.SysfsDevice = UsbPath + name;
    return port;
}

// A built-in port slot: type 4 is a 16550A that answered at the slot's address, 0 no UART.
TPortFacts BuiltIn(int number, int uartType)
{
    TPortFacts port;
    port.Device = QStringLiteral("/dev/ttyS%1").arg(number);
    // The slot number goes into both names: BuiltIn(3, 0) is /dev/ttyS3 at serial8250:0.3.
    port.SysfsDevice = QStringLiteral("/sys/devices/platform/serial8250/serial8250:0/"
                                      "serial8250:0.%1")
                           .arg(number);
    port.UartType = uartType;
    return port;
}

// An entry applies this whole path but shows only the part behind the last slash.
const QString FtdiLink =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

} // namespace

class TestSerialPorts : public QObject {
    Q_OBJECT

private slots:
    void portEntries_data();
    void portEntries();
    void isUsbPort_data();
    void isUsbPort();
    void byIdLinks_resolveToTheirDevices_andDanglingOnesAreLeftOut();
    void sameDevice_data();
    void sameDevice();
};

void TestSerialPorts::portEntries_data()
{
    QTest::addColumn<QList<TPortFacts>>("ports");
    QTest::addColumn<QList<TByIdLink>>("links");
    // texts, paths and usb run in parallel: position i in each describes the i-th expected entry,
    // so the three need equal lengths.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<bool>>("usb");

    QTest::newRow("adapter with a by-id name")
        << QList<TPortFacts>{Usb(u"ttyUSB0"_s, u"FT232R USB UART"_s, u"FTDI"_s, u"A50285BI"_s)}
        << QList<TByIdLink>{{FtdiLink, u"/dev/ttyUSB0"_s}}
        << QStringList{u"/dev/ttyUSB0 \u2014 FT232R USB UART (FTDI, serial A50285BI) \u2014 by-id "_s
                       u"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"_s}
        << QStringList{FtdiLink} << QList<bool>{true};
    // Without a description the text falls back to "USB serial adapter", and without a serial
    // number the brackets hold the maker alone.
    QTest::newRow("adapter without one, nor a description")
        << QList<TPortFacts>{Usb(u"ttyACM0"_s, {}, u"Arduino"_s)} << QList<TByIdLink>{}
        << QStringList{u"/dev/ttyACM0 \u2014 USB serial adapter (Arduino)"_s}
        << QStringList{u"/dev/ttyACM0"_s} << QList<bool>{true};
    // The maker is found in the description whatever its case ("prolific" in "Prolific"), so the
    // brackets are dropped instead of naming it twice.
    QTest::newRow("maker named in the description")
        << QList<TPortFacts>{Usb(u"ttyUSB3"_s, u"Prolific USB-Serial Controller"_s, u"prolific"_s)}
        << QList<TByIdLink>{}
        << QStringList{u"/dev/ttyUSB3 \u2014 Prolific USB-Serial Controller"_s}
        << QStringList{u"/dev/ttyUSB3"_s} << QList<bool>{true};
    // The link leads to ttyUSB1, so ttyUSB0 must keep its own device path and show no by-id name.
    QTest::newRow("a link to another device")
        << QList<TPortFacts>{Usb(u"ttyUSB0"_s)} << QList<TByIdLink>{{FtdiLink, u"/dev/ttyUSB1"_s}}
        << QStringList{u"/dev/ttyUSB0 \u2014 USB serial adapter"_s}
        << QStringList{u"/dev/ttyUSB0"_s} << QList<bool>{true};
    // The links are given as b, then a, so taking the first one in the list would fail here.
    QTest::newRow("two links: the first by name")
        << QList<TPortFacts>{Usb(u"ttyUSB0"_s)}
        << QList<TByIdLink>{{u"/dev/serial/by-id/usb-b"_s, u"/dev/ttyUSB0"_s},
                            {u"/dev/serial/by-id/usb-a"_s, u"/dev/ttyUSB0"_s}}
        << QStringList{u"/dev/ttyUSB0 \u2014 USB serial adapter \u2014 by-id usb-a"_s}
        << QStringList{u"/dev/serial/by-id/usb-a"_s} << QList<bool>{true};
    QTest::newRow("built-in slots without a UART are left out")
        << QList<TPortFacts>{BuiltIn(0, 4), BuiltIn(1, 0), BuiltIn(2, 0), BuiltIn(3, 0)}
        << QList<TByIdLink>{} << QStringList{u"/dev/ttyS0 \u2014 built-in serial port"_s}
        << QStringList{u"/dev/ttyS0"_s} << QList<bool>{false};
    // The input is shuffled on purpose. Numbers compare as numbers, 2 before 10, where a plain
    // string order would put ttyUSB10 ahead of ttyUSB2.
    QTest::newRow("adapters first, in the order of their numbers")
        << QList<TPortFacts>{BuiltIn(1, 4), Usb(u"ttyUSB10"_s), BuiltIn(0, 4), Usb(u"ttyUSB2"_s),
                             Usb(u"ttyACM0"_s)}
        << QList<TByIdLink>{}
        << QStringList{u"/dev/ttyACM0 \u2014 USB serial adapter"_s,
                       u"/dev/ttyUSB2 \u2014 USB serial adapter"_s,
                       u"/dev/ttyUSB10 \u2014 USB serial adapter"_s,
                       u"/dev/ttyS0 \u2014 built-in serial port"_s,
                       u"/dev/ttyS1 \u2014 built-in serial port"_s}
        << QStringList{u"/dev/ttyACM0"_s, u"/dev/ttyUSB2"_s, u"/dev/ttyUSB10"_s, u"/dev/ttyS0"_s,
                       u"/dev/ttyS1"_s}
        << QList<bool>{true, true, true, false, false};
    QTest::newRow("none") << QList<TPortFacts>{} << QList<TByIdLink>{} << QStringList{}
                          << QStringList{} << QList<bool>{};
}

void TestSerialPorts::portEntries()
{
    QFETCH(QList<TPortFacts>, ports);
    QFETCH(QList<TByIdLink>, links);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, paths);
    QFETCH(QList<bool>, usb);

    const QList<TPortEntry> entries = PortEntries(ports, links);
    QStringList gotTexts;
    QStringList gotPaths;
    QList<bool> gotUsb;
    // Splitting the entries into three lists lets each QCOMPARE report the first position that
    // differs, or a wrong count.
    for (const TPortEntry& entry : entries) {
        gotTexts << entry.Text;
        gotPaths << entry.Path;
        gotUsb << entry.Usb;
        // Holds even where Path is a by-id link: the text still leads with the device.
        QVERIFY2(entry.Text.startsWith(entry.Device), qPrintable(entry.Text));
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotPaths, paths);
    QCOMPARE(gotUsb, usb);
}

void TestSerialPorts::isUsbPort_data()
{
    QTest::addColumn<QString>("sysfs");
    QTest::addColumn<bool>("usb");
    QTest::newRow("USB serial") << UsbPath + u"ttyUSB0/tty/ttyUSB0"_s << true;
    // This path stops at the USB interface, with no tty name behind it, and still counts as USB.
    QTest::newRow("USB modem") << QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/"
                                                 "3-1:1.0")
                               << true;
    QTest::newRow("built-in, serial-base bus")
        << QStringLiteral("/sys/devices/pnp0/00:00/00:00:0/00:00:0.0") << false;
    QTest::newRow("built-in slot") << BuiltIn(3, 0).SysfsDevice << false;
    QTest::newRow("PCI serial card")
        << QStringLiteral("/sys/devices/pci0000:00/0000:00:16.3") << false;
    // A port without a sysfs path must come out as not USB.
    QTest::newRow("no device") << QString() << false;
}

void TestSerialPorts::isUsbPort()
{
    QFETCH(QString, sysfs);
    QFETCH(bool, usb);
    // Only the sysfs path is filled in, so the answer cannot lean on the device name or the
    // description.
    TPortFacts port;
    port.SysfsDevice = sysfs;
    QCOMPARE(IsUsbPort(port), usb);
}

void TestSerialPorts::byIdLinks_resolveToTheirDevices_andDanglingOnesAreLeftOut()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dev(root.path());
    QVERIFY(dev.mkpath(QStringLiteral("serial/by-id")));
    // A plain file stands in for the device node; opening it for writing creates it, which gives
    // the first link a target that exists.
    QFile device(dev.filePath(QStringLiteral("ttyUSB0")));
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    const QString folder = dev.filePath(QStringLiteral("serial/by-id"));
    // As udev makes them: relative.
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), folder + QStringLiteral("/usb-Adapter")));
    // ttyUSB9 is never created, so this link dangles. From serial/by-id, "../.." leads back to the
    // temporary root.
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB9"), folder + QStringLiteral("/usb-Gone")));

    const QList<TByIdLink> links = ByIdLinks(folder);
    // Comes before links[0] is read: a failed QCOMPARE leaves the test, so an empty list is never
    // indexed.
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0].Link, folder + QStringLiteral("/usb-Adapter"));
    // Compared in canonical form, since the temporary folder may itself be reached through a
    // symbolic link.
    QCOMPARE(links[0].Target, QFileInfo(device).canonicalFilePath());
    QCOMPARE(ByIdLinks(dev.filePath(QStringLiteral("missing"))).size(), 0);
    // A by-id name and its device are one port.
    QVERIFY(SameDevice(links[0].Link, device.fileName()));
}

void TestSerialPorts::sameDevice_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("one name") << u"/dev/ttyUSB0"_s << u"/dev/ttyUSB0"_s << true;
    QTest::newRow("two devices") << u"/dev/ttyUSB0"_s << u"/dev/ttyUSB1"_s << false;
    // COM names count from 1 and ttyS devices from 0, so COM1 is ttyS0.
    QTest::newRow("COM1 and its device") << u"COM1"_s << u"/dev/ttyS0"_s << true;
    QTest::newRow("a name under /dev") << u"ttyUSB0"_s << u"/dev/ttyUSB0"_s << true;
}

void TestSerialPorts::sameDevice()
{
    QFETCH(QString, port);
    QFETCH(QString, other);
    QFETCH(bool, same);
    QCOMPARE(SameDevice(port, other), same);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSerialPorts)
#include "tst_serialports.moc"
