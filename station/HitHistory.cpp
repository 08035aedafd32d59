/*
 * Works on its owner's thread and runs no database work itself. Hits, recording facts and removed
 * files go into the shared handover under its lock, while the start, clears, page limits and the
 * finish are sent to the writer as calls on its own thread. What the writer did comes back as
 * queued signals, and from them this side keeps its own copy of the status, the readiness and the
 * rows going on, which therefore need no lock.
 */
#include "station/HitHistory.h"

#include "station/ActivityLog.h"
#include "station/HistoryWriter.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <limits>

THitHistory::THitHistory(const QString& path, const THistorySettings& settings, QObject* parent)
    : QObject(parent), FilePath(path), Options(settings)
{
    // A queued signal copies its arguments into an event, so Qt must know these types before the
    // first one crosses threads.
    qRegisterMetaType<THistoryHit>();
    qRegisterMetaType<THitWritten>();
    qRegisterMetaType<THistoryStatus>();
    qRegisterMetaType<QVector<THitWritten>>();

    Thread = new QThread(this);
    Thread->setObjectName(QStringLiteral("HistoryWriter"));
    // Made without a parent, because Qt refuses to move an object that has one; the thread's
    // finished signal disposes of it instead.
    Writer = new THistoryWriter(FilePath, Options, Handover);
    Writer->moveToThread(Thread);
    connect(Thread, &QThread::finished, Writer, &QObject::deleteLater);
    connect(Writer, &THistoryWriter::Written, this, &THitHistory::TakeWritten);
    connect(Writer, &THistoryWriter::RecordingsWritten, this, &THitHistory::RecordingsWritten);
    connect(Writer, &THistoryWriter::StatusChanged, this, &THitHistory::TakeStatus);
    connect(Writer, &THistoryWriter::Ready, this, [this] {
        if (!IsReady) {
            IsReady = true;
            emit BecameReady();
        }
    });
    connect(Writer, &THistoryWriter::Cleared, this, &THitHistory::Cleared);
    connect(Writer, &THistoryWriter::RecordingsCleared, this, &THitHistory::RecordingsCleared);
    connect(Writer, &THistoryWriter::Replaced, this, [this] {
        // These ids are rows of the file moved aside; in the new file the same number may stand
        // for another hit.
        GoingOnRows.clear();
        emit FileReplaced();
    });
    Thread->start();
    // Posted before any other call to the writer, and events of equal priority run in order, so
    // the file is opened first.
    QMetaObject::invokeMethod(Writer, &THistoryWriter::Start, Qt::QueuedConnection);
}

THitHistory::~THitHistory()
{
    // Waits until the calls posted earlier and the last write are done; only then may the event
    // loop be told to quit.
    QMetaObject::invokeMethod(Writer, &THistoryWriter::Finish, Qt::BlockingQueuedConnection);
    Thread->quit();
    Thread->wait();
}

QString THitHistory::DefaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("history.sqlite"));
}

void THitHistory::SetScanner(const QString& model, const QString& port)
{
    ScannerModel = model;
    ScannerPort = port;
}

template <typename TPut> void THitHistory::HandOver(TPut&& put)
{
    bool wake = false;
    {
        QMutexLocker locked(&Handover->Lock);
        // Looked at before the put and under the same lock: three hits recorded before the writer
        // looks post one call, not three.
        wake = Handover->Hits.isEmpty() && Handover->Recordings.isEmpty() &&
               Handover->RemovedRecordings.isEmpty();
        put(*Handover);
    }
    // The writer is woken once for all that it finds when it looks.
    if (wake) {
        QMetaObject::invokeMethod(Writer, &THistoryWriter::TakeHandedOver, Qt::QueuedConnection);
    }
}

void THitHistory::Record(THistoryHit hit)
{
    hit.ScannerModel = ScannerModel;
    hit.ScannerPort = ScannerPort;
    HandOver([&](THistoryHandover& handover) { handover.Hits.append(std::move(hit)); });
}

void THitHistory::StoreRecording(const THitWritten& row, const TRecordingFacts& facts)
{
    HandOver([&](THistoryHandover& handover) { handover.Recordings.append({row, facts}); });
}

void THitHistory::RecordingRemoved(const QString& path)
{
    HandOver([&](THistoryHandover& handover) { handover.RemovedRecordings.append(path); });
}

void THitHistory::Follow(const TActivityLog& log)
{
    connect(&log, &TActivityLog::NewestHitChanged, this, [this, &log](bool began) {
        if (began) {
            // Later changes of the same hit come with began false and reuse this key.
            LogKey = NewHitKey();
        }
        const TActivityHit& newest = log.Hit(0);
        THistoryHit hit;
        hit.Key = LogKey;
        hit.Began = newest.Began;
        hit.LengthMs = newest.DurationMs();
        // The log counts in steps of 100 Hz.
        hit.FrequencyHz = quint64(newest.Frequency) * 100;
        hit.Bank = QString::fromLatin1(log.Text(newest.Bank));
        hit.Channel = QString::fromLatin1(log.Text(newest.Channel));
        hit.Line1 = QString::fromLatin1(log.Text(newest.Lines[0]));
        hit.Line2 = QString::fromLatin1(log.Text(newest.Lines[1]));
        hit.Level = newest.Level;
        hit.Mode = QString::fromLatin1(ModeText(newest.Mode));
        hit.GoingOn = log.GoingOn(0);
        Record(std::move(hit));
    });
}

void THitHistory::Clear(const QDateTime& before)
{
    // The largest qint64 stands in for "no limit", so clearing everything takes the same way as
    // clearing up to a time.
    const qint64 time =
        before.isValid() ? before.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    QMetaObject::invokeMethod(
        Writer, [writer = Writer, time] { writer->Clear(time); }, Qt::QueuedConnection);
}

void THitHistory::LimitPages(int pages)
{
    QMetaObject::invokeMethod(
        Writer, [writer = Writer, pages] { writer->LimitPages(pages); }, Qt::QueuedConnection);
}

void THitHistory::TakeWritten(const QVector<THitWritten>& rows)
{
    // The set is brought up to date before Written is passed on, so a slot that asks GoingOn sees
    // the new state.
    for (const THitWritten& row : rows) {
        if (row.GoingOn) {
            GoingOnRows.insert(row.Id);
        } else {
            GoingOnRows.remove(row.Id);
        }
    }
    emit Written(rows);
}

void THitHistory::TakeStatus(const THistoryStatus& status)
{
    CurrentStatus = status;
    emit StatusChanged();
}
