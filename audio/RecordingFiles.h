#pragma once

// Where recordings live and what their names say: under the history's folder, in
// recordings/YYYY/MM/DD/ by the UTC day a hit began, one file per hit named by its time, its
// frequency and its row, e.g. 20261230T124305Z_162.5500MHz_17.opus; a recording made while the
// history could not write its row has no row in its name, and a name taken already gets a
// number after it ("-2"). No ':' anywhere, so that a copy to a FAT or exFAT drive keeps the
// names.

#include <QDateTime>
#include <QString>

#include <optional>

inline constexpr char RecordingsFolderName[] = "recordings";

// A frequency in MHz to 100 Hz with a point, as names and tags show it: "162.5500".
QString MhzDigits(qint64 frequencyHz);

// Relative to the history's folder. A hit without a frequency has none in its name, a row of 0
// none either.
QString RecordingPath(const QDateTime& began, qint64 frequencyHz, qint64 row);

struct TRecordingName {
    QDateTime Began;  // UTC, to the second
    qint64 HitId = 0; // the row; 0 when the name has none
};
// What a recording's file name says; nothing for a file that is not one.
std::optional<TRecordingName> ReadRecordingName(const QString& fileName);
