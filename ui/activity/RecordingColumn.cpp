/*
 * Adds one computed column behind the source model's own columns and passes everything else
 * through the identity proxy. The extra cells have no counterpart in the source, so each override
 * that would map an index to it first asks Extra and answers for those cells itself. Their content
 * comes from the hit's recording facts, looked up by row. SetShown switches the column on and off
 * and tells the views.
 */
#include "ui/activity/RecordingColumn.h"

#include "station/ActivityTexts.h"
#include "station/HistoryModels.h"

TRecordingColumn::TRecordingColumn(THistoryHitsModel* hits, QObject* parent)
    : QIdentityProxyModel(parent), Hits(hits)
{
    setSourceModel(hits);
    // A row's recording changes with the row.
    connect(hits, &QAbstractItemModel::dataChanged, this, &TRecordingColumn::RowsChanged);
}

QString RecordingText(const TRecordingFacts& facts, bool goingOn)
{
    // Removal is tested first, so a removed recording shows neither a play mark nor a length.
    if (facts.Removed) {
        return QStringLiteral("removed for space");
    }
    // Without its length once the hit is over: the program that made it ended in the middle
    // (it plays as far as it got), or its last second is still being written.
    if (facts.LengthMs == 0) {
        return goingOn ? QStringLiteral("recording\u2026") : QStringLiteral("\u25b6");
    }
    QString text = QStringLiteral("\u25b6 ") + DurationText(facts.LengthMs);
    if (facts.Silent) {
        text += QStringLiteral(", silent");
    }
    if (facts.StartMayBeMissing) {
        text += QStringLiteral(", start may be missing");
    }
    return text;
}

void TRecordingColumn::SetShown(bool shown)
{
    // A repeated call must stop here, or the views would be told of a second column.
    if (shown == IsShown || !sourceModel()) {
        return;
    }
    // The new column's index is the source's column count: with seven columns, 0 to 6, it is 7.
    const int column = sourceModel()->columnCount();
    if (shown) {
        // The flag changes between begin and end, because columnCount follows it and the views
        // expect the old count until then.
        beginInsertColumns({}, column, column);
        IsShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, column, column);
        IsShown = false;
        endRemoveColumns();
    }
}

int TRecordingColumn::Column() const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool TRecordingColumn::Extra(const QModelIndex& index) const
{
    return IsShown && index.isValid() && index.model() == this && index.column() == Column();
}

const TRecordingFacts* TRecordingColumn::Facts(int row) const
{
    return Hits->RowRecording(row);
}

void TRecordingColumn::RowsChanged(const QModelIndex& first, const QModelIndex& last)
{
    // The base class relays the change for the source's columns only; the extra cells of those
    // rows need their own signal.
    if (IsShown) {
        emit dataChanged(index(first.row(), Column()), index(last.row(), Column()));
    }
}

int TRecordingColumn::columnCount(const QModelIndex& parent) const
{
    return QIdentityProxyModel::columnCount(parent) + (IsShown && !parent.isValid() ? 1 : 0);
}

QModelIndex TRecordingColumn::index(int row, int column, const QModelIndex& parent) const
{
    if (IsShown && !parent.isValid() && column == Column()) {
        // The base would look for this column in the source and return an invalid index.
        return row >= 0 && row < rowCount() ? createIndex(row, column) : QModelIndex();
    }
    return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex TRecordingColumn::parent(const QModelIndex& child) const
{
    return Extra(child) ? QModelIndex() : QIdentityProxyModel::parent(child);
}

QModelIndex TRecordingColumn::sibling(int row, int column, const QModelIndex& index) const
{
    // Goes through this class's index and parent, so that stepping between an extra cell and a
    // source cell of the same row works both ways.
    return this->index(row, column, parent(index));
}

QModelIndex TRecordingColumn::mapToSource(const QModelIndex& proxyIndex) const
{
    // An extra cell maps to an invalid index; code that needs its hit must go by the row.
    return Extra(proxyIndex) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxyIndex);
}

QVariant TRecordingColumn::data(const QModelIndex& index, int role) const
{
    if (!Extra(index)) {
        return QIdentityProxyModel::data(index, role);
    }
    const TRecordingFacts* facts = Facts(index.row());
    if (!facts) {
        return {};
    }
    // Whether the hit goes on is read from the row's first column, through the base class, since
    // the extra cell has no source cell to ask.
    const QString text = RecordingText(
        *facts, QIdentityProxyModel::data(this->index(index.row(), 0), GoingOnRole).toBool());
    if (role == Qt::DisplayRole) {
        return text;
    }
    if (role == Qt::ToolTipRole) {
        return facts->Removed ? text : text + u'\n' + facts->Path;
    }
    return {};
}

QVariant TRecordingColumn::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (IsShown && orientation == Qt::Horizontal && section == Column()) {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Recording")) : QVariant();
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags TRecordingColumn::flags(const QModelIndex& index) const
{
    // The base would ask the source about an invalid index, so the extra cells state their own
    // flags and stay selectable.
    return Extra(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                        : QIdentityProxyModel::flags(index);
}
