#pragma once

// Which hits of the history a view shows: a span of time, a frequency or a channel, and a text
// in the display's lines; and that choice as an SQL condition with its bound values.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <limits>
#include <optional>

class QSqlQuery;

enum class THistoryRange { Today, Last24Hours, Last7Days, All, Between };

struct THistoryFilter {
    // ms since the epoch: From inclusive, To exclusive.
    qint64 From = std::numeric_limits<qint64>::min();
    qint64 To = std::numeric_limits<qint64>::max();
    std::optional<quint64> FrequencyHz;
    QString Channel;
    QString Text; // in either line, letter case aside

    bool operator==(const THistoryFilter& other) const;
    bool operator!=(const THistoryFilter& other) const { return !(*this == other); }
    bool Bounded() const;
    // The condition on the hits table under that name, "1" when there is none; its values bound
    // in order.
    QString Where(const QString& table = QStringLiteral("hits")) const;
    void Bind(QSqlQuery& query) const;
};

// The span of a range: today and the two dates are local days (the last date included); now is
// when the range is chosen.
void SetRange(THistoryFilter& filter, THistoryRange range, const QDateTime& now,
              const QDate& first = {}, const QDate& last = {});
// What the user typed as "frequency or channel": MHz with a point or a comma ("127.75"), or a
// channel ("12" or "012"); empty clears both.
void SetFrequencyOrChannel(THistoryFilter& filter, const QString& typed);
