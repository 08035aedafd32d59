/*
 * Sets up a plain-text, fixed-width label and passes status text straight to it.
 */
#include "ui/main/StatusBarPanel.h"

TStatusBarPanel::TStatusBarPanel(int width, const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFixedWidth(width);
}

void TStatusBarPanel::SetText(const QString& text)
{
    setText(text);
}
