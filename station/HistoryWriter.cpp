/*
 * Writes hits and their recordings' facts to the history file, holding them in memory until a
 * transaction has stored them. TakeHandedOver collects what the other side left and Flush writes
 * it; a failure goes to Fail, which keeps the hits held and sets a timer for the next try, and a
 * success goes to Succeeded. A damaged file is renamed aside and a new one begun. Start must come
 * first, since it makes the timer that the other methods use without a check.
 */
#include "station/HistoryWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <limits>

// The statements are prepared once per connection and reused for each row. They belong to the
// database they were made with, so they have to go before the connection does.
struct THistoryWriter::TStatements {
    explicit TStatements(const QSqlDatabase& db)
        : Insert(db), Update(db), AddScanner(db), FindScanner(db), StoreRecording(db),
          FindRecording(db), RecordingRemoved(db)
    {
    }
    QSqlQuery Insert;
    QSqlQuery Update;
    QSqlQuery AddScanner;
    QSqlQuery FindScanner;
    QSqlQuery StoreRecording;
    QSqlQuery FindRecording;
    QSqlQuery RecordingRemoved;
};

THistoryWriter::THistoryWriter(const QString& path, const THistorySettings& settings,
                               std::shared_ptr<THistoryHandover> handover)
    : Path(path), Settings(settings), Handover(std::move(handover))
{
}

THistoryWriter::~THistoryWriter()
{
    Close();
}

void THistoryWriter::Start()
{
    // A timer works on the thread it was made on, so it is made here, on the thread that runs the
    // writer's work, and not in the constructor.
    Retry = new QTimer(this);
    Retry->setSingleShot(true);
    Retry->setInterval(Settings.RetryInterval);
    connect(Retry, &QTimer::timeout, this, &THistoryWriter::Flush);
    if (QFileInfo::exists(Path)) {
        // An existing file is opened at once, so that trouble with it shows before the first hit.
        // A missing one is not made here: the first Flush with something to write does that.
        if (Open(false)) {
            Succeeded();
        }
    } else {
        Publish();
    }
}

void THistoryWriter::TakeHandedOver()
{
    QVector<THistoryHit> hits;
    QVector<QPair<THitWritten, TRecordingFacts>> recordings;
    QStringList removed;
    {
        // The lock covers three swaps and no disk work, so whoever hands over hits does not wait
        // for a slow or busy file.
        QMutexLocker locked(&Handover->Lock);
        hits.swap(Handover->Hits);
        recordings.swap(Handover->Recordings);
        removed.swap(Handover->RemovedRecordings);
    }
    for (const THistoryHit& hit : std::as_const(hits)) {
        Take(hit);
    }
    for (const auto& recording : std::as_const(recordings)) {
        // Held by row id, so newer facts for the same row replace the older ones before they are
        // written.
        HeldRecordings.insert(recording.first.Id, recording);
    }
    HeldRemovals << removed;
    if (Retry->isActive()) {
        // The file failed a moment ago: the hits wait for the next try.
        Bound();
        Status.Held = int(Order.size());
        Publish();
    } else {
        Flush();
    }
}

// A hit is handed over again as it changes. Its newest state replaces the held one but keeps its
// place: keys 5, 6, 5 leave the order 5, 6 with the second state of 5. Order and Held must list
// the same keys, as WriteHeld looks up each key of Order in Held.
void THistoryWriter::Take(const THistoryHit& hit)
{
    if (!Held.contains(hit.Key)) {
        Order.push_back(hit.Key);
    }
    Held.insert(hit.Key, hit);
}

// Keeps the memory bounded while the file cannot be written by dropping the hits that came first.
// With a limit of 3 and five held, two go and Dropped rises by 2; a limit of 0 or less counts as
// 1.
void THistoryWriter::Bound()
{
    while (int(Order.size()) > std::max(1, Settings.HeldLimit)) {
        Held.remove(Order.front());
        Ids.remove(Order.front());
        Order.pop_front();
        ++Status.Dropped;
    }
}

namespace {

// Gives the file's free pages back to the disk. Qt's driver takes a statement that returns no
// rows one step at a time, and each step of incremental_vacuum frees one page.
THistoryError FreePages(const QSqlDatabase& db)
{
    QSqlQuery free(db);
    QSqlQuery vacuum(db);
    if (!free.prepare(QStringLiteral("PRAGMA freelist_count")) ||
        !vacuum.prepare(QStringLiteral("PRAGMA incremental_vacuum"))) {
        return HistoryError(free.lastError().isValid() ? free.lastError() : vacuum.lastError());
    }
    if (const THistoryError error = Exec(free); error.Failed() || !free.next()) {
        return error;
    }
    const qint64 pages = free.value(0).toLongLong();
    free.finish();
    // One transaction around the whole loop, since otherwise each step would be committed by
    // itself.
    if (const THistoryError error = Exec(db, QStringLiteral("BEGIN IMMEDIATE")); error.Failed()) {
        return error;
    }
    // The count read above sets the number of steps: 12 free pages take 12 runs of the statement.
    for (qint64 page = 0; page < pages; ++page) {
        if (const THistoryError error = Exec(vacuum); error.Failed()) {
            vacuum.finish();
            Exec(db, QStringLiteral("ROLLBACK"));
            return error;
        }
    }
    // A statement not run to its end would keep the transaction from committing.
    vacuum.finish();
    return Exec(db, QStringLiteral("COMMIT"));
}

// The kept recordings of the rows that the condition takes, then the rows, in one transaction,
// so that the files removed afterwards are exactly those of the rows gone.
THistoryError DeleteRows(const QSqlDatabase& db, const QString& where, const QVariantList& values,
                         qint64& removed, QStringList& recordings)
{
    // Taking the write lock before the SELECT keeps other connections from changing the rows
    // between reading their paths and deleting them.
    if (const THistoryError error = Exec(db, QStringLiteral("BEGIN IMMEDIATE")); error.Failed()) {
        return error;
    }
    QSqlQuery paths(db);
    paths.setForwardOnly(true);
    QSqlQuery remove(db);
    const auto bind = [&values](QSqlQuery& query) {
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
    };
    // Both statements use the same condition and so the same values in the same order;
    // RecordingKept adds no placeholder of its own.
    paths.prepare(QStringLiteral("SELECT recording_path FROM hits WHERE %1 AND %2")
                      .arg(where, RecordingKept()));
    bind(paths);
    THistoryError error = Exec(paths);
    QStringList found;
    while (!error.Failed() && paths.next()) {
        found << paths.value(0).toString();
    }
    paths.finish();
    if (!error.Failed()) {
        remove.prepare(QStringLiteral("DELETE FROM hits WHERE %1").arg(where));
        bind(remove);
        error = Exec(remove);
    }
    if (!error.Failed()) {
        removed = remove.numRowsAffected();
        error = Exec(db, QStringLiteral("COMMIT"));
    }
    if (error.Failed()) {
        Exec(db, QStringLiteral("ROLLBACK"));
        return error;
    }
    // Given out only after the commit. After a rollback the rows still name these files, so the
    // caller must not get a list to delete.
    recordings = found;
    return {};
}

} // namespace

void THistoryWriter::Clear(qint64 before)
{
    // Clearing what is older leaves the hits going on, which are heard still, with their
    // recordings; clearing all takes them too, as the log ends them.
    const bool all = before == std::numeric_limits<qint64>::max();
    QString where = QStringLiteral("began < ?");
    QVariantList values{before};
    if (!all && !Ids.isEmpty()) {
        where += QStringLiteral(" AND id NOT IN (%1)")
                     .arg(QStringList(Ids.size(), QStringLiteral("?")).join(u','));
        // Bound after began, as their placeholders come after it: three ids give "began < ? AND id
        // NOT IN (?,?,?)" and four values.
        for (const qint64 id : std::as_const(Ids)) {
            values << id;
        }
    }
    // Hits held but not yet written have to go too, or the next Flush would write them after the
    // clearing. The same rule applies as for the rows: a hit going on stays unless all is cleared.
    for (auto it = Order.begin(); it != Order.end();) {
        const THistoryHit& hit = Held[*it];
        if (hit.Began < before && (all || !hit.GoingOn)) {
            Held.remove(*it);
            it = Order.erase(it);
        } else {
            ++it;
        }
    }
    Status.Held = int(Order.size());
    qint64 removed = 0;
    QStringList recordings;
    // With no file there are no rows to delete, and none is made just to be cleared. If opening
    // fails, Open has already reported it.
    if (Connection || (QFileInfo::exists(Path) && Open(false))) {
        const QSqlDatabase db = Connection->Database();
        THistoryError error = DeleteRows(db, where, values, removed, recordings);
        if (!error.Failed() && all) {
            // Their rows are gone: a change that still comes writes its hit anew.
            Ids.clear();
        }
        if (!error.Failed()) {
            QSqlQuery mode(db);
            mode.prepare(QStringLiteral("PRAGMA auto_vacuum"));
            error = Exec(mode);
            // SQLite answers 2 for incremental, 1 for full and 0 for none.
            const bool incremental = !error.Failed() && mode.next() && mode.value(0).toInt() == 2;
            // VACUUM fails while another statement on the connection is still open.
            mode.finish();
            // The pages freed go back to the disk; an older file without incremental vacuum is
            // rewritten whole.
            if (!error.Failed()) {
                error = incremental ? FreePages(db) : Exec(db, QStringLiteral("VACUUM"));
            }
            if (!error.Failed()) {
                // In write-ahead mode the changes sit in the log until a checkpoint copies them
                // into the main file. TRUNCATE also cuts the log to nothing, so that the space
                // really comes back.
                error = Exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            }
        }
        if (error.Failed()) {
            Fail(error);
        }
    }
    // Also done when giving back the pages failed, because the rows are gone by then. When the
    // deletion itself failed the list is empty, and the call just clears the note of an earlier
    // clearing.
    RemoveRecordings(recordings);
    Publish();
    emit Cleared(removed);
}

void THistoryWriter::RemoveRecordings(const QStringList& paths)
{
    const QString folder = QFileInfo(Path).absolutePath();
    QStringList failed;
    QString why;
    // One file that cannot be removed does not stop the rest. The note counts the failures and
    // gives the first path and the first reason.
    for (const QString& path : paths) {
        const QString error = RemoveRecordingFile(folder, path);
        if (!error.isEmpty()) {
            failed << QDir::toNativeSeparators(QDir(folder).filePath(path));
            why = why.isEmpty() ? error : why;
        }
    }
    Status.ClearNote.clear();
    if (!failed.isEmpty()) {
        Status.ClearNote =
            (failed.size() == 1
                 ? QStringLiteral(
                       "The recording \"%1\" of a cleared hit could not be removed (%2).")
                       .arg(failed.first(), why)
                 : QStringLiteral("%1 recordings of cleared hits could not be removed (%3), "
                                  "\"%2\" among them.")
                       .arg(failed.size())
                       .arg(failed.first(), why)) +
            (failed.size() == 1
                 ? QStringLiteral(" Check that its folder can be written, or remove it by hand.")
                 : QStringLiteral(" Check that their folders can be written, or remove them by "
                                  "hand."));
    }
    if (!paths.isEmpty()) {
        // Includes the paths whose files could not be removed, as their rows are gone all the
        // same.
        emit RecordingsCleared(paths);
    }
}

void THistoryWriter::LimitPages(int pages)
{
    // Remembered because SQLite keeps this limit per connection: Open sets it again on each new
    // one.
    PageLimit = pages;
    if (Connection) {
        // Lifting the cap means the largest that SQLite allows.
        Exec(Connection->Database(), QStringLiteral("PRAGMA max_page_count = %1")
                                         .arg(pages > 0 ? pages : std::numeric_limits<int>::max()));
    }
}

void THistoryWriter::Finish()
{
    // With the timer stopped, TakeHandedOver goes straight to Flush, so what is held gets one more
    // try even just after a failure.
    Retry->stop();
    TakeHandedOver();
    Close();
}

// On true the file is open, upgraded and its statements are prepared. The create flag matters only
// when the file is missing: without it, a missing file is a quiet false with no error reported.
bool THistoryWriter::Open(bool create)
{
    Close();
    if (!QFileInfo::exists(Path)) {
        if (!create) {
            return false;
        }
        const QString folder = QFileInfo(Path).absolutePath();
        if (!QDir().mkpath(folder)) {
            Fail({THistoryFault::NoPermission, QStringLiteral("its folder could not be made")});
            return false;
        }
    }
    Connection = std::make_unique<THistoryConnection>(Path, Settings.BusyTimeout);
    THistoryError error = Connection->OpenError();
    if (!error.Failed()) {
        error = UpgradeHistory(Connection->Database());
    }
    if (!error.Failed()) {
        error = Prepare();
    }
    if (error.Fault == THistoryFault::Damaged) {
        KeepAside(error);
        // KeepAside leaves the name empty when the move failed, and has then reported the failure
        // itself. After a move the path is free, so the second call makes a new file if create
        // allows it and returns false otherwise.
        return Status.KeptAsideAs.isEmpty() ? false : Open(create);
    }
    if (error.Failed()) {
        // Closed before Fail, which keeps the connection for a locked file or a full disk. Flush
        // takes any connection it finds as ready, so one without its upgrade or statements must
        // not be left behind.
        Close();
        Fail(error);
        return false;
    }
    if (PageLimit > 0) {
        LimitPages(PageLimit);
    }
    emit Ready();
    return true;
}

void THistoryWriter::Close()
{
    // The queries go before the connection they use. The scanners' ids hold for this file only, so
    // they are forgotten with it and looked up again in the next.
    Statements.reset();
    Connection.reset();
    Scanners.clear();
}

THistoryError THistoryWriter::Prepare()
{
    Statements = std::make_unique<TStatements>(Connection->Database());
    // The columns stand in the order in which WriteHit binds its values, here and in the UPDATE,
    // whose id comes last. A change to one needs the same change in the others.
    const QString columns = QStringLiteral("began, length_ms, frequency_hz, bank, channel, line1, "
                                           "line2, level, mode, scanner");
    const bool prepared =
        Statements->Insert.prepare(QStringLiteral("INSERT INTO hits(%1) VALUES "
                                                  "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                       .arg(columns)) &&
        Statements->Update.prepare(
            QStringLiteral("UPDATE hits SET began = ?, length_ms = ?, frequency_hz = ?, "
                           "bank = ?, channel = ?, line1 = ?, line2 = ?, level = ?, mode = ?, "
                           "scanner = ? WHERE id = ?")) &&
        Statements->AddScanner.prepare(
            QStringLiteral("INSERT OR IGNORE INTO scanners(model, port) VALUES (?, ?)")) &&
        Statements->FindScanner.prepare(
            QStringLiteral("SELECT id FROM scanners WHERE model = ? AND port = ?")) &&
        Statements->StoreRecording.prepare(
            QStringLiteral("UPDATE hits SET recording_path = ?, recording_ms = ?, "
                           "recording_peak = ?, recording_silent = ?, "
                           "recording_start_missing = ?, recording_removed = ? WHERE id = ?")) &&
        Statements->FindRecording.prepare(
            QStringLiteral("SELECT id, began, frequency_hz FROM hits WHERE recording_path = ?")) &&
        Statements->RecordingRemoved.prepare(
            QStringLiteral("UPDATE hits SET recording_removed = 1 WHERE id = ?"));
    if (prepared) {
        return {};
    }
    // Preparing stops at the first statement that fails, so the first error found here is the
    // cause.
    for (const QSqlQuery* query :
         {&Statements->Insert, &Statements->Update, &Statements->AddScanner,
          &Statements->FindScanner, &Statements->StoreRecording, &Statements->FindRecording,
          &Statements->RecordingRemoved}) {
        if (query->lastError().isValid()) {
            return HistoryError(query->lastError());
        }
    }
    return {THistoryFault::Other, QStringLiteral("a statement could not be prepared")};
}

void THistoryWriter::Flush()
{
    if (Held.isEmpty() && HeldRecordings.isEmpty() && HeldRemovals.isEmpty()) {
        // A try with nothing to write: the file is fine again once it opens, and nothing is
        // wrong once a refused file was moved away.
        if (Status.State == THistoryStatus::Waiting) {
            if (Connection || Open(false)) {
                Succeeded();
            } else if (!QFileInfo::exists(Path)) {
                // Nothing is held and the file is gone, so there is nothing left to try: the
                // status goes back to that of a history not yet begun.
                Retry->stop();
                Status.State = THistoryStatus::NoFile;
                Status.Error = {};
                Status.Message.clear();
                Publish();
            }
        }
        return;
    }
    if (!Connection && !Open(true)) {
        // Open has already set the status and the next try; the hits stay held.
        return;
    }
    QVector<THitWritten> written;
    QVector<THitWritten> recordings;
    THistoryError error = WriteHeld(written, recordings);
    if (error.Fault == THistoryFault::Damaged) {
        KeepAside(error);
        if (Status.KeptAsideAs.isEmpty() || !Open(true)) {
            return;
        }
        // The rows noted so far carry ids of the file just moved away. The hits are still held and
        // go into the new file, while the held recordings' facts were dropped, as they named rows
        // of the old one.
        written.clear();
        recordings.clear();
        // Tried once more only: a second failure of whatever kind goes to Fail below.
        error = WriteHeld(written, recordings);
    }
    if (error.Failed()) {
        Fail(error);
        return;
    }
    // Announced after the commit, so that a listener that reads the file on its own connection
    // finds the rows.
    Succeeded();
    if (!written.isEmpty()) {
        emit Written(written);
    }
    if (!recordings.isEmpty()) {
        emit RecordingsWritten(recordings);
    }
}

// Writes all that is held in one transaction, or nothing. What is held, Ids and Scanners change
// only after the commit, so after an error the next try starts from the same state.
THistoryError THistoryWriter::WriteHeld(QVector<THitWritten>& written,
                                        QVector<THitWritten>& recordings)
{
    const QSqlDatabase db = Connection->Database();
    // The write lock first, so that a busy file fails here and not in the middle.
    if (const THistoryError error = Exec(db, QStringLiteral("BEGIN IMMEDIATE")); error.Failed()) {
        return error;
    }
    // Ids given during the transaction are kept apart from Ids, because a rollback takes their
    // rows away.
    QHash<quint64, qint64> newIds;
    NewScanners.clear();
    written.reserve(int(Order.size()));
    for (const quint64 key : Order) {
        const THistoryHit& hit = Held[key];
        qint64 id = 0;
        if (const THistoryError error = WriteHit(hit, newIds, id); error.Failed()) {
            Exec(db, QStringLiteral("ROLLBACK"));
            return error;
        }
        written.append({key, id, hit.Began, hit.FrequencyHz, hit.GoingOn});
    }
    if (const THistoryError error = WriteRecordings(recordings); error.Failed()) {
        Exec(db, QStringLiteral("ROLLBACK"));
        return error;
    }
    if (const THistoryError error = Exec(db, QStringLiteral("COMMIT")); error.Failed()) {
        Exec(db, QStringLiteral("ROLLBACK"));
        return error;
    }
    Scanners.insert(NewScanners);
    NewScanners.clear();
    // A hit going on keeps its row's id, so that its next change updates that row. If key 7 went
    // into row 40, the next flush updates row 40, and once the hit has ended key 7 is forgotten.
    for (const quint64 key : Order) {
        if (Held[key].GoingOn) {
            Ids.insert(key, newIds.value(key));
        } else {
            Ids.remove(key);
        }
    }
    Held.clear();
    Order.clear();
    HeldRecordings.clear();
    HeldRemovals.clear();
    return {};
}

THistoryError THistoryWriter::WriteRecordings(QVector<THitWritten>& recordings)
{
    QSqlQuery& store = Statements->StoreRecording;
    for (const auto& [row, facts] : std::as_const(HeldRecordings)) {
        // A null text would be stored as NULL, which reads back as a row without a recording.
        store.addBindValue(facts.Path.isNull() ? QStringLiteral("") : facts.Path);
        store.addBindValue(facts.LengthMs);
        store.addBindValue(facts.Peak);
        store.addBindValue(int(facts.Silent));
        store.addBindValue(int(facts.StartMayBeMissing));
        store.addBindValue(int(facts.Removed));
        store.addBindValue(row.Id);
        if (const THistoryError error = Exec(store); error.Failed()) {
            return error;
        }
        // A row cleared in the meantime is not matched; that is no error, but there is no change
        // to report either.
        if (store.numRowsAffected() > 0) {
            recordings.append({0, row.Id, row.Began, row.FrequencyHz, false});
        }
    }
    // Removals come after the facts, so that a recording both stored and removed since the last
    // flush is already found by its path.
    QSqlQuery& find = Statements->FindRecording;
    QSqlQuery& remove = Statements->RecordingRemoved;
    for (const QString& path : std::as_const(HeldRemovals)) {
        find.addBindValue(path);
        if (const THistoryError error = Exec(find); error.Failed()) {
            return error;
        }
        // The rows are collected and the SELECT finished before the updates change the same table.
        // A path found in no row adds nothing.
        QVector<THitWritten> rows;
        while (find.next()) {
            rows.append({0, find.value(0).toLongLong(), find.value(1).toLongLong(),
                         find.value(2).toULongLong(), false});
        }
        find.finish();
        for (const THitWritten& row : std::as_const(rows)) {
            remove.addBindValue(row.Id);
            if (const THistoryError error = Exec(remove); error.Failed()) {
                return error;
            }
        }
        recordings << rows;
    }
    return {};
}

// Updates the hit's row if it has one from an earlier flush, else inserts it. Either way the row's
// id goes to the caller and into newIds, which WriteHeld reads after the commit. It must run
// inside WriteHeld's transaction.
THistoryError THistoryWriter::WriteHit(const THistoryHit& hit, QHash<quint64, qint64>& newIds,
                                       qint64& id)
{
    QVariant scanner;
    if (const THistoryError error = ScannerId(hit, scanner); error.Failed()) {
        return error;
    }
    // A null text would be bound as NULL.
    const auto text = [](const QString& value) {
        return value.isNull() ? QStringLiteral("") : value;
    };
    const auto bind = [&](QSqlQuery& query) {
        query.addBindValue(hit.Began);
        query.addBindValue(hit.LengthMs);
        // SQLite's integers are signed 64-bit, so the unsigned frequency is bound as one.
        query.addBindValue(qint64(hit.FrequencyHz));
        query.addBindValue(text(hit.Bank));
        query.addBindValue(text(hit.Channel));
        query.addBindValue(text(hit.Line1));
        query.addBindValue(text(hit.Line2));
        query.addBindValue(hit.Level);
        query.addBindValue(text(hit.Mode));
        query.addBindValue(scanner);
    };
    const auto known = Ids.constFind(hit.Key);
    if (known != Ids.constEnd()) {
        QSqlQuery& update = Statements->Update;
        bind(update);
        update.addBindValue(*known);
        if (const THistoryError error = Exec(update); error.Failed()) {
            return error;
        }
        // A row that Clear took away is written anew.
        if (update.numRowsAffected() > 0) {
            id = *known;
            newIds.insert(hit.Key, id);
            return {};
        }
    }
    QSqlQuery& insert = Statements->Insert;
    bind(insert);
    if (const THistoryError error = Exec(insert); error.Failed()) {
        return error;
    }
    id = insert.lastInsertId().toLongLong();
    newIds.insert(hit.Key, id);
    return {};
}

// Gives the id of the row for the scanner's model and port, adding the row when needed. Ids
// already known are taken from memory, so a run of hits from one scanner asks the file once.
THistoryError THistoryWriter::ScannerId(const THistoryHit& hit, QVariant& id)
{
    if (hit.ScannerModel.isEmpty() && hit.ScannerPort.isEmpty()) {
        // A hit that names no scanner gets NULL in its scanner column and not a row with empty
        // texts.
        id = QVariant(QMetaType::fromType<qint64>());
        return {};
    }
    const QPair<QString, QString> scanner{hit.ScannerModel, hit.ScannerPort};
    for (const QHash<QPair<QString, QString>, qint64>* known : {&Scanners, &NewScanners}) {
        if (const auto found = known->constFind(scanner); found != known->constEnd()) {
            id = *found;
            return {};
        }
    }
    // An insert that is ignored because the pair is there already gives no new id, so the id is
    // read back by a SELECT in both cases.
    QSqlQuery& add = Statements->AddScanner;
    add.addBindValue(scanner.first.isNull() ? QStringLiteral("") : scanner.first);
    add.addBindValue(scanner.second.isNull() ? QStringLiteral("") : scanner.second);
    if (const THistoryError error = Exec(add); error.Failed()) {
        return error;
    }
    QSqlQuery& find = Statements->FindScanner;
    // Uses the texts just bound, with null already turned into empty: in SQL a comparison with
    // NULL matches nothing, so the row would not be found.
    find.addBindValue(add.boundValue(0));
    find.addBindValue(add.boundValue(1));
    if (const THistoryError error = Exec(find); error.Failed()) {
        return error;
    }
    if (!find.next()) {
        return {THistoryFault::Other, QStringLiteral("the scanner's row is missing")};
    }
    id = find.value(0).toLongLong();
    find.finish();
    // Known for good only once the transaction that made it commits: a rolled-back row is gone.
    NewScanners.insert(scanner, id.toLongLong());
    return {};
}

void THistoryWriter::KeepAside(const THistoryError& why)
{
    // Closed first, since some platforms refuse to rename an open file.
    Close();
    // The held hits stay and are written to the next file. Without their old ids they are inserted
    // there, and a hit going on cannot overwrite an unrelated row that happens to have the same
    // number.
    Ids.clear();
    // Their rows went with the file.
    HeldRecordings.clear();
    HeldRemovals.clear();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.damaged-%2").arg(Path, stamp);
    // Two files set aside within one second get different names: the second ends in "-2", the
    // third in "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = QStringLiteral("%1.damaged-%2-%3").arg(Path, stamp).arg(n);
    }
    if (!QFile::rename(Path, aside)) {
        Status.KeptAsideAs.clear();
        Fail({THistoryFault::Damaged,
              why.Detail + QStringLiteral("; it could not be moved aside. Move it away by hand "
                                          "to start a new history")});
        return;
    }
    // The file's journal belongs to it: it goes along, never deleted.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(Path + suffix)) {
            QFile::rename(Path + suffix, aside + suffix);
        }
    }
    Status.KeptAsideAs = aside;
    Status.KeptAsideWhy = why.Detail;
    Publish();
    emit Replaced();
}

void THistoryWriter::Fail(const THistoryError& error)
{
    // The state that Flush looks for when nothing is held, so that the retries go on until the
    // file opens again or is gone.
    Status.State = THistoryStatus::Waiting;
    Status.Error = error;
    Status.Message = HistoryFaultText(error, Path);
    Bound();
    Status.Held = int(Order.size());
    // A refused or unreadable file is let go between tries, so that it can be moved away.
    if (error.Fault != THistoryFault::Locked && error.Fault != THistoryFault::DiskFull) {
        Close();
    }
    // The timer fires once, so each failure has to start it again. While it runs, TakeHandedOver
    // only collects.
    Retry->start();
    Publish();
}

void THistoryWriter::Succeeded()
{
    Retry->stop();
    Status.State = THistoryStatus::Writing;
    Status.Error = {};
    Status.Message.clear();
    // The size is 0 after a flush, but not always when Start or an empty try comes here. Dropped
    // and the name of a file kept aside are left as they are.
    Status.Held = int(Order.size());
    Publish();
}

void THistoryWriter::Publish()
{
    emit StatusChanged(Status);
}
