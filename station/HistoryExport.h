#pragma once

// "Save as CSV…" of the history: the filtered hits, newest first, streamed from the file to the
// CSV on a reader's thread, through a temporary file that takes the target's place only once it
// is complete, so that a full disk, a failed write or a stop leaves the file that was there as it
// was. The window hears of the progress as it goes. "Save Recordings…" copies the filtered hits'
// recordings the same way, with the hits' CSV beside them.

#include "station/HistoryFilter.h"

#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QSqlDatabase;
class THistoryReader;
class THitHistory;

struct THistoryExportResult {
    qint64 Rows = 0; // or the recordings copied
    bool Stopped = false;
    QString Error; // empty when the file was written
    QString Csv;   // the file written
};

// The recordings' column of the hits' CSV: none, each file relative to the history's folder, or
// by its name alone for copies that lie beside the CSV.
enum class TCsvRecordings { None, Paths, Names };

// The hits' CSV header and records, as the page's hit view shows them.
QStringList HistoryCsvHeader();
// Writes the file; progress(rows written, rows in all) is called now and then from the caller's
// thread, and a raised stop ends it without a file.
THistoryExportResult ExportHistoryCsv(const QSqlDatabase& db, const THistoryFilter& filter,
                                      const QSet<qint64>& goingOn, const QString& path,
                                      const std::function<void(qint64, qint64)>& progress,
                                      const std::atomic_bool& stop,
                                      TCsvRecordings recordings = TCsvRecordings::None);
// Copies the kept recordings of the filtered hits, oldest first, from the history's folder into
// the folder, then writes the hits' CSV there naming them; progress counts the copies.
THistoryExportResult SaveHistoryRecordings(const QSqlDatabase& db, const THistoryFilter& filter,
                                           const QSet<qint64>& goingOn,
                                           const QString& historyFolder, const QString& folder,
                                           const std::function<void(qint64, qint64)>& progress,
                                           const std::atomic_bool& stop);

Q_DECLARE_METATYPE(THistoryExportResult)

class THistoryExport : public QObject {
    Q_OBJECT

public:
    explicit THistoryExport(const THitHistory& history, QObject* parent = nullptr);
    ~THistoryExport() override;

    void Start(const QString& path, const THistoryFilter& filter, const QSet<qint64>& goingOn,
               TCsvRecordings recordings = TCsvRecordings::None);
    // Save Recordings… into the folder; Finished names the CSV.
    void StartRecordings(const QString& folder, const THistoryFilter& filter,
                         const QSet<qint64>& goingOn);
    void Stop();
    bool Running() const { return IsRunning; }

signals:
    // Now and then while it runs.
    void Progress(qint64 rows, qint64 total);
    void Finished(const THistoryExportResult& result, const QString& path);

private:
    using TJob = std::function<THistoryExportResult(
        const QSqlDatabase&, const std::function<void(qint64, qint64)>&, const std::atomic_bool&)>;
    void Run(const QString& path, TJob job);

    struct TShared {
        std::atomic<qint64> Rows{0};
        std::atomic<qint64> Total{0};
        std::atomic_bool Stop{false};
    };

    THistoryReader* Reader = nullptr;
    QString HistoryFolder;
    std::shared_ptr<TShared> Shared;
    QTimer ProgressTimer;
    bool IsRunning = false;
};
