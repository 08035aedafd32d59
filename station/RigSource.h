#pragma once

// TRigSource: what the network rig server needs of the scanner's one poll. The poll's latest
// reading with its time, becoming one of its readers (it runs while it has any), asking for a
// reading at the next tick, and the link for the one-off exchanges of tuning.

#include "scanner/BC780XLTData.h"

#include <QObject>

#include <chrono>
#include <optional>

class TBC780XLT;

using TRigClock = std::chrono::steady_clock;

// One tick of the poll: "SG", "SQ" and "LCD".
struct TRigReading {
    enum class TState {
        None,     // no tick yet
        Answered, // the scanner answered
        Silent,   // it did not answer
        PortGone, // its port failed or went away
    };
    TState State = TState::None;
    // When the reading was complete.
    TRigClock::time_point Time;
    int Level = 0;
    bool Squelched = true;
    // The frequency of the "SG" reply's "F" part, in steps of 100 Hz.
    std::optional<quint32> Frequency;
    TLCD Lcd;
};

class TRigSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const TRigReading& Latest() const = 0;
    // A reading older than this is no longer the scanner's state.
    virtual std::chrono::milliseconds Period() const = 0;
    // The poll runs while it has at least one reader.
    virtual void AddReader(QObject* reader) = 0;
    virtual void RemoveReader(QObject* reader) = 0;
    // A reading at the next tick, with no wait between ticks; never a tick nested in another.
    virtual void RequestTick() = 0;
    // The link's queue for one-off exchanges; none while there is no link.
    virtual TBC780XLT* Link() const = 0;

signals:
    void ReadingArrived();
};
