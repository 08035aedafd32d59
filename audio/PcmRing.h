#pragma once

// TPcmRing: the last few seconds of mono 16-bit audio, addressed by the position of each sample
// since capture began, so that a recording can be cut out of it after the fact.

#include <QtGlobal>

#include <algorithm>
#include <vector>

class TPcmRing {
public:
    explicit TPcmRing(qsizetype capacity);

    qsizetype Capacity() const { return qsizetype(Samples.size()); }
    // The position of the oldest sample held and the one after the newest.
    qint64 Oldest() const { return End - Held; }
    qint64 Newest() const { return End; }

    // Appends up to Capacity() samples; the oldest ones make room.
    void Append(const qint16* samples, qsizetype count);
    // Forgets what it holds; positions go on from where they were.
    void Clear() { Held = 0; }

    // Hands the samples of [from, to), clipped to what is held, to sink(const qint16*, qsizetype)
    // in at most two runs.
    template <typename TSink> void Read(qint64 from, qint64 to, TSink&& sink) const
    {
        from = std::max(from, Oldest());
        to = std::min(to, End);
        while (from < to) {
            const qsizetype at = qsizetype(from % Capacity());
            const qsizetype run = qsizetype(std::min<qint64>(to - from, Capacity() - at));
            sink(Samples.data() + at, run);
            from += run;
        }
    }

private:
    std::vector<qint16> Samples;
    qint64 End = 0;
    qint64 Held = 0;
};
