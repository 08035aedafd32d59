#pragma once

// TRigLinkSource: the rig server's readings taken straight from the link: a tick of "SG", "SQ"
// and "LCD" through the link's queue, a poll interval after the previous tick ended, while the
// server has readers. It stands in for the window's shared poll until the server reads from it.

#include "station/RigSource.h"

#include <QSet>
#include <QTimer>

#include <chrono>

inline constexpr std::chrono::milliseconds RigPollInterval{500};

class TRigLinkSource : public TRigSource {
    Q_OBJECT

public:
    explicit TRigLinkSource(QObject* parent = nullptr);

    // The link to read from; none while there is no link. A new link starts with no reading.
    void SetLink(TBC780XLT* link);

    const TRigReading& Latest() const override { return Reading; }
    std::chrono::milliseconds Period() const override { return RigPollInterval; }
    void AddReader(QObject* reader) override;
    void RemoveReader(QObject* reader) override;
    void RequestTick() override;
    TBC780XLT* Link() const override { return Scanner; }

    // Ticks run since construction, for the benchmark and tests.
    int Ticks() const { return TickCount; }

private:
    void QueueTick();
    void RunTick();

    TBC780XLT* Scanner = nullptr;
    QSet<QObject*> Readers;
    TRigReading Reading;
    QTimer Timer;
    // A tick is on the link's queue or running.
    bool Pending = false;
    int TickCount = 0;
};
