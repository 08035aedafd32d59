// TRigFramer: the bounded line framer in front of each network client.

#include "station/RigFramer.h"

namespace {

// Command lines are printable ASCII; tabs and carriage returns pass as blanks.
bool IsLineByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7f) || c == '\t' || c == '\r';
}

} // namespace

QList<QByteArray> TRigFramer::Absorb(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (const char c : bytes) {
        if (State != TVerdict::Fine) {
            break;
        }
        if (c == '\n') {
            if (Pending.endsWith('\r')) {
                Pending.chop(1);
            }
            lines.append(Pending);
            Pending.clear();
        } else if (!IsLineByte(c)) {
            State = TVerdict::Garbage;
        } else if (Pending.size() >= MaxLineLength) {
            State = TVerdict::Overlong;
        } else {
            Pending.append(c);
        }
    }
    return lines;
}
