#pragma once

// TComPort: the serial port that the scanner link talks through, a thin layer on QSerialPort.
//
// All of it lives on the user-interface thread. QSerialPort delivers its events through the
// event loop, so RxChar() and LineErrors() are only emitted while that thread handles events (in
// the main loop, a modal dialog, or the link's reply wait). A listener must not raise: nothing may
// unwind through Qt's signal delivery.
//
// Every QSerialPort error goes through one switch (HandlePortError): some are ignored, a hang-up
// closes the port once and tells the user once, and a failed or stalled write is kept and raised
// from the next operation. Failures reach callers as EComPortError, whose text names the port and
// says what to do. Broken() lets a waiting exchange end at once when the device goes away or
// stops taking data.

#include <QFlags>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

class EComPortError : public std::runtime_error {
public:
    explicit EComPortError(const QString& message,
                           QSerialPort::SerialPortError error = QSerialPort::UnknownError);
    // What failed, for a caller that words it in its own way (the Detect summary).
    QSerialPort::SerialPortError Error() const { return Cause; }

private:
    QSerialPort::SerialPortError Cause = QSerialPort::UnknownError;
};

// The device went away while open (unplugged, switched off) and is not back yet. The user was
// told when it went; callers that poll carry on quietly until it comes back.
class EComPortGone : public EComPortError {
public:
    explicit EComPortGone(const QString& message);
};

// A write gets this long, and this much more per character, before it counts as failed.
inline constexpr std::chrono::milliseconds WriteTimeoutBase{1000};
inline constexpr std::chrono::milliseconds WriteTimeoutPerCharacter{100};

// Line errors that a serial device can report.
enum class TComError {
    ceFrame = 0x01,
    ceRxParity = 0x02,
    ceOverrun = 0x04,
    ceBreak = 0x08,
    ceRxOver = 0x10,
    ceTxFull = 0x20,
};
Q_DECLARE_FLAGS(TComErrors, TComError)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComErrors)

// Device events the port is asked to watch. Kept as a setting: Qt delivers what the link needs.
enum class TComEvent {
    evRxChar = 0x001,
    evTxEmpty = 0x002,
    evRxFlag = 0x004,
    evRing = 0x008,
    evBreak = 0x010,
    evCTS = 0x020,
    evDSR = 0x040,
    evError = 0x080,
    evRLSD = 0x100,
    evRx80Full = 0x200,
};
Q_DECLARE_FLAGS(TComEvents, TComEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComEvents)
inline constexpr TComEvents AllComEvents{0x3ff};

enum class TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

struct TComFlowControl {
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;

    bool operator==(const TComFlowControl& other) const;
    bool operator!=(const TComFlowControl& other) const { return !(*this == other); }
};

// The defaults are the main window's design values: COM2, 19200 8N1, no flow control.
struct TComSettings {
    QString Port = QStringLiteral("COM2");
    qint32 BaudRate = 19200;
    QSerialPort::DataBits DataBits = QSerialPort::Data8;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;
    TComEvents Events = AllComEvents;
    TComFlowControl FlowControl;
};

// A device's lock file, as Qt and the programs of the uucp tradition write it: the holder's
// process number on its first line.
struct TDeviceLock {
    QString File;
    // 0 when the file names no process.
    qint64 Pid = 0;
    bool Running = false;
    // The running holder's name, where the system tells it.
    QString Program;

    // Left by a program that has ended.
    bool Stale() const { return Pid > 0 && !Running; }
    // " (minicom, process 1234)" for a running holder; empty otherwise.
    QString Holder() const;
};

class QTimer;

class TComPort : public QObject {
    Q_OBJECT

public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    const TComSettings& Settings() const { return CurrentSettings; }
    // Applies new settings at once: an open port whose name changed is reopened on the new
    // device, changed line settings take effect immediately. Raises EComPortError.
    void ApplySettings(const TComSettings& settings);

    // "COMn" names the n-th serial port (/dev/ttyS(n-1)); a path is taken as it is; any other
    // name is looked for under /dev.
    static QString DevicePath(const QString& port);

    bool Connected() const;
    void Open();
    void Close();
    // Queues all bytes and starts writing them; does not wait for the line to drain.
    void WriteStr(const QByteArray& text);
    // The next count received characters (fewer if fewer have arrived).
    QByteArray Read(int count);
    // Discards everything in the receive and transmit queues.
    void Purge();
    // The line errors noted since the last call; asking clears them.
    TComErrors ReadErrors();
    // Raises the failure kept from the device's notifications (a failed or stalled write).
    void CheckFailure();
    // Whether the device went away while open and has not been opened again since.
    bool Gone() const { return !GoneText.isEmpty(); }
    // Raises the hang-up of a device that went away while open, as its user was told of it.
    void CheckGone() const;
    // A quiet port tells nobody of a hang-up but through Broken() and Gone(): a port that the
    // scanner search tries on its own says so in its summary, not in a box of its own.
    void SetQuiet(bool quiet) { Quiet = quiet; }

    // Test seam: Qt reports no framing, parity or break errors, so a test notes them here; they
    // reach LineErrors() through the event loop like a device's would.
    void SignalLineErrors(TComErrors errors);

    // The user-facing text for a failure on this port: what failed and what to do. OpenError
    // stands for a device that another program holds open, or whose lock file one left behind.
    static QString ErrorText(const QString& port, QSerialPort::SerialPortError error,
                             const QString& detail);
    // The group whose members may read and write the device file: dialout on Debian, uucp on
    // some other systems. Empty when no group may, or only root's, which no user should join;
    // dialout when the file cannot be examined.
    static QString DeviceGroup(const QString& path);
    // What a user who may not open the device can do about it, in whole sentences: the group to
    // join, or, when no group may open it, what a udev rule is for.
    static QString PermissionAdvice(const QString& path);
    // The lock file that Qt's serial port takes for this device, as it looks for one.
    static QString LockFilePath(const QString& path);
    // That lock file, when there is one.
    static std::optional<TDeviceLock> DeviceLock(const QString& path);
    // Hardware handshake when CTS or RTS is set to it, XON/XOFF when either direction uses it.
    static QSerialPort::FlowControl QtFlowControl(const TComFlowControl& flow);

signals:
    // This many received characters wait to be read (more than 0).
    void RxChar(int count);
    // Line errors occurred (framing, parity, overrun, break and the like); ReadErrors() clears
    // them.
    void LineErrors(TComErrors errors);
    // The device went away or a write stalled: a wait for the scanner can end now.
    void Broken();

private:
    void HandleReadyRead();
    void DeliverLineErrors();
    void HandlePortError(QSerialPort::SerialPortError error);
    void ApplyLineSettings();
    void ApplyModemLines();
    void CloseDevice();
    void DeviceGone();
    bool HungUp() const;
    qint64 UnsentBytes() const;
    void WriteTimedOut();
    void RaisePendingFailure();
    [[noreturn]] void Raise(QSerialPort::SerialPortError error) const;

    QSerialPort* Serial = nullptr;
    TComSettings CurrentSettings;
    TComErrors PendingLineErrors;
    QString PendingFailure;
    // Set from a hang-up until the device opens again.
    QString GoneText;
    QTimer* WriteTimer = nullptr;
    // Set while the device is being closed: Qt reports the errors of closing a hung-up device
    // from inside close().
    bool Closing = false;
    bool Quiet = false;
};
