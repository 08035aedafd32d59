/*
 * Each paint handler fills a style option from its widget, has InCellColours replace three of its
 * colours, and lets the style draw the control from it.
 */
#include "ui/banks/RowButtons.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// The cell's own pair for the indicator. Fusion draws the outline from Window.
void InCellColours(const QWidget* button, QStyleOptionButton& option)
{
    const QColor background = button->palette().color(button->backgroundRole());
    const QColor text = button->palette().color(button->foregroundRole());
    // Only the option's copy changes: setPalette on the widget would ask for another repaint from
    // within paintEvent.
    option.palette.setColor(QPalette::Base, background);
    option.palette.setColor(QPalette::Text, text);
    option.palette.setColor(QPalette::Window, text);
}

} // namespace

void TRowCheck::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    InCellColours(this, option);
    painter.drawControl(QStyle::CE_CheckBox, option);
}

void TRowRadio::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Must follow initStyleOption, which copies the widget's palette into the option and would
    // undo these colours.
    InCellColours(this, option);
    painter.drawControl(QStyle::CE_RadioButton, option);
}
