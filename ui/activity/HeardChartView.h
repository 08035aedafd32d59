#pragma once

// THeardChartView: the "what was heard" chart of the Activity page, drawn with the painter in the
// palette's colours (so that a dark theme reads as well as a light one): one bar an hour, or a
// grid of days by hours whose cells are the darker the more was heard. A click on a bar or a
// cell chooses its hour.

#include "station/HeardChart.h"

#include <QWidget>

class THeardChartView : public QWidget {
    Q_OBJECT

public:
    explicit THeardChartView(QWidget* parent = nullptr);

    void SetChart(const THeardChart& chart);
    const THeardChart& Chart() const { return Shown; }
    // The cell under a point of the widget, or -1.
    int CellAt(const QPoint& point) const;
    // The cell's place in the widget.
    QRect CellRect(int cell) const;
    // Drawn marked; -1 for none.
    void SetChosen(int cell);

    QSize sizeHint() const override;

signals:
    // The hours of the cell clicked, ms since the epoch, the end excluded.
    void CellClicked(qint64 from, qint64 to);

protected:
    // A cell's tooltip tells its hour, its hits and the time heard.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect Plot() const;
    int Columns() const;
    int Rows() const;

    THeardChart Shown;
    int Chosen = -1;
};
