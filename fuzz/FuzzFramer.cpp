// Fuzzes the line framing with arbitrary byte streams. The first byte sets the bound (255 for the
// link's own, anything else that many bytes, so that short inputs reach the cut too), the second
// seeds how the stream is cut into pieces and where the pending line is cleared; the rest is the
// stream. The framer must give the same lines as a byte-at-a-time reading of the same stream,
// and keep within its bound throughout.

#include "scanner/LineFramer.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", property);
        std::abort();
    }
}

// The framing read one byte at a time, as the rules say it in words.
struct TReference {
    explicit TReference(qsizetype bound) : Bound(bound) {}

    void Take(char c)
    {
        if (c == '\r') {
            if (!Dropping) {
                Lines.append(Partial + '\r');
            }
            Partial.clear();
            Dropping = false;
        } else if (!Dropping && Partial.size() == Bound) {
            Partial.clear();
            Dropping = true;
            ++Dropped;
        } else if (!Dropping) {
            Partial += c;
        }
    }

    void Clear()
    {
        Partial.clear();
        Dropping = false;
    }

    qsizetype Bound;
    QByteArray Partial;
    bool Dropping = false;
    quint64 Dropped = 0;
    QList<QByteArray> Lines;
};

// A small generator of piece lengths, so that every byte of the input after the first two is
// stream.
struct TCuts {
    quint32 State;

    quint32 Next()
    {
        State = State * 1103515245u + 12345u;
        return State >> 16;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const qsizetype bound = data[0] == 255 ? TLineFramer::DefaultMaxLineLength : data[0];
    TCuts cuts{data[1]};
    const QByteArray stream(reinterpret_cast<const char*>(data) + 2,
                            static_cast<qsizetype>(size - 2));

    TLineFramer framer(bound);
    TReference reference(bound);
    qsizetype lineCount = 0;
    // Since the last clear: the stream, the lines given joined, and the count of dropped lines
    // before.
    QByteArray streamPart;
    QByteArray linesPart;
    quint64 droppedBefore = 0;
    auto checkNothingLost = [&] {
        if (framer.DroppedLines() == droppedBefore) {
            Require(linesPart + framer.Pending() == streamPart,
                    "with nothing dropped, lines and pending bytes are the stream");
        }
    };
    qsizetype at = 0;
    while (at < stream.size()) {
        if (cuts.Next() % 16 == 0) {
            checkNothingLost();
            framer.Clear();
            reference.Clear();
            streamPart.clear();
            linesPart.clear();
            droppedBefore = framer.DroppedLines();
            Require(framer.Pending().isEmpty(), "a cleared framer holds nothing");
        }
        // Mostly short pieces, now and then one longer than the bound.
        const quint32 roll = cuts.Next();
        const qsizetype length = roll % 4 == 0 ? roll % (2 * bound + 2) : roll % 8;
        const QByteArray piece = stream.mid(at, length);
        at += piece.size();
        streamPart += piece;

        const QList<QByteArray> given = framer.Absorb(piece);
        for (const char c : piece) {
            reference.Take(c);
        }
        Require(reference.Lines.size() == lineCount + given.size(),
                "the piece completes the lines of the stream");
        for (const QByteArray& line : given) {
            Require(line == reference.Lines[lineCount++],
                    "the lines are those of the stream, in its order");
            Require(line.endsWith('\r') && line.indexOf('\r') == line.size() - 1,
                    "a line ends at its one carriage return");
            Require(line.size() <= bound + 1, "no line is longer than the bound");
            linesPart += line;
        }
        Require(framer.Pending().size() <= bound, "the pending bytes stay within the bound");
        Require(framer.Pending() == reference.Partial, "the pending bytes are the unfinished line");
        Require(framer.DroppedLines() == reference.Dropped, "each overlong line counts once");
    }
    checkNothingLost();
    return 0;
}
