// SimFaults: the choice of what answers a heard command, and the bytes of each armed fault.

#include "sim/SimFaults.h"

#include <algorithm>

namespace sim {

namespace {

// What the scanner sends for a command it cannot make out: at another rate it hears only
// garbage, and garbage is an unknown command.
constexpr int UnknownAnswerBytes = 4; // "ERR" and its carriage return
constexpr int MaxNoiseBytes = 64;

} // namespace

QByteArray Garbage(std::minstd_rand& random, int count, quint8 low, quint8 high)
{
    std::uniform_int_distribution<int> byte(low, high);
    QByteArray bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const char next = char(byte(random));
        if (next != '\r') {
            bytes += next;
        }
    }
    return bytes;
}

Reply Faults::Respond(const QByteArray& command, Clock::time_point heard, int lineRate,
                      Radio& radio)
{
    Reply reply;
    if (Silent) {
        return reply;
    }
    if (Another) {
        if (command == "SI" && !AnotherModel.isEmpty()) {
            reply.Bytes = "SI " + AnotherModel + ",100,100\r";
        }
        return reply;
    }
    if (AcceptedRate > 0 && lineRate != AcceptedRate) {
        reply.Bytes = Noise(lineRate);
        // Read at the program's rate: the garbled answer takes as long as the scanner's own.
        reply.Rate = lineRate;
        return reply;
    }
    const auto scripted = Scripted.constFind(command);
    if (!Refusal.isEmpty()) {
        reply.Bytes = Refusal + '\r';
    } else if (scripted != Scripted.constEnd()) {
        reply.Bytes = *scripted;
    } else {
        reply.Bytes = radio.Answer(command, heard) + '\r';
    }
    if (reply.Bytes.isEmpty()) {
        return reply;
    }
    if (const auto stray = StrayBefore.constFind(command); stray != StrayBefore.constEnd()) {
        reply.Before += *stray + '\r';
    }
    if (StrayLineEvery > 0 && ++StrayLineCount % StrayLineEvery == 0) {
        reply.Before += StrayText + '\r';
    }
    if (StrayBytesEvery > 0 && ++StrayBytesCount % StrayBytesEvery == 0) {
        reply.Before += Garbage(Random, StrayByteTotal);
    }
    if (!HeldCommand.isEmpty() && command == HeldCommand) {
        reply.Hold = HeldDelay;
    }
    return reply;
}

void Faults::SetStrayLine(int everyNth, const QByteArray& text)
{
    StrayLineEvery = std::max(everyNth, 0);
    StrayLineCount = 0;
    StrayText = text;
}

void Faults::SetStrayBytes(int everyNth, int count)
{
    StrayBytesEvery = count > 0 ? std::max(everyNth, 0) : 0;
    StrayBytesCount = 0;
    StrayByteTotal = std::max(count, 0);
}

// A reply sent at one rate and read at another is sampled at the wrong bit times: the start bit
// and the data bits smear into values that almost never hit the carriage return's exact pattern,
// and the line's idle marks, read as data, set the top bits. So a wrong-rate line gives bytes
// with the high bit set and no carriage return: bytes come, a line never does. A faster reader
// makes more bytes of the same answer, a slower one fewer.
QByteArray Faults::Noise(int lineRate)
{
    const qint64 count =
        AcceptedRate > 0 ? qint64(UnknownAnswerBytes) * std::max(lineRate, 0) / AcceptedRate : 0;
    return Garbage(Random, int(std::clamp<qint64>(count, 1, MaxNoiseBytes)), 0x80);
}

} // namespace sim
