#pragma once

// TLineFramer: cuts the bytes received from the scanner into lines, with no port in sight.
//
// A line is everything up to and including a carriage return; no other byte is special, so a
// line feed is an ordinary byte of the line that follows it. Each call searches only the bytes it
// is given, and the bytes of the line not yet complete are bounded: a line that grows beyond the
// bound is dropped and counted when it passes the bound, and every byte after the cut up to and
// including the next carriage return belongs to the dropped line and goes with it. The byte after
// that carriage return starts a new line.
//
//     Absorb("SI BC780")              -> {}                          Pending() "SI BC780"
//     Absorb("XLT,105,200\r\nVR1.0")  -> {"SI BC780XLT,105,200\r"}   Pending() "\nVR1.0"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class TLineFramer {
public:
    // Far longer than any line the scanner sends: its longest are a few dozen bytes.
    static constexpr qsizetype DefaultMaxLineLength = 4096;

    // The bound counts the bytes of a line before its carriage return, and is at least 0.
    explicit TLineFramer(qsizetype maxLineLength = DefaultMaxLineLength);

    // Takes the next received bytes and gives the lines that they complete, in stream order,
    // each still ending with its carriage return.
    QList<QByteArray> Absorb(QByteArrayView bytes);
    // Forgets the line not yet complete, a dropped one too: the next byte starts a new line.
    // The count of dropped lines stays.
    void Clear();

    // The bytes after the last carriage return, at most the bound; empty while a dropped line
    // runs.
    const QByteArray& Pending() const { return Partial; }
    // Lines dropped for their length since the framer was made.
    quint64 DroppedLines() const { return Dropped; }

private:
    qsizetype Limit = DefaultMaxLineLength;
    QByteArray Partial;
    bool Dropping = false;
    quint64 Dropped = 0;
};
