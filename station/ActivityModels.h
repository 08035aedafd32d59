#pragma once

// The two table models over a TActivityLog: the hits, newest first, and the frequencies heard.
// They copy nothing: each cell is read from the log when a view asks for it, and the log tells
// them of every change as it makes it. Qt::DisplayRole gives the text a person reads (the user's
// decimal separator); SortRole gives the plain value to sort by.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

class TActivityLog;

inline constexpr int SortRole = Qt::UserRole;

// Local date and time as the page shows it, to the second.
QString ActivityTimeText(const QDateTime& time);
// "0:12.3", "12:05.0", "1:02:03": minutes and seconds with a tenth, hours without.
QString DurationText(qint64 ms);
// MHz with four decimals and the user's decimal separator; empty for 0 (no frequency).
QString MhzText(quint32 frequency);

class THitsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { Began, Frequency, Line1, Line2, Duration, Level, Channel, Bank, ColumnCount };

    explicit THitsModel(const TActivityLog& log);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    friend class TActivityLog;
    void InsertingNewest() { beginInsertRows({}, 0, 0); }
    void InsertedNewest() { endInsertRows(); }
    void RemovingOldest(int row) { beginRemoveRows({}, row, row); }
    void RemovedOldest() { endRemoveRows(); }
    void NewestChanged();
    void Resetting() { beginResetModel(); }
    void WasReset() { endResetModel(); }

    const TActivityLog& Log;
};

class TFrequencyModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { Frequency, Hits, Heard, LastHeard, LastLine1, LastLine2, ColumnCount };

    explicit TFrequencyModel(const TActivityLog& log);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    friend class TActivityLog;
    void Appending(int row) { beginInsertRows({}, row, row); }
    void Appended() { endInsertRows(); }
    void Removing(int row) { beginRemoveRows({}, row, row); }
    void Removed() { endRemoveRows(); }
    void RowChanged(int row);
    void Resetting() { beginResetModel(); }
    void WasReset() { endResetModel(); }

    const TActivityLog& Log;
};
