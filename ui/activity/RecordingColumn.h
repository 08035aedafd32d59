#pragma once

// TRecordingColumn: the hits as the history's model gives them, with one more column for each
// hit's recording as its row keeps it: a play mark and its length, whether it is silent or its
// start may be missing, or that it was removed for space. The page shows the column once there
// is something to show in it: with recording off and no recording made, the view and its CSV are
// as they were.

#include <QIdentityProxyModel>

class THistoryHitsModel;
struct TRecordingFacts;

class TRecordingColumn : public QIdentityProxyModel {
    Q_OBJECT

public:
    // The hits are the source; they must outlive the column.
    explicit TRecordingColumn(THistoryHitsModel* hits, QObject* parent = nullptr);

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
    void RowsChanged(const QModelIndex& first, const QModelIndex& last);

    const THistoryHitsModel* Hits = nullptr;
    bool IsShown = false;
};
// The text of a recording's cell, for a hit that goes on or not.
QString RecordingText(const TRecordingFacts& facts, bool goingOn);
