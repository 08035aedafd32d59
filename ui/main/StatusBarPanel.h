#pragma once

// One panel of the main window's status bar: a fixed-width label, since QStatusBar has no panels
// of its own. The scanner link writes its progress into panel 0 through TStatusPanel.

#include "scanner/StatusPanel.h"

#include <QLabel>

class TStatusBarPanel : public QLabel, public TStatusPanel {
    Q_OBJECT

public:
    TStatusBarPanel(int width, const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text) override;
};
