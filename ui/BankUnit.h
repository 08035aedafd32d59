#pragma once

#include <QFrame>

class TBC780XLT;

// One bank page: the bank's name, "Bank Active" and its 50 channels as list rows with editors.
class TBankFrame : public QFrame {
    Q_OBJECT

public:
    explicit TBankFrame(QWidget* parent = nullptr);

    // Binds the frame to its bank and the link, makes the rows and reads the bank. Once per frame.
    void AttachBank(int bankIndex, TBC780XLT* scanner);

    bool Loaded = false;
    int BankIndex = 0;
    TBC780XLT* Scanner = nullptr;
};
