#include "station/HistoryDb.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// SQLite's primary result codes, the low byte of an extended one.
enum : int {
    SqlitePerm = 3,
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoError = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteAuth = 23,
    SqliteNotADb = 26,
};

// Each step takes the file from the version of its index to the next one.
const QList<QStringList>& UpgradeSteps()
{
    static const QList<QStringList> steps{
        {
            QStringLiteral("CREATE TABLE hits(id INTEGER PRIMARY KEY, began INTEGER NOT NULL, "
                           "length_ms INTEGER NOT NULL, frequency_hz INTEGER NOT NULL, "
                           "bank TEXT NOT NULL, channel TEXT NOT NULL, line1 TEXT NOT NULL, "
                           "line2 TEXT NOT NULL, level INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX hits_began ON hits(began)"),
        },
        {
            // The scanner that heard a hit, and the mode; the frequency index serves the
            // frequency filter and holds all that the summary by frequency sums, so that the
            // summary reads the index alone.
            QStringLiteral("CREATE TABLE scanners(id INTEGER PRIMARY KEY, model TEXT NOT NULL, "
                           "port TEXT NOT NULL, UNIQUE(model, port))"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN mode TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN scanner INTEGER REFERENCES scanners(id)"),
            QStringLiteral("CREATE INDEX hits_frequency ON hits(frequency_hz, began, length_ms)"),
        },
        {
            // A hit's recording: its file relative to the history's folder (NULL for none), its
            // length, its loudest sample (0..1) and what it says of itself. The index holds only
            // the rows with a recording, for the space limit that finds a row by its file.
            QStringLiteral("ALTER TABLE hits ADD COLUMN recording_path TEXT"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN recording_ms INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN recording_peak REAL NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN recording_silent INTEGER NOT NULL "
                           "DEFAULT 0"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN recording_start_missing INTEGER NOT NULL "
                           "DEFAULT 0"),
            QStringLiteral("ALTER TABLE hits ADD COLUMN recording_removed INTEGER NOT NULL "
                           "DEFAULT 0"),
            QStringLiteral("CREATE INDEX hits_recording ON hits(recording_path) WHERE "
                           "recording_path IS NOT NULL"),
        },
    };
    return steps;
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

THistoryError HistoryError(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError) {
        return {};
    }
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    QString detail = error.databaseText();
    if (detail.isEmpty()) {
        detail = error.driverText();
    }
    THistoryFault fault = THistoryFault::Other;
    if (number) {
        switch (code) {
        case SqliteBusy:
        case SqliteLocked:
            fault = THistoryFault::Locked;
            break;
        case SqlitePerm:
        case SqliteReadOnly:
        case SqliteCantOpen:
        case SqliteAuth:
            fault = THistoryFault::NoPermission;
            break;
        case SqliteCorrupt:
        case SqliteNotADb:
            fault = THistoryFault::Damaged;
            break;
        case SqliteFull:
            fault = THistoryFault::DiskFull;
            break;
        case SqliteIoError:
        default:
            break;
        }
    }
    return {fault, detail};
}

QString HistoryFaultText(const THistoryError& error, const QString& path)
{
    const QString file = Quoted(path);
    switch (error.Fault) {
    case THistoryFault::None:
        return {};
    case THistoryFault::Locked:
        return QStringLiteral("The history file %1 stayed locked by another program (%2). Close "
                              "what holds it, such as a database tool or a long backup; another "
                              "Quillfern shares it without this.")
            .arg(file, error.Detail);
    case THistoryFault::NoPermission:
        return QStringLiteral("The history file %1 cannot be written: %2. Give your user write "
                              "access to it and to its folder %3.")
            .arg(file, error.Detail, Quoted(QFileInfo(path).absolutePath()));
    case THistoryFault::Damaged:
        return QStringLiteral("The history file %1 is damaged: %2.").arg(file, error.Detail);
    case THistoryFault::DiskFull:
        return QStringLiteral("The disk that holds the history file %1 is full (%2). Free some "
                              "space on it, or clear old hits.")
            .arg(file, error.Detail);
    case THistoryFault::Newer:
        return QStringLiteral("The history file %1 was made by a newer Quillfern (its version %2; "
                              "this one knows up to %3). It is left as it is and nothing is "
                              "written to it. Use the newer Quillfern, or move the file away to "
                              "start a new history.")
            .arg(file, error.Detail)
            .arg(HistoryVersion);
    case THistoryFault::NotHistory:
        return QStringLiteral("The file %1 holds another program's database, not Quillfern's "
                              "history. It is left as it is. Move the file away to start a "
                              "new history.")
            .arg(file);
    case THistoryFault::Other:
        break;
    }
    return QStringLiteral("The history file %1 could not be written: %2. Check the disk that "
                          "holds it.")
        .arg(file, error.Detail);
}

THistoryConnection::THistoryConnection(const QString& path, std::chrono::milliseconds busyTimeout)
{
    static QAtomicInteger<quint64> serial;
    Name = QStringLiteral("quillfern-history-%1").arg(serial.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count()));
    Opened = db.open();
    if (!Opened) {
        Error = HistoryError(db.lastError());
        if (!Error.Failed()) {
            Error = {THistoryFault::Other, db.lastError().text()};
        }
    }
}

THistoryConnection::~THistoryConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(Name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(Name);
}

QSqlDatabase THistoryConnection::Database() const
{
    return QSqlDatabase::database(Name, false);
}

THistoryError Exec(QSqlQuery& query)
{
    if (query.exec()) {
        return {};
    }
    return HistoryError(query.lastError());
}

THistoryError Exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        return HistoryError(query.lastError());
    }
    return Exec(query);
}

namespace {

THistoryError ReadVersion(const QSqlDatabase& db, int& version)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("PRAGMA user_version"))) {
        return HistoryError(query.lastError());
    }
    if (const THistoryError error = Exec(query); error.Failed()) {
        return error;
    }
    version = query.next() ? query.value(0).toInt() : 0;
    return {};
}

// A file of version 0 is new only while it has no tables: one that has is another program's.
THistoryError CheckEmpty(const QSqlDatabase& db)
{
    QSqlQuery tables(db);
    tables.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (const THistoryError error = Exec(tables); error.Failed()) {
        return error;
    }
    if (tables.next() && tables.value(0).toInt() > 0) {
        return {THistoryFault::NotHistory, {}};
    }
    return {};
}

THistoryError Rollback(const QSqlDatabase& db, const THistoryError& error)
{
    Exec(db, QStringLiteral("ROLLBACK"));
    return error;
}

// One step, or none when another program took the file there first: the version is read again
// under the write lock.
THistoryError Step(const QSqlDatabase& db, bool& done)
{
    if (const THistoryError error = Exec(db, QStringLiteral("BEGIN IMMEDIATE")); error.Failed()) {
        return error;
    }
    int version = 0;
    if (const THistoryError error = ReadVersion(db, version); error.Failed()) {
        return Rollback(db, error);
    }
    if (version > HistoryVersion) {
        return Rollback(db, {THistoryFault::Newer, QString::number(version)});
    }
    done = version == HistoryVersion;
    if (done) {
        return Rollback(db, {});
    }
    QStringList statements;
    if (version == 0) {
        if (const THistoryError error = CheckEmpty(db); error.Failed()) {
            return Rollback(db, error);
        }
        // Only an empty file takes it: Clear gives the space of deleted hits back without
        // rewriting the whole file.
        statements << QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL");
    }
    statements << UpgradeSteps()[version];
    // A pragma takes no bound value; the version is the program's own number.
    statements << QStringLiteral("PRAGMA user_version = %1").arg(version + 1)
               << QStringLiteral("COMMIT");
    for (const QString& sql : std::as_const(statements)) {
        if (const THistoryError error = Exec(db, sql); error.Failed()) {
            return Rollback(db, error);
        }
    }
    return {};
}

} // namespace

THistoryError UpgradeHistory(const QSqlDatabase& db)
{
    static_assert(HistoryVersion > 0);
    Q_ASSERT(UpgradeSteps().size() == HistoryVersion);
    // Refused before anything is changed.
    int version = 0;
    if (const THistoryError error = ReadVersion(db, version); error.Failed()) {
        return error;
    }
    if (version > HistoryVersion) {
        return {THistoryFault::Newer, QString::number(version)};
    }
    if (version == 0) {
        if (const THistoryError error = CheckEmpty(db); error.Failed()) {
            return error;
        }
    }
    // Readers go on while the writer writes, and a commit costs one write to the log. The mode
    // is kept in the file: it is set only once, as a change of it does not wait for a lock.
    QSqlQuery mode(db);
    mode.prepare(QStringLiteral("PRAGMA journal_mode"));
    if (const THistoryError error = Exec(mode); error.Failed()) {
        return error;
    }
    const bool wal = mode.next() && mode.value(0).toString() == QStringLiteral("wal");
    mode.finish();
    if (!wal) {
        if (const THistoryError error = Exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
            error.Failed()) {
            return error;
        }
    }
    if (const THistoryError error = Exec(db, QStringLiteral("PRAGMA synchronous = FULL"));
        error.Failed()) {
        return error;
    }
    for (bool done = false; !done;) {
        if (const THistoryError error = Step(db, done); error.Failed()) {
            return error;
        }
    }
    return {};
}

THistoryError CheckHistoryVersion(const QSqlDatabase& db)
{
    int version = 0;
    if (const THistoryError error = ReadVersion(db, version); error.Failed()) {
        return error;
    }
    if (version > HistoryVersion) {
        return {THistoryFault::Newer, QString::number(version)};
    }
    if (version < HistoryVersion) {
        return {THistoryFault::Other, QStringLiteral("version %1 not upgraded yet").arg(version)};
    }
    return {};
}
