#include "scanner/LinkQueue.h"

#include "scanner/ComPort.h"
#include "scanner/ErrorReport.h"
#include "scanner/ScannerErrors.h"

#include <QTimer>

#include <utility>

// Handlers run only inside a reply wait, so an operation that starts while a wait runs is nested
// in another one: it is refused before anything is sent.
TLinkQueue::TOperation::TOperation(TLinkQueue& queue) : Queue(queue)
{
    if (Queue.WaitDepth > 0) {
        throw EScannerBusy();
    }
    ++Queue.OperationDepth;
}

TLinkQueue::TOperation::~TOperation()
{
    if (--Queue.OperationDepth == 0) {
        Queue.OperationEnded();
    }
}

TLinkQueue::TLinkQueue() : PostContext(std::make_unique<QObject>()) {}

TLinkQueue::~TLinkQueue() = default;

void TLinkQueue::RunWhenIdle(TJob job)
{
    if (!Busy() && Jobs.empty()) {
        Run(job);
        return;
    }
    Jobs.push_back(std::move(job));
    QueueChanged();
    if (!Busy()) {
        OperationEnded();
    }
}

void TLinkQueue::Drop()
{
    Jobs.clear();
}

void TLinkQueue::Run(const TJob& job)
{
    try {
        job();
    } catch (const std::exception& error) {
        if (OnJobFailed) {
            OnJobFailed(error);
        } else if (!dynamic_cast<const EComPortGone*>(&error)) {
            PostError(ExceptionText(error));
        }
    }
}

void TLinkQueue::QueueChanged()
{
    if (OnQueueChanged) {
        OnQueueChanged(int(Jobs.size()));
    }
}

void TLinkQueue::OperationEnded()
{
    if (Jobs.empty() || RunPosted) {
        return;
    }
    RunPosted = true;
    // Posted, never called here: the operation that just ended may be one step of a caller that
    // has more exchanges to make.
    QTimer::singleShot(0, PostContext.get(), [this] { RunQueue(); });
}

void TLinkQueue::RunQueue()
{
    RunPosted = false;
    while (!Jobs.empty()) {
        if (Busy()) {
            // Posted into another operation's wait: the end of that operation posts a new run.
            return;
        }
        const TJob job = std::move(Jobs.front());
        Jobs.pop_front();
        QueueChanged();
        Run(job);
    }
}
