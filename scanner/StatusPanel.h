#pragma once

// TStatusPanel: a piece of the main window's status bar that the scanner link writes its
// progress into. The window implements it; the scanner layer knows nothing of widgets.

#include <QString>

class TStatusPanel {
public:
    virtual ~TStatusPanel() = default;
    virtual void SetText(const QString& text) = 0;
};
