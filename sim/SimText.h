#pragma once

// SimText: how the simulated scanner writes numbers, flags and texts in its replies, and reads
// the channel numbers and bank letters of its commands.

#include <QByteArray>

namespace sim {

QByteArray Digits(qint64 value, int width); // zero-padded on the left
QByteArray NumberText(int index);           // channel index 0..499 as the scanner writes it: 001
QByteArray BankLetter(int bank);            // 0..9: A..J
QByteArray Padded(const QByteArray& text, int width); // cut or padded with blanks
QByteArray YesNo(bool on);                            // a memory reply's flag: N or F
QByteArray PlusMinus(bool on);                        // a display reply's flag: + or -
QByteArray MhzText(quint32 frequency); // 1183500 -> " 118.3500", nine wide as the display shows it
QByteArray Modulation(quint32 frequency); // AM, FM or WFM, as the scanner picks it by band
QByteArray ToneText(int tone);            // " 67.0", "D023" or "OFF"

// "001".."500" -> channel index, or -1 for anything else.
int ParseNumber(const QByteArray& text);
// "A".."J" -> bank 0..9, or -1 for anything else.
int ParseBank(const QByteArray& text);

} // namespace sim
