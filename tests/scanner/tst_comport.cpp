// TComPort against a raw pseudo-terminal made here, so that every byte on the line can be checked.

#include "scanner/ComPort.h"
#include "tests/LinkRig.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The test holds the master side and one extra slave descriptor: with it, closing the port does
// not hang up the master, and bytes written before the port opens wait in the slave's queue.
class TPty {
public:
    // Each step can fail without an exception, and a failure leaves Slave at -1 and Path empty. A
    // test therefore has to ask Ready() before it uses the pair.
    TPty()
    {
        // O_NONBLOCK lets Heard() drain the master and return at once when nothing waits. O_NOCTTY
        // keeps the new terminal from becoming the controlling terminal of the test process.
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
            return;
        }
        // On Linux, settings made through the master act on the slave side. Without raw mode the
        // terminal would echo sent bytes back to the master, turn a carriage return into a line
        // feed and hold input until a line ends, so the tests could not compare exact bytes.
        termios tio{};
        ::tcgetattr(Master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(Master, TCSANOW, &tio);
        // ptsname() returns a static buffer that a later call overwrites, so the name is copied
        // into Path here. The slave can be opened only after unlockpt() has succeeded.
        Path = QString::fromLocal8Bit(::ptsname(Master));
        Slave = ::open(::ptsname(Master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~TPty()
    {
        // A test may have hung up already; HangUp() leaves Master at -1, so the descriptor is not
        // closed twice.
        HangUp();
        if (Slave >= 0) {
            ::close(Slave);
        }
    }
    // The object owns two descriptors, and a copy would close them a second time.
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    bool Ready() const { return Master >= 0 && Slave >= 0 && !Path.isEmpty(); }

    // Bytes written to the master become input of the slave. One call has to take them all, as a
    // short write is not continued but reported as a failed comparison.
    void Send(const QByteArray& bytes) const
    {
        QCOMPARE(qint64(::write(Master, bytes.constData(), bytes.size())), qint64(bytes.size()));
    }

    // Everything the port has written so far.
    QByteArray Heard()
    {
        char chunk[256];
        for (;;) {
            const ssize_t n = ::read(Master, chunk, sizeof chunk);
            // Either 0 or -1 ends the loop. On the non-blocking master, -1 is the normal result
            // when nothing is waiting at the moment.
            if (n <= 0) {
                break;
            }
            Received.append(chunk, int(n));
        }
        // The bytes are kept from call to call, so QTRY_COMPARE can ask repeatedly while output
        // trickles in: "S" at the first call and "I\r" at the second give "SI\r" in the end.
        return Received;
    }

    // Terminal settings belong to the device and not to a descriptor, so the test's own slave
    // descriptor shows what the port has set through its own.
    termios SlaveSettings() const
    {
        termios tio{};
        ::tcgetattr(Slave, &tio);
        return tio;
    }

    // As an unplugged adapter: the slave device goes away.
    void HangUp()
    {
        if (Master >= 0) {
            ::close(Master);
            // The value -1 marks the master as closed, for the destructor and for Ready(). Slave
            // stays open until the destructor.
            Master = -1;
        }
    }

    QString Path;

private:
    int Master = -1;
    int Slave = -1;
    QByteArray Received;
};

// Only the name is set. The rest keeps the defaults that defaults_areTheDesignValues() checks, so
// a port opened with this runs at 19200 baud with 8 data bits, no parity and one stop bit.
TComSettings SettingsFor(const QString& path)
{
    TComSettings settings;
    settings.Port = path;
    return settings;
}

// Collects what RxChar() announces, reading exactly the announced count each time.
struct TRxLog {
    QByteArray Data;
    QList<int> Counts;
    // Once true it stays true, so a single short read among many still shows at the end of the
    // test.
    bool ShortRead = false;

    // The handler holds the address of this log, so the log has to stay in place while the port
    // can still announce bytes. Attach before Open() to see whatever opening lets through.
    void Attach(TComPort& port)
    {
        QObject::connect(&port, &TComPort::RxChar, &port, [this, &port](int count) {
            Counts.append(count);
            const QByteArray chunk = port.Read(count);
            ShortRead = ShortRead || chunk.size() != count;
            Data += chunk;
        });
    }
};

} // namespace

// Qt Test runs the private slots, and a slot that has a twin ending in _data runs once for each
// row of that twin. The class has no fields: each test makes its own ports and terminals, so no
// state passes from one test to the next.
class TestComPort : public QObject {
    Q_OBJECT

private slots:
    void defaults_areTheDesignValues();
    void devicePath_data();
    void devicePath();
    void errorText_data();
    void errorText();
    void permissionAdvice_namesAGroupOnlyWhereItMayReadAndWrite_data();
    void permissionAdvice_namesAGroupOnlyWhereItMayReadAndWrite();
    void flowControl_mapsToQt_data();
    void flowControl_mapsToQt();

    void open_appliesLineSettings();
    void applySettings_onOpenPort_takesEffectAtOnce();
    void applySettings_refusedByDevice_raisesAndKeepsSettings();
    void applySettings_newName_reopensOnNewDevice();
    void applySettings_onClosedPort_staysClosed();

    void writeStr_sendsExactBytes();
    void onRxChar_announcesCountAndReadGivesBytes();
    void open_discardsBytesQueuedBeforeOpen();
    void purge_discardsReceivedButUnreadBytes();
    void lineErrors_reachOnErrorOnceAndReadErrorsClears();
    void lineErrors_afterClose_areNotDelivered();
    void writeError_isRaisedByNextOperationOnce();

    void hangUp_closesPortOnceWithoutSpinning();
    void hangUp_thenWrite_raisesGone_inTheTextOfTheHangUp();
    void open_missingDevice_saysItDoesNotExist();
    void open_deviceHeldByAnotherPort_saysInUse();
    void open_staleLockThatQtCannotTakeAway_saysWhatToRemove();
};

void TestComPort::defaults_areTheDesignValues()
{
    // The settings can be read from a port that was never opened, so this test needs no device.
    TComPort port;
    const TComSettings& s = port.Settings();
    QCOMPARE(s.Port, QStringLiteral("COM2"));
    QCOMPARE(s.BaudRate, 19200);
    QCOMPARE(s.DataBits, QSerialPort::Data8);
    QCOMPARE(s.Parity, QSerialPort::NoParity);
    QCOMPARE(s.StopBits, QSerialPort::OneStop);
    QCOMPARE(s.Events, AllComEvents);
    QVERIFY(s.Events.testFlag(TComEvent::evRx80Full));
    QVERIFY(s.FlowControl == TComFlowControl{});
    QCOMPARE(s.FlowControl.ControlDTR, TDTRFlowControl::dtrDisable);
    QCOMPARE(s.FlowControl.ControlRTS, TRTSFlowControl::rtsDisable);
    QVERIFY(!port.Connected());
}

void TestComPort::devicePath_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    // COM names count from 1 and the Linux devices from 0, so the number drops by one: COM1
    // becomes ttyS0 and COM12 becomes ttyS11. The prefix is matched in either case.
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("lower case") << "com2"
                                << "/dev/ttyS1";
    QTest::newRow("two digits") << "COM12"
                                << "/dev/ttyS11";
    // There is no device number below 0, so COM0 is not translated and is taken as an ordinary
    // name under /dev.
    QTest::newRow("COM0 is a name") << "COM0"
                                    << "/dev/COM0";
    // A name that is already a full path passes through unchanged.
    QTest::newRow("pty path") << "/dev/pts/3"
                              << "/dev/pts/3";
    QTest::newRow("any path") << "/tmp/scanner"
                              << "/tmp/scanner";
    QTest::newRow("usb adapter") << "ttyUSB0"
                                 << "/dev/ttyUSB0";
    // The blanks have to go before /dev/ is put in front, or they would become part of the path.
    QTest::newRow("blanks around") << " ttyACM1 "
                                   << "/dev/ttyACM1";
}

void TestComPort::devicePath()
{
    QFETCH(QString, port);
    QFETCH(QString, path);
    QCOMPARE(TComPort::DevicePath(port), path);
}

void TestComPort::errorText_data()
{
    // The detail column stands for the system's own error text. Rows that repeat it in the last
    // column, such as "Broken pipe", demand that the message passes it on to the user.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("says"); // fragments, separated by |
    QTest::newRow("missing") << int(QSerialPort::DeviceNotFoundError) << "No such file"
                             << "does not exist|cable|Setup";
    QTest::newRow("permission") << int(QSerialPort::PermissionError) << "Permission denied"
                                << "permission denied|dialout|log out";
    // An empty detail has to give a complete message too.
    QTest::newRow("busy") << int(QSerialPort::OpenError) << ""
                          << "in use by another program";
    QTest::newRow("gone") << int(QSerialPort::ResourceError) << "Input/output error"
                          << "disappeared|Plug it back in";
    QTest::newRow("write") << int(QSerialPort::WriteError) << "Broken pipe"
                           << "writing to the scanner failed|Broken pipe";
    QTest::newRow("settings") << int(QSerialPort::UnsupportedOperationError) << "Invalid argument"
                              << "does not accept these settings|Invalid argument";
    QTest::newRow("other") << int(QSerialPort::UnknownError) << "Strange failure"
                           << "failed|Strange failure";
}

void TestComPort::errorText()
{
    QFETCH(int, error);
    QFETCH(QString, detail);
    QFETCH(QString, says);
    const auto code = QSerialPort::SerialPortError(error);
    const QString text = TComPort::ErrorText(QStringLiteral("COM3"), code, detail);
    // The name and the device differ, so the message shows both: COM3 with 3 - 1 = 2 gives
    // /dev/ttyS2.
    QVERIFY2(text.contains(QLatin1String("COM3 (/dev/ttyS2)")), qPrintable(text));
    // The fragments may stand anywhere in the text and in any order, so the wording between them
    // can change without touching the table.
    for (const QString& part : says.split(QLatin1Char('|'))) {
        QVERIFY2(text.contains(part), qPrintable(text));
    }
    // Here the name is the path itself, so it must appear once and not again in brackets.
    const QString forPath = TComPort::ErrorText(QStringLiteral("/dev/ttyUSB0"), code, detail);
    QVERIFY2(forPath.startsWith(QLatin1String("Serial port /dev/ttyUSB0")), qPrintable(forPath));
    QVERIFY2(!forPath.contains(QLatin1String("(/dev/ttyUSB0)")), qPrintable(forPath));
}

void TestComPort::permissionAdvice_namesAGroupOnlyWhereItMayReadAndWrite_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("rootGroup");
    QTest::addColumn<bool>("named");
    // The middle octal digit holds the group's rights: 6 is read (4) plus write (2). With 0640 it
    // is 4 and with 0600 it is 0, and joining the group would not help in either case.
    QTest::newRow("group may read and write") << 0660 << false << true;
    QTest::newRow("owner only, as root's 0600 devices") << 0600 << false << false;
    QTest::newRow("group may only read") << 0640 << false << false;
    // The mode alone would allow the group here, yet the advice must not tell a user to join
    // root's group.
    QTest::newRow("root's group") << 0660 << true << false;
}

void TestComPort::permissionAdvice_namesAGroupOnlyWhereItMayReadAndWrite()
{
    QFETCH(int, mode);
    QFETCH(bool, rootGroup);
    QFETCH(bool, named);
    // A file stands for the device: the advice reads only its owner, group and mode.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyUSB9"));
    QFile device(path);
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    const group* other = ::getgrnam("dialout");
    // A plain user may give a file only to a group of his own, so the effective group serves
    // there. Run as root, the test takes dialout where that group exists. The number is copied out
    // here, before getgrgid() below can overwrite the static entry behind the pointer.
    const gid_t gid = rootGroup ? 0 : (::geteuid() == 0 && other ? other->gr_gid : ::getegid());
    // Reached when the process runs with group 0 and has no dialout to use instead. The rows that
    // expect a named group would then be testing root's group.
    if (gid == 0 && !rootGroup) {
        QSKIP("no group other than root's to give the file");
    }
    // An owner of -1 leaves the owner as it is. A plain user outside group 0 cannot set that
    // group, so for him the last row is skipped here.
    if (::chown(path.toLocal8Bit().constData(), uid_t(-1), gid) != 0) {
        QSKIP("the file's group cannot be set here");
    }
    // chmod() sets exactly the mode of the row, whereas the mode the file got at its creation was
    // cut by the umask.
    QVERIFY(::chmod(path.toLocal8Bit().constData(), mode_t(mode)) == 0);
    const group* fileGroup = ::getgrgid(gid);
    // A group without an entry in the group database is expected under its number.
    const QString groupName =
        fileGroup ? QString::fromLocal8Bit(fileGroup->gr_name) : QString::number(gid);

    const QString text = TComPort::ErrorText(path, QSerialPort::PermissionError, {});
    QVERIFY2(text.startsWith(
                 QStringLiteral("Serial port %1 cannot be opened: permission denied.").arg(path)),
             qPrintable(text));
    if (named) {
        // DeviceGroup() and the command in the message have to agree on the same group.
        QCOMPARE(TComPort::DeviceGroup(path), groupName);
        QVERIFY2(text.contains(QStringLiteral("sudo adduser $USER %1").arg(groupName)),
                 qPrintable(text));
    } else {
        // An empty name is the answer for a group that would not help, and the message then must
        // not offer adduser at all.
        QCOMPARE(TComPort::DeviceGroup(path), QString());
        QVERIFY2(!text.contains(QLatin1String("adduser")), qPrintable(text));
        // The file was created by this process and chown() left its owner alone, so the owner to
        // be named is the effective user.
        const passwd* owner = ::getpwuid(::geteuid());
        QVERIFY(owner);
        QVERIFY2(text.contains(QStringLiteral("Only its owner, %1, may open the device")
                                   .arg(QString::fromLocal8Bit(owner->pw_name))),
                 qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("A udev rule is what gives a device its group")),
                 qPrintable(text));
    }
}

void TestComPort::flowControl_mapsToQt_data()
{
    QTest::addColumn<bool>("cts");
    QTest::addColumn<int>("rts");
    QTest::addColumn<bool>("xonOut");
    QTest::addColumn<bool>("xonIn");
    QTest::addColumn<int>("qt");
    // Disabled RTS is the neutral value, so each row that uses it tests the other switches alone.
    const int rtsDisable = int(TRTSFlowControl::rtsDisable);
    QTest::newRow("none") << false << rtsDisable << false << false
                          << int(QSerialPort::NoFlowControl);
    // CTS on output or the RTS handshake is each enough for hardware control; they need not be set
    // together.
    QTest::newRow("cts") << true << rtsDisable << false << false
                         << int(QSerialPort::HardwareControl);
    QTest::newRow("rts handshake") << false << int(TRTSFlowControl::rtsHandshake) << false << false
                                   << int(QSerialPort::HardwareControl);
    // RTS held on is a steady level and not a handshake, so it must not switch hardware control
    // on.
    QTest::newRow("rts held on") << false << int(TRTSFlowControl::rtsEnable) << false << false
                                 << int(QSerialPort::NoFlowControl);
    // Likewise one direction of XON/XOFF is enough for software control, as Qt's value makes no
    // difference between the directions.
    QTest::newRow("xon out") << false << rtsDisable << true << false
                             << int(QSerialPort::SoftwareControl);
    QTest::newRow("xon in") << false << rtsDisable << false << true
                            << int(QSerialPort::SoftwareControl);
}

void TestComPort::flowControl_mapsToQt()
{
    QFETCH(bool, cts);
    QFETCH(int, rts);
    QFETCH(bool, xonOut);
    QFETCH(bool, xonIn);
    QFETCH(int, qt);
    TComFlowControl flow;
    flow.OutCTSFlow = cts;
    // The enum values travel through the table as int and are turned back here.
    flow.ControlRTS = TRTSFlowControl(rts);
    flow.XonXoffOut = xonOut;
    flow.XonXoffIn = xonIn;
    QCOMPARE(int(TComPort::QtFlowControl(flow)), qt);
}

void TestComPort::open_appliesLineSettings()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    // The settings are given while the port is closed, so it is Open() that has to bring them to
    // the device.
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    QVERIFY(port.Connected());
    const termios tio = pty.SlaveSettings();
    QCOMPARE(::cfgetospeed(&tio), speed_t(B19200));
    // CSIZE is a mask over a field of several bits, so the masked value is compared whole; testing
    // for a set bit could not tell the sizes apart.
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    // No parity, one stop bit and no RTS/CTS mean that all three bits are clear.
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
    // With ICANON set, the terminal would hold input back until a line feed, which is not what
    // ends a line from the scanner.
    QCOMPARE(tio.c_lflag & ICANON, tcflag_t(0));
}

void TestComPort::applySettings_onOpenPort_takesEffectAtOnce()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    // Starting from the port's own settings keeps the same device name, so only the line
    // parameters change. A new name would make the port reopen, as
    // applySettings_newName_reopensOnNewDevice() shows.
    TComSettings settings = port.Settings();
    settings.BaudRate = 9600;
    settings.StopBits = QSerialPort::TwoStop;
    settings.FlowControl.OutCTSFlow = true;
    settings.FlowControl.ControlRTS = TRTSFlowControl::rtsHandshake;
    port.ApplySettings(settings);
    QVERIFY(port.Connected());
    termios tio = pty.SlaveSettings();
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(tio.c_cflag & CSTOPB, tcflag_t(CSTOPB));
    // CRTSCTS is the single Linux flag for both directions of the hardware handshake.
    QCOMPARE(tio.c_cflag & CRTSCTS, tcflag_t(CRTSCTS));

    // A fresh value clears the CTS and RTS choices first, so that the second call asks for
    // software control alone.
    settings.FlowControl = TComFlowControl{};
    settings.FlowControl.XonXoffOut = true;
    settings.FlowControl.XonXoffIn = true;
    port.ApplySettings(settings);
    // The structure is a snapshot, so it has to be read again. The old hardware flag must be gone
    // as well as the new ones set.
    tio = pty.SlaveSettings();
    QCOMPARE(tio.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
}

void TestComPort::applySettings_refusedByDevice_raisesAndKeepsSettings()
{
    // A pseudo-terminal takes 8 data bits only.
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    TComSettings settings = port.Settings();
    settings.DataBits = QSerialPort::Data7;
    // It stays empty if nothing is thrown, and the check for the message below then fails.
    QString failure;
    try {
        port.ApplySettings(settings);
    } catch (const EComPortError& error) {
        failure = QString::fromUtf8(error.what());
    }
    QVERIFY2(failure.contains(QLatin1String("does not accept these settings")),
             qPrintable(failure));
    QVERIFY2(failure.contains(pty.Path), qPrintable(failure));
    // The settings kept are the new ones that the device refused, not the last ones it accepted. A
    // caller that wants the old values back has to apply them again.
    QCOMPARE(port.Settings().DataBits, QSerialPort::Data7);
}

void TestComPort::applySettings_newName_reopensOnNewDevice()
{
    TPty first;
    TPty second;
    QVERIFY(first.Ready() && second.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(first.Path));
    port.Open();
    // The new name alone moves the open port to the other device, without Close() or Open() from
    // the caller.
    port.ApplySettings(SettingsFor(second.Path));
    QVERIFY(port.Connected());
    port.WriteStr("SI\r");
    // Writing is asynchronous, so the bytes reach the terminal only as the event loop runs;
    // QTRY_COMPARE runs it while it waits.
    QTRY_COMPARE(second.Heard(), QByteArray("SI\r"));
    // Checked after the bytes have arrived at the second terminal, so a copy sent to the first
    // would have had its chance to show.
    QCOMPARE(first.Heard(), QByteArray());
}

void TestComPort::applySettings_onClosedPort_staysClosed()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    TComSettings settings = SettingsFor(pty.Path);
    settings.BaudRate = 4800;
    port.ApplySettings(settings);
    // On a closed port the settings are only stored. The rate of 4800 reaches the device with the
    // Open() below.
    QVERIFY(!port.Connected());
    QCOMPARE(port.Settings().BaudRate, 4800);
    port.Open();
    const termios tio = pty.SlaveSettings();
    QCOMPARE(::cfgetospeed(&tio), speed_t(B4800));
}

void TestComPort::writeStr_sendsExactBytes()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    // The length is given so that it is plain what goes out: five characters, CR, LF and the bytes
    // 01 and FF make 9. None of them may be translated or dropped on the way.
    const QByteArray bytes("MA001\r\n\x01\xff", 9);
    port.WriteStr(bytes);
    // An empty write is allowed and adds nothing: the terminal hears the 9 bytes and the last
    // carriage return, 10 in all.
    port.WriteStr(QByteArray());
    port.WriteStr("\r");
    QTRY_COMPARE(pty.Heard(), bytes + "\r");
}

void TestComPort::onRxChar_announcesCountAndReadGivesBytes()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    TRxLog log;
    log.Attach(port);
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    // The length is needed because of the zero byte, at which a plain C string would end. The
    // parts are 22 bytes up to the carriage return, 2 control bytes and 4 of "tail", together 28.
    const QByteArray bytes("SI BC780XLT,1.00,2.00\r\x00\x7f"
                           "tail",
                           28);
    pty.Send(bytes);
    // The bytes may arrive in one announcement or in several, so only the joined data is compared,
    // not the number of signals.
    QTRY_COMPARE(log.Data, bytes);
    QVERIFY(!log.ShortRead);
    for (int count : std::as_const(log.Counts)) {
        // The signal must not come without bytes to read.
        QVERIFY(count > 0);
    }
}

void TestComPort::open_discardsBytesQueuedBeforeOpen()
{
    TPty pty;
    QVERIFY(pty.Ready());
    // Sent before the port exists; the extra slave descriptor keeps these bytes queued until
    // Open(), which has to throw them away.
    pty.Send("stale reply\r");
    TComPort port;
    TRxLog log;
    log.Attach(port);
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    pty.Send("fresh\r");
    // Had the old bytes survived, the log would begin with them and could never equal the fresh
    // line.
    QTRY_COMPARE(log.Data, QByteArray("fresh\r"));
}

void TestComPort::purge_discardsReceivedButUnreadBytes()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    QList<int> counts;
    // Announced but not read: the bytes stay in the port's own buffer.
    QObject::connect(&port, &TComPort::RxChar, &port,
                     [&counts](int count) { counts.append(count); });
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    pty.Send("half a li");
    // "half a li" has 9 characters, so the whole text is in the port when Purge() is called.
    QTRY_VERIFY(!counts.isEmpty() && counts.last() == 9);
    port.Purge();
    // Read() may be asked for more than there is and returns what it has: nothing here, and the 4
    // new bytes below.
    QCOMPARE(port.Read(100), QByteArray());
    pty.Send("new\r");
    // Nine bytes left over from before would show in this count or in the read that follows.
    QTRY_COMPARE(counts.last(), 4);
    QCOMPARE(port.Read(100), QByteArray("new\r"));
}

void TestComPort::lineErrors_reachOnErrorOnceAndReadErrorsClears()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    QList<TComErrors> heard;
    QList<TComErrors> read;
    // As the link does: ask for the flags, which clears them.
    QObject::connect(&port, &TComPort::LineErrors, &port, [&](TComErrors errors) {
        heard.append(errors);
        read.append(port.ReadErrors());
    });
    // Reporting an error only notes it; the signal comes later from the event loop. Errors noted
    // before that are joined, so these two calls lead to one signal with all three flags.
    port.SignalLineErrors(TComError::ceFrame);
    port.SignalLineErrors(TComError::ceOverrun | TComError::ceBreak);
    // No event has been processed yet, so a direct emission from SignalLineErrors() would be
    // caught here.
    QVERIFY(heard.isEmpty());
    const TComErrors all = TComError::ceFrame | TComError::ceOverrun | TComError::ceBreak;
    QTRY_COMPARE(heard.size(), 1);
    QCOMPARE(heard.first(), all);
    // ReadErrors() called inside the handler still gives the full set, and it is that call which
    // clears it.
    QCOMPARE(read.first(), all);
    QCOMPARE(port.ReadErrors(), TComErrors());
    // One more pass gives a second signal for the same errors the chance to appear.
    QCoreApplication::processEvents();
    QCOMPARE(heard.size(), 1);

    // After a delivery the cycle starts anew, and the next signal carries its own flag without the
    // three earlier ones.
    port.SignalLineErrors(TComError::ceRxParity);
    QTRY_COMPARE(heard.size(), 2);
    QCOMPARE(heard.last(), TComErrors(TComError::ceRxParity));
}

void TestComPort::lineErrors_afterClose_areNotDelivered()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    int calls = 0;
    QObject::connect(&port, &TComPort::LineErrors, &port, [&calls] { ++calls; });
    port.SignalLineErrors(TComError::ceFrame);
    // Close() comes between the report and its delivery, and has to cancel the waiting signal as
    // well as clear the flags.
    port.Close();
    QCoreApplication::processEvents();
    // The second pass also handles what the first one may have queued.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QCOMPARE(port.ReadErrors(), TComErrors());
}

void TestComPort::writeError_isRaisedByNextOperationOnce()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    // Qt reports a failed asynchronous write through errorOccurred alone. A pseudo-terminal fails
    // writes only by hanging up, so the report is made here as Qt would make it.
    auto* serial = port.findChild<QSerialPort*>();
    // This works because the port's QSerialPort is its child object; the test depends on that
    // ownership.
    QVERIFY(serial);
    emit serial->errorOccurred(QSerialPort::WriteError);
    // A failed write alone does not close the port.
    QVERIFY(port.Connected());
    QString failure;
    try {
        // The stored error is raised in place of this write: the terminal later hears "SQ\r"
        // alone, so "SG\r" was not sent.
        port.WriteStr("SG\r");
    } catch (const EComPortError& error) {
        failure = QString::fromUtf8(error.what());
    }
    QVERIFY2(failure.contains(QLatin1String("writing to the scanner failed")), qPrintable(failure));
    QVERIFY2(failure.contains(pty.Path), qPrintable(failure));
    // Raising the error has used it up, so the next write goes through as usual.
    port.WriteStr("SQ\r");
    QTRY_COMPARE(pty.Heard(), QByteArray("SQ\r"));

    emit serial->errorOccurred(QSerialPort::WriteError);
    // Purge() reports a stored error too, and just once: the call after it must pass.
    QVERIFY_THROWS_EXCEPTION(EComPortError, port.Purge());
    port.Purge();
}

void TestComPort::hangUp_closesPortOnceWithoutSpinning()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    auto* serial = port.findChild<QSerialPort*>();
    QVERIFY(serial);
    int reports = 0;
    // The counter listens to the serial port itself, beside the TComPort, so it sees each report
    // Qt makes, whichever of the two codes is used.
    connect(serial, &QSerialPort::errorOccurred, this, [&reports](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError) {
            ++reports;
        }
    });
    pty.HangUp();
    QTRY_VERIFY(!port.Connected());
    // The count at the moment of closing is the yardstick; a device still being watched would push
    // it up during the passes below.
    const int atClose = reports;
    QVERIFY(atClose >= 1);
    // A device left open after its hang-up wakes the event loop on every pass with another report.
    for (int pass = 0; pass < 50; ++pass) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(reports, atClose);
    QVERIFY(!port.Connected());

    // The device went away: the user was told so when it went, and opening says it again.
    QVERIFY(port.Gone());
    // Gone() outlasts the closing, and Open() then raises the special exception while the device
    // is still away. The call after it tries once more to get the text.
    QVERIFY_THROWS_EXCEPTION(EComPortGone, port.Open());
    const QString failure = OpenFailure(port);
    QVERIFY2(failure.contains(QLatin1String("has gone away")) &&
                 failure.contains(QLatin1String("Plug it back in")),
             qPrintable(failure));
    QVERIFY(!port.Connected());
}

void TestComPort::hangUp_thenWrite_raisesGone_inTheTextOfTheHangUp()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    port.Open();
    // No event is processed between this and the write, so the port still counts as open when
    // WriteStr() is called.
    pty.HangUp();
    // The write is how the port learns of the hang-up: it says so in the one text of a device
    // that went away, which the user is shown once.
    QString failure;
    try {
        port.WriteStr("SI\r");
    } catch (const EComPortGone& error) {
        // Only EComPortGone is caught, so a plain EComPortError would escape and fail the test.
        failure = QString::fromUtf8(error.what());
    }
    // Without the system's own text for the failure, which says nothing to the user.
    QCOMPARE(failure, QStringLiteral("Serial port %1 has gone away: the device was unplugged or "
                                     "switched off. Plug it back in; Quillfern opens it again by "
                                     "itself when it is back.")
                          .arg(pty.Path));
    QVERIFY(port.Gone());
    QVERIFY(!port.Connected());
}

void TestComPort::open_missingDevice_saysItDoesNotExist()
{
    TComPort port;
    // A name without a slash is looked up under /dev, so the message shows both the name and the
    // path.
    port.ApplySettings(SettingsFor(QStringLiteral("ttyQuillfernMissing")));
    const QString failure = OpenFailure(port);
    QVERIFY2(failure.contains(QLatin1String("ttyQuillfernMissing (/dev/ttyQuillfernMissing)")),
             qPrintable(failure));
    QVERIFY2(failure.contains(QLatin1String("does not exist")), qPrintable(failure));
    QVERIFY(!port.Connected());
}

void TestComPort::open_deviceHeldByAnotherPort_saysInUse()
{
    TPty pty;
    QVERIFY(pty.Ready());
    TComPort holder;
    holder.ApplySettings(SettingsFor(pty.Path));
    // Both ports live in this process, and the lock has to hold between them all the same. That is
    // why the process number expected in the message is the test's own.
    holder.Open();
    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    const QString failure = OpenFailure(port);
    QVERIFY2(failure.contains(QLatin1String("in use by another program")), qPrintable(failure));
    // Said at start-up, which then ends: Setup comes only with the next start.
    QVERIFY2(failure.endsWith(QLatin1String("Close that program, then start Quillfern again.")),
             qPrintable(failure));
    // The holder's lock file names it.
    QVERIFY2(
        failure.contains(QStringLiteral("process %1)").arg(QCoreApplication::applicationPid())),
        qPrintable(failure));
    QVERIFY(!port.Connected());
    // Closing the holder frees the device, and the port that was refused can open it without being
    // set up again.
    holder.Close();
    port.Open();
    QVERIFY(port.Connected());
}

void TestComPort::open_staleLockThatQtCannotTakeAway_saysWhatToRemove()
{
    TPty pty;
    QVERIFY(pty.Ready());
    // No process has the number pid_max: the program that wrote the lock has ended.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    QVERIFY(pidMax.open(QIODevice::ReadOnly));
    // Process numbers stay below pid_max, so this one can never be in use. The line feed at the
    // end of the file is cut off.
    const QByteArray gone = pidMax.readAll().trimmed();
    const QString lockPath = TComPort::LockFilePath(pty.Path);
    QVERIFY(!lockPath.isEmpty());
    // A lock already there would belong to something else, and the test must not overwrite it.
    QVERIFY(!QFile::exists(lockPath));
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // A lock file holds the process number right-justified to 10 places and a line feed: 4194304
    // is written as three blanks and seven digits.
    lock.write(gone.rightJustified(10, ' ') + '\n');
    // The port reads the file through a descriptor of its own, so the text has to leave this
    // object's buffer first.
    lock.flush();
    // Qt takes a stale lock away when it may. This one it may not, as a user may not remove a
    // root-owned one in /run/lock: the test holds a lock on the file itself.
    QVERIFY(::flock(lock.handle(), LOCK_EX) == 0);

    TComPort port;
    port.ApplySettings(SettingsFor(pty.Path));
    const QString failure = OpenFailure(port);
    // %1 stands twice in the pattern and both places get the path, so the command to remove the
    // file is checked in full.
    QVERIFY2(failure.contains(QStringLiteral("its lock file %1 was left by a program that has "
                                             "ended (process %2). Remove that file (sudo rm %1)")
                                  .arg(lockPath, QString::fromLatin1(gone))),
             qPrintable(failure));
    // The holder has ended, so advice to close another program would lead the user astray.
    QVERIFY2(!failure.contains(QLatin1String("in use")), qPrintable(failure));
    QVERIFY(!port.Connected());

    // Once Qt may take the stale lock away, the port just opens.
    ::flock(lock.handle(), LOCK_UN);
    lock.close();
    port.Open();
    QVERIFY(port.Connected());
    port.Close();
    // Clears away whatever may be left of the lock; if the file is already gone, remove() merely
    // returns false.
    QFile::remove(lockPath);
}

// Runs the tests under a QCoreApplication, which gives the ports their event loop without needing
// a display.
QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
