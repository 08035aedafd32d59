/*
 * Turns zero-based indexes into the scanner's names and checks channel numbers.
 */
#include "scanner/BC780XLTData.h"

char BankLetter(int bank)
{
    return static_cast<char>('A' + bank);
}

QByteArray ChannelNumberText(int index)
{
    return ("000" + QByteArray::number(index + 1)).right(3);
}

bool IsChannelNumberText(const QByteArray& text)
{
    bool ok = false;
    const int number = text.size() == 3 ? text.toInt(&ok) : 0;
    // toInt accepts "+12" and " 12"; the first-character test rejects both.
    return ok && text[0] >= '0' && number >= 1 && number <= ChannelCount;
}
