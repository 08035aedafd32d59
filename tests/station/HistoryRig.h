#pragma once

// What the history's tests share: a history file in a folder of its own, short waits, hits made
// by hand, and the rows of a file read back through a connection of the test's own.

#include "station/ActivityLog.h"
#include "station/HistoryDb.h"
#include "station/HitHistory.h"

#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// The history's time 0: 2024-05-01 12:00 UTC.
inline constexpr qint64 HistoryEpoch = 1714564800000;

inline THistorySettings QuickSettings()
{
    THistorySettings settings;
    settings.BusyTimeout = std::chrono::milliseconds(300);
    settings.RetryInterval = std::chrono::milliseconds(50);
    return settings;
}

inline THistoryHit MakeHit(quint64 key, qint64 at, qint64 length, quint64 hz, const QString& line1,
                           bool goingOn = false)
{
    THistoryHit hit;
    hit.Key = key;
    hit.Began = HistoryEpoch + at;
    hit.LengthMs = length;
    hit.FrequencyHz = hz;
    hit.Bank = QStringLiteral("B");
    hit.Channel = QStringLiteral("012");
    hit.Line1 = line1;
    hit.Level = 40;
    hit.Mode = QStringLiteral("FM");
    hit.GoingOn = goingOn;
    return hit;
}

// "3000 +1600 127750000 B/012 'Tower' L40 FM BC780XLT@/dev/ttyUSB0", oldest first.
inline QStringList StoredHits(const QString& path)
{
    QStringList rows;
    THistoryConnection connection(path, std::chrono::milliseconds(2000));
    QSqlQuery query(connection.Database());
    query.prepare(
        QStringLiteral("SELECT began, length_ms, frequency_hz, bank, channel, line1, level, mode, "
                       "coalesce(model || '@' || port, '-') FROM hits LEFT JOIN scanners "
                       "ON scanners.id = hits.scanner ORDER BY hits.id"));
    if (!query.exec()) {
        return {QStringLiteral("error: ") + query.lastError().text()};
    }
    while (query.next()) {
        rows << QStringLiteral("%1 +%2 %3 %4/%5 '%6' L%7 %8 %9")
                    .arg(query.value(0).toLongLong() - HistoryEpoch)
                    .arg(query.value(1).toLongLong())
                    .arg(query.value(2).toLongLong())
                    .arg(query.value(3).toString(), query.value(4).toString(),
                         query.value(5).toString())
                    .arg(query.value(6).toInt())
                    .arg(query.value(7).toString(), query.value(8).toString());
    }
    return rows;
}

// The log's hits as StoredHits reads them back, oldest first, each naming that scanner.
inline QStringList LoggedHits(const TActivityLog& log, const QString& scanner)
{
    QStringList rows;
    for (int row = log.HitCount() - 1; row >= 0; --row) {
        const TActivityHit& hit = log.Hit(row);
        rows << QStringLiteral("%1 +%2 %3 %4/%5 '%6' L%7 %8 %9")
                    .arg(hit.Began - HistoryEpoch)
                    .arg(hit.DurationMs())
                    .arg(quint64(hit.Frequency) * 100)
                    .arg(QString::fromLatin1(log.Text(hit.Bank)),
                         QString::fromLatin1(log.Text(hit.Channel)),
                         QString::fromLatin1(log.Text(hit.Lines[0])))
                    .arg(hit.Level)
                    .arg(QString::fromLatin1(ModeText(hit.Mode)), scanner);
    }
    return rows;
}

inline QString Pragma(const QString& path, const QString& pragma)
{
    THistoryConnection connection(path, std::chrono::milliseconds(2000));
    QSqlQuery query(connection.Database());
    query.prepare(QStringLiteral("PRAGMA ") + pragma);
    return query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("error");
}

// File permissions hold for this thread and the threads it starts while this lives, also when
// the tests run as root, whose capabilities pass over them.
class TNoPermissionOverride {
public:
    TNoPermissionOverride()
    {
        syscall(SYS_capget, &Header, Saved);
        __user_cap_data_struct reduced[2] = {Saved[0], Saved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        syscall(SYS_capset, &Header, reduced);
    }
    ~TNoPermissionOverride() { syscall(SYS_capset, &Header, Saved); }
    TNoPermissionOverride(const TNoPermissionOverride&) = delete;
    TNoPermissionOverride& operator=(const TNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Saved[2]{};
};
