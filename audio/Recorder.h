#pragma once

// TRecorder: a recording of each hit. While an input is chosen it captures it into the cutter's
// ring, cuts a recording per hit by the poll's ticks, has the writer's thread put each one into
// its file, and hands each recording's facts to the hit's row in the history. It keeps the lines
// that the
// Activity page shows of it: the input gone or failing, an input that hears nothing, a full
// disk, recordings removed for space, and the space in use. With no input chosen (the default)
// it opens no audio device, starts no thread and touches no file.
//
// A file is named by its hit's row, which the history's writer gives on its own thread: the
// recorder holds a recording's audio in memory until the history reports the row for the hit's
// key (a few milliseconds), then opens the file under that name and writes on as the audio comes;
// the window never waits. When no row comes within RowWait (the history cannot write for a
// while and holds its hits in memory), the file is opened under a name without the row, and the
// facts go to the row once the history has written it. The file is made before the row names
// it, so a killed program leaves no row that points to nothing.

#include "audio/AudioCapture.h"
#include "audio/HitFeed.h"
#include "audio/RecordingCutter.h"
#include "audio/RecordingSpace.h"
#include "station/HitHistory.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <map>

class TRecordingWriter;

// Below this everywhere (about -40 dBFS) a recording is silent: no cable, or a muted input.
inline constexpr double SilentPeak = 0.01;
// Silent recordings in a row after which the page says that the input hears nothing.
inline constexpr int SilentHitsToTell = 3;
// How long a recording waits for its hit's row before its file is opened without it.
inline constexpr std::chrono::milliseconds RowWait{1000};

class TRecorder : public QObject, private TRecordingSink {
    Q_OBJECT

public:
    // The history must outlive the recorder; recordings/ goes into its folder.
    explicit TRecorder(THitHistory& history, QObject* parent = nullptr);
    ~TRecorder() override;

    QString HistoryFolder() const { return Folder; }
    // An input by its id or description, or empty for none: recording off.
    void SetInput(const QString& device);
    QString Input() const { return Capture.Chosen(); }
    bool On() const { return !Capture.Chosen().isEmpty(); }
    // The chosen input's description, as found.
    QString InputName() const { return Capture.Name(); }
    bool Capturing() const { return Capture.Capturing(); }

    void SetHangTime(std::chrono::milliseconds hang);
    std::chrono::milliseconds HangTime() const { return Cutter.HangTime(); }
    void SetLimit(const TSpaceLimit& limit);
    TSpaceLimit Limit() const { return SpaceLimit; }
    // The free space that a new recording must leave on the disk.
    void SetFreeSpaceReserve(qint64 bytes);

    // One poll's tick: the input is looked for first, so that a hit never begins on another.
    void Tick(const TRecordingTick& tick);
    // Stops and deletes the audio source and finishes the files, while the event loop still runs.
    void Shutdown();

    // The page's lines, each a sentence; empty while there is nothing to say.
    QStringList StatusLines() const;
    qint64 SpaceInUse() const { return BytesInUse; }

signals:
    void LevelChanged(double peak);
    // The input, the hang time or the limit was set.
    void SettingsChanged();
    void StatusChanged();
    // A recording's first audio is on disk, at this MonotonicMs().
    void FirstAudioOnDisk(qint64 hitId, qint64 ms);

private:
    void Begin(const THitFacts& hit, bool startMayBeMissing) override;
    void Write(qint64 hitId, const qint16* samples, qsizetype count) override;
    void End(qint64 hitId, const TCutSummary& summary) override;

    void StartWriter();
    void Opened(int sampleRate);
    void Lost();
    void WriterBegan(qint64 hitId, const QString& path);
    void WriterFailed(qint64 hitId, const QString& message, bool diskFull);
    void Removed(const QStringList& paths);
    void RowsWritten(const QVector<THitWritten>& rows);
    // Opens the files of recordings whose row did not come in time.
    void RowsLate();
    void OpenFile(qint64 hitId);
    void WriterEnded(qint64 hitId);
    void Settle(qint64 hitId);
    void SetLine(QString& line, const QString& text);

    struct TPending {
        THitFacts Hit;
        qint64 BeganMs = 0;  // MonotonicMs()
        THitWritten Written; // its row: Id 0 until the history has written the hit
        TRecordingFacts Facts;
        QByteArray Waiting; // the audio that came before the file was asked for
        int SampleRate = 0;
        bool FileAsked = false;
        bool FileMade = false;
        bool FileFailed = false;
        bool CutEnded = false;
        bool FileClosed = false;
    };

    THitHistory& History;
    QString Folder;
    TAudioCapture Capture;
    TRecordingCutter Cutter;
    TSpaceLimit SpaceLimit;
    qint64 Reserve;
    QThread* WriterThread = nullptr;
    TRecordingWriter* Writer = nullptr;
    std::map<qint64, TPending> Pending;
    QTimer RowTimer;
    int SilentRun = 0;
    qint64 BytesInUse = 0;
    int RemovedCount = 0;
    QString InputLine;
    QString DiskLine;
    QString ErrorLine;
};
