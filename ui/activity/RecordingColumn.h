#pragma once

// TRecordingColumn: the hits as the log's model gives them, with one more column for each hit's
// recording: a play mark and its length, whether it is silent or its start may be missing, or
// that it was removed for space. The column shows once there is something to show in it: with
// recording off and no recording made, the view and its CSV are as they were.

#include "station/CsvWriter.h"

#include <QIdentityProxyModel>

#include <functional>

class TRecordingIndex;
struct TRecordingFacts;

class TRecordingColumn : public QIdentityProxyModel {
    Q_OBJECT

public:
    // hitId gives the row id of the hit in a row of the source.
    TRecordingColumn(const TRecordingIndex& recordings, std::function<qint64(int row)> hitId,
                     QObject* parent = nullptr);

    void SetShown(bool shown);
    bool Shown() const { return IsShown; }
    int Column() const;
    // Nothing for a row without a recording.
    const TRecordingFacts* Facts(int row) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool Extra(const QModelIndex& index) const;
    void RecordingChanged();

    const TRecordingIndex& Recordings;
    std::function<qint64(int)> RowHit;
    bool IsShown = false;
};

// The column in a CSV of the hits, newest first, when it shows: each file relative to the
// history's folder, or by its name alone for a copy that lies beside the CSV.
void AddRecordingColumn(TCsvTable& table, const TRecordingColumn& column, bool namesOnly);
// The text of a recording's cell.
QString RecordingText(const TRecordingFacts& facts);
