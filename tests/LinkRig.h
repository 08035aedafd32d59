#pragma once

// A link on a real serial port to the simulated scanner, over a pseudo-terminal.

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "scanner/StatusPanel.h"
#include "sim/SimScanner.h"

#include <QStringList>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

// The reply time-out of the tests' links. The unpaced simulator answers within a few
// milliseconds, so a wait that is meant to run out costs little, and a loaded machine or a
// sanitized build still has ample room for every reply that is meant to come. The program's own
// time-out is tested where it is built.
inline constexpr std::chrono::milliseconds TestReplyTimeout{500};

// For a test whose every reply is meant to come, and that asserts what they say or exactly which
// commands were heard: a wait that runs out only when a reply never comes, however late a loaded
// machine lets the simulator answer (it hears a command when its thread next runs).
inline constexpr std::chrono::milliseconds AnsweredReplyTimeout{5000};

// For a test whose simulator holds its replies back until `moment`, or that acts inside a wait
// at that moment: the same room after it.
constexpr std::chrono::milliseconds ReplyTimeoutBeyond(std::chrono::milliseconds moment)
{
    return moment + TestReplyTimeout;
}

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
    explicit LinkRig(std::chrono::milliseconds replyTimeout = TestReplyTimeout)
        : ReplyTimeout(replyTimeout)
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        PointAt(Sim.PortName());
    }

    void PointAt(const QString& device) { SetPortName(&Port, device); }

    // Builds the link ("SI", "VR", "SB") and forgets that traffic.
    TBC780XLT& Connect()
    {
        Link = std::make_unique<TBC780XLT>(&Port, &Panel, ReplyTimeout);
        Sim.ClearReceived();
        Panel.Texts.clear();
        return *Link;
    }

    // Of the links that the rig builds, and that a test builds on the rig's port.
    std::chrono::milliseconds ReplyTimeout;
    sim::SimScanner Sim;
    TComPort Port;
    RecordingPanel Panel;
    std::unique_ptr<TBC780XLT> Link;
};
