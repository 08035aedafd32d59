// SimText: the simulated scanner's ways of writing numbers, flags and texts, and of reading the
// numbers and letters in its commands.

#include "sim/SimText.h"

#include "sim/SimMemory.h"

#include <algorithm>

namespace sim {

// Turns the scanner's values into reply text and command text back into indexes. Channels count
// from 0 inside and from 1 on the line, so NumberText adds one and ParseNumber takes it off. The
// functions share no state, and frequencies are whole numbers of 100 Hz steps.
QByteArray Digits(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

QByteArray NumberText(int index)
{
    return Digits(index + 1, 3);
}

QByteArray BankLetter(int bank)
{
    return QByteArray(1, char('A' + bank));
}

QByteArray Padded(const QByteArray& text, int width)
{
    return text.left(width).leftJustified(width, ' ');
}

QByteArray YesNo(bool on)
{
    return on ? QByteArrayLiteral("N") : QByteArrayLiteral("F");
}

QByteArray PlusMinus(bool on)
{
    return on ? QByteArrayLiteral("+") : QByteArrayLiteral("-");
}

QByteArray MhzText(quint32 frequency)
{
    // The fraction needs its leading zeros: 1180500 splits into 118 and 500, which has to read
    // 118.0500.
    return (QByteArray::number(frequency / 10000) + '.' + Digits(frequency % 10000, 4))
        .rightJustified(9, ' ');
}

QByteArray Modulation(quint32 frequency)
{
    if (frequency >= 880000 && frequency < 1080000) {
        return QByteArrayLiteral("WFM");
    }
    // The ranges leave out their upper end, so 1080000 is AM here and not WFM above.
    if ((frequency >= 1080000 && frequency < 1370000) ||
        (frequency >= 2250000 && frequency < 4000000)) {
        return QByteArrayLiteral("AM");
    }
    return QByteArrayLiteral("FM");
}

QByteArray ToneText(int tone)
{
    if (tone >= FirstCtcss && tone < FirstDcs) {
        const int tenths = CtcssTenths[std::size_t(tone - FirstCtcss)];
        return (QByteArray::number(tenths / 10) + '.' + QByteArray::number(tenths % 10))
            .rightJustified(5, ' ');
    }
    if (tone >= FirstDcs && tone < LastTone) {
        return 'D' + Digits(DcsCodes[std::size_t(tone - FirstDcs)], 3);
    }
    return QByteArrayLiteral("OFF");
}

int ParseNumber(const QByteArray& text)
{
    // The digits are checked first because toInt also takes a sign or blanks: "+12" would read as
    // 12. "000" gets past this test and fails the range check below.
    if (text.size() != 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const int number = text.toInt();
    return number >= 1 && number <= ChannelCount ? number - 1 : -1;
}

int ParseBank(const QByteArray& text)
{
    return text.size() == 1 && text[0] >= 'A' && text[0] <= 'J' ? text[0] - 'A' : -1;
}

} // namespace sim
