#pragma once

// THistoryWriter: the history's one writer, living on a thread of its own with a connection of
// its own. It takes the hits that the ticks hand over, keeps the latest change of each until it
// is written, and writes all it holds in one transaction as soon as the thread is free; when that
// fails it keeps them (at most the held limit) and tries again now and then. The recordings'
// facts and the files removed for space go the same way, into rows that were written before.

#include "station/HitHistory.h"

#include <QHash>
#include <QObject>
#include <QPair>

#include <deque>
#include <memory>

class QTimer;

class THistoryWriter : public QObject {
    Q_OBJECT

public:
    THistoryWriter(const QString& path, const THistorySettings& settings,
                   std::shared_ptr<THistoryHandover> handover);
    ~THistoryWriter() override;

    // On the writer's thread, before anything else: opens the file if it is there.
    void Start();
    // Takes every hit left in the handover, and writes.
    void TakeHandedOver();
    // Every hit that began before the time (ms since the epoch) goes, with its recording's file;
    // a hit going on stays unless every hit goes.
    void Clear(qint64 before);
    void LimitPages(int pages);
    // Writes what is held, once more, and closes the file.
    void Finish();

signals:
    void Written(const QVector<THitWritten>& rows);
    void RecordingsWritten(const QVector<THitWritten>& rows);
    void StatusChanged(const THistoryStatus& status);
    void Ready();
    // A damaged file was moved aside: a new one takes its name.
    void Replaced();
    void Cleared(qint64 removed);
    // The cleared hits' recordings (relative to the history's folder), their files removed.
    void RecordingsCleared(const QStringList& paths);

private:
    struct TStatements;

    bool Open(bool create);
    void Close();
    THistoryError Prepare();
    void Flush();
    THistoryError WriteHeld(QVector<THitWritten>& written, QVector<THitWritten>& recordings);
    THistoryError WriteRecordings(QVector<THitWritten>& recordings);
    THistoryError WriteHit(const THistoryHit& hit, QHash<quint64, qint64>& newIds, qint64& id);
    THistoryError ScannerId(const THistoryHit& hit, QVariant& id);
    // After a clear's commit: the files, and what could not be removed in the status.
    void RemoveRecordings(const QStringList& paths);
    void KeepAside(const THistoryError& why);
    void Fail(const THistoryError& error);
    void Succeeded();
    void Publish();

    void Take(const THistoryHit& hit);
    // While the file cannot be written, only the newest hits are kept.
    void Bound();

    QString Path;
    THistorySettings Settings;
    std::shared_ptr<THistoryHandover> Handover;
    int PageLimit = 0;
    std::unique_ptr<THistoryConnection> Connection;
    std::unique_ptr<TStatements> Statements;
    // The rows of the hits that go on, by key: their next change updates the row.
    QHash<quint64, qint64> Ids;
    QHash<QPair<QString, QString>, qint64> Scanners;
    QHash<QPair<QString, QString>, qint64> NewScanners;
    // The latest change of each hit not written yet, in the order the hits came.
    QHash<quint64, THistoryHit> Held;
    std::deque<quint64> Order;
    // The latest facts of each row's recording, and the files removed, not written yet. Only
    // rows that were written get facts, so these grow only while hits are written.
    QHash<qint64, QPair<THitWritten, TRecordingFacts>> HeldRecordings;
    QStringList HeldRemovals;
    QTimer* Retry = nullptr;
    THistoryStatus Status;
};
