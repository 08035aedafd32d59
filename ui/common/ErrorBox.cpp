#include "ui/common/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

void ShowError(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Quillfern"), text,
                                QMessageBox::Ok, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // An open error box must not keep the program running after its window has been closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->open();
}

void ShowFailure(const std::exception& error)
{
    if (!dynamic_cast<const EComPortGone*>(&error)) {
        ShowError(ExceptionText(error));
    }
}
