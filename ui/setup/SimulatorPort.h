#pragma once

// The "Simulator" entry of the Setup dialog: one simulated scanner in this process, started on
// first use and kept until the application ends.

#include <QString>

// The simulated scanner's device, starting the simulator on first use.
QString SimulatorPortName();
// Whether this port name is the running simulator's device.
bool IsSimulatorPort(const QString& port);
