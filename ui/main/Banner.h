#pragma once

// The JPEG banner along the main window's left edge, decoded with libjpeg.

#include <QByteArray>
#include <QImage>

// Decodes a JPEG file held in memory. A file that libjpeg cannot read, or reads only with
// complaints (a truncated or damaged file), gives a null image.
QImage DecodeJpeg(const QByteArray& data);

// The banner picture stored in the program's resources.
QImage BannerPicture();
