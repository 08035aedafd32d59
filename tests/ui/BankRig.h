#pragma once

// Bank pages in a window of their own, and a link on a real serial port to the simulated
// scanner, over a pseudo-terminal.

#include "tests/LinkRig.h"
#include "ui/banks/BankUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

// One tab per bank page, in a top-level window of the page's design size.
struct TPageWindow {
    explicit TPageWindow(int pages = 1)
    {
        auto* layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        Tabs = new QTabWidget(&Window);
        layout->addWidget(Tabs);
        for (int i = 0; i < pages; ++i) {
            Frames.push_back(new TBankFrame(Tabs));
            Tabs->addTab(Frames.back(), QStringLiteral("Bank %1").arg(QChar(u'A' + i)));
        }
        Window.resize(700, 420);
    }

    // Focus events reach the editors only in the active window.
    [[nodiscard]] bool ShowActive()
    {
        Window.show();
        return QTest::qWaitForWindowActive(&Window);
    }

    TBankFrame* Frame(int page = 0) const { return Frames[std::size_t(page)]; }

    QWidget Window;
    QTabWidget* Tabs = nullptr;
    std::vector<TBankFrame*> Frames;
};

// Adds 50 rows captioned 1 to 50 as a page does while its list is hidden, and shows the list.
inline void AddRows(TBankFrame* frame)
{
    frame->BankList->hide();
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        auto* item = new QTreeWidgetItem(QStringList{QString::number(slot + 1)});
        frame->BankList->addTopLevelItem(item);
        frame->BankListInsert(item);
    }
    frame->BankList->show();
}

// Waits until a placement pass has shown the editor, then gives it the focus and waits for it.
[[nodiscard]] inline bool FocusShown(QWidget* editor)
{
    if (!QTest::qWaitFor([editor] { return editor->isVisible(); })) {
        return false;
    }
    editor->setFocus();
    return QTest::qWaitFor([editor] { return editor->hasFocus(); });
}

// The row's top in the list's own coordinates (the header lies above the viewport).
inline int RowTop(const TBankFrame* frame, int row)
{
    QTreeWidget* list = frame->BankList;
    const QRect cell = list->visualRect(list->indexFromItem(list->topLevelItem(row), 0));
    return cell.top() + list->viewport()->mapTo(list, QPoint(0, 0)).y();
}

inline int HeaderHeight(const TBankFrame* frame)
{
    return frame->BankList->viewport()->mapTo(frame->BankList, QPoint(0, 0)).y();
}
