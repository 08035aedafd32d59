/*
 * Draws the heard chart and maps between points of the widget and the chart's cells. Painting,
 * tooltips and clicks all take their geometry from Plot, Columns and Rows, so a change to one of
 * these moves all three together. Cells are numbered row by row, the index being row * Columns() +
 * column, and -1 stands for no cell. The view keeps its own copy of the chart, replaced through
 * SetChart; a left click only marks a cell and emits its span, and whoever receives the signal
 * decides what to do with it.
 */
#include "ui/activity/HeardChartView.h"

#include "station/ActivityTexts.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int Margin = 4;

} // namespace

THeardChartView::THeardChartView(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(90);
    setMouseTracking(true);
}

// The mark is dropped because the same index can mean another hour in the new chart. A caller that
// wants an hour to stay marked calls SetChosen after this, not before.
void THeardChartView::SetChart(const THeardChart& chart)
{
    Shown = chart;
    Chosen = -1;
    update();
}

void THeardChartView::SetChosen(int cell)
{
    Chosen = cell;
    update();
}

QSize THeardChartView::sizeHint() const
{
    return {600, 120};
}

// At least 1 even for an empty chart, since CellRect, CellAt and the label step work with this
// count and CellRect divides by it. A chart of 30 hours gives 30 columns in one row; the grid
// always has 24.
int THeardChartView::Columns() const
{
    return Shown.Layout == THeardChart::Hours ? std::max(1, int(Shown.Cells.size())) : 24;
}

int THeardChartView::Rows() const
{
    return Shown.Layout == THeardChart::Hours ? 1 : std::max(1, Shown.Days);
}

QRect THeardChartView::Plot() const
{
    // Room on the left for the dates of the grid, below for the hours.
    const int left =
        Shown.Layout == THeardChart::Hours
            ? Margin
            : fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * Margin;
    const int bottom = fontMetrics().height() + Margin;
    return rect().adjusted(left, Margin, -Margin, -bottom);
}

// An index outside the chart gives a null rectangle, so -1 can be passed.
QRect THeardChartView::CellRect(int cell) const
{
    if (cell < 0 || cell >= int(Shown.Cells.size())) {
        return {};
    }
    const QRect plot = Plot();
    const int column = cell % Columns();
    const int row = cell / Columns();
    // Multiplying before dividing spreads the rounding, and a cell ends where the next begins. A
    // plot 100 pixels wide with 24 columns puts column 0 at 0 to 4 and column 5 at 20 to 25: cells
    // are 4 or 5 wide, with no gap between them.
    const int x0 = plot.left() + plot.width() * column / Columns();
    const int x1 = plot.left() + plot.width() * (column + 1) / Columns();
    const int y0 = plot.top() + plot.height() * row / Rows();
    const int y1 = plot.top() + plot.height() * (row + 1) / Rows();
    // A QRect made of two points includes both, hence the -1. With more rows than pixels y1 - 1
    // would fall above y0, so a cell keeps at least one pixel of height.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, std::max(y0, y1 - 1)));
}

int THeardChartView::CellAt(const QPoint& point) const
{
    const QRect plot = Plot();
    if (!plot.contains(point) || Shown.Cells.empty()) {
        return -1;
    }
    // In a plot 240 pixels wide with 24 columns, a point 25 pixels from the left gives 25 * 24 /
    // 240 = 2, the third column.
    const int column =
        std::min(Columns() - 1, (point.x() - plot.left()) * Columns() / plot.width());
    const int row = std::min(Rows() - 1, (point.y() - plot.top()) * Rows() / plot.height());
    const int cell = row * Columns() + column;
    // The last row may hold fewer cells than it has columns, so a point inside the plot can still
    // be on no cell.
    return cell < int(Shown.Cells.size()) ? cell : -1;
}

bool THeardChartView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    const int cell = CellAt(help->pos());
    if (cell < 0) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const auto [from, to] = Shown.Span(cell);
    const THeardCell& heard = Shown.Cells[std::size_t(cell)];
    // The rectangle passed last makes the tooltip go away once the pointer leaves the cell, so the
    // next cell gets its own text.
    QToolTip::showText(
        help->globalPos(),
        QStringLiteral("%1 to %2: %3 hits, %4 heard")
            .arg(ActivityTimeText(QDateTime::fromMSecsSinceEpoch(from)).left(16),
                 QDateTime::fromMSecsSinceEpoch(to).toLocalTime().toString(QStringLiteral("HH:mm")),
                 QLocale().toString(heard.Hits), DurationText(heard.HeardMs)),
        this, CellRect(cell));
    return true;
}

void THeardChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    const QRect plot = Plot();
    // Heights and shades are relative to the busiest cell; the floor of 1 keeps the divisions
    // valid when nothing was heard.
    const int most = std::max(1, Shown.MostHits());
    const QColor ink = colours.color(QPalette::Highlight);
    const QColor base = colours.color(QPalette::Base);
    for (int cell = 0; cell < int(Shown.Cells.size()); ++cell) {
        const QRect box = CellRect(cell);
        const int hits = Shown.Cells[std::size_t(cell)].Hits;
        if (Shown.Layout == THeardChart::Hours) {
            // Whole-number division can give 0: one hit beside a busiest hour of 200, in a box 80
            // high, is 80 * 1 / 200 = 0. The bar is then drawn one pixel high, so that an hour
            // with hits never looks empty.
            const int height = box.height() * hits / most;
            if (hits > 0) {
                painter.fillRect(QRect(box.left() + 1, box.bottom() - std::max(1, height) + 1,
                                       std::max(1, box.width() - 1), std::max(1, height)),
                                 ink);
            }
        } else if (hits > 0) {
            // Blended from the base towards the highlight: the more hits, the nearer.
            const double share = 0.25 + 0.75 * hits / most;
            // The share starts from a quarter, so a cell with few hits still stands out from an
            // empty one. With 10 as the most, 5 hits give 0.25 + 0.375 = 0.625, and 10 give the
            // highlight colour itself.
            const QColor shade =
                QColor::fromRgbF(base.redF() + (ink.redF() - base.redF()) * share,
                                 base.greenF() + (ink.greenF() - base.greenF()) * share,
                                 base.blueF() + (ink.blueF() - base.blueF()) * share);
            painter.fillRect(box, shade);
        }
        if (cell == Chosen) {
            painter.setPen(colours.color(QPalette::Text));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
    }
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    // Hours below, every few as room allows; the grid's days at the left.
    painter.setPen(colours.color(QPalette::Text));
    const int label = fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + Margin;
    // A label 40 pixels wide over 24 columns in a plot of 480 gives 40 * 24 / 480 + 1 = 3, so
    // every third hour is labelled and the texts do not run into each other.
    const int step = std::max(1, label * Columns() / std::max(1, plot.width()) + 1);
    for (int column = 0; column < Columns(); column += step) {
        const QRect box = CellRect(column);
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(Shown.Span(column).first);
        painter.drawText(QPoint(box.left(), height() - Margin),
                         start.toLocalTime().toString(QStringLiteral("HH:00")));
    }
    if (Shown.Layout == THeardChart::DaysByHours) {
        const int rowHeight = std::max(1, plot.height() / Rows());
        // The same thinning for dates: rows 5 pixels high under a font of 15 give 15 / 5 + 1 = 4,
        // a date on every fourth day.
        const int every = std::max(1, fontMetrics().height() / rowHeight + 1);
        for (int row = 0; row < Rows(); row += every) {
            const QRect box = CellRect(row * 24);
            painter.drawText(QRect(Margin, box.top(), plot.left() - 2 * Margin,
                                   std::max(box.height(), fontMetrics().height())),
                             Qt::AlignLeft | Qt::AlignTop,
                             Shown.FirstDay.addDays(row).toString(QStringLiteral("yyyy-MM-dd")));
        }
    }
}

// The cell under the release counts, not the one pressed. The mark is set before the signal goes
// out, so a receiver that answers by calling SetChart clears it again.
void THeardChartView::mouseReleaseEvent(QMouseEvent* event)
{
    const int cell = CellAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell >= 0) {
        SetChosen(cell);
        const auto [from, to] = Shown.Span(cell);
        emit CellClicked(from, to);
    }
}
