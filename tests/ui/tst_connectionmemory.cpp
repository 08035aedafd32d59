// The connection remembered between runs, as stored: what goes in comes back, a file edited by
// hand cannot put the port into a state the Setup dialog cannot show, and a port is remembered by
// the name that finds it again after a re-plug.

#include "ui/setup/ConnectionMemory.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Stores connection settings in throwaway INI files and checks what LoadConnection makes of them.
// The round trip goes through SaveConnection, while the other load cases write keys by hand to
// reach values that a normal save need not produce. StablePortName is tried on plain files and a
// symbolic link in a temporary folder, so no serial hardware is needed. The declaration here lets
// TComSettings travel through a QVariant, which QTest's data columns and QFETCH rely on.
Q_DECLARE_METATYPE(TComSettings)

namespace {

// The order of the members matters: Folder is built first, because the path of Settings is derived
// from it, and destroyed last, after QSettings has written out what was pending.
struct TStore {
    QTemporaryDir Folder;
    QSettings Settings{Folder.filePath(QStringLiteral("quillfern.ini")), QSettings::IniFormat};
};

// A failed check returns from this helper alone, so the calling test runs on after it with the
// failure already recorded.
void CompareSettings(const TComSettings& actual, const TComSettings& expected)
{
    QCOMPARE(actual.Port, expected.Port);
    QCOMPARE(actual.BaudRate, expected.BaudRate);
    QCOMPARE(actual.DataBits, expected.DataBits);
    QCOMPARE(actual.Parity, expected.Parity);
    QCOMPARE(actual.StopBits, expected.StopBits);
    QVERIFY(actual.FlowControl == expected.FlowControl);
}

} // namespace

class TestConnectionMemory : public QObject {
    Q_OBJECT

private slots:
    void saved_comesBackAsItWas_data();
    void saved_comesBackAsItWas();
    void nothingStored_orNoPort_remembersNothing();
    void handEditedValues_fallBackToTheDefaults();
    void stablePortName_isTheLinkToTheDevice_elseTheNameAsTyped();
};

void TestConnectionMemory::saved_comesBackAsItWas_data()
{
    QTest::addColumn<TComSettings>("settings");
    TComSettings factory;
    factory.Port = QStringLiteral("/dev/ttyUSB0");
    factory.BaudRate = 9600;
    QTest::newRow("the scanner's factory rate") << factory;

    TComSettings odd;
    odd.Port = QStringLiteral("ttyS3");
    // 250000 is not among QSerialPort's standard rates, so a load that accepted just those would
    // fail this row.
    odd.BaudRate = 250000;
    odd.DataBits = QSerialPort::Data7;
    odd.Parity = QSerialPort::MarkParity;
    odd.StopBits = QSerialPort::OneAndHalfStop;
    odd.FlowControl.OutCTSFlow = true;
    odd.FlowControl.OutDSRFlow = true;
    odd.FlowControl.ControlDTR = TDTRFlowControl::dtrEnable;
    odd.FlowControl.ControlRTS = TRTSFlowControl::rtsToggle;
    odd.FlowControl.XonXoffOut = true;
    odd.FlowControl.XonXoffIn = true;
    QTest::newRow("every setting changed, a rate off the list") << odd;
}

void TestConnectionMemory::saved_comesBackAsItWas()
{
    QFETCH(TComSettings, settings);
    TStore store;
    SaveConnection(store.Settings, settings);
    // QSettings objects on the same file share their unsaved changes within a process, so no
    // sync() is needed before reading through the second one.
    QSettings reread(store.Settings.fileName(), QSettings::IniFormat);
    const std::optional<TComSettings> loaded = LoadConnection(reread);
    QVERIFY(loaded);
    CompareSettings(*loaded, settings);
}

void TestConnectionMemory::nothingStored_orNoPort_remembersNothing()
{
    TStore store;
    QVERIFY(!LoadConnection(store.Settings));
    // Another part of the program's settings is no connection.
    store.Settings.setValue(QStringLiteral("RigServer/Enabled"), true);
    QVERIFY(!LoadConnection(store.Settings));
    store.Settings.setValue(QStringLiteral("Connection/BaudRate"), 9600);
    // A port made of blanks counts as no port, and the valid baud rate beside it does not rescue
    // the entry.
    store.Settings.setValue(QStringLiteral("Connection/Port"), QStringLiteral("   "));
    QVERIFY(!LoadConnection(store.Settings));
}

void TestConnectionMemory::handEditedValues_fallBackToTheDefaults()
{
    TStore store;
    QSettings& s = store.Settings;
    s.setValue(QStringLiteral("Connection/Port"), QStringLiteral("/dev/ttyUSB1"));
    // The bad values differ in kind: a word where a number belongs, then numbers that name no
    // choice. Parity 1, for instance, falls in the gap between QSerialPort's NoParity (0) and
    // EvenParity (2), so a plain range check would let it through.
    s.setValue(QStringLiteral("Connection/BaudRate"), QStringLiteral("fast"));
    s.setValue(QStringLiteral("Connection/DataBits"), 9);
    s.setValue(QStringLiteral("Connection/Parity"), 1);
    s.setValue(QStringLiteral("Connection/StopBits"), 0);
    s.setValue(QStringLiteral("Connection/ControlDTR"), 7);
    s.setValue(QStringLiteral("Connection/ControlRTS"), -1);
    const std::optional<TComSettings> loaded = LoadConnection(s);
    QVERIFY(loaded);
    // Apart from the port, expected keeps what a default TComSettings holds, so the test follows
    // those defaults if they change.
    TComSettings expected;
    expected.Port = QStringLiteral("/dev/ttyUSB1");
    CompareSettings(*loaded, expected);

    // This one does parse as a number, so the rate has to be checked for its sign too.
    s.setValue(QStringLiteral("Connection/BaudRate"), -9600);
    QCOMPARE(LoadConnection(s)->BaudRate, expected.BaudRate);
}

void TestConnectionMemory::stablePortName_isTheLinkToTheDevice_elseTheNameAsTyped()
{
    QTemporaryDir root;
    const QString device = root.filePath(QStringLiteral("ttyUSB0"));
    const QString other = root.filePath(QStringLiteral("ttyUSB1"));
    for (const QString& path : {device, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("by-id")));
    const QString byId = root.filePath(QStringLiteral("by-id"));
    const QString link = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    // The target is relative to the folder of the link: by-id/../ttyUSB0 is the device file above.
    // Comparing the raw link text with the device path would find no match.
    QVERIFY(QFile::link(QStringLiteral("../ttyUSB0"), link));

    QCOMPARE(StablePortName(device, byId), link);
    QCOMPARE(StablePortName(link, byId), link);
    // Nothing in by-id points to ttyUSB1, so its path comes back unchanged, as does a name such as
    // COM2 that is no path at all.
    QCOMPARE(StablePortName(other, byId), other);
    QCOMPARE(StablePortName(QStringLiteral("COM2"), byId), QStringLiteral("COM2"));
    // A link whose device is unplugged is still the name to remember.
    QVERIFY(QFile::remove(device));
    QCOMPARE(StablePortName(link, byId), link);
}

QTEST_GUILESS_MAIN(TestConnectionMemory)
#include "tst_connectionmemory.moc"
