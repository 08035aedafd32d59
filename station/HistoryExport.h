#pragma once

// "Save as CSV…" of the history: the filtered hits, newest first, streamed from the file to the
// CSV on a reader's thread, through a temporary file that takes the target's place only once it
// is complete, so that a full disk, a failed write or a stop leaves the file that was there as it
// was. The window hears of the progress as it goes.

#include "station/HistoryFilter.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPair>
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
    qint64 Rows = 0;
    bool Stopped = false;
    QString Error; // empty when the file was written
};

// One more column of the hits' CSV, for hits known by when they began (ms since the epoch) and
// their frequency in Hz; no title, no column.
struct THistoryExtraColumn {
    QString Title;
    QHash<QPair<qint64, quint64>, QString> Cells;
};

// The hits' CSV header and records, as the page's hit view shows them.
QStringList HistoryCsvHeader();
// Writes the file; progress(rows written, rows in all) is called now and then from the caller's
// thread, and a raised stop ends it without a file.
THistoryExportResult ExportHistoryCsv(const QSqlDatabase& db, const THistoryFilter& filter,
                                      const QSet<qint64>& goingOn, const QString& path,
                                      const std::function<void(qint64, qint64)>& progress,
                                      const std::atomic_bool& stop,
                                      const THistoryExtraColumn& extra = {});

Q_DECLARE_METATYPE(THistoryExportResult)

class THistoryExport : public QObject {
    Q_OBJECT

public:
    explicit THistoryExport(const THitHistory& history, QObject* parent = nullptr);
    ~THistoryExport() override;

    void Start(const QString& path, const THistoryFilter& filter, const QSet<qint64>& goingOn,
               const THistoryExtraColumn& extra = {});
    void Stop();
    bool Running() const { return IsRunning; }

signals:
    // Now and then while it runs.
    void Progress(qint64 rows, qint64 total);
    void Finished(const THistoryExportResult& result, const QString& path);

private:
    struct TShared {
        std::atomic<qint64> Rows{0};
        std::atomic<qint64> Total{0};
        std::atomic_bool Stop{false};
    };

    THistoryReader* Reader = nullptr;
    std::shared_ptr<TShared> Shared;
    QTimer ProgressTimer;
    bool IsRunning = false;
};
