#pragma once

// The page's two views of the history, read from its file on readers' threads, so that no query
// holds the window up: the hits, newest first, fetched a batch at a time as the view scrolls to
// them (only what was scrolled through is held) with their recordings, and one row per frequency
// for the same filter, summed by the file. Both follow what the writer writes. Qt::DisplayRole
// gives the text a person reads, SortRole the value to sort by; GoingOnRole is true on a hit of
// this run that goes on.

#include "station/ActivityTexts.h"
#include "station/HistoryFilter.h"
#include "station/HistoryRecordings.h"
#include "station/HitHistory.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class THistoryReader;

inline constexpr int GoingOnRole = Qt::UserRole + 1;

class THistoryHitsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn {
        Began,
        Frequency,
        Line1,
        Line2,
        Duration,
        Level,
        Channel,
        Bank,
        Mode,
        Scanner,
        ColumnCount
    };
    static constexpr int BatchSize = 256;

    explicit THistoryHitsModel(THitHistory& history, QObject* parent = nullptr);
    ~THistoryHitsModel() override;

    void SetFilter(const THistoryFilter& filter);
    const THistoryFilter& Filter() const { return Shown; }
    // A batch is on its way.
    bool Fetching() const { return InFlight; }
    // A row's place in the history's order.
    THitPlace RowPlace(int row) const
    {
        return {Rows[std::size_t(row)].Began, Rows[std::size_t(row)].Id};
    }
    // A row's recording; nothing for a row without one.
    const TRecordingFacts* RowRecording(int row) const;
    // Some hit in the file has a recording.
    bool HasRecordings() const { return AnyRecording; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A batch came in (perhaps empty).
    void Fetched();
    void HasRecordingsChanged();

private:
    struct TRow {
        qint64 Id = 0;
        qint64 Began = 0;
        qint64 LengthMs = 0;
        quint64 FrequencyHz = 0;
        int Level = 0;
        QString Bank;
        QString Channel;
        QString Line1;
        QString Line2;
        QString Mode;
        QString Scanner;
        std::optional<TRecordingFacts> Recording;
    };

    void Reload();
    void SetHasRecordings(bool any);
    static std::vector<TRow> Select(const QSqlDatabase& db, const THistoryFilter& filter,
                                    const QString& condition, const QVariantList& values,
                                    int limit);
    void TakeBatch(const std::vector<TRow>& batch);
    void Follow(const QVector<THitWritten>& rows);
    void TakeWritten(const QVector<THitWritten>& written, const std::vector<TRow>& matching);
    int PositionOf(qint64 began, qint64 id) const;

    THitHistory& History;
    THistoryReader* Reader = nullptr;
    THistoryFilter Shown;
    // Raised with each reload: what a job for an earlier one brings is dropped.
    quint64 Generation = 0;
    std::deque<TRow> Rows;
    bool AllFetched = true;
    bool InFlight = false;
    bool AnyRecording = false;
};

struct TFrequencySummary {
    quint64 FrequencyHz = 0;
    int Hits = 0;
    qint64 HeardMs = 0;
    qint64 LongestMs = 0;
    qint64 FirstBegan = 0;
    qint64 LastBegan = 0;
    QString LastLine1;
    QString LastLine2;
};

// The rows for the filter, or for those of its frequencies that are listed.
std::vector<TFrequencySummary> SummariseFrequencies(const QSqlDatabase& db,
                                                    const THistoryFilter& filter,
                                                    const QList<quint64>& only = {});

class THistoryFrequencyModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn {
        Frequency,
        Hits,
        Heard,
        Longest,
        FirstHeard,
        LastHeard,
        LastLine1,
        LastLine2,
        ColumnCount
    };

    explicit THistoryFrequencyModel(THitHistory& history, QObject* parent = nullptr);
    ~THistoryFrequencyModel() override;

    void SetFilter(const THistoryFilter& filter);
    const TFrequencySummary& Row(int row) const { return Rows[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // A summary for the filter came in.
    void Summarised();

private:
    void Summarise();
    void Follow(const QVector<THitWritten>& rows);
    void SummariseTouched();
    void Merge(const std::vector<TFrequencySummary>& rows);

    THitHistory& History;
    THistoryReader* Reader = nullptr;
    THistoryFilter Shown;
    // Raised with each new summary: what an older one brings is dropped.
    quint64 Generation = 0;
    std::vector<TFrequencySummary> Rows;
    QSet<quint64> Touched;
    // A hit going on changes its frequency's row at every tick: the row is summed again at most
    // this often.
    QTimer TouchedTimer;
};
