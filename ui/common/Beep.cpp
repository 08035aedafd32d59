#include "ui/common/Beep.h"

#include <QApplication>

namespace {
int Beeps = 0;
}

void DefaultBeep()
{
    ++Beeps;
    QApplication::beep();
}

int BeepCount()
{
    return Beeps;
}
