/*
 * Presents the log's hits and its frequency rows as two read-only Qt tables, and makes the texts
 * for their times, lengths and frequencies. Each request for a cell goes to the log by row number,
 * then picks the value by column and role. Row counts also come straight from the log, so the
 * calls that announce an insert, a removal or a reset must wrap the log's own change, or a view
 * would see a count it was not told of. The log must outlive both models.
 */
#include "station/ActivityModels.h"

#include "station/ActivityLog.h"

#include <QLocale>

#include <algorithm>

namespace {

QString ScannerText(const QByteArray& bytes)
{
    // Latin-1 maps each byte to one character, so no byte from the scanner can fail to decode.
    return QString::fromLatin1(bytes);
}

// The fraction is a whole number padded with zeros on the left: whole 46, fraction 125 and 4
// digits read 46.0125. It must be less than ten to the power of digits, or the text grows too
// long.
QString Decimal(qint64 whole, qint64 fraction, int digits)
{
    return QString::number(whole) + QLocale().decimalPoint() +
           QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
}

QVariant RightAligned()
{
    return int(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

QString ActivityTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DurationText(qint64 ms)
{
    // Rounded to tenths before it is split, so that a carry reaches the minutes: 59960 ms is 600
    // tenths and reads "1:00.0", not "0:60.0". A negative length counts as 0.
    const qint64 tenths = (std::max<qint64>(ms, 0) + 50) / 100;
    const qint64 seconds = tenths / 10;
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // The seconds are padded to four characters with their tenth, so 5.0 becomes "05.0" after the
    // colon.
    return QString::number(seconds / 60) + QLatin1Char(':') +
           Decimal(seconds % 60, tenths % 10, 1).rightJustified(4, QLatin1Char('0'));
}

QString MhzText(quint32 frequency)
{
    // Digits as the bank pages show them: no group separator, the user's decimal separator.
    return frequency == 0 ? QString() : Decimal(frequency / 10000, frequency % 10000, 4);
}

THitsModel::THitsModel(const TActivityLog& log) : Log(log) {}

int THitsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children; Qt expects 0 there.
    return parent.isValid() ? 0 : Log.HitCount();
}

int THitsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant THitsModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the log as it is now, since Hit does no check of its own.
    if (!index.isValid() || index.row() >= Log.HitCount()) {
        return {};
    }
    const TActivityHit& hit = Log.Hit(index.row());
    const bool goingOn = Log.GoingOn(index.row());
    const int column = index.column();
    if (role == Qt::TextAlignmentRole &&
        (column == Duration || column == Frequency || column == Level)) {
        return RightAligned();
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
        case Began:
            return ActivityTimeText(QDateTime::fromMSecsSinceEpoch(hit.Began));
        case Duration:
            return goingOn ? DurationText(hit.DurationMs()) + QStringLiteral(", going on")
                           : DurationText(hit.DurationMs());
        case Frequency:
            return MhzText(hit.Frequency);
        case Channel:
            return ScannerText(Log.Text(hit.Channel));
        case Bank:
            return ScannerText(Log.Text(hit.Bank));
        case Line1:
            return ScannerText(Log.Text(hit.Lines[0]));
        case Line2:
            return ScannerText(Log.Text(hit.Lines[1]));
        case Level:
            return hit.Level;
        }
    }
    // Plain numbers, because the display texts sort wrongly: "10:00.0" comes before "9:00.0" as
    // text. Columns that are text anyway fall back to what they display.
    if (role == SortRole) {
        switch (column) {
        case Began:
            return hit.Began;
        case Duration:
            return hit.DurationMs();
        case Frequency:
            return hit.Frequency;
        case Level:
            return hit.Level;
        default:
            return data(index, Qt::DisplayRole);
        }
    }
    return {};
}

QVariant THitsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The titles stand in the order of TColumn and must be moved together with it. A section
    // outside the list gets an empty title.
    static const QStringList titles{QStringLiteral("Began"),    QStringLiteral("Frequency"),
                                    QStringLiteral("Line 1"),   QStringLiteral("Line 2"),
                                    QStringLiteral("Duration"), QStringLiteral("Level"),
                                    QStringLiteral("Channel"),  QStringLiteral("Bank")};
    return titles.value(section);
}

void THitsModel::NewestChanged()
{
    // Row 0 must exist when this is called. No roles are named, so views and sorting proxies take
    // every role as changed, SortRole included.
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

TFrequencyModel::TFrequencyModel(const TActivityLog& log) : Log(log) {}

int TFrequencyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Log.FrequencyCount();
}

int TFrequencyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFrequencyModel::data(const QModelIndex& index, int role) const
{
    // As in the hits table, a stale row number gives an empty value and does not reach the log.
    if (!index.isValid() || index.row() >= Log.FrequencyCount()) {
        return {};
    }
    const TFrequencyRow& row = Log.Frequency(index.row());
    const int column = index.column();
    if (role == Qt::TextAlignmentRole &&
        (column == Frequency || column == Hits || column == Heard)) {
        return RightAligned();
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
        case Frequency:
            return MhzText(row.Frequency);
        case Hits:
            return row.Hits;
        case Heard:
            return DurationText(row.HeardMs);
        case LastHeard:
            return ActivityTimeText(QDateTime::fromMSecsSinceEpoch(row.LastBegan));
        case LastLine1:
            return ScannerText(Log.Text(row.LastLines[0]));
        case LastLine2:
            return ScannerText(Log.Text(row.LastLines[1]));
        }
    }
    // Time heard sorts by milliseconds and the last time by its epoch value, so two rows that read
    // the same to the second still have an order.
    if (role == SortRole) {
        switch (column) {
        case Frequency:
            return row.Frequency;
        case Hits:
            return row.Hits;
        case Heard:
            return row.HeardMs;
        case LastHeard:
            return row.LastBegan;
        default:
            return data(index, Qt::DisplayRole);
        }
    }
    return {};
}

QVariant TFrequencyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // In the order of this model's own TColumn, which differs from that of the hits.
    static const QStringList titles{QStringLiteral("Frequency"),   QStringLiteral("Hits"),
                                    QStringLiteral("Time heard"),  QStringLiteral("Last heard"),
                                    QStringLiteral("Last line 1"), QStringLiteral("Last line 2")};
    return titles.value(section);
}

void TFrequencyModel::RowChanged(int row)
{
    // Covers the whole row, as one more hit can change the count, the time heard and the last
    // lines together.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
