/*
 * Joins a TBC780XLT link to the simulated scanner for the tests. The constructor points the port
 * at the simulator; a test then prepares the simulator's answers and calls Connect(), which builds
 * the link and empties both records. What a test finds in the simulator's commands and the panel's
 * texts is thus its own doing.
 */
#pragma once

// A link on a real serial port to the simulated scanner, over a pseudo-terminal.

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "scanner/StatusPanel.h"
#include "sim/SimScanner.h"

#include <QStringList>

#include <memory>

class RecordingPanel : public TStatusPanel {
public:
    void SetText(const QString& text) override { Texts.append(text); }
    QStringList Texts;
};

struct LinkRig {
    LinkRig()
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        PointAt(Sim.PortName());
    }

    void PointAt(const QString& device)
    {
        TComSettings settings = Port.Settings();
        settings.Port = device;
        Port.ApplySettings(settings);
    }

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
    // Declared last and so destroyed first, while the port and the panel it was given pointers to
    // still exist.
    std::unique_ptr<TBC780XLT> Link;
};
