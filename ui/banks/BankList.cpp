#include "ui/banks/BankList.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int CaptionIndent = 2;
// Behind the caption of a row whose channel could not be read.
const QColor UnreadBand{255, 200, 200};

// The theme's text colour goes with its base colour, not with the button-highlight colour of the
// bands nor with the fixed band of an unread row: a caption is black on a light band, white on a
// dark one.
QColor CaptionOn(const QColor& band)
{
    return qGray(band.rgb()) >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

// Every row of the list is exactly one row height tall.
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TBankList::RowHeight};
    }
};

} // namespace

TBankList::TBankList(QWidget* parent) : QTreeWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new TRowHeightDelegate(this));
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette bands = palette();
    bands.setColor(QPalette::Base, bands.color(QPalette::Light));
    setPalette(bands);

    // After a scroll or a column drag, what the last pass uncovered lies elsewhere: every drawing
    // that follows is the list's own.
    connect(header(), &QHeaderView::sectionResized, this, &TBankList::ForgetExposed);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TBankList::ForgetExposed);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TBankList::ForgetExposed);
}

void TBankList::PassUncovered(const QRegion& region)
{
    Exposed += region & viewport()->rect();
}

void TBankList::ForgetExposed()
{
    Exposed = QRegion();
}

bool TBankList::PaintReportsRows(const QRegion& region)
{
    // What a pass uncovers may be painted in more than one go.
    const bool own = !Exposed.isEmpty() && (region - Exposed).isEmpty();
    if (own) {
        Exposed -= region;
    } else {
        Exposed = QRegion();
    }
    return !own;
}

void TBankList::resizeEvent(QResizeEvent* event)
{
    ForgetExposed();
    QTreeWidget::resizeEvent(event);
}

void TBankList::paintEvent(QPaintEvent* event)
{
    Reporting = PaintReportsRows(event->region());
    QTreeWidget::paintEvent(event);
    Reporting = true;
}

void TBankList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    QTreeWidgetItem* item = itemFromIndex(index);
    if (Reporting && OnAdvancedCustomDrawItem) {
        OnAdvancedCustomDrawItem(item);
    }
    const bool selected = selectionModel()->isSelected(index);
    QColor band = palette().color(QPalette::Light);
    if (selected) {
        band = palette().color(QPalette::Highlight);
    } else if (RowUnread && RowUnread(item)) {
        band = UnreadBand;
    }
    const QColor text = selected ? palette().color(QPalette::HighlightedText) : CaptionOn(band);
    painter->fillRect(option.rect, band);
    const int left = header()->sectionViewportPosition(0);
    const QRect caption(left + CaptionIndent, option.rect.top(),
                        header()->sectionSize(0) - CaptionIndent, option.rect.height());
    painter->setPen(text);
    painter->setFont(font());
    painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
}
