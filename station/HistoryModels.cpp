/*
 * Feeds two tables from the history's database: the single hits, newest first and in batches, and
 * one summary row per frequency. Queries go to a THistoryReader as two functions, one given the
 * database and one given the answer; the second compares the Generation it captured with the
 * present one, so that an answer to an outdated request is dropped. A changed filter or a cleared
 * or replaced file starts a table over, while newly written hits are worked into the rows held.
 * The hit rows must stay in the order of their SQL, since batches and lookups build on it.
 */
#include "station/HistoryModels.h"

#include "station/ActivityTexts.h"
#include "station/HistoryReader.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace {

QVariant RightAligned()
{
    return int(Qt::AlignRight | Qt::AlignVCenter);
}

QString Mhz(quint64 hz)
{
    // MhzText is given steps of 100 Hz, so 127750000 Hz goes in as 1277500 and anything finer is
    // cut off.
    return MhzText(quint32(hz / 100));
}

QString Time(qint64 ms)
{
    return ActivityTimeText(QDateTime::fromMSecsSinceEpoch(ms));
}

// "?, ?, ?" for that many values.
QString Placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int i = 0; i < count; ++i) {
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace

THistoryHitsModel::THistoryHitsModel(THitHistory& history, QObject* parent)
    : QAbstractTableModel(parent), History(history), Reader(new THistoryReader(history, this))
{
    connect(&History, &THitHistory::BecameReady, this, &THistoryHitsModel::Reload);
    connect(&History, &THitHistory::Cleared, this, &THistoryHitsModel::Reload);
    connect(&History, &THitHistory::FileReplaced, this, &THistoryHitsModel::Reload);
    connect(&History, &THitHistory::Written, this, &THistoryHitsModel::Follow);
    // A recording just written proves that there is one, so the flag goes up without a query; the
    // rows are then read again to show it.
    connect(&History, &THitHistory::RecordingsWritten, this,
            [this](const QVector<THitWritten>& rows) {
                SetHasRecordings(true);
                Follow(rows);
            });
    Reload();
}

THistoryHitsModel::~THistoryHitsModel() = default;

// Gives null for a row out of range or without a recording. The pointer leads into Rows, so it
// must not be kept past the next change of the rows.
const TRecordingFacts* THistoryHitsModel::RowRecording(int row) const
{
    if (row < 0 || row >= int(Rows.size())) {
        return nullptr;
    }
    const std::optional<TRecordingFacts>& recording = Rows[std::size_t(row)].Recording;
    return recording ? &*recording : nullptr;
}

void THistoryHitsModel::SetHasRecordings(bool any)
{
    if (any != AnyRecording) {
        AnyRecording = any;
        emit HasRecordingsChanged();
    }
}

void THistoryHitsModel::SetFilter(const THistoryFilter& filter)
{
    if (filter != Shown) {
        Shown = filter;
        Reload();
    }
}

// Drops the rows and starts again from the newest hit under the present filter. It also asks anew
// whether the file has any recording at all, whatever the filter.
void THistoryHitsModel::Reload()
{
    beginResetModel();
    // Swapping with an empty deque gives the memory back, which clear() need not do.
    std::deque<TRow>().swap(Rows);
    // From here on the answers still on their way carry an old number and are ignored.
    ++Generation;
    // The batch that was in flight will be ignored and so can't lower this flag itself; left up,
    // it would block fetching for good.
    InFlight = false;
    // With no history ready there is nothing to ask for, so fetchMore returns at once; BecameReady
    // brings the model back here.
    AllFetched = !History.Ready();
    endResetModel();
    // The first rows at once, without waiting for a view to ask.
    fetchMore({});
    const quint64 generation = Generation;
    Reader->Run<bool>(
        [](const QSqlDatabase& db) {
            if (!db.isValid()) {
                return false;
            }
            // Found in the index of the rows with a recording.
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT EXISTS(SELECT 1 FROM hits WHERE "
                                         "recording_path IS NOT NULL)"));
            // A query that fails counts as no recordings.
            return !Exec(query).Failed() && query.next() && query.value(0).toBool();
        },
        [this, generation](const bool& any) {
            if (generation == Generation) {
                SetHasRecordings(any);
            }
        });
}

int THistoryHitsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Rows.size());
}

int THistoryHitsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool THistoryHitsModel::canFetchMore(const QModelIndex& parent) const
{
    // One batch at a time: a second request before the first is taken in would start after the
    // same last row and bring the same hits twice.
    return !parent.isValid() && !AllFetched && !InFlight;
}

void THistoryHitsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    // A condition that holds for every row, for the first batch.
    QString after = QStringLiteral("1");
    QVariantList values;
    if (!Rows.empty()) {
        // The batch after the last row held, found through the index however far down it is.
        after = QStringLiteral("(hits.began, hits.id) < (?, ?)");
        // The id settles hits that began in the same millisecond. After a last row with began 5000
        // and id 7, the next batch may start with (5000, 6) or (4999, 900), but not with (5000, 7)
        // again.
        values << Rows.back().Began << Rows.back().Id;
    }
    InFlight = true;
    const quint64 generation = Generation;
    // A copy for the query to keep, since Shown may change before it runs.
    const THistoryFilter filter = Shown;
    Reader->Run<std::vector<TRow>>(
        [filter, after, values](const QSqlDatabase& db) {
            return Select(db, filter, after, values, BatchSize);
        },
        [this, generation](const std::vector<TRow>& batch) {
            if (generation == Generation) {
                TakeBatch(batch);
            }
        });
}

void THistoryHitsModel::TakeBatch(const std::vector<TRow>& batch)
{
    // Still in flight while the rows go in: a view that asks for more from inside the insertion
    // would ask for this batch again.
    if (!batch.empty()) {
        const int first = int(Rows.size());
        beginInsertRows({}, first, first + int(batch.size()) - 1);
        Rows.insert(Rows.end(), batch.begin(), batch.end());
        endInsertRows();
    }
    // A batch short of the limit is the end of the hits. When the last batch happens to be full,
    // one more fetch comes back empty and settles it.
    AllFetched = int(batch.size()) < BatchSize;
    InFlight = false;
    emit Fetched();
}

// Reads up to limit hits that meet both the filter and the extra condition, newest first. Both the
// batches and the follow-up of written hits come through here, so their rows are alike and in one
// order. An invalid database or a failed query gives no rows.
std::vector<THistoryHitsModel::TRow>
THistoryHitsModel::Select(const QSqlDatabase& db, const THistoryFilter& filter,
                          const QString& condition, const QVariantList& values, int limit)
{
    std::vector<TRow> rows;
    if (!db.isValid()) {
        return rows;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The LEFT JOIN keeps hits that have no matching scanner; their scanner columns are null and
    // the scanner's text stays empty.
    query.prepare(QStringLiteral("SELECT hits.id, hits.began, hits.length_ms, hits.frequency_hz, "
                                 "hits.level, hits.bank, hits.channel, hits.line1, hits.line2, "
                                 "hits.mode, scanners.model, scanners.port, %3 FROM hits "
                                 "LEFT JOIN scanners ON scanners.id = hits.scanner "
                                 "WHERE %1 AND %2 ORDER BY hits.began DESC, hits.id DESC LIMIT ?")
                      .arg(filter.Where(), condition, RecordingColumns()));
    // Values are bound by position, so they follow the question marks in the text: the filter's,
    // the condition's, then the limit.
    filter.Bind(query);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    query.addBindValue(limit);
    if (Exec(query).Failed()) {
        return rows;
    }
    rows.reserve(std::size_t(limit));
    while (query.next()) {
        TRow row;
        row.Id = query.value(0).toLongLong();
        row.Began = query.value(1).toLongLong();
        row.LengthMs = query.value(2).toLongLong();
        row.FrequencyHz = query.value(3).toULongLong();
        row.Level = query.value(4).toInt();
        row.Bank = query.value(5).toString();
        row.Channel = query.value(6).toString();
        row.Line1 = query.value(7).toString();
        row.Line2 = query.value(8).toString();
        row.Mode = query.value(9).toString();
        if (!query.value(10).isNull()) {
            row.Scanner = QStringLiteral("%1 on %2")
                              .arg(query.value(10).toString(), query.value(11).toString());
        }
        // The recording's columns start at 12, right after the twelve read above; a column added
        // before them moves this number.
        row.Recording = ReadRecordingFacts(query, 12);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Binary search for the place where a hit is or would go, which needs Rows sorted by began and id,
// both descending. With rows (300, 9), (200, 5), (200, 3), the hit (200, 5) is found at 1, (200,
// 4) belongs at 2, and (100, 1) gives 3, the row count.
int THistoryHitsModel::PositionOf(qint64 began, qint64 id) const
{
    // Newest first: the first row that is not newer than the hit.
    const auto found = std::lower_bound(
        Rows.begin(), Rows.end(), std::make_pair(began, id),
        [](const TRow& row, const auto& key) { return std::make_pair(row.Began, row.Id) > key; });
    return int(found - Rows.begin());
}

void THistoryHitsModel::Follow(const QVector<THitWritten>& written)
{
    // Nothing is shown and the history isn't ready; the Reload on BecameReady will read these hits
    // anyway.
    if (AllFetched && Rows.empty() && !History.Ready()) {
        return;
    }
    QVariantList ids;
    for (const THitWritten& hit : written) {
        ids << hit.Id;
    }
    const quint64 generation = Generation;
    const THistoryFilter filter = Shown;
    // The written hits are read back through the filter instead of being tested here, so the SQL
    // alone decides what matches. An id absent from the answer is a hit that the filter leaves
    // out.
    Reader->Run<std::vector<TRow>>(
        [filter, ids](const QSqlDatabase& db) {
            return Select(db, filter,
                          QStringLiteral("hits.id IN (%1)").arg(Placeholders(int(ids.size()))), ids,
                          int(ids.size()));
        },
        [this, generation, written](const std::vector<TRow>& matching) {
            if (generation == Generation) {
                TakeWritten(written, matching);
            }
        });
}

// Brings the rows in line with each written hit: one that matches is replaced where it is held or
// else inserted, and one that is held but no longer matches is removed.
void THistoryHitsModel::TakeWritten(const QVector<THitWritten>& written,
                                    const std::vector<TRow>& matching)
{
    // The pointers lead into matching, which stays unchanged throughout the loop.
    QHash<qint64, const TRow*> byId;
    for (const TRow& row : matching) {
        byId.insert(row.Id, &row);
    }
    for (const THitWritten& hit : written) {
        // Looked up afresh for each hit, as an insertion or removal before it may have shifted the
        // rows.
        const int position = PositionOf(hit.Began, hit.Id);
        const bool held = position < int(Rows.size()) && Rows[std::size_t(position)].Id == hit.Id;
        const TRow* match = byId.value(hit.Id);
        if (match && held) {
            Rows[std::size_t(position)] = *match;
            emit dataChanged(index(position, 0), index(position, ColumnCount - 1));
        } else if (match) {
            // Past the last row held, it comes with a later batch.
            if (position < int(Rows.size()) || (AllFetched && !InFlight)) {
                beginInsertRows({}, position, position);
                Rows.insert(Rows.begin() + position, *match);
                endInsertRows();
            }
        } else if (held) {
            // Written again and now outside the filter, for instance because its lines no longer
            // hold the text looked for.
            beginRemoveRows({}, position, position);
            Rows.erase(Rows.begin() + position);
            endRemoveRows();
        }
    }
}

QVariant THistoryHitsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(Rows.size())) {
        return {};
    }
    const TRow& row = Rows[std::size_t(index.row())];
    const int column = index.column();
    // Answered before the columns are looked at, so it holds for the whole row. The history is
    // asked each time, as the row itself doesn't store whether the hit goes on.
    if (role == GoingOnRole) {
        return History.GoingOn(row.Id);
    }
    if (role == Qt::TextAlignmentRole &&
        (column == Duration || column == Frequency || column == Level)) {
        return RightAligned();
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
        case Began:
            return Time(row.Began);
        case Duration:
            return History.GoingOn(row.Id)
                       ? DurationText(row.LengthMs) + QStringLiteral(", going on")
                       : DurationText(row.LengthMs);
        case Frequency:
            return Mhz(row.FrequencyHz);
        case Channel:
            return row.Channel;
        case Bank:
            return row.Bank;
        case Line1:
            return row.Line1;
        case Line2:
            return row.Line2;
        case Level:
            return row.Level;
        case Mode:
            return row.Mode;
        case Scanner:
            return row.Scanner;
        }
    }
    // Plain numbers to sort by, since as text "10" would come before "9". Columns without a number
    // of their own fall back to the displayed text.
    if (role == SortRole) {
        switch (column) {
        case Began:
            return row.Began;
        case Duration:
            return row.LengthMs;
        case Frequency:
            return row.FrequencyHz;
        case Level:
            return row.Level;
        default:
            return data(index, Qt::DisplayRole);
        }
    }
    return {};
}

QVariant THistoryHitsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The titles are picked by column number, so their order must be that of the columns; a number
    // past the end gives an empty title.
    static const QStringList titles{QStringLiteral("Began"),    QStringLiteral("Frequency"),
                                    QStringLiteral("Line 1"),   QStringLiteral("Line 2"),
                                    QStringLiteral("Duration"), QStringLiteral("Level"),
                                    QStringLiteral("Channel"),  QStringLiteral("Bank"),
                                    QStringLiteral("Mode"),     QStringLiteral("Scanner")};
    return titles.value(section);
}

// Sums up the filtered hits by frequency, or just the frequencies in only when that isn't empty.
// Hits of 2000 and 5000 ms on one frequency give 2 hits, 7000 ms heard and 5000 ms as the longest.
// The rows come in no promised order.
std::vector<TFrequencySummary> SummariseFrequencies(const QSqlDatabase& db,
                                                    const THistoryFilter& filter,
                                                    const QList<quint64>& only)
{
    std::vector<TFrequencySummary> rows;
    if (!db.isValid()) {
        return rows;
    }
    const QString among =
        only.isEmpty()
            ? QStringLiteral("1")
            : QStringLiteral("hits.frequency_hz IN (%1)").arg(Placeholders(int(only.size())));
    // The last hit of each frequency gives its last lines.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The inner select finds the newest hit of each group, with the id deciding between equal
    // times, and the outer join fetches its lines. The filter applies there as well, under the
    // name newest, so the last lines come from a hit that counts in the row.
    query.prepare(
        QStringLiteral("SELECT g.frequency, g.hits, g.heard, g.longest, g.first, g.last, "
                       "h.line1, h.line2 FROM (SELECT hits.frequency_hz AS frequency, "
                       "count(*) AS hits, sum(hits.length_ms) AS heard, "
                       "max(hits.length_ms) AS longest, min(hits.began) AS first, "
                       "max(hits.began) AS last, (SELECT newest.id FROM hits AS newest WHERE "
                       "newest.frequency_hz = hits.frequency_hz AND %1 ORDER BY newest.began "
                       "DESC, newest.id DESC LIMIT 1) AS newest_id FROM hits WHERE %2 AND %3 "
                       "GROUP BY hits.frequency_hz) AS g JOIN hits AS h ON h.id = g.newest_id")
            .arg(filter.Where(QStringLiteral("newest")), filter.Where(), among));
    // Bound twice because the condition stands in the text twice, first for newest and then for
    // the groups; the frequencies of only come after both.
    filter.Bind(query);
    filter.Bind(query);
    for (const quint64 hz : only) {
        query.addBindValue(qint64(hz));
    }
    if (Exec(query).Failed()) {
        return rows;
    }
    while (query.next()) {
        TFrequencySummary row;
        row.FrequencyHz = query.value(0).toULongLong();
        row.Hits = query.value(1).toInt();
        row.HeardMs = query.value(2).toLongLong();
        row.LongestMs = query.value(3).toLongLong();
        row.FirstBegan = query.value(4).toLongLong();
        row.LastBegan = query.value(5).toLongLong();
        row.LastLine1 = query.value(6).toString();
        row.LastLine2 = query.value(7).toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

THistoryFrequencyModel::THistoryFrequencyModel(THitHistory& history, QObject* parent)
    : QAbstractTableModel(parent), History(history), Reader(new THistoryReader(history, this))
{
    // Hits written within a second of the first are gathered into one query.
    TouchedTimer.setSingleShot(true);
    TouchedTimer.setInterval(1000);
    connect(&TouchedTimer, &QTimer::timeout, this, &THistoryFrequencyModel::SummariseTouched);
    connect(&History, &THitHistory::BecameReady, this, &THistoryFrequencyModel::Summarise);
    connect(&History, &THitHistory::Cleared, this, &THistoryFrequencyModel::Summarise);
    connect(&History, &THitHistory::FileReplaced, this, &THistoryFrequencyModel::Summarise);
    connect(&History, &THitHistory::Written, this, &THistoryFrequencyModel::Follow);
    Summarise();
}

THistoryFrequencyModel::~THistoryFrequencyModel() = default;

void THistoryFrequencyModel::SetFilter(const THistoryFilter& filter)
{
    if (filter != Shown) {
        Shown = filter;
        Summarise();
    }
}

void THistoryFrequencyModel::Summarise()
{
    // The full summary covers the frequencies waiting for an update, so neither they nor the timer
    // are needed any more.
    Touched.clear();
    TouchedTimer.stop();
    const quint64 generation = ++Generation;
    const THistoryFilter filter = Shown;
    Reader->Run<std::vector<TFrequencySummary>>(
        [filter](const QSqlDatabase& db) { return SummariseFrequencies(db, filter); },
        [this, generation](const std::vector<TFrequencySummary>& rows) {
            if (generation != Generation) {
                return;
            }
            beginResetModel();
            Rows = rows;
            endResetModel();
            emit Summarised();
        });
}

void THistoryFrequencyModel::Follow(const QVector<THitWritten>& written)
{
    for (const THitWritten& hit : written) {
        // Only the time span is tested here. SummariseFrequencies applies the whole filter later,
        // and a frequency without matching hits gives no row.
        if (hit.Began >= Shown.From && hit.Began < Shown.To) {
            Touched.insert(hit.FrequencyHz);
        }
    }
    // A running timer isn't started again, or a steady stream of hits would put the update off
    // without end.
    if (!Touched.isEmpty() && !TouchedTimer.isActive()) {
        TouchedTimer.start();
    }
}

void THistoryFrequencyModel::SummariseTouched()
{
    const QList<quint64> only = Touched.values();
    Touched.clear();
    // Taken without raising it, as this adds to the present summary; a full Summarise in the
    // meantime makes the answer void.
    const quint64 generation = Generation;
    const THistoryFilter filter = Shown;
    Reader->Run<std::vector<TFrequencySummary>>(
        [filter, only](const QSqlDatabase& db) { return SummariseFrequencies(db, filter, only); },
        [this, generation](const std::vector<TFrequencySummary>& rows) {
            if (generation == Generation) {
                Merge(rows);
            }
        });
}

// Each summary was counted anew over all the frequency's filtered hits, so it replaces the row and
// isn't added to it: 2 hits held and 1 new arrive here as 3. A frequency not yet held goes to the
// end.
void THistoryFrequencyModel::Merge(const std::vector<TFrequencySummary>& rows)
{
    for (const TFrequencySummary& summary : rows) {
        const auto found =
            std::find_if(Rows.begin(), Rows.end(), [&](const TFrequencySummary& row) {
                return row.FrequencyHz == summary.FrequencyHz;
            });
        if (found != Rows.end()) {
            *found = summary;
            const int row = int(found - Rows.begin());
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        } else {
            const int row = int(Rows.size());
            beginInsertRows({}, row, row);
            Rows.push_back(summary);
            endInsertRows();
        }
    }
    // Sent once for the whole merge, after the last row is in place.
    emit Summarised();
}

int THistoryFrequencyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Rows.size());
}

int THistoryFrequencyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant THistoryFrequencyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(Rows.size())) {
        return {};
    }
    const TFrequencySummary& row = Rows[std::size_t(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole &&
        (column == Frequency || column == Hits || column == Heard || column == Longest)) {
        return RightAligned();
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
        case Frequency:
            return Mhz(row.FrequencyHz);
        case Hits:
            return row.Hits;
        case Heard:
            return DurationText(row.HeardMs);
        case Longest:
            return DurationText(row.LongestMs);
        case FirstHeard:
            return Time(row.FirstBegan);
        case LastHeard:
            return Time(row.LastBegan);
        case LastLine1:
            return row.LastLine1;
        case LastLine2:
            return row.LastLine2;
        }
    }
    // Raw hertz, counts and milliseconds, so that sorting doesn't depend on how the texts are
    // written; the two line columns sort by their text.
    if (role == SortRole) {
        switch (column) {
        case Frequency:
            return row.FrequencyHz;
        case Hits:
            return row.Hits;
        case Heard:
            return row.HeardMs;
        case Longest:
            return row.LongestMs;
        case FirstHeard:
            return row.FirstBegan;
        case LastHeard:
            return row.LastBegan;
        default:
            return data(index, Qt::DisplayRole);
        }
    }
    return {};
}

QVariant THistoryFrequencyModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // In the order of the columns, as in the hits' table.
    static const QStringList titles{QStringLiteral("Frequency"),   QStringLiteral("Hits"),
                                    QStringLiteral("Time heard"),  QStringLiteral("Longest"),
                                    QStringLiteral("First heard"), QStringLiteral("Last heard"),
                                    QStringLiteral("Last line 1"), QStringLiteral("Last line 2")};
    return titles.value(section);
}
