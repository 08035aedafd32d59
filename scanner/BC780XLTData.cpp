#include "scanner/BC780XLTData.h"

char BankLetter(int bank)
{
    return static_cast<char>('A' + bank);
}

QByteArray ChannelNumberText(int index)
{
    return ("000" + QByteArray::number(index + 1)).right(3);
}
