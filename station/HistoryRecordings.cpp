/*
 * Builds the SQL pieces that read a hit's recording out of its row, uses them to find the
 * recordings to play for a filter, and deletes recording files from the disk. The queries take the
 * filter's condition first and their own placeholders after it, so the filter must be bound before
 * the other values.
 */
#include "station/HistoryRecordings.h"

#include "station/HistoryDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

QString RecordingColumns(const QString& table)
{
    return QStringLiteral("%1.recording_path, %1.recording_ms, %1.recording_peak, "
                          "%1.recording_silent, %1.recording_start_missing, %1.recording_removed")
        .arg(table);
}

std::optional<TRecordingFacts> ReadRecordingFacts(const QSqlQuery& query, int first)
{
    // The path alone decides: NULL means no recording, while an empty text still counts as one.
    if (query.value(first).isNull()) {
        return std::nullopt;
    }
    TRecordingFacts facts;
    facts.Path = query.value(first).toString();
    facts.LengthMs = query.value(first + 1).toLongLong();
    facts.Peak = query.value(first + 2).toDouble();
    facts.Silent = query.value(first + 3).toBool();
    facts.StartMayBeMissing = query.value(first + 4).toBool();
    facts.Removed = query.value(first + 5).toBool();
    return facts;
}

QString RecordingKept(const QString& table)
{
    return QStringLiteral("%1.recording_path IS NOT NULL AND %1.recording_removed = 0").arg(table);
}

QStringList RecordingsFrom(const QSqlDatabase& db, const THistoryFilter& filter,
                           const THitPlace& from)
{
    QStringList paths;
    if (!db.isValid()) {
        return paths;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The pair compares by began, then by id: from (1000, 7) on, (1000, 8) and (1001, 2) are taken
    // and (1000, 6) is not.
    query.prepare(QStringLiteral("SELECT hits.recording_path FROM hits WHERE %1 AND %2 AND "
                                 "(hits.began, hits.id) >= (?, ?) ORDER BY hits.began, hits.id")
                      .arg(filter.Where(), RecordingKept()));
    filter.Bind(query);
    query.addBindValue(from.Began);
    query.addBindValue(from.Id);
    if (Exec(query).Failed()) {
        return paths;
    }
    while (query.next()) {
        paths << query.value(0).toString();
    }
    return paths;
}

std::optional<THitPlace> LatestRecordedHit(const QSqlDatabase& db, const THistoryFilter& filter,
                                           quint64 frequencyHz)
{
    if (!db.isValid()) {
        return std::nullopt;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT hits.began, hits.id FROM hits WHERE %1 AND %2 AND "
                                 "hits.frequency_hz = ? ORDER BY hits.began DESC, hits.id DESC "
                                 "LIMIT 1")
                      .arg(filter.Where(), RecordingKept()));
    filter.Bind(query);
    query.addBindValue(qint64(frequencyHz));
    // No matching row and a failed query both come back as nothing.
    if (Exec(query).Failed() || !query.next()) {
        return std::nullopt;
    }
    return THitPlace{query.value(0).toLongLong(), query.value(1).toLongLong()};
}

QString RemoveRecordingFile(const QString& historyFolder, const QString& path)
{
    const QDir root(historyFolder);
    QFile file(root.filePath(path));
    // A failed removal is an error only while the file is still there.
    if (!file.remove() && QFileInfo::exists(file.fileName())) {
        return file.errorString();
    }
    // Up to the history's folder, which is never removed.
    for (QString folder = QFileInfo(path).path();
         folder != QLatin1String(".") && root.rmdir(folder); folder = QFileInfo(folder).path()) {
    }
    return {};
}
