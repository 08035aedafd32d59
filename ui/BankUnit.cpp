#include "ui/BankUnit.h"

TBankFrame::TBankFrame(QWidget* parent) : QFrame(parent) {}

void TBankFrame::AttachBank(int bankIndex, TBC780XLT* scanner)
{
    Loaded = true;
    BankIndex = bankIndex;
    Scanner = scanner;
}
