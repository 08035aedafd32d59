#pragma once

// TRecordingSpace: the recordings on disk and the limit on them. It reads the folder once, then
// keeps count as files are added; over the limit (an age and a size, whichever comes first) it
// removes the oldest first. Only files named as recordings are counted or removed.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

inline constexpr int SpaceLimitDaysDefault = 30;
inline constexpr qint64 SpaceLimitBytesDefault = qint64(2) << 30;

struct TSpaceLimit {
    int Days = SpaceLimitDaysDefault;
    qint64 Bytes = SpaceLimitBytesDefault;
};

struct TRemovedRecording {
    QString Path; // relative to the history's folder
};

class TRecordingSpace {
public:
    explicit TRecordingSpace(const QString& historyFolder);

    // Counts what the folder holds now.
    void Scan();
    // A file written, or written again, with its size now.
    void Written(const QString& path, qint64 bytes);
    // Files that went another way (their hits cleared): those that are gone are no longer
    // counted.
    void Forget(const QStringList& paths);
    // Removes the oldest files until the rest keep within the limit. Returns what went.
    std::vector<TRemovedRecording> Enforce(const TSpaceLimit& limit, const QDateTime& now);

    qint64 BytesInUse() const { return Bytes; }

private:
    QString Folder;
    std::map<QString, qint64> Files; // oldest first: the names begin with the time
    qint64 Bytes = 0;
};
