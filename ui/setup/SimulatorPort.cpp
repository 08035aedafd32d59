#include "ui/setup/SimulatorPort.h"

#include "sim/SimScanner.h"

#include <QCoreApplication>

#include <memory>

namespace {

std::unique_ptr<sim::SimScanner>& Simulator()
{
    static std::unique_ptr<sim::SimScanner> simulator;
    return simulator;
}

// Stopped while the application still exists, so that its thread ends before Qt goes away.
void StopSimulator()
{
    Simulator().reset();
}

} // namespace

QString SimulatorPortName()
{
    if (!Simulator()) {
        Simulator() = std::make_unique<sim::SimScanner>();
        qAddPostRoutine(StopSimulator);
    }
    return Simulator()->PortName();
}

bool IsSimulatorPort(const QString& port)
{
    return Simulator() && !port.isEmpty() && Simulator()->PortName() == port;
}
