#pragma once

// TRecordingWriter: the recordings' files, on a thread of their own so that the window never
// waits for the encoder or the disk. The recorder hands it each recording's start, its samples
// as they come and its end, through queued calls; it answers with signals. It also keeps the
// space limit: after each recording, the oldest files go until the rest fit.
//
// Before a file is made it checks that the disk has room; a disk without room, or a write that
// finds none, ends that recording with what it holds and says that the disk is full. The next
// recording looks again.

#include "audio/OpusFile.h"
#include "audio/RecordingSpace.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

inline constexpr qint64 FreeSpaceReserveDefault = qint64(64) << 20;

class TRecordingWriter : public QObject {
    Q_OBJECT

public:
    explicit TRecordingWriter(const QString& historyFolder, QObject* parent = nullptr);
    ~TRecordingWriter() override;

    // Counts the recordings on disk and keeps them within the limit.
    void Scan(const TSpaceLimit& limit);
    void SetLimit(const TSpaceLimit& limit);
    // Files removed another way (their hits cleared), relative to the history's folder.
    void Forget(const QStringList& paths);
    // The free space that a new recording leaves on the disk.
    void SetReserve(qint64 bytes) { Reserve = bytes; }

    // path is relative to the history's folder; a file that is there already keeps its name,
    // and the new one gets a number after it.
    void Begin(qint64 hitId, const QString& path, int sampleRate, const TRecordingTags& tags);
    void Write(qint64 hitId, const QByteArray& samples);
    void End(qint64 hitId);
    void EndAll();

signals:
    // The file is made and its header written; path is the name it got.
    void Began(qint64 hitId, const QString& path);
    // The first of its audio is on disk, at this MonotonicMs().
    void FirstAudio(qint64 hitId, qint64 ms);
    void Ended(qint64 hitId, qint64 bytes);
    // The recording could not be made or went wrong; what it holds so far is kept.
    void Failed(qint64 hitId, const QString& message, bool diskFull);
    void SpaceChanged(qint64 bytesInUse);
    // Relative to the history's folder.
    void Removed(const QStringList& paths);

private:
    struct TOpen {
        std::unique_ptr<TOpusWriter> File;
        QString Path;
        qint64 HeaderBytes = 0;
        bool AudioOnDisk = false;
    };

    QString Absolute(const QString& path) const;
    void Finish(qint64 hitId, TOpen& open);
    void KeepLimit();

    QString Folder;
    TRecordingSpace Space;
    TSpaceLimit Limit;
    qint64 Reserve = FreeSpaceReserveDefault;
    std::map<qint64, TOpen> Open;
};
