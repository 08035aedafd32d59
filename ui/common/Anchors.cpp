#include "ui/common/Anchors.h"

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QWidget>

namespace {

class TAnchorFilter : public QObject {
public:
    TAnchorFilter(QWidget* widget, Qt::Edges edges, const QSize& designParentSize)
        : QObject(widget), Widget(widget), Edges(edges), Design(widget->geometry()),
          RightGap(designParentSize.width() - Design.right() - 1),
          BottomGap(designParentSize.height() - Design.bottom() - 1)
    {
        widget->parentWidget()->installEventFilter(this);
        Follow(widget->parentWidget()->size());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == Widget->parentWidget()) {
            Follow(Widget->parentWidget()->size());
        }
        return false;
    }

private:
    void Follow(const QSize& parent)
    {
        QRect r = Design;
        if (Edges.testFlag(Qt::RightEdge)) {
            const int right = parent.width() - RightGap - 1;
            if (Edges.testFlag(Qt::LeftEdge)) {
                r.setRight(right);
            } else {
                r.moveRight(right);
            }
        }
        if (Edges.testFlag(Qt::BottomEdge)) {
            const int bottom = parent.height() - BottomGap - 1;
            if (Edges.testFlag(Qt::TopEdge)) {
                r.setBottom(bottom);
            } else {
                r.moveBottom(bottom);
            }
        }
        Widget->setGeometry(r);
    }

    QWidget* Widget;
    Qt::Edges Edges;
    QRect Design;
    int RightGap;
    int BottomGap;
};

} // namespace

void Anchor(QWidget* widget, Qt::Edges edges, const QSize& designParentSize)
{
    new TAnchorFilter(widget, edges, designParentSize);
}
