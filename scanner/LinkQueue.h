#pragma once

// TLinkQueue: the link's rule of one operation at a time, and the queue of work that waits for
// its turn.
//
// An operation marks the link busy from its start until it returns, the operations it calls
// included. While the link waits for a reply it keeps the event loop running, so other handlers
// run; an operation that one of them starts would be nested in the waiting one and is refused
// with EScannerBusy before anything is sent. Work that must wait goes on the queue
// (RunWhenIdle) and runs, in order, once the running operation has returned. A job's failure
// goes to one handler, which the window installs.

#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>

class TLinkQueue {
public:
    using TJob = std::function<void()>;
    using TQueueEvent = std::function<void(int waiting)>;
    using TFailureEvent = std::function<void(const std::exception& error)>;

    TLinkQueue();
    ~TLinkQueue();
    TLinkQueue(const TLinkQueue&) = delete;
    TLinkQueue& operator=(const TLinkQueue&) = delete;

    // One operation, for as long as it lives. Raises EScannerBusy inside a reply wait.
    class TOperation {
    public:
        explicit TOperation(TLinkQueue& queue);
        ~TOperation();
        TOperation(const TOperation&) = delete;
        TOperation& operator=(const TOperation&) = delete;

    private:
        TLinkQueue& Queue;
    };

    // One reply wait, for as long as it lives.
    class TWait {
    public:
        explicit TWait(TLinkQueue& queue) : Queue(queue) { ++Queue.WaitDepth; }
        ~TWait() { --Queue.WaitDepth; }
        TWait(const TWait&) = delete;
        TWait& operator=(const TWait&) = delete;

    private:
        TLinkQueue& Queue;
    };

    // Busy from the start of an operation until it returns.
    bool Busy() const { return OperationDepth > 0; }
    // Runs the job now when the link is idle, else queues it behind the running operation.
    void RunWhenIdle(TJob job);
    // Drops the jobs that wait, telling no listener: the owner is letting go of the link.
    void Drop();

    // The number of jobs waiting changed.
    TQueueEvent OnQueueChanged;
    // A job failed. Without a handler the failure's text goes to the program's error sink,
    // except for a device that went away, which the port reported when it went.
    TFailureEvent OnJobFailed;

private:
    void Run(const TJob& job);
    void OperationEnded();
    void RunQueue();
    void QueueChanged();

    int OperationDepth = 0;
    int WaitDepth = 0;
    bool RunPosted = false;
    std::deque<TJob> Jobs;
    // Context for posted queue runs: destroyed with the queue, so none reaches a dead link.
    std::unique_ptr<QObject> PostContext;
};
