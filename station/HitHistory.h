#pragma once

// THitHistory: every hit that the scanner heard, kept in an SQLite file across starts. The tick
// hands each change of a hit over (Record) and returns at once: a writer of its own, on a thread
// and connection of its own, writes what each tick brought in one transaction, so that a killed
// program loses at most the last tick's change. While the file cannot be written, the hits wait
// in memory (a bounded number, the oldest dropped and counted) and are written once it can.
//
// The file is made at the first hit; one that exists is opened at the start, upgraded to this
// version when it is older, refused unchanged when it is newer, and kept aside under a new name
// when SQLite finds it damaged. Readers (the page's models) open connections of their own.
//
// A hit's recording goes into its row once the row exists: the writer reports each hit's row by
// the hit's key, and the recorder hands the recording's facts over for that row. They take the
// same way as the hits, in the same transactions, and wait in memory with them.

#include "station/HistoryDb.h"
#include "station/HistoryRecordings.h"

#include <QDateTime>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <memory>

class QThread;
class TActivityLog;
class THistoryWriter;

// One hit as the history keeps it: the row that a tick hands over.
struct THistoryHit {
    // Which hit of this run it is: every change of one hit carries the same key.
    quint64 Key = 0;
    qint64 Began = 0;    // ms since the epoch (UTC)
    qint64 LengthMs = 0; // measured on a monotonic clock by the caller
    quint64 FrequencyHz = 0;
    QString Bank;
    QString Channel;
    QString Line1;
    QString Line2;
    int Level = 0; // the strongest
    QString Mode;
    QString ScannerModel;
    QString ScannerPort;
    bool GoingOn = false;
};

// A hit that a transaction wrote, and the row it is in.
struct THitWritten {
    quint64 Key = 0; // 0 for a row whose recording alone was written
    qint64 Id = 0;
    qint64 Began = 0;
    quint64 FrequencyHz = 0;
    bool GoingOn = false;
};

struct THistoryStatus {
    enum TState {
        NoFile,  // nothing heard yet: no file was made
        Writing, // every hit handed over is written
        Waiting, // the file cannot be written: Error says why, Held hits wait in memory
    };
    TState State = NoFile;
    THistoryError Error;
    QString Message; // the error for the page, with its remedy
    int Held = 0;
    qint64 Dropped = 0;   // hits that waited in memory and had to go
    QString KeptAsideAs;  // where a damaged file was moved, once it was
    QString KeptAsideWhy; // what SQLite said of it
    // The last clear's recordings that could not be removed, for the page; empty when none.
    QString ClearNote;
};

struct THistorySettings {
    std::chrono::milliseconds BusyTimeout = HistoryBusyTimeoutDefault;
    // How often a file that could not be written is tried again.
    std::chrono::milliseconds RetryInterval{3000};
    // Hits that wait in memory while the file cannot be written.
    int HeldLimit = 10000;
};

// Where the ticks leave their hits for the writer: whatever came since the writer last looked
// goes into its next transaction.
struct THistoryHandover {
    QMutex Lock;
    QVector<THistoryHit> Hits;
    // The latest facts of a recording, for the row (Id, Began and FrequencyHz as written).
    QVector<QPair<THitWritten, TRecordingFacts>> Recordings;
    // Files removed for space, relative to the history's folder.
    QStringList RemovedRecordings;
};

Q_DECLARE_METATYPE(THistoryHit)
Q_DECLARE_METATYPE(THitWritten)
Q_DECLARE_METATYPE(THistoryStatus)

class THitHistory : public QObject {
    Q_OBJECT

public:
    explicit THitHistory(const QString& path, const THistorySettings& settings = {},
                         QObject* parent = nullptr);
    // Writes what is still held (waiting for a lock at most the busy time-out) and stops the
    // writer.
    ~THitHistory() override;
    THitHistory(const THitHistory&) = delete;
    THitHistory& operator=(const THitHistory&) = delete;

    // The user's history: history.sqlite in the program's data folder.
    static QString DefaultPath();
    QString Path() const { return FilePath; }
    const THistorySettings& Settings() const { return Options; }

    // The scanner that the hits recorded from now on came from.
    void SetScanner(const QString& model, const QString& port);
    // A key for a hit that begins.
    quint64 NewHitKey() { return NextKey++; }
    // One tick's change of a hit; its scanner is the one set.
    void Record(THistoryHit hit);
    // Records every change of the log's newest hit.
    void Follow(const TActivityLog& log);
    // The key of the log's newest hit, once it has one.
    quint64 FollowedKey() const { return LogKey; }
    // A hit's recording, for its row as Written reported it.
    void StoreRecording(const THitWritten& row, const TRecordingFacts& facts);
    // Its file was removed for space: every row that names it says so.
    void RecordingRemoved(const QString& path);
    // Removes the hits that began before the time (every hit for an invalid time) and gives
    // their space on disk back, their recordings' files included (off the window's thread, after
    // the rows are gone). A hit going on stays unless every hit goes: it is being heard still.
    void Clear(const QDateTime& before = {});
    // Caps the file at that many pages, as a disk with that much room left would; 0 lifts it.
    void LimitPages(int pages);

    const THistoryStatus& Status() const { return CurrentStatus; }
    // The file exists and is of this version: readers may open it.
    bool Ready() const { return IsReady; }
    // A hit of this run that goes on.
    bool GoingOn(qint64 id) const { return GoingOnRows.contains(id); }
    const QSet<qint64>& GoingOnIds() const { return GoingOnRows; }

signals:
    void Written(const QVector<THitWritten>& rows);
    // Rows whose recording changed.
    void RecordingsWritten(const QVector<THitWritten>& rows);
    void StatusChanged();
    void BecameReady();
    // The file was kept aside as damaged, and a new one takes its place: readers open it anew.
    void FileReplaced();
    // Hits were removed; the number is how many.
    void Cleared(qint64 removed);
    // Their recordings, relative to the folder of the history; the files that could be removed
    // are gone.
    void RecordingsCleared(const QStringList& paths);

private:
    void TakeWritten(const QVector<THitWritten>& rows);
    void TakeStatus(const THistoryStatus& status);
    // Hands something over and wakes the writer if it was not woken yet.
    template <typename TPut> void HandOver(TPut&& put);

    QString FilePath;
    THistorySettings Options;
    QString ScannerModel;
    QString ScannerPort;
    quint64 NextKey = 1;
    quint64 LogKey = 0;
    QThread* Thread = nullptr;
    THistoryWriter* Writer = nullptr;
    std::shared_ptr<THistoryHandover> Handover = std::make_shared<THistoryHandover>();
    THistoryStatus CurrentStatus;
    bool IsReady = false;
    QSet<qint64> GoingOnRows;
};
