#pragma once

// The hits' recordings in the history's rows: what a row keeps of its recording, the reads that
// find the recordings to play for a filter in the file itself, however few of its rows a view
// has fetched, and the removal of a recording's file.

#include "station/HistoryFilter.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSqlDatabase;
class QSqlQuery;

struct TRecordingFacts {
    QString Path; // relative to the history's folder
    qint64 LengthMs = 0;
    double Peak = 0; // the loudest sample, 0..1 of full scale
    bool Silent = false;
    // The transmission may have begun before the recording: the poll was held longer than the
    // ring reaches back.
    bool StartMayBeMissing = false;
    bool Removed = false; // deleted to keep within the space limit
};

// A hit's place in the history's order (newest first: by when it began, then by its row).
struct THitPlace {
    qint64 Began = 0;
    qint64 Id = 0;
};

// The columns of a row's recording for a SELECT, in the order that ReadRecordingFacts takes them.
QString RecordingColumns(const QString& table = QStringLiteral("hits"));
// The recording of the row that the query is on, its columns from first on; nothing for a row
// without one.
std::optional<TRecordingFacts> ReadRecordingFacts(const QSqlQuery& query, int first);
// The condition on a row that its recording's file is kept.
QString RecordingKept(const QString& table = QStringLiteral("hits"));

// The kept recordings (paths relative to the history's folder) of the filtered hits from that
// one on, oldest to newest.
QStringList RecordingsFrom(const QSqlDatabase& db, const THistoryFilter& filter,
                           const THitPlace& from);
// The newest filtered hit on that frequency that has a kept recording.
std::optional<THitPlace> LatestRecordedHit(const QSqlDatabase& db, const THistoryFilter& filter,
                                           quint64 frequencyHz);

// Removes a recording's file (path relative to the history's folder) and the day folders that it
// leaves empty. Empty when the file is gone (a file gone already included), else why not.
QString RemoveRecordingFile(const QString& historyFolder, const QString& path);
