/*
 * Formats times, lengths and frequencies for display, with the decimal separator of the user's
 * locale.
 */
#include "station/ActivityTexts.h"

#include <QLocale>

#include <algorithm>

namespace {

// The fraction keeps its leading zeros: 155, 50 and 4 digits give 155.0050.
QString Decimal(qint64 whole, qint64 fraction, int digits)
{
    return QString::number(whole) + QLocale().decimalPoint() +
           QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
}

} // namespace

QString ActivityTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DurationText(qint64 ms)
{
    // Rounding comes before the choice of form, so 3599960 ms is already 3600 seconds and reads
    // "1:00:00".
    const qint64 tenths = (std::max<qint64>(ms, 0) + 50) / 100;
    const qint64 seconds = tenths / 10;
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // Padding to four characters makes 7.5 seconds read "0:07.5".
    return QString::number(seconds / 60) + QLatin1Char(':') +
           Decimal(seconds % 60, tenths % 10, 1).rightJustified(4, QLatin1Char('0'));
}

QString MhzText(quint32 frequency)
{
    // Digits as the bank pages show them: no group separator, the user's decimal separator.
    return frequency == 0 ? QString() : Decimal(frequency / 10000, frequency % 10000, 4);
}
