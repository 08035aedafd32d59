#pragma once

// TRecordingCutter: cuts one recording per hit out of the audio stream. The audio runs into a
// ring; the poll's ticks say when hits begin and end. A hit's recording starts at the last tick
// that saw the squelch closed, so that a transmission that began between two ticks is kept
// whole, but never before the previous recording's end and at most the ring back (the start may
// then be missing). It ends a hang time after its hit ends, or where the next one starts.
//
// What a recording holds goes out as soon as no later hit can claim it: at once from the ring
// when the hit begins, then as the audio comes while the hit goes on. The hang time's audio
// follows the next tick that finds the squelch still closed (a hit beginning at that tick would
// start there), or when it is about to leave the ring.
//
// Audio and ticks are timed by the same monotonic clock; a sample's position maps to a time
// through the latest chunk, whose last sample is taken as heard when the chunk came. Pure: no
// device and no file, so that a test feeds both through the two calls.

#include "audio/HitFeed.h"
#include "audio/PcmRing.h"

#include <chrono>
#include <deque>
#include <optional>

struct TCutSummary {
    qint64 Samples = 0;
    int Peak = 0; // the loudest sample's magnitude, 0..32767
    bool StartMayBeMissing = false;
};

// Where the recordings go: Begin, then its samples in order, then End.
class TRecordingSink {
public:
    virtual ~TRecordingSink() = default;
    virtual void Begin(const THitFacts& hit, bool startMayBeMissing) = 0;
    virtual void Write(qint64 hitId, const qint16* samples, qsizetype count) = 0;
    virtual void End(qint64 hitId, const TCutSummary& summary) = 0;
};

inline constexpr std::chrono::milliseconds RingLengthDefault{5000};
inline constexpr std::chrono::milliseconds HangTimeDefault{1000};

class TRecordingCutter {
public:
    TRecordingCutter(int sampleRate, TRecordingSink& sink,
                     std::chrono::milliseconds ringLength = RingLengthDefault);

    int SampleRate() const { return Rate; }
    std::chrono::milliseconds RingLength() const;
    // For hits that end from now on.
    void SetHangTime(std::chrono::milliseconds hang) { Hang = hang; }
    std::chrono::milliseconds HangTime() const { return Hang; }

    // A chunk of the stream, as it came from the device.
    void Audio(const qint16* samples, qsizetype count, qint64 arrivedMs);
    void Tick(const TRecordingTick& tick);
    // Ends every recording with the audio that came so far (recording turned off, the input
    // gone, the program ending).
    void Stop();
    // Stop, then a new stream at this rate: the ring starts empty.
    void Restart(int sampleRate);

private:
    struct TCut {
        qint64 Hit = 0;
        qint64 Written = 0; // the next position to write
        std::optional<qint64> To;
        std::optional<qint64> HitEnd; // set once its hit ended
        int Peak = 0;
        qint64 Samples = 0;
        bool StartMayBeMissing = false;
    };

    std::optional<qint64> PositionAt(qint64 ms) const;
    void Begin(const THitFacts& hit);
    void Flush(qint64 claimable);
    void WriteUpTo(TCut& cut, qint64 to);
    void EndCut(TCut& cut);

    int Rate;
    TRecordingSink& Sink;
    TPcmRing Samples;
    std::chrono::milliseconds Hang = HangTimeDefault;
    std::optional<qint64> AnchorMs;   // when the newest sample came
    std::optional<qint64> LastClosed; // position of the last tick that saw the squelch closed
    qint64 PreviousEnd = 0;           // where the last recording that ended stopped
    std::deque<TCut> Cuts;            // oldest first; at most one whose hit goes on
};
