#pragma once

// The serial port's "Setup" dialog: the six port settings as drop-down lists. "OK" applies all
// six at once to the port; "Cancel" leaves the port as it was. The "Port" list names each serial
// device the system has; "Detect" looks for the scanner on the chosen port and selects the rate
// that answered; the other USB serial adapters are searched only when the user asks and confirms
// it, since opening a port can disturb the equipment on it. A hint above the lists says why the
// dialog came back when the scanner did not answer. "OK" is the default button, so that Enter
// connects; when the remembered port is not present, the dialog says so and Enter runs Detect.

#include "scanner/ComPort.h"
#include "scanner/ScannerProbe.h"
#include "scanner/SerialPorts.h"

#include <QDialog>

#include <chrono>
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// Where the port's settings came from: the program's defaults or the user's last choice, or what
// Quillfern remembered from an earlier run.
enum class TPortOrigin { AsSet, Remembered };

class TComSetupDialog : public QDialog {
    Q_OBJECT

public:
    using TPortSource = std::function<QList<TPortEntry>()>;

    // Detect's patient tries wait replyWait for an answer, as the link that connects will.
    explicit TComSetupDialog(TComPort* port, QWidget* parent = nullptr, const QString& hint = {},
                             std::chrono::milliseconds replyWait = ReplyTimeoutDefault,
                             TPortOrigin origin = TPortOrigin::AsSet);

    // Runs the dialog modally. On "OK" the choices are applied after it has closed, so a failure
    // to apply them (EComPortError) reaches the caller. Returns whether "OK" was pressed.
    static bool Execute(TComPort* port, QWidget* parent = nullptr, const QString& hint = {},
                        std::chrono::milliseconds replyWait = ReplyTimeoutDefault,
                        TPortOrigin origin = TPortOrigin::AsSet);

    // The hint for the next pass when the scanner did not answer with these settings.
    static QString NoAnswerHint(const TComSettings& settings);

    // Test seam: the ports that the dialog lists instead of the system's; empty: the system's.
    static void SetPortSource(TPortSource source);

    // The port's settings with the six choices made; choosing "Simulator" starts it.
    TComSettings Choice() const;

    // Whether "Detect" is looking for the scanner.
    bool Detecting() const { return Probe.Running(); }

    // Closing the dialog stops a running search first.
    void done(int result) override;

private:
    void DetectButtonClick();
    // Looks for the scanner on the chosen port; where that port cannot be tried at all, offers
    // the other adapters at once.
    void RunDetect();
    // The other adapters, after the user has confirmed that they may be opened.
    void SearchOthersButtonClick();
    // Looks for the scanner on these ports, showing its progress, until it answers, every rate
    // has been tried, or "Stop" is pressed; then selects what answered or says what to check.
    void Search(const QStringList& ports);
    // The USB serial adapters other than the chosen port: the built-in ports may hold other
    // equipment, and the simulator is tried only when chosen.
    QList<TPortEntry> OtherAdapters() const;
    bool ConfirmSearch(const QList<TPortEntry>& adapters);
    // The port name that the "Port" box stands for: a listed entry's path, the simulator's
    // device (starting it), or the text typed.
    QString ChosenPort() const;
    // A port as the user knows it: the device of a listed entry, "Simulator", or the name typed.
    QString ShownName(const QString& port) const;
    void SetStatus(const QString& text);
    void ShowStartOfPort();
    void SetDetecting(bool detecting);
    void ShowFound(const TProbeFound& found);
    QString NothingFoundText(const QList<qint32>& rates) const;

    TComPort* Port = nullptr;
    QList<TPortEntry> Ports;
    QLabel* HintLabel = nullptr;
    QComboBox* PortCombo = nullptr;
    QComboBox* BaudCombo = nullptr;
    QComboBox* DataBitsCombo = nullptr;
    QComboBox* StopBitsCombo = nullptr;
    QComboBox* ParityCombo = nullptr;
    QComboBox* FlowControlCombo = nullptr;
    QPushButton* DetectButton = nullptr;
    QPushButton* SearchOthersButton = nullptr;
    QProgressBar* DetectProgress = nullptr;
    QLabel* DetectStatus = nullptr;
    QPushButton* OkButton = nullptr;
    TScannerProbe Probe;
    // Whether the last search found the scanner.
    bool Found = false;
};
