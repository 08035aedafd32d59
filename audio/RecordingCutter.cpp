/*
 * Audio fills the ring while Tick opens cuts and sets their ends; both finish in Flush, which
 * sends the sink what each cut may already have and retires cuts that reached To. Bounds are
 * sample positions in one stream, and PositionAt turns a tick's time into one. Restart begins a
 * new stream, where the old positions mean nothing.
 */
#include "audio/RecordingCutter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Lower than any position, so that before the first recording ends PreviousEnd neither holds a
// start back nor hides that its beginning may be missing.
constexpr qint64 NoPosition = std::numeric_limits<qint64>::min();
constexpr qint64 Unbounded = std::numeric_limits<qint64>::max();

qsizetype RingSamples(int rate, std::chrono::milliseconds length)
{
    return qsizetype(qint64(rate) * length.count() / 1000);
}

} // namespace

TRecordingCutter::TRecordingCutter(int sampleRate, TRecordingSink& sink,
                                   std::chrono::milliseconds ringLength)
    : Rate(sampleRate), Sink(sink), Samples(RingSamples(sampleRate, ringLength)),
      PreviousEnd(NoPosition)
{
}

std::chrono::milliseconds TRecordingCutter::RingLength() const
{
    return std::chrono::milliseconds(qint64(Samples.Capacity()) * 1000 / Rate);
}

std::optional<qint64> TRecordingCutter::PositionAt(qint64 ms) const
{
    if (!AnchorMs) {
        return std::nullopt;
    }
    // A tick later than the latest chunk lands beyond the newest sample: 20 ms later at 48000 Hz
    // is Newest() + 960.
    return Samples.Newest() + std::llround(double(ms - *AnchorMs) * Rate / 1000.0);
}

void TRecordingCutter::Audio(const qint16* samples, qsizetype count, qint64 arrivedMs)
{
    // A chunk longer than the ring (the window held up for seconds) goes in halves, so that
    // each half pushes out only what the recordings have taken.
    const qsizetype piece = std::max<qsizetype>(Samples.Capacity() / 2, 1);
    while (count > 0) {
        const qsizetype run = std::min(count, piece);
        // No later hit can start before what is about to leave the ring.
        Flush(Samples.Newest() + run - Samples.Capacity());
        Samples.Append(samples, run);
        samples += run;
        count -= run;
    }
    AnchorMs = arrivedMs;
    Flush(Samples.Oldest());
}

void TRecordingCutter::Tick(const TRecordingTick& tick)
{
    const std::optional<qint64> now = PositionAt(tick.Ms);
    if (tick.SquelchClosed && now) {
        LastClosed = *now;
    }
    const qint64 at = now.value_or(Samples.Newest());
    // Runs before Begin, which reads HitEnd so that the new recording starts no earlier than the
    // old hit's end.
    for (TCut& cut : Cuts) {
        // A hit that began ends no later than the next one begins, whatever the feed said.
        const bool ended = tick.EndedHit == cut.Hit || tick.BeganHit.has_value();
        if (ended && !cut.HitEnd) {
            cut.HitEnd = at;
            cut.To = at + qint64(Hang.count()) * Rate / 1000;
        }
    }
    if (tick.BeganHit) {
        Begin(*tick.BeganHit);
    }
    Flush(Samples.Oldest());
}

void TRecordingCutter::Begin(const THitFacts& hit)
{
    const qint64 oldest = Samples.Oldest();
    // The end of what earlier recordings hold or may still take.
    qint64 taken = PreviousEnd;
    for (const TCut& cut : Cuts) {
        taken = std::max({taken, cut.Written, cut.HitEnd.value_or(cut.Written)});
    }
    const std::optional<qint64> wanted = AnchorMs ? LastClosed : std::nullopt;
    const qint64 floor = std::max(oldest, taken);
    // With the oldest sample at 1000, the last closed tick at 5000 and an earlier hit ended at
    // 6000, the start is 6000, and the earlier cut's To comes down to it.
    const qint64 from = std::max(wanted.value_or(floor), floor);
    TCut cut;
    cut.Hit = hit.Id;
    cut.Written = from;
    // Not set when an earlier recording reaches into the ring, since the new one then joins it
    // without a gap.
    cut.StartMayBeMissing = (!wanted || *wanted < oldest) && taken < oldest;
    for (TCut& earlier : Cuts) {
        earlier.To = std::min(earlier.To.value_or(from), from);
    }
    Cuts.push_back(cut);
    Sink.Begin(hit, cut.StartMayBeMissing);
}

void TRecordingCutter::Flush(qint64 claimable)
{
    for (auto it = Cuts.begin(); it != Cuts.end();) {
        TCut& cut = *it;
        qint64 limit = Unbounded;
        if (cut.HitEnd) {
            // With HitEnd 10000, LastClosed 12000 and To 58000, samples before 12000 go out now;
            // the rest waits, since a new hit could still start at 12000.
            limit = std::max({*cut.HitEnd, LastClosed.value_or(NoPosition), claimable});
        }
        if (cut.To) {
            limit = std::min(limit, *cut.To);
        }
        WriteUpTo(cut, limit);
        if (cut.To && cut.Written >= *cut.To) {
            EndCut(cut);
            it = Cuts.erase(it);
        } else {
            ++it;
        }
    }
}

void TRecordingCutter::WriteUpTo(TCut& cut, qint64 to)
{
    to = std::min(to, Samples.Newest());
    if (cut.Written >= to) {
        return;
    }
    Samples.Read(cut.Written, to, [&](const qint16* samples, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            // Widened to int because -32768 has no positive counterpart in 16 bits; EndCut clips
            // the result to 32767.
            cut.Peak = std::max(cut.Peak, std::abs(int(samples[i])));
        }
        cut.Samples += count;
        Sink.Write(cut.Hit, samples, count);
    });
    cut.Written = to;
}

void TRecordingCutter::EndCut(TCut& cut)
{
    PreviousEnd = std::max(PreviousEnd, cut.Written);
    Sink.End(cut.Hit, {cut.Samples, std::min(cut.Peak, 32767), cut.StartMayBeMissing});
}

void TRecordingCutter::Stop()
{
    for (TCut& cut : Cuts) {
        WriteUpTo(cut, cut.To.value_or(Unbounded));
        EndCut(cut);
    }
    Cuts.clear();
}

void TRecordingCutter::Restart(int sampleRate)
{
    Stop();
    // Read before Rate changes: 240000 samples are 5000 ms at 48000 Hz but would come out as 15000
    // ms at 16000 Hz.
    const std::chrono::milliseconds length = RingLength();
    Rate = sampleRate;
    Samples = TPcmRing(RingSamples(sampleRate, length));
    AnchorMs.reset();
    LastClosed.reset();
    PreviousEnd = NoPosition;
}
