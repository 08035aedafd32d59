// SimScanner: the simulated scanner's public face. Each member takes the one lock and hands on
// to the radio (content and live state), the faults (what answers a command) or the wire (the
// pty and its pacing).

#include "sim/SimScanner.h"

#include "sim/SimFaults.h"
#include "sim/SimMemory.h"
#include "sim/SimRadio.h"
#include "sim/SimText.h"
#include "sim/SimWire.h"

#include <algorithm>
#include <mutex>

namespace sim {

using std::chrono::milliseconds;

// Ties the parts together: the line calls back through Responder to move the radio on and to get
// replies. Those calls come with Lock already held, so the overrides must not take it; a
// std::mutex locked twice by one thread does not work.
struct SimScanner::State final : Responder {
    explicit State(Clock::time_point start) : Scanner(start), Line(Lock, *this, start)
    {
        // Started in the body, when all members exist, because the line's thread may call back at
        // once.
        Line.Start();
    }
    // The line stops before any member is destroyed and while the overrides can still be called.
    ~State() override { Line.Stop(); }

    void Advance(Clock::time_point now) override { Scanner.Advance(now); }
    Clock::time_point NextChange() const override { return Scanner.NextChange(); }
    Reply Respond(const QByteArray& command, Clock::time_point heard, int lineRate) override
    {
        // The faults get each command first, with the radio at hand, so they decide whether the
        // radio answers it and whether it takes effect.
        return Armed.Respond(command, heard, lineRate, Scanner);
    }

    // Declared first and so destroyed last; Line, which works with the lock and the other members,
    // is declared last and goes first.
    mutable std::mutex Lock;
    Radio Scanner;
    Faults Armed;
    Wire Line;
};

SimScanner::SimScanner() : D(std::make_unique<State>(Clock::now())) {}

// Defaulted here because the unique_ptr can delete State only where that type is complete.
SimScanner::~SimScanner() = default;

QString SimScanner::PortName() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // The result is made before the guard lets go, so the line's thread cannot change the name
    // halfway.
    return D->Line.PortName();
}

QString SimScanner::StablePath() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Line.StablePath();
}

void SimScanner::SetLatency(milliseconds latency)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.SetLatency(latency);
}

void SimScanner::SetBaudRate(int baud)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.SetBaudRate(baud);
}

void SimScanner::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Armed.Silent = silent;
}

void SimScanner::SetReply(const QByteArray& command, const QByteArray& rawReply)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // An empty reply is stored as well and means that nothing answers; ClearReplies is what brings
    // back the scanner's own replies.
    D->Armed.Scripted.insert(command, rawReply);
}

void SimScanner::ClearReplies()
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Armed.Scripted.clear();
}

void SimScanner::SetSplit(const QList<int>& cuts, milliseconds pause)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.SetSplit(cuts, pause);
}

void SimScanner::SendRaw(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.SendRaw(bytes);
}

void SimScanner::HangUp()
{
    // A unique_lock rather than a lock_guard, since HangUp takes the lock object itself, which
    // lets it release the lock and take it again.
    std::unique_lock<std::mutex> lock(D->Lock);
    D->Line.HangUp(lock);
}

void SimScanner::Replug()
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // Replug tells whether it plugged a new pty in. While the line is up it does not, and then the
    // device that answers must stay the same.
    if (D->Line.Replug()) {
        D->Armed.Another = false;
    }
}

void SimScanner::ReplugAnother(const QByteArray& model)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    if (D->Line.Replug()) {
        D->Armed.Another = true;
        D->Armed.AnotherModel = model;
    }
}

void SimScanner::SetAcceptedRate(int baud)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // A negative rate counts as 0, which accepts any rate.
    D->Armed.AcceptedRate = std::max(baud, 0);
}

int SimScanner::LineRate() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Line.LineRate();
}

void SimScanner::SetStrayLine(int everyNth, const QByteArray& text)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Armed.SetStrayLine(everyNth, text);
}

void SimScanner::SetStrayBefore(const QByteArray& command, const QByteArray& line)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // Here an empty line removes the entry, whereas SetReply keeps an empty reply.
    if (line.isEmpty()) {
        D->Armed.StrayBefore.remove(command);
    } else {
        D->Armed.StrayBefore.insert(command, line);
    }
}

void SimScanner::SetStrayBytes(int everyNth, int count)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Armed.SetStrayBytes(everyNth, count);
}

void SimScanner::SetHeldReply(const QByteArray& command, milliseconds delay)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // There is one held command at a time: a second call replaces the first, also for a different
    // command. A negative delay counts as 0.
    D->Armed.HeldCommand = command;
    D->Armed.HeldDelay = std::max(delay, milliseconds(0));
}

void SimScanner::SetRefusal(const QByteArray& answer)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Armed.Refusal = answer;
}

void SimScanner::SetBabble(int bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.SetBabble(bytesPerSecond);
}

void SimScanner::SetStalled(bool stalled)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.SetStalled(stalled);
}

void SimScanner::SetModel(const QByteArray& name, int version1, int version2,
                          const QByteArray& firmware)
{
    // All four values change under one lock, so an "SI" reply never mixes the old model with the
    // new.
    std::lock_guard<std::mutex> lock(D->Lock);
    Radio& radio = D->Scanner;
    radio.ModelName = name;
    radio.Version1 = version1;
    radio.Version2 = version2;
    radio.Firmware = firmware;
}

void SimScanner::SetChannel(int index, const SimChannel& channel)
{
    if (index < 0 || index >= ChannelCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    SimChannel& stored = D->Scanner.Channels[std::size_t(index)];
    stored = channel;
    // The whole channel is copied first and these two fields are then cut to what the replies can
    // show; in the other order the copy would undo the cuts. A frequency of 100000000 is kept as
    // 99999999.
    stored.Frequency = std::min(channel.Frequency, MaxFrequency);
    stored.Text = channel.Text.left(TextWidth);
}

SimChannel SimScanner::Channel(int index) const
{
    if (index < 0 || index >= ChannelCount) {
        // An index out of range gives a channel with default values, which looks the same as an
        // empty one.
        return {};
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Scanner.Channels[std::size_t(index)];
}

void SimScanner::SetBankName(int bank, const QByteArray& name)
{
    if (bank < 0 || bank >= BankCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scanner.BankNames[std::size_t(bank)] = name.left(TextWidth);
}

void SimScanner::SetPriority(int bank, int channelIndex)
{
    if (bank < 0 || bank >= BankCount || channelIndex < 0 || channelIndex >= ChannelCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scanner.Priority[std::size_t(bank)] = channelIndex;
}

// Replaces the whole set. Letters that name no bank are skipped here, while the "SB" command
// refuses all of its letters for one bad one. With no valid letter, no bank is active and a live
// scanner stays on its channel.
void SimScanner::SetScanBanks(const QByteArray& letters)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    std::array<bool, BankCount>& active = D->Scanner.Active;
    active = {};
    for (const char letter : letters) {
        const int bank = ParseBank(QByteArray(1, letter));
        if (bank >= 0) {
            active[std::size_t(bank)] = true;
        }
    }
}

QByteArray SimScanner::ScanBanks() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Scanner.ScanBankLetters();
}

int SimScanner::CurrentChannel() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // Reading does not move the scan; this is the channel as the last Advance or command left it.
    return D->Scanner.CurrentChannel();
}

quint32 SimScanner::Frequency() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Scanner.Frequency();
}

// Nothing takes the pin off again. The squelch is pinned separately, and the scan goes on with its
// own signals underneath, so pinning a level does not hold the scanner on a channel.
void SimScanner::SetSignal(int level)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scanner.SignalPinned = true;
    D->Scanner.PinnedLevel = level;
}

void SimScanner::SetSquelched(bool squelched)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scanner.SquelchPinned = true;
    D->Scanner.PinnedSquelch = squelched;
}

void SimScanner::SetLcdLines(const QByteArray& line1, const QByteArray& line2)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scanner.LinesPinned = true;
    // Stored at full length; Radio fits them to the display width each time it shows them.
    D->Scanner.PinnedLine1 = line1;
    D->Scanner.PinnedLine2 = line2;
}

void SimScanner::SetLive(bool live)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // The time is read after the lock is taken, so a wait for the lock does not make it stale.
    D->Scanner.SetLive(live, Clock::now());
}

QList<SimRecord> SimScanner::Received() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // Returns a copy of the list made under the lock, so the caller can go through it while the
    // line records more.
    return D->Line.Records();
}

QList<QByteArray> SimScanner::Commands() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    // A reference into the line's own list, valid here because the guard is held until the
    // commands are copied out.
    const QList<SimRecord>& records = D->Line.Records();
    QList<QByteArray> commands;
    commands.reserve(records.size());
    for (const SimRecord& record : records) {
        commands.append(record.Command);
    }
    return commands;
}

void SimScanner::ClearReceived()
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Line.ClearRecords();
}

} // namespace sim
