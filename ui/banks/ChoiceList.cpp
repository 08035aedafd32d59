#include "ui/banks/ChoiceList.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>

#include <algorithm>

void TChoiceList::MakeEditable()
{
    // A list makes a completer for a new line edit that has none: this one holds a placeholder,
    // which no list uses, while it is given. Typed text stays in the box: Enter must not add it
    // as a choice.
    static QPointer<QCompleter> placeholder;
    if (!placeholder) {
        placeholder = new QCompleter(QCoreApplication::instance());
    }
    auto* edit = new QLineEdit(this);
    edit->setCompleter(placeholder);
    setLineEdit(edit);
    edit->setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
}

void TChoiceList::showPopup()
{
    // The cell is narrow; the open list shows every choice in full.
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    view()->setMinimumWidth(widest + scrollBar + 4 * metrics.averageCharWidth());
    QComboBox::showPopup();
}

void TChoiceList::keyPressEvent(QKeyEvent* event)
{
    MakeCompleter();
    QComboBox::keyPressEvent(event);
}

void TChoiceList::inputMethodEvent(QInputMethodEvent* event)
{
    MakeCompleter();
    QComboBox::inputMethodEvent(event);
}

void TChoiceList::MakeCompleter()
{
    if (completer() || !lineEdit()) {
        return;
    }
    auto* completion = new QCompleter(model(), lineEdit());
    completion->setCaseSensitivity(Qt::CaseInsensitive);
    completion->setCompletionMode(QCompleter::InlineCompletion);
    completion->setCompletionColumn(modelColumn());
    setCompleter(completion);
}
