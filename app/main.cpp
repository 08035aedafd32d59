#include "ui/MainUnit.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TMainForm MainForm;
    return RunMainForm(MainForm);
}
