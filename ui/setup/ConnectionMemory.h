#pragma once

// The connection that Quillfern remembers between runs: the port's settings of the last pass in
// which the scanner answered, stored under the organisation and application "Quillfern" in the
// desktop's usual place for settings. A USB serial adapter is remembered by its stable name under
// /dev/serial/by-id/ where it has one, the simulator by its entry's name.

#include "scanner/ComPort.h"

#include <QString>

#include <optional>

class QSettings;

// The remembered settings; none on a first start, or when what is stored names no port.
std::optional<TComSettings> LoadConnection(QSettings& settings);
void SaveConnection(QSettings& settings, const TComSettings& port);

// The name that finds this port again after a re-plug: its link in the folder of stable names,
// else the name as it was typed.
QString StablePortName(const QString& port,
                       const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

// Whether the device that the name stands for exists now (the simulator once it runs).
bool PortPresent(const QString& port);
