#pragma once

// The serial port's "Setup" dialog: the six port settings as drop-down lists. "OK" applies all
// six at once to the port; "Cancel" leaves the port as it was.

#include "scanner/ComPort.h"

#include <QDialog>

class QComboBox;

class TComSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit TComSetupDialog(TComPort* port, QWidget* parent = nullptr);

    // Runs the dialog modally. On "OK" the choices are applied after it has closed, so a failure
    // to apply them (EComPortError) reaches the caller. Returns whether "OK" was pressed.
    static bool Execute(TComPort* port, QWidget* parent = nullptr);

    // The port's settings with the six choices made; choosing "Simulator" starts it.
    TComSettings Choice() const;

private:
    TComPort* Port = nullptr;
    QComboBox* PortCombo = nullptr;
    QComboBox* BaudCombo = nullptr;
    QComboBox* DataBitsCombo = nullptr;
    QComboBox* StopBitsCombo = nullptr;
    QComboBox* ParityCombo = nullptr;
    QComboBox* FlowControlCombo = nullptr;
};
