// The link's queue on its own: what becomes of a job's failure, run at once or after the running
// operation.

#include "scanner/ComPort.h"
#include "scanner/ErrorReport.h"
#include "scanner/LinkQueue.h"
#include "scanner/ScannerErrors.h"

#include <QTest>

class TestLinkQueue : public QObject {
    Q_OBJECT

private slots:
    void jobFailure_goesToTheHandlerOnce_laterJobsStillRun();
    void jobFailure_withoutHandler_isPostedUnlessTheDeviceWentAway();
};

void TestLinkQueue::jobFailure_goesToTheHandlerOnce_laterJobsStillRun()
{
    TLinkQueue queue;
    QStringList failures;
    queue.OnJobFailed = [&failures](const std::exception& error) {
        failures << ExceptionText(error);
    };
    QList<int> ran;
    {
        const TLinkQueue::TOperation running(queue);
        queue.RunWhenIdle([&ran] {
            ran << 1;
            throw EScannerError(QStringLiteral("first failed"));
        });
        queue.RunWhenIdle([&ran] { ran << 2; });
        QCOMPARE(ran, QList<int>());
    }
    QTRY_COMPARE(ran, (QList<int>{1, 2}));
    QCOMPARE(failures, QStringList{QStringLiteral("first failed")});

    // Run at once on an idle link, a job's failure takes the same path and never reaches the
    // code that handed the job in.
    queue.RunWhenIdle([] { throw EScannerError(QStringLiteral("at once")); });
    QCOMPARE(failures.last(), QStringLiteral("at once"));
}

void TestLinkQueue::jobFailure_withoutHandler_isPostedUnlessTheDeviceWentAway()
{
    QStringList posted;
    SetErrorSink([&posted](const QString& text) { posted << text; });
    TLinkQueue queue;
    queue.RunWhenIdle([] { throw EComPortGone(QStringLiteral("told when it went")); });
    queue.RunWhenIdle([] { throw EScannerError(QStringLiteral("to be shown")); });
    QTRY_VERIFY(!posted.isEmpty());
    QCOMPARE(posted, QStringList{QStringLiteral("to be shown")});
    SetErrorSink(nullptr);
}

QTEST_GUILESS_MAIN(TestLinkQueue)
#include "tst_linkqueue.moc"
