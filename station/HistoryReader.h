#pragma once

// THistoryReader: queries that may take a while (a summary of a million hits, an export) run on
// a thread of the reader's own, on a connection of its own, so that the window goes on. A job is
// a function of the connection; its result comes back on the reader's own thread, in the order
// the jobs were given.

#include "station/HistoryDb.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>

#include <functional>
#include <memory>

class THitHistory;

class THistoryReaderWorker : public QObject {
    Q_OBJECT

public:
    explicit THistoryReaderWorker(const QString& path) : Path(path) {}
    ~THistoryReaderWorker() override;
    // The connection, opened at the first job once the file is there; an invalid one before.
    QSqlDatabase Database();
    // The next job opens the file anew.
    void Forget() { Connection.reset(); }

private:
    QString Path;
    std::unique_ptr<THistoryConnection> Connection;
};

class THistoryReader : public QObject {
    Q_OBJECT

public:
    explicit THistoryReader(const THitHistory& history, QObject* parent = nullptr);
    ~THistoryReader() override;

    // The job must hold nothing of the caller's but copies; done runs only while the reader
    // lives.
    template <typename R>
    void Run(std::function<R(const QSqlDatabase&)> job, std::function<void(const R&)> done)
    {
        QPointer<THistoryReader> self(this);
        QMetaObject::invokeMethod(
            Worker,
            [worker = Worker, self, job = std::move(job), done = std::move(done)] {
                const R result = job(worker->Database());
                QMetaObject::invokeMethod(
                    self,
                    [self, done, result] {
                        if (self) {
                            done(result);
                        }
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

private:
    QThread Thread;
    THistoryReaderWorker* Worker = nullptr;
};
