/*
 * Builds the SQL condition for a choice of hits, and fills that choice from what the user picks or
 * types. SetRange and SetFrequencyOrChannel write the fields; Where then gives the condition with
 * question marks and Bind the values for them. These two test the same fields in the same order,
 * so a term added to one needs its value at the same place in the other.
 */
#include "station/HistoryFilter.h"

#include <QSqlQuery>
#include <QStringList>

// The models skip a reload when the filters are equal, so a new field has to be compared here too.
bool THistoryFilter::operator==(const THistoryFilter& other) const
{
    return From == other.From && To == other.To && FrequencyHz == other.FrequencyHz &&
           Channel == other.Channel && Text == other.Text;
}

bool THistoryFilter::Bounded() const
{
    return From != std::numeric_limits<qint64>::min() || To != std::numeric_limits<qint64>::max();
}

QString THistoryFilter::Where(const QString& table) const
{
    QStringList terms;
    if (From != std::numeric_limits<qint64>::min()) {
        terms << table + QStringLiteral(".began >= ?");
    }
    if (To != std::numeric_limits<qint64>::max()) {
        terms << table + QStringLiteral(".began < ?");
    }
    if (FrequencyHz) {
        terms << table + QStringLiteral(".frequency_hz = ?");
    }
    if (!Channel.isEmpty()) {
        terms << table + QStringLiteral(".channel = ?");
    }
    if (!Text.isEmpty()) {
        // The parentheses keep the OR together once the terms are joined with AND.
        terms << QStringLiteral("(%1.line1 LIKE ? ESCAPE '\\' OR %1.line2 LIKE ? ESCAPE '\\')")
                     .arg(table);
    }
    return terms.isEmpty() ? QStringLiteral("1") : terms.join(QStringLiteral(" AND "));
}

void THistoryFilter::Bind(QSqlQuery& query) const
{
    if (From != std::numeric_limits<qint64>::min()) {
        query.addBindValue(From);
    }
    if (To != std::numeric_limits<qint64>::max()) {
        query.addBindValue(To);
    }
    if (FrequencyHz) {
        query.addBindValue(qint64(*FrequencyHz));
    }
    if (!Channel.isEmpty()) {
        query.addBindValue(Channel);
    }
    if (!Text.isEmpty()) {
        // The user's % and _ are letters to find, not wildcards.
        QString escaped = Text;
        // The backslash goes first, or those put before % and _ would be doubled in turn: 5%_a
        // becomes 5\%\_a.
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        const QString pattern = QLatin1Char('%') + escaped + QLatin1Char('%');
        query.addBindValue(pattern);
        query.addBindValue(pattern);
    }
}

void SetRange(THistoryFilter& filter, THistoryRange range, const QDateTime& now, const QDate& first,
              const QDate& last)
{
    constexpr qint64 Hour = 3600 * 1000;
    const QDateTime local = now.toLocalTime();
    filter.From = std::numeric_limits<qint64>::min();
    filter.To = std::numeric_limits<qint64>::max();
    switch (range) {
    case THistoryRange::Today:
        filter.From = local.date().startOfDay().toMSecsSinceEpoch();
        // The start of the next day rather than 24 hours on, as a day with a clock change is
        // shorter or longer.
        filter.To = local.date().addDays(1).startOfDay().toMSecsSinceEpoch();
        break;
    case THistoryRange::Last24Hours:
        filter.From = now.toMSecsSinceEpoch() - 24 * Hour;
        break;
    case THistoryRange::Last7Days:
        filter.From = now.toMSecsSinceEpoch() - 7 * 24 * Hour;
        break;
    case THistoryRange::All:
        break;
    case THistoryRange::Between: {
        // The dates may come in either order: 5 May and 3 May give 3 May 00:00 up to 6 May 00:00.
        const QDate from = std::min(first, last);
        const QDate to = std::max(first, last);
        filter.From = from.startOfDay().toMSecsSinceEpoch();
        filter.To = to.addDays(1).startOfDay().toMSecsSinceEpoch();
        break;
    }
    }
}

void SetFrequencyOrChannel(THistoryFilter& filter, const QString& typed)
{
    filter.FrequencyHz.reset();
    filter.Channel.clear();
    QString text = typed.trimmed();
    if (text.isEmpty()) {
        return;
    }
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool number = false;
    if (text.contains(QLatin1Char('.'))) {
        const double mhz = text.toDouble(&number);
        if (number && mhz > 0) {
            // Rounded, as the product may fall just short of a whole number; 127,75 gives
            // 127750000.
            filter.FrequencyHz = quint64(qRound64(mhz * 1e6));
            return;
        }
    }
    // Whole numbers from 1 to 999 become three digits, 12 giving 012; other text stays as typed,
    // its comma included.
    const int channel = text.toInt(&number);
    // The display shows a channel in three digits.
    filter.Channel = number && channel > 0 && channel < 1000
                         ? QStringLiteral("%1").arg(channel, 3, 10, QLatin1Char('0'))
                         : typed.trimmed();
}
