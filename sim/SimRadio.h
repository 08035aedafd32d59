#pragma once

// SimRadio: the simulated scanner itself: its memory and scan set, its live state (a scan that
// steps through the active banks, signals that come and go), and its answer to each command,
// found through a table from command prefix to handler.

#include "sim/SimMemory.h"
#include "sim/SimReply.h"
#include "sim/SimScanner.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <random>

namespace sim {

class Radio {
public:
    explicit Radio(Clock::time_point start);

    // The scanner's answer to one command, without its carriage return, with the command's
    // effect on the radio. Commands are case-sensitive, as the scanner's are.
    QByteArray Answer(const QByteArray& command, Clock::time_point heard);

    // Moves the scan and the signal on to now.
    void Advance(Clock::time_point now);
    // When the live state next changes; Clock::time_point::max() while it stands still.
    Clock::time_point NextChange() const;
    void SetLive(bool live, Clock::time_point now);
    int CurrentChannel() const { return Current; }
    // The frequency it is on, in steps of 100 Hz: its channel's, or the one "RF" tuned to.
    quint32 Frequency() const;
    QByteArray ScanBankLetters() const;

    // Content.
    QByteArray ModelName = "BC780XLT";
    int Version1 = 105;
    int Version2 = 200;
    QByteArray Firmware = "1.07";
    std::array<SimChannel, ChannelCount> Channels;
    std::array<QByteArray, BankCount> BankNames;
    std::array<int, BankCount> Priority{};
    std::array<bool, BankCount> Active{};

    // Values pinned for the radio's life instead of the live ones.
    bool SignalPinned = false;
    int PinnedLevel = 0;
    bool SquelchPinned = false;
    bool PinnedSquelch = true;
    bool LinesPinned = false;
    QByteArray PinnedLine1;
    QByteArray PinnedLine2;

private:
    // `argument` is what follows the prefix.
    using Handler = QByteArray (Radio::*)(const QByteArray& argument, Clock::time_point heard);
    // A command that is the prefix alone (Whole) or that begins with it.
    struct Command {
        const char* Prefix;
        bool Whole;
        Handler Handle;
    };
    static const Command Commands[];

    QByteArray Identify(const QByteArray& argument, Clock::time_point heard);
    QByteArray Version(const QByteArray& argument, Clock::time_point heard);
    QByteArray Signal(const QByteArray& argument, Clock::time_point heard);
    QByteArray Squelch(const QByteArray& argument, Clock::time_point heard);
    QByteArray Display(const QByteArray& argument, Clock::time_point heard);
    QByteArray ScanSet(const QByteArray& argument, Clock::time_point heard);
    QByteArray ChangeScanSet(const QByteArray& argument, Clock::time_point heard);
    QByteArray CurrentMemory(const QByteArray& argument, Clock::time_point heard);
    QByteArray TuneMemory(const QByteArray& argument, Clock::time_point heard);
    QByteArray Beep(const QByteArray& argument, Clock::time_point heard);
    QByteArray ChannelText(const QByteArray& argument, Clock::time_point heard);
    QByteArray BankText(const QByteArray& argument, Clock::time_point heard);
    QByteArray PriorityChannel(const QByteArray& argument, Clock::time_point heard);
    QByteArray TuneFrequency(const QByteArray& argument, Clock::time_point heard);
    QByteArray Refuse(const QByteArray& argument, Clock::time_point heard);

    QByteArray MemoryReply(int index) const;
    QByteArray DisplayLine1() const;
    QByteArray DisplayLine2() const;
    QByteArray LcdReply() const;

    bool Scannable(int index) const;
    bool CanScan() const;
    bool Scanning() const { return !Manual && CanScan(); }
    bool Squelched() const { return SquelchPinned ? PinnedSquelch : !Receiving; }
    int SignalLevel() const;
    void StepLive(Clock::time_point t);
    void Tune(int index, Clock::time_point t);
    int Uniform(int low, int high);

    int Current = 0;
    // Set by "RF" until a channel is chosen or the scan goes on.
    std::optional<quint32> Tuned;
    bool Manual = false;
    bool Receiving = false;
    int Level = 0;
    bool Live = true;
    Clock::time_point NextLive;
    Clock::time_point NextLevel;
    Clock::time_point LastTune;
    std::minstd_rand Random{780};
};

} // namespace sim
