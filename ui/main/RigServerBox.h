#pragma once

// TRigServerBox: the network rig server's group on General Config: on or off, which addresses
// and port, whether other programs may tune the scanner, and what the server is doing. The
// user's choices are remembered; a choice made on the command line holds for the run alone.

#include "station/RigSettings.h"

#include <QGroupBox>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class TRigServer;

class TRigServerBox : public QGroupBox {
    Q_OBJECT

public:
    TRigServerBox(TRigServer* server, QWidget* parent = nullptr);

    // For this run only: listen here (instead of the remembered choice) and allow tuning.
    void SetRunChoice(const std::optional<TRigEndpoint>& endpoint, bool allowTuning);
    // Starts or stops the server as chosen; the window calls it once the link is there.
    void Apply();

    QCheckBox* EnabledCheck = nullptr;
    QComboBox* AddressChoice = nullptr;
    QSpinBox* PortEdit = nullptr;
    QCheckBox* TuningCheck = nullptr;
    QLabel* StateLabel = nullptr;

private:
    void UserChanged();
    void ShowChoice();
    void ShowState();

    TRigServer* Server = nullptr;
    TRigServerSettings Choice;
    std::optional<TRigEndpoint> RunEndpoint;
    bool Applied = false;
};
