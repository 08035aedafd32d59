#pragma once

// SimFaults: what answers each heard command: the radio's own reply, a reply that a test
// scripted, or a fault that a test armed (silence, a refusal, stray bytes ahead of a reply, a
// held-back reply, line noise at a rate the scanner does not take, another device on the line).
// Every fault is off by default.

#include "sim/SimRadio.h"
#include "sim/SimReply.h"

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <random>

namespace sim {

// Random bytes from low to high, never a carriage return: garbage that ends no line.
QByteArray Garbage(std::minstd_rand& random, int count, quint8 low = 0x00, quint8 high = 0xff);

class Faults {
public:
    Reply Respond(const QByteArray& command, Clock::time_point heard, int lineRate, Radio& radio);

    void SetStrayLine(int everyNth, const QByteArray& text);
    void SetStrayBytes(int everyNth, int count);

    bool Silent = false;
    QHash<QByteArray, QByteArray> Scripted;
    int AcceptedRate = 0; // 0 takes any rate
    QByteArray Refusal;
    QByteArray HeldCommand;
    std::chrono::milliseconds HeldDelay{0};
    // A stray line ahead of each reply to a command.
    QHash<QByteArray, QByteArray> StrayBefore;
    // Another device answers instead of the scanner: "SI" with this model, or nothing at all
    // without one.
    bool Another = false;
    QByteArray AnotherModel;

private:
    QByteArray Noise(int lineRate);

    int StrayLineEvery = 0;
    int StrayLineCount = 0;
    QByteArray StrayText;
    int StrayBytesEvery = 0;
    int StrayBytesCount = 0;
    int StrayByteTotal = 0;
    std::minstd_rand Random{1780};
};

} // namespace sim
