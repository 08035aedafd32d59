/*
 * Counts recordings in a map from relative path to size, with a running total beside it, and
 * deletes from the map's front when asked to enforce a limit. The total must equal the sum of the
 * map's sizes, so whatever changes one changes the other.
 */
#include "audio/RecordingSpace.h"

#include "audio/RecordingFiles.h"
#include "station/HistoryRecordings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

TRecordingSpace::TRecordingSpace(const QString& historyFolder) : Folder(historyFolder) {}

void TRecordingSpace::Scan()
{
    Files.clear();
    Bytes = 0;
    const QDir root(Folder);
    QDirIterator it(root.filePath(QLatin1String(RecordingsFolderName)), {QStringLiteral("*.opus")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (ReadRecordingName(it.fileName())) {
            Written(root.relativeFilePath(it.filePath()), it.fileInfo().size());
        }
    }
}

void TRecordingSpace::Forget(const QStringList& paths)
{
    const QDir root(Folder);
    for (const QString& path : paths) {
        const auto found = Files.find(path);
        // A listed file that is still on disk keeps its place in the count.
        if (found != Files.end() && !QFileInfo::exists(root.filePath(path))) {
            Bytes -= found->second;
            Files.erase(found);
        }
    }
}

void TRecordingSpace::Written(const QString& path, qint64 bytes)
{
    // A new path starts at 0 and adds its full size; a known one adds only the difference, so 500
    // bytes rewritten as 700 add 200.
    qint64& size = Files[path];
    Bytes += bytes - size;
    size = bytes;
}

std::vector<TRemovedRecording> TRecordingSpace::Enforce(const TSpaceLimit& limit,
                                                        const QDateTime& now)
{
    std::vector<TRemovedRecording> removed;
    const QDateTime oldestKept = now.toUTC().addDays(-limit.Days);
    const QDir root(Folder);
    for (auto it = Files.begin(); it != Files.end();) {
        const std::optional<TRecordingName> name = ReadRecordingName(it->first);
        const bool tooOld = name && name->Began < oldestKept;
        // The map is in name order, so once a file is young enough and the total fits, the walk
        // can stop: the files after it are newer.
        if (!tooOld && Bytes <= limit.Bytes) {
            break;
        }
        if (!RemoveRecordingFile(Folder, it->first).isEmpty()) {
            // Not ours to remove (a read-only copy): the next one goes instead.
            ++it;
            continue;
        }
        Bytes -= it->second;
        removed.push_back({it->first});
        it = Files.erase(it);
    }
    return removed;
}
