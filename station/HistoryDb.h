#pragma once

// The history's file format: the schema of each version and the steps from one to the next, the
// connection that a thread opens on the file, and what an SQLite error means to the user.
//
// One table of hits, one row per hit with its recording if it has one, and a table of the scanners
// that heard them. Times are ms since the epoch (UTC), lengths ms, frequencies Hz (0 when none
// was known). The schema's
// version is PRAGMA user_version: 0 for a new file, raised by one step at a time. A file whose
// version is above HistoryVersion comes from a newer Quillfern and is refused unchanged.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <chrono>

class QSqlQuery;

inline constexpr int HistoryVersion = 3;

// How long a connection waits for the other Quillfern's lock before it gives up.
inline constexpr std::chrono::milliseconds HistoryBusyTimeoutDefault{4000};

// Why the history could not be read or written, as the remedy differs.
enum class THistoryFault {
    None,
    Locked,
    NoPermission,
    Damaged,
    DiskFull,
    Newer,
    NotHistory,
    Other
};

struct THistoryError {
    THistoryFault Fault = THistoryFault::None;
    QString Detail; // SQLite's or the system's own words
    bool Failed() const { return Fault != THistoryFault::None; }
};

// The fault behind an SQLite error of Qt's driver (which reports SQLite's extended codes).
THistoryError HistoryError(const QSqlError& error);
// What failed with the file, why, and what to do, for the page.
QString HistoryFaultText(const THistoryError& error, const QString& path);

// One connection of one thread, closed and removed when it goes. Every statement on it is
// prepared and bound with values.
class THistoryConnection {
public:
    THistoryConnection(const QString& path, std::chrono::milliseconds busyTimeout);
    ~THistoryConnection();
    THistoryConnection(const THistoryConnection&) = delete;
    THistoryConnection& operator=(const THistoryConnection&) = delete;

    QSqlDatabase Database() const;
    bool IsOpen() const { return Opened; }
    THistoryError OpenError() const { return Error; }

private:
    QString Name;
    bool Opened = false;
    THistoryError Error;
};

// Runs one statement; a failure comes back as the error.
THistoryError Exec(QSqlQuery& query);
THistoryError Exec(const QSqlDatabase& db, const QString& sql);

// Reads the file's version and brings it to HistoryVersion, each step in a transaction of its
// own; a new, empty file gets the whole schema. Nothing is changed in a file that is refused.
THistoryError UpgradeHistory(const QSqlDatabase& db);
// What a reader checks before it trusts the file: readable, and of this version.
THistoryError CheckHistoryVersion(const QSqlDatabase& db);
