#pragma once

// What was heard, at a glance: the hits of a span of time counted by the hour, as one bar an hour
// for up to two days and as a grid of days by hours beyond, read from the history by quarter
// hours so that every time zone's hours come out whole.

#include "station/HistoryFilter.h"

#include <QDate>
#include <QSqlDatabase>

#include <utility>
#include <vector>

struct THeardCell {
    int Hits = 0;
    qint64 HeardMs = 0;
};

struct THeardQuarter {
    qint64 Start = 0; // ms since the epoch
    int Hits = 0;
    qint64 HeardMs = 0;
};

struct THeardChart {
    enum TLayout { Hours, DaysByHours };
    TLayout Layout = Hours;
    qint64 FirstHour = 0; // Hours: the start of the first bar's local hour, ms since the epoch
    QDate FirstDay;       // DaysByHours: the local date of the first row
    int Days = 0;
    // Hours: one a bar; DaysByHours: 24 a day, a day after the other.
    std::vector<THeardCell> Cells;

    // The hours that a cell counts, ms since the epoch, the end excluded.
    std::pair<qint64, qint64> Span(int cell) const;
    int MostHits() const;
};

inline constexpr qint64 HeardChartHourMs = 3600 * 1000;
// A longer span is drawn as days by hours.
inline constexpr qint64 HeardChartBarsUpToMs = 48 * HeardChartHourMs;

// The filtered hits by quarter hour, and the first and last time a hit began (0 and 0 when none
// did).
struct THeardQuarters {
    std::vector<THeardQuarter> Quarters;
    qint64 FirstBegan = 0;
    qint64 LastBegan = 0;
};
THeardQuarters ReadHeardQuarters(const QSqlDatabase& db, const THistoryFilter& filter);

// The chart of the filter's span: all of the history runs from its first hit to its last (a
// day at least), a span open at its end runs to now.
THeardChart BuildHeardChart(const THeardQuarters& quarters, const THistoryFilter& filter,
                            qint64 now);
