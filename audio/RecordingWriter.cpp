/*
 * Turns a hit's Begin, Write and End into one Opus file, found again by hit id in the Open map.
 * Begin adds the entry only when the file could be made; for a hit without one, Write and End do
 * nothing, so a caller need not hold them back after a failure. Finish closes a file and counts it
 * in Space, and KeepLimit deletes old files and reports the total. The limit is the one last given
 * to Scan or SetLimit, and the default before that.
 */
#include "audio/RecordingWriter.h"

#include "audio/HitFeed.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Less than one Opus frame at any rate that recordings use.
constexpr qsizetype HeaderProbeSamples = 80;

} // namespace

TRecordingWriter::TRecordingWriter(const QString& historyFolder, QObject* parent)
    : QObject(parent), Folder(historyFolder), Space(historyFolder)
{
}

TRecordingWriter::~TRecordingWriter()
{
    EndAll();
}

QString TRecordingWriter::Absolute(const QString& path) const
{
    return QDir(Folder).filePath(path);
}

void TRecordingWriter::Scan(const TSpaceLimit& limit)
{
    Limit = limit;
    Space.Scan();
    KeepLimit();
}

void TRecordingWriter::Forget(const QStringList& paths)
{
    Space.Forget(paths);
    emit SpaceChanged(Space.BytesInUse());
}

void TRecordingWriter::SetLimit(const TSpaceLimit& limit)
{
    Limit = limit;
    KeepLimit();
}

void TRecordingWriter::Begin(qint64 hitId, const QString& wanted, int sampleRate,
                             const TRecordingTags& tags)
{
    QString path = wanted;
    // The number goes on the wanted name less the five characters of ".opus", so numbers don't
    // pile up: with a.opus and a-2.opus taken, the new file is a-3.opus.
    for (int n = 2; QFileInfo::exists(Absolute(path)); ++n) {
        path = QStringLiteral("%1-%2.opus").arg(wanted.chopped(5)).arg(n);
    }
    const QString file = Absolute(path);
    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder)) {
        emit Failed(hitId,
                    QStringLiteral("Cannot make the folder %1 for the recordings. Check that it "
                                   "can be written.")
                        .arg(QDir::toNativeSeparators(folder)),
                    false);
        return;
    }
    // The folder must exist by now, as QStorageInfo finds the disk through it. If it can't tell
    // the disk, recording goes ahead.
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() < Reserve) {
        emit Failed(hitId,
                    QStringLiteral("Recording paused: the disk that holds %1 is full. Free some "
                                   "space there; recording goes on by itself.")
                        .arg(QDir::toNativeSeparators(Folder)),
                    true);
        return;
    }
    try {
        TOpen open;
        open.File = std::make_unique<TOpusWriter>(file, sampleRate, tags);
        open.Path = path;
        Open[hitId] = std::move(open);
    } catch (const EAudioFileError& error) {
        emit Failed(hitId, QString::fromStdString(error.what()), error.DiskFull());
        return;
    }
    emit Began(hitId, path);
}

void TRecordingWriter::Write(qint64 hitId, const QByteArray& samples)
{
    const auto found = Open.find(hitId);
    if (found == Open.end()) {
        return;
    }
    TOpen& open = found->second;
    const auto* data = reinterpret_cast<const qint16*>(samples.constData());
    qsizetype count = samples.size() / qsizetype(sizeof(qint16));
    try {
        // HeaderBytes of 0 marks a file whose header has not been measured. A first chunk of 1600
        // samples is split into 80, after which the size is taken, and 1520; an empty chunk leaves
        // the split to a later call.
        if (open.HeaderBytes == 0 && count > 0) {
            // The first write puts the header on disk; a few samples make no page of audio
            // yet, so the file's size then is the header's.
            const qsizetype first = std::min<qsizetype>(count, HeaderProbeSamples);
            open.File->Write(data, first);
            open.HeaderBytes = QFileInfo(Absolute(open.Path)).size();
            data += first;
            count -= first;
        }
        open.File->Write(data, count);
    } catch (const EAudioFileError& error) {
        // Finish uses the entry that open refers to, so it comes before the erase. Ended therefore
        // goes out before Failed here.
        Finish(hitId, open);
        Open.erase(found);
        emit Failed(hitId, QString::fromStdString(error.what()), error.DiskFull());
        return;
    }
    // The flag keeps the signal to one for each file and spares later writes the look at the disk.
    if (!open.AudioOnDisk && QFileInfo(Absolute(open.Path)).size() > open.HeaderBytes) {
        open.AudioOnDisk = true;
        emit FirstAudio(hitId, MonotonicMs());
    }
}

void TRecordingWriter::End(qint64 hitId)
{
    const auto found = Open.find(hitId);
    if (found == Open.end()) {
        return;
    }
    Finish(hitId, found->second);
    Open.erase(found);
    KeepLimit();
}

void TRecordingWriter::EndAll()
{
    // Finish leaves the map alone, which keeps this loop valid; the entries go together
    // afterwards.
    for (auto& [hitId, open] : Open) {
        Finish(hitId, open);
    }
    Open.clear();
}

void TRecordingWriter::Finish(qint64 hitId, TOpen& open)
{
    try {
        open.File->Close();
    } catch (const EAudioFileError& error) {
        emit Failed(hitId, QString::fromStdString(error.what()), error.DiskFull());
    }
    // Looked at after Close, so that the size includes what closing still writes. For a file that
    // is gone the size is 0, and Ended reports that.
    const QFileInfo file(Absolute(open.Path));
    const qint64 bytes = file.size();
    // A file whose hit was cleared while it was written is gone, and takes no space.
    if (file.exists()) {
        Space.Written(open.Path, bytes);
    } else {
        Space.Forget({open.Path});
    }
    emit Ended(hitId, bytes);
}

void TRecordingWriter::KeepLimit()
{
    // Files being written are counted once they are complete.
    const std::vector<TRemovedRecording> removed =
        Space.Enforce(Limit, QDateTime::currentDateTimeUtc());
    if (!removed.empty()) {
        QStringList paths;
        for (const TRemovedRecording& recording : removed) {
            paths << recording.Path;
        }
        emit Removed(paths);
    }
    emit SpaceChanged(Space.BytesInUse());
}
