/*
 * Runs history queries on a thread of the reader's own: the worker lives on that thread, opens the
 * file when a job first needs it, and lets the connection go when the history reports its file
 * replaced.
 */
#include "station/HistoryReader.h"

#include "station/HitHistory.h"

#include <QFileInfo>
#include <QSqlQuery>

THistoryReaderWorker::~THistoryReaderWorker() = default;

QSqlDatabase THistoryReaderWorker::Database()
{
    if (!Connection && QFileInfo::exists(Path)) {
        auto connection = std::make_unique<THistoryConnection>(Path, HistoryBusyTimeoutDefault);
        if (connection->IsOpen() && !CheckHistoryVersion(connection->Database()).Failed()) {
            // Jobs may read but not write: SQLite refuses changes on this connection from here on.
            Exec(connection->Database(), QStringLiteral("PRAGMA query_only = 1"));
            Connection = std::move(connection);
        }
    }
    return Connection ? Connection->Database() : QSqlDatabase();
}

THistoryReader::THistoryReader(const THitHistory& history, QObject* parent) : QObject(parent)
{
    Thread.setObjectName(QStringLiteral("HistoryReader"));
    Worker = new THistoryReaderWorker(history.Path());
    Worker->moveToThread(&Thread);
    connect(&Thread, &QThread::finished, Worker, &QObject::deleteLater);
    // Before any job given after the news.
    connect(&history, &THitHistory::FileReplaced, Worker, &THistoryReaderWorker::Forget);
    Thread.start();
}

THistoryReader::~THistoryReader()
{
    // The wait lets a job under way end first; destroying a QThread that still runs aborts the
    // program.
    Thread.quit();
    Thread.wait();
}
