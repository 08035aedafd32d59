/*
 * Turns the activity log into tables ready for CSV, one function for the single hits and one for
 * the rows by frequency. Both set a header and then add rows whose cells stand in the header's
 * order, so a column added to one must go into the other at the same place. Text ids are looked up
 * in the log while a row is built.
 */
#include "station/ActivityCsv.h"

#include "station/ActivityLog.h"

namespace {

QString Time(qint64 ms)
{
    return CsvTime(QDateTime::fromMSecsSinceEpoch(ms));
}

// No frequency is an empty cell, not 0 MHz.
QString Mhz(quint32 frequency)
{
    return frequency == 0 ? QString() : CsvMhz(frequency);
}

} // namespace

TCsvTable HitsCsv(const TActivityLog& log)
{
    TCsvTable table;
    table.Header = QStringList{QStringLiteral("Began"),        QStringLiteral("Frequency (MHz)"),
                               QStringLiteral("Line 1"),       QStringLiteral("Line 2"),
                               QStringLiteral("Duration (s)"), QStringLiteral("Strongest level"),
                               QStringLiteral("Channel"),      QStringLiteral("Bank"),
                               QStringLiteral("Going on")};
    table.Rows.reserve(log.HitCount());
    // Row 0 is the newest hit and the only one that can still be going on, so its duration may be
    // that of an unfinished hit.
    for (int row = 0; row < log.HitCount(); ++row) {
        const TActivityHit& hit = log.Hit(row);
        table.Rows.append(QStringList{Time(hit.Began), Mhz(hit.Frequency),
                                      CsvText(log.Text(hit.Lines[0])),
                                      CsvText(log.Text(hit.Lines[1])), CsvSeconds(hit.DurationMs()),
                                      QString::number(hit.Level), CsvText(log.Text(hit.Channel)),
                                      CsvText(log.Text(hit.Bank)), CsvYesNo(log.GoingOn(row))});
    }
    return table;
}

TCsvTable FrequenciesCsv(const TActivityLog& log, const std::vector<int>& order)
{
    TCsvTable table;
    table.Header = QStringList{QStringLiteral("Frequency (MHz)"), QStringLiteral("Hits"),
                               QStringLiteral("Time heard (s)"),  QStringLiteral("Last heard"),
                               QStringLiteral("Last line 1"),     QStringLiteral("Last line 2")};
    table.Rows.reserve(int(order.size()));
    // The numbers go to the log unchecked, so the order must fit the log as it now stands. A row
    // missing from the order is missing from the table.
    for (const int row : order) {
        const TFrequencyRow& summary = log.Frequency(row);
        table.Rows.append(QStringList{Mhz(summary.Frequency), QString::number(summary.Hits),
                                      CsvSeconds(summary.HeardMs), Time(summary.LastBegan),
                                      CsvText(log.Text(summary.LastLines[0])),
                                      CsvText(log.Text(summary.LastLines[1]))});
    }
    return table;
}
