/*
 * Copies samples into a fixed ring, in two runs where they cross its end.
 */
#include "audio/PcmRing.h"

#include <algorithm>
#include <cstring>

// At least one sample, as Append() divides by the capacity.
TPcmRing::TPcmRing(qsizetype capacity) : Samples(std::size_t(std::max<qsizetype>(capacity, 1))) {}

void TPcmRing::Append(const qint16* samples, qsizetype count)
{
    Q_ASSERT(count <= Capacity());
    while (count > 0) {
        const qsizetype at = qsizetype(End % Capacity());
        // Capacity 10, End 18: 5 samples go as 2 at 8, then 3 at 0.
        const qsizetype run = std::min(count, Capacity() - at);
        std::memcpy(Samples.data() + at, samples, std::size_t(run) * sizeof(qint16));
        samples += run;
        count -= run;
        End += run;
        Held = std::min<qint64>(Held + run, Capacity());
    }
}
