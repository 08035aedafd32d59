#pragma once

// TSignalGauge: the LCD page's signal level. A vertical bar that fills from the bottom and prints
// its whole percentage upright in its middle, as the design's gauge does; Qt's styles turn the
// text of a vertical bar on its side.

#include <QProgressBar>

class QPaintEvent;

class TSignalGauge : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};
