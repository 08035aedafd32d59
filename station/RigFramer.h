#pragma once

// TRigFramer: one network client's bytes cut into command lines, in whatever pieces they come.
// A line ends with a line feed, a carriage return before it is dropped; a line longer than
// MaxLineLength or a byte that no command line holds ends the framing for good.

#include <QByteArray>
#include <QList>

class TRigFramer {
public:
    static constexpr int MaxLineLength = 4096;

    enum class TVerdict { Fine, Overlong, Garbage };

    // The lines that these bytes complete, without their line ends. Once the verdict is other
    // than Fine nothing more is taken.
    QList<QByteArray> Absorb(const QByteArray& bytes);
    TVerdict Verdict() const { return State; }

private:
    QByteArray Pending;
    TVerdict State = TVerdict::Fine;
};
