/*
 * Exports the filtered hits as a CSV file, alone or beside copies of their recordings, on the
 * history reader's thread. The two export functions do the work and know nothing of the object:
 * they get a database, copies of the settings, a progress callback and a stop flag. THistoryExport
 * wraps either one as a job and shares a small block of counters with it, which a timer polls to
 * emit Progress. Finished then carries the result, whether the job succeeded, failed or was
 * stopped.
 */
#include "station/HistoryExport.h"

#include "station/CsvWriter.h"
#include "station/HistoryDb.h"
#include "station/HistoryReader.h"
#include "station/HistoryRecordings.h"
#include "station/HitHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Written in pieces of about this size: memory stays the same however many rows there are.
constexpr int ChunkBytes = 1 << 20;
// Counted in rows. ExportHistoryCsv also looks at the stop flag at this pace, so a larger value
// makes stopping slower.
constexpr qint64 ProgressEvery = 10000;

// The time is taken as local time, so the cell carries the local offset that applied at that
// moment.
QString Time(qint64 ms)
{
    return CsvTime(QDateTime::fromMSecsSinceEpoch(ms));
}

QString FailedText(const QString& path, const QString& why)
{
    return QStringLiteral("The CSV file \"%1\" could not be written: %2. Nothing was saved, and a "
                          "file that was there is as it was. Choose a folder that you may write "
                          "to, on a disk with room, and save again.")
        .arg(path, why);
}

} // namespace

// The order must match the cells that ExportHistoryCsv puts into each record. The Recording column
// is not here, as it is added only when asked for.
QStringList HistoryCsvHeader()
{
    return QStringList{QStringLiteral("Began"),        QStringLiteral("Frequency (MHz)"),
                       QStringLiteral("Line 1"),       QStringLiteral("Line 2"),
                       QStringLiteral("Duration (s)"), QStringLiteral("Strongest level"),
                       QStringLiteral("Channel"),      QStringLiteral("Bank"),
                       QStringLiteral("Going on"),     QStringLiteral("Mode"),
                       QStringLiteral("Scanner"),      QStringLiteral("Port")};
}

// Writes one row per hit, newest first. The outcome is in the result: Error holds text on failure,
// Stopped is set when the flag ended it, and Csv is set only after the commit. Until then the rows
// go to QSaveFile's temporary file, so leaving early does not touch a file already at the path.
THistoryExportResult ExportHistoryCsv(const QSqlDatabase& db, const THistoryFilter& filter,
                                      const QSet<qint64>& goingOn, const QString& path,
                                      const std::function<void(qint64, qint64)>& progress,
                                      const std::atomic_bool& stop, TCsvRecordings recordings)
{
    THistoryExportResult result;
    if (!db.isValid()) {
        result.Error = FailedText(path, QStringLiteral("the history has no file yet, or its file "
                                                       "cannot be read (the Activity page's status "
                                                       "line says why)"));
        return result;
    }
    // The total serves the progress display alone: if the count fails it stays 0 and the export
    // goes on. It comes from a statement of its own, so it need not equal the number of rows
    // written.
    qint64 total = 0;
    {
        QSqlQuery count(db);
        count.prepare(QStringLiteral("SELECT count(*) FROM hits WHERE %1").arg(filter.Where()));
        filter.Bind(count);
        if (!Exec(count).Failed() && count.next()) {
            total = count.value(0).toLongLong();
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = FailedText(path, file.errorString());
        return result;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The left join keeps hits that have no scanner, with empty model and port. The CASE gives
    // NULL instead of the path of a recording that RecordingKept rules out. The columns are read
    // by position below, 0 for the id to 12 for the path, so a change here must be carried over
    // there. The id settles the order of hits that began in the same millisecond.
    query.prepare(QStringLiteral("SELECT hits.id, hits.began, hits.frequency_hz, hits.line1, "
                                 "hits.line2, hits.length_ms, hits.level, hits.channel, "
                                 "hits.bank, hits.mode, scanners.model, scanners.port, "
                                 "CASE WHEN %2 THEN hits.recording_path END FROM hits "
                                 "LEFT JOIN scanners ON scanners.id = hits.scanner WHERE %1 "
                                 "ORDER BY hits.began DESC, hits.id DESC")
                      .arg(filter.Where(), RecordingKept()));
    filter.Bind(query);
    if (const THistoryError error = Exec(query); error.Failed()) {
        file.cancelWriting();
        result.Error = FailedText(path, error.Detail);
        return result;
    }
    QStringList header = HistoryCsvHeader();
    if (recordings != TCsvRecordings::None) {
        header << QStringLiteral("Recording");
    }
    QByteArray chunk = CsvByteOrderMark() + CsvRecord(header);
    chunk.reserve(ChunkBytes + 4096);
    // Empties the chunk even when the write fell short, which is fine because the callers give up
    // the file then.
    const auto flush = [&] {
        const bool written = file.write(chunk) == chunk.size();
        chunk.clear();
        return written;
    };
    progress(0, total);
    while (query.next()) {
        // Stored in Hz, while CsvMhz takes steps of 100 Hz: 127750000 becomes 1277500 and is
        // written as "127.7500".
        const quint64 hz = query.value(2).toULongLong();
        // No frequency is an empty cell, not 0 MHz.
        QStringList record{Time(query.value(1).toLongLong()),
                           hz == 0 ? QString() : CsvMhz(qint64(hz / 100)),
                           CsvText(query.value(3).toString()),
                           CsvText(query.value(4).toString()),
                           CsvSeconds(query.value(5).toLongLong()),
                           QString::number(query.value(6).toInt()),
                           CsvText(query.value(7).toString()),
                           CsvText(query.value(8).toString()),
                           CsvYesNo(goingOn.contains(query.value(0).toLongLong())),
                           CsvText(query.value(9).toString()),
                           CsvText(query.value(10).toString()),
                           CsvText(query.value(11).toString())};
        // A NULL path gives an empty cell, so the row still has as many cells as the header.
        if (recordings != TCsvRecordings::None) {
            const QString file = query.value(12).toString();
            record << CsvText(recordings == TCsvRecordings::Names ? QFileInfo(file).fileName()
                                                                  : file);
        }
        chunk += CsvRecord(record);
        ++result.Rows;
        if (chunk.size() >= ChunkBytes && !flush()) {
            // Read before cancelWriting, which sets an error of its own and would hide the cause.
            const QString why = file.errorString();
            file.cancelWriting();
            result.Error = FailedText(path, why);
            return result;
        }
        // With 25000 rows the flag is looked at after 10000 and 20000; a shorter export than 10000
        // rows runs to its end.
        if (result.Rows % ProgressEvery == 0) {
            progress(result.Rows, total);
            if (stop) {
                result.Stopped = true;
                file.cancelWriting();
                return result;
            }
        }
    }
    // next() returns false at the last row and also on an error. Without this check a read that
    // broke off would be saved as if it were the whole table.
    if (query.lastError().isValid()) {
        file.cancelWriting();
        result.Error = FailedText(path, query.lastError().databaseText());
        return result;
    }
    // Writes what is left since the last full chunk. An empty rest passes too, as 0 bytes written
    // equals its size.
    if (!flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        result.Error = FailedText(path, why);
        return result;
    }
    if (!file.commit()) {
        result.Error = FailedText(path, file.errorString());
        return result;
    }
    progress(result.Rows, total);
    result.Csv = path;
    return result;
}

// Copies the recordings first and writes the table last, into the same folder and with bare file
// names, so that the Recording column names the files beside it. Rows counts copied files here,
// not table rows. A stop or a failed copy returns before the table is written and leaves the files
// copied so far.
THistoryExportResult SaveHistoryRecordings(const QSqlDatabase& db, const THistoryFilter& filter,
                                           const QSet<qint64>& goingOn,
                                           const QString& historyFolder, const QString& folder,
                                           const std::function<void(qint64, qint64)>& progress,
                                           const std::atomic_bool& stop)
{
    THistoryExportResult result;
    // For example activity-hits-20240501-1402.csv for a save at 14:02 on 1 May 2024.
    const QString csv = QDir(folder).filePath(
        QStringLiteral("activity-hits-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"))));
    if (!db.isValid()) {
        result.Error = FailedText(csv, QStringLiteral("the history has no file yet, or its file "
                                                      "cannot be read (the Activity page's "
                                                      "status line says why)"));
        return result;
    }
    // The paths first: a query left open would hold the reader's view of the file meanwhile.
    QStringList files;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT hits.recording_path FROM hits WHERE %1 AND %2 "
                                     "ORDER BY hits.began, hits.id")
                          .arg(filter.Where(), RecordingKept()));
        filter.Bind(query);
        if (const THistoryError error = Exec(query); error.Failed()) {
            result.Error = FailedText(csv, error.Detail);
            return result;
        }
        while (query.next()) {
            files << query.value(0).toString();
        }
    }
    progress(0, files.size());
    const QDir from(historyFolder);
    for (const QString& file : std::as_const(files)) {
        if (stop) {
            result.Stopped = true;
            return result;
        }
        const QString source = from.filePath(file);
        // A file deleted by hand has nothing to copy; its row still goes into the CSV.
        if (!QFileInfo::exists(source)) {
            continue;
        }
        const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
        QFile::remove(target);
        if (!QFile::copy(source, target)) {
            result.Error =
                QStringLiteral("Cannot copy the recording %1 into %2. Check that the "
                               "folder can be written and has room, then save again.")
                    .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(folder));
            return result;
        }
        ++result.Rows;
        progress(result.Rows, files.size());
    }
    // The table gets a flag that stays false and a callback that does nothing: once the copying is
    // done a stop no longer keeps the table from being written, and its row counts do not mix with
    // the file counts already reported.
    const std::atomic_bool never{false};
    const THistoryExportResult table = ExportHistoryCsv(
        db, filter, goingOn, csv, [](qint64, qint64) {}, never, TCsvRecordings::Names);
    result.Error = table.Error;
    result.Csv = csv;
    return result;
}

// The history's folder is kept because recording paths are stored relative to it.
THistoryExport::THistoryExport(const THitHistory& history, QObject* parent)
    : QObject(parent), Reader(new THistoryReader(history, this)),
      HistoryFolder(QFileInfo(history.Path()).absolutePath())
{
    qRegisterMetaType<THistoryExportResult>();
    ProgressTimer.setInterval(100);
    // Polling ten times a second keeps the signal rate the same however fast the job counts.
    // Shared is set by then, since only Run starts the timer.
    connect(&ProgressTimer, &QTimer::timeout, this,
            [this] { emit Progress(Shared->Rows, Shared->Total); });
}

THistoryExport::~THistoryExport()
{
    Stop();
}

// The job captures copies, as it runs on the reader's thread and may outlast the caller's
// arguments.
void THistoryExport::Start(const QString& path, const THistoryFilter& filter,
                           const QSet<qint64>& goingOn, TCsvRecordings recordings)
{
    Run(path, [path, filter, goingOn, recordings](const QSqlDatabase& db, const auto& progress,
                                                  const std::atomic_bool& stop) {
        return ExportHistoryCsv(db, filter, goingOn, path, progress, stop, recordings);
    });
}

void THistoryExport::StartRecordings(const QString& folder, const THistoryFilter& filter,
                                     const QSet<qint64>& goingOn)
{
    // HistoryFolder is copied into the job, so that the reader's thread does not read a member of
    // this object.
    Run(folder, [folder, filter, goingOn, from = HistoryFolder](
                    const QSqlDatabase& db, const auto& progress, const std::atomic_bool& stop) {
        return SaveHistoryRecordings(db, filter, goingOn, from, folder, progress, stop);
    });
}

void THistoryExport::Run(const QString& path, TJob job)
{
    IsRunning = true;
    // What the reader's thread shares with this one: numbers and a flag, nothing of this object.
    Shared = std::make_shared<TShared>();
    Reader->Run<THistoryExportResult>(
        [job = std::move(job), shared = Shared](const QSqlDatabase& db) {
            const auto progress = [&shared](qint64 rows, qint64 total) {
                shared->Total = total;
                shared->Rows = rows;
            };
            return job(db, progress, shared->Stop);
        },
        [this, path](const THistoryExportResult& result) {
            // State is settled before the signal, so a slot that starts the next export from
            // Finished does not have its timer stopped or its running flag cleared afterwards.
            IsRunning = false;
            ProgressTimer.stop();
            emit Finished(result, path);
        });
    ProgressTimer.start();
}

// Only raises the flag and does not wait; the job ends at its next look at it. Before the first
// run there is no block and nothing to stop.
void THistoryExport::Stop()
{
    if (Shared) {
        Shared->Stop = true;
    }
}
