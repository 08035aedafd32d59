#pragma once

// SimReply: what the simulated scanner's line asks of the scanner behind it: the clock it keeps
// time by, and the bytes that answer one heard command.

#include <QByteArray>

#include <chrono>

namespace sim {

using Clock = std::chrono::steady_clock;

// The bytes that answer one command, in the order they go out.
struct Reply {
    QByteArray Before; // unasked bytes ahead of the reply (a stray line or stray bytes), sent whole
    QByteArray Bytes;  // the reply itself, paced and split; empty when nothing answers
    std::chrono::milliseconds Hold{0}; // how much later than usual the first byte starts
    // While the line is paced, Bytes go out at this rate instead of the set one; 0: the set one.
    int Rate = 0;
};

// The scanner behind the line. The line calls it from its own thread with the lock held.
class Responder {
public:
    virtual ~Responder() = default;
    // Moves the live state on to now.
    virtual void Advance(Clock::time_point now) = 0;
    // When the live state next changes; Clock::time_point::max() when it stands still.
    virtual Clock::time_point NextChange() const = 0;
    // The answer to a command that came in at `heard` while the line was set to `lineRate`
    // baud (0 when the rate is not a standard one).
    virtual Reply Respond(const QByteArray& command, Clock::time_point heard, int lineRate) = 0;
};

} // namespace sim
