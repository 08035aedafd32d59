#pragma once

// A link on a real serial port to the simulated scanner, over a pseudo-terminal.

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "scanner/StatusPanel.h"
#include "sim/SimScanner.h"

#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

inline void SetPortName(TComPort* port, const QString& name)
{
    TComSettings settings = port->Settings();
    settings.Port = name;
    port->ApplySettings(settings);
}

// The text with which opening the port fails, or empty when it opens.
inline QString OpenFailure(TComPort& port)
{
    try {
        port.Open();
    } catch (const EComPortError& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// Sends a known command on a port of its own and waits for the simulator's record of it, so that
// everything sent before has been heard. Returns the commands before it.
inline QList<QByteArray> HeardBefore(sim::SimScanner& sim)
{
    TComPort port;
    SetPortName(&port, sim.PortName());
    port.Open();
    port.WriteStr("VR\r");
    const bool fenced = QTest::qWaitFor(
        [&sim] { return !sim.Commands().isEmpty() && sim.Commands().last() == "VR"; }, 3000);
    if (!fenced) {
        return {"(the fence was never heard)"};
    }
    QList<QByteArray> commands = sim.Commands();
    commands.removeLast();
    return commands;
}

// Whether anything still listens to the port's notifications. Asking disconnects it.
inline bool StillListened(TComPort& port)
{
    const bool rx = QObject::disconnect(&port, &TComPort::RxChar, nullptr, nullptr);
    const bool errors = QObject::disconnect(&port, &TComPort::LineErrors, nullptr, nullptr);
    const bool broken = QObject::disconnect(&port, &TComPort::Broken, nullptr, nullptr);
    return rx || errors || broken;
}

inline QList<QByteArray> Repeated(const QByteArray& command, int times)
{
    return QList<QByteArray>(times, command);
}

class RecordingPanel : public TStatusPanel {
public:
    void SetText(const QString& text) override
    {
        Texts.append(text);
        if (OnText) {
            OnText(text);
        }
    }
    QStringList Texts;
    std::function<void(const QString&)> OnText;
};

// Declare before any page that uses the link, so that the link outlives it.
struct LinkRig {
    LinkRig()
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        PointAt(Sim.PortName());
    }

    void PointAt(const QString& device) { SetPortName(&Port, device); }

    // Builds the link ("SI", "VR", "SB") and forgets that traffic.
    TBC780XLT& Connect()
    {
        Link = std::make_unique<TBC780XLT>(&Port, &Panel);
        Sim.ClearReceived();
        Panel.Texts.clear();
        return *Link;
    }

    sim::SimScanner Sim;
    TComPort Port;
    RecordingPanel Panel;
    std::unique_ptr<TBC780XLT> Link;
};
