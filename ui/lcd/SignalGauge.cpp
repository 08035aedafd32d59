#include "ui/lcd/SignalGauge.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>

void TSignalGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int range = maximum() - minimum();
    const int level = std::clamp(value(), minimum(), maximum());
    const int fill = range > 0 ? (level - minimum()) * inner.height() / range : 0;
    QRect bar = inner;
    bar.setTop(inner.bottom() + 1 - fill);
    const QRegion empty = QRegion(inner).subtracted(QRegion(bar));

    // White, so its border and the digits on it are black: the theme's text colour may be light.
    painter.fillRect(inner, Qt::white);
    painter.fillRect(bar, palette().color(QPalette::Highlight));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QString label = text();
    painter.setClipRegion(empty);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, label);
    painter.setClipRect(bar);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(inner, Qt::AlignCenter, label);
}
