#pragma once

// The design's font, "MS Sans Serif", where the system has it; else the desktop's sans-serif
// font. The height is the character height in pixels at 96 dpi.

#include <QFont>

QFont DesignFont(int pixelHeight, bool bold = false);
