#pragma once

// TBankList: a bank page's list of channels. Rows are one fixed height and painted as plain bands
// with their caption, since the page's editors cover every other cell; every row drawn is
// reported to the page, which lays its editors over the rows in answer.

#include <QRegion>
#include <QTreeWidget>

#include <functional>

class QPainter;
class QPaintEvent;
class QResizeEvent;

class TBankList : public QTreeWidget {
public:
    static constexpr int RowHeight = 19;

    explicit TBankList(QWidget* parent = nullptr);

    // A row is being drawn.
    std::function<void(QTreeWidgetItem* item)> OnAdvancedCustomDrawItem;
    // Whether the row's channel could not be read: its band is marked.
    std::function<bool(const QTreeWidgetItem* item)> RowUnread;

    // The page's placement pass has just uncovered this part of the viewport: repainting it
    // reports no rows, so that a pass asks for no further pass.
    void PassUncovered(const QRegion& region);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    // Whether a repaint of this region reports its rows: not when all of it was uncovered by the
    // last pass itself.
    bool PaintReportsRows(const QRegion& region);
    void ForgetExposed();

    // The part of the viewport that the last pass uncovered and that is still unpainted.
    QRegion Exposed;
    bool Reporting = true;
};
