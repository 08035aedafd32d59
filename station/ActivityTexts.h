#pragma once

// How the Activity page's cells read: times, lengths and frequencies as a person reads them (the
// user's decimal separator), and the role under which a cell gives its plain value to sort by.

#include <QDateTime>
#include <QString>
#include <Qt>

inline constexpr int SortRole = Qt::UserRole;

// Local date and time as the page shows it, to the second.
QString ActivityTimeText(const QDateTime& time);
// "0:12.3", "12:05.0", "1:02:03": minutes and seconds with a tenth, hours without.
QString DurationText(qint64 ms);
// MHz with four decimals and the user's decimal separator; empty for 0 (no frequency).
QString MhzText(quint32 frequency);
