/*
 * Splits each received chunk at its carriage returns and carries the unfinished line between
 * Absorb calls, as bytes in Partial or, once it is too long, as the Dropping flag alone.
 */
#include "scanner/LineFramer.h"

#include <algorithm>
#include <utility>

TLineFramer::TLineFramer(qsizetype maxLineLength) : Limit(std::max<qsizetype>(maxLineLength, 0)) {}

QList<QByteArray> TLineFramer::Absorb(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    while (!bytes.isEmpty()) {
        const qsizetype cr = bytes.indexOf('\r');
        const qsizetype textSize = cr < 0 ? bytes.size() : cr;
        // Partial never exceeds Limit, so the difference cannot go negative. With Limit 4 and
        // "abc" pending, "d\r" completes a line, while "de\r" (2 > 1) drops it.
        if (!Dropping && textSize > Limit - Partial.size()) {
            // Released, not just emptied: a device that streams without carriage returns must
            // not keep the memory of the bound.
            Partial = QByteArray();
            Dropping = true;
            ++Dropped;
        }
        if (cr < 0) {
            if (!Dropping) {
                Partial += bytes;
            }
            return lines;
        }
        const QByteArrayView ending = bytes.first(cr + 1);
        if (Dropping) {
            Dropping = false;
        } else if (Partial.isEmpty()) {
            lines.append(ending.toByteArray());
        } else {
            // Only here does Partial hold a carriage return, and the exchange empties it at once.
            Partial += ending;
            lines.append(std::exchange(Partial, QByteArray()));
        }
        bytes = bytes.sliced(cr + 1);
    }
    return lines;
}

void TLineFramer::Clear()
{
    Partial = QByteArray();
    Dropping = false;
}
