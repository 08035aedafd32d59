/*
 * Counts hits by local hour in two steps. A query first sums the filtered hits by quarter hours of
 * epoch time; plain arithmetic then places those quarters in the chart's cells without touching
 * the database. Both steps need the same filter, as the builder takes its span from the filter and
 * only drops quarters that fall outside the cells. Span goes the other way, from a cell back to
 * the times it covers.
 */
#include "station/HeardChart.h"

#include "station/HistoryDb.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

constexpr qint64 QuarterMs = 15 * 60 * 1000;

QDateTime Local(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

qint64 HourStart(const QDate& day, int hour)
{
    return QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch();
}

} // namespace

std::pair<qint64, qint64> THeardChart::Span(int cell) const
{
    if (Layout == Hours) {
        const qint64 from = FirstHour + qint64(cell) * HeardChartHourMs;
        return {from, from + HeardChartHourMs};
    }
    // Row by row, 24 cells a day: cell 50 is hour 2 of the third day (50 / 24 = 2, 50 % 24 = 2).
    const QDate day = FirstDay.addDays(cell / 24);
    const qint64 from = HourStart(day, cell % 24);
    // Hour 23 ends where the next day starts, since QTime has no 24:00.
    return {from, cell % 24 == 23 ? day.addDays(1).startOfDay().toMSecsSinceEpoch()
                                  : HourStart(day, cell % 24 + 1)};
}

int THeardChart::MostHits() const
{
    int most = 0;
    for (const THeardCell& cell : Cells) {
        most = std::max(most, cell.Hits);
    }
    return most;
}

THeardQuarters ReadHeardQuarters(const QSqlDatabase& db, const THistoryFilter& filter)
{
    THeardQuarters read;
    if (!db.isValid()) {
        return read;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT hits.began / %1, count(*), sum(hits.length_ms), "
                                 "min(hits.began), max(hits.began) FROM hits WHERE %2 GROUP BY 1")
                      .arg(QuarterMs)
                      .arg(filter.Where()));
    filter.Bind(query);
    if (Exec(query).Failed()) {
        return read;
    }
    // The query promises no order of its groups, so the first and last times are compared over all
    // rows. The flag keeps the initial 0 from winning the minimum.
    bool first = true;
    while (query.next()) {
        read.Quarters.push_back({query.value(0).toLongLong() * QuarterMs, query.value(1).toInt(),
                                 query.value(2).toLongLong()});
        const qint64 firstBegan = query.value(3).toLongLong();
        const qint64 lastBegan = query.value(4).toLongLong();
        read.FirstBegan = first ? firstBegan : std::min(read.FirstBegan, firstBegan);
        read.LastBegan = first ? lastBegan : std::max(read.LastBegan, lastBegan);
        first = false;
    }
    return read;
}

THeardChart BuildHeardChart(const THeardQuarters& quarters, const THistoryFilter& filter,
                            qint64 now)
{
    // The whole history runs from its first hit to its last (a day at least); a span that begins
    // at a time runs on to now.
    const THistoryFilter all;
    qint64 from = filter.From;
    qint64 to = filter.To;
    if (from == all.From) {
        // At least a day, so that a short history is still drawn by its hours.
        to = std::min(to, quarters.Quarters.empty() ? now : quarters.LastBegan + 1);
        from = std::min(to - 24 * HeardChartHourMs,
                        quarters.Quarters.empty() ? to : quarters.FirstBegan);
    } else if (to == all.To) {
        to = std::max(now, quarters.LastBegan + 1);
    }
    to = std::max(to, from + 1);

    THeardChart chart;
    const QDateTime start = Local(from);
    if (to - from <= HeardChartBarsUpToMs) {
        chart.Layout = THeardChart::Hours;
        chart.FirstHour = HourStart(start.date(), start.time().hour());
        // Rounded up, so that a begun hour gets its bar: 10:20 to 12:05 counts from 10:00, and 125
        // minutes give 3 bars.
        const qint64 hours = (to - chart.FirstHour + HeardChartHourMs - 1) / HeardChartHourMs;
        chart.Cells.resize(std::size_t(std::max<qint64>(hours, 1)));
        for (const THeardQuarter& quarter : quarters.Quarters) {
            const qint64 cell = (quarter.Start - chart.FirstHour) / HeardChartHourMs;
            // The start is compared as well as the cell: division truncates toward zero, so a
            // quarter just before FirstHour would otherwise land in cell 0.
            if (quarter.Start >= chart.FirstHour && cell < qint64(chart.Cells.size())) {
                chart.Cells[std::size_t(cell)].Hits += quarter.Hits;
                chart.Cells[std::size_t(cell)].HeardMs += quarter.HeardMs;
            }
        }
        return chart;
    }
    chart.Layout = THeardChart::DaysByHours;
    chart.FirstDay = start.date();
    // The end is excluded, hence to - 1: a span that ends at midnight gets no row for the day that
    // begins there.
    chart.Days = int(chart.FirstDay.daysTo(Local(to - 1).date())) + 1;
    chart.Cells.resize(std::size_t(chart.Days) * 24);
    for (const THeardQuarter& quarter : quarters.Quarters) {
        const QDateTime local = Local(quarter.Start);
        const qint64 day = chart.FirstDay.daysTo(local.date());
        if (day >= 0 && day < chart.Days) {
            // When clocks go back, both passes of the repeated hour have the same local hour and
            // add up in one cell.
            THeardCell& cell = chart.Cells[std::size_t(day * 24 + local.time().hour())];
            cell.Hits += quarter.Hits;
            cell.HeardMs += quarter.HeardMs;
        }
    }
    return chart;
}
