// The scanner's poll and the window's readers of it: which pages, window states and the "Log on
// every page" choice make it run, the choice remembered, a typed command's reply of several lines
// kept whole in the log while every page is polled, a restart after a failed tick, and hit lengths
// that a wall clock set during the hit does not change.

#include "MainRig.h"

#include "station/ActivityLog.h"
#include "station/ScannerPoll.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/cmdline/DebugUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <chrono>

using Commands = QList<QByteArray>;
using namespace std::chrono_literals;

namespace {

// A connected window, with "Log on every page" as given and the tests' quick poll, not shown yet.
struct TReadersRig : TMainRig {
    explicit TReadersRig(bool everyPage = false)
    {
        Form.ActivityFrame->EveryPageCheck->setChecked(everyPage);
        QuickenPoll();
        Connect();
    }

    QWidget* Page(const QString& name) const { return Form.findChild<QWidget*>(name); }
    void Show(const QString& page) { Form.PageControl1->setCurrentWidget(Page(page)); }
    // A tick has sent "LCD" this many times and is over.
    bool Polled(int ticks) const
    {
        return Sim.Commands().count("LCD") >= ticks && !Form.LcdTickRunning();
    }
    // The commands heard after the first time this one was.
    Commands HeardAfter(const QByteArray& command) const
    {
        const Commands heard = Sim.Commands();
        const qsizetype at = heard.indexOf(command);
        return at < 0 ? Commands{} : heard.mid(at + 1);
    }
};

enum class TWindow { Shown, Minimised, Closed };

} // namespace

Q_DECLARE_METATYPE(TWindow)

class TestPollReaders : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        CloseErrorBoxes();
        // The choice is remembered: each test starts from a first start's settings.
        QSettings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern")).clear();
    }

    void pagesWindowAndChoice_startOrStopThePoll_data();
    void pagesWindowAndChoice_startOrStopThePoll();
    void everyPageChoice_followsTheBox_andIsRememberedAcrossStarts();
    void typedCommand_replyOfSeveralLines_loggedWhole_whileEveryPageIsPolled();
    void failedTick_lcdActivityLcd_pollsAgain_data();
    void failedTick_lcdActivityLcd_pollsAgain();
    void wallClockSetDuringAHit_lengthFollowsTheMonotonicClock_data();
    void wallClockSetDuringAHit_lengthFollowsTheMonotonicClock();
};

void TestPollReaders::pagesWindowAndChoice_startOrStopThePoll_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("everyPage");
    QTest::addColumn<TWindow>("window");
    QTest::addColumn<bool>("polls");
    const QString general = QStringLiteral("TabSheet1");
    const QString lcd = QStringLiteral("TabSheet2");
    const QString cmdLine = QStringLiteral("TabSheet5");
    const QString activity = QStringLiteral("ActivitySheet");
    QTest::newRow("General Config") << general << false << TWindow::Shown << false;
    QTest::newRow("CMD Line") << cmdLine << false << TWindow::Shown << false;
    QTest::newRow("LCD Screen") << lcd << false << TWindow::Shown << true;
    QTest::newRow("Activity") << activity << false << TWindow::Shown << true;
    QTest::newRow("LCD Screen, minimised") << lcd << false << TWindow::Minimised << true;
    QTest::newRow("General Config, minimised") << general << false << TWindow::Minimised << false;
    QTest::newRow("LCD Screen, closed") << lcd << false << TWindow::Closed << false;
    QTest::newRow("every page: General Config") << general << true << TWindow::Shown << true;
    QTest::newRow("every page: CMD Line") << cmdLine << true << TWindow::Shown << true;
    QTest::newRow("every page: Activity") << activity << true << TWindow::Shown << true;
    QTest::newRow("every page: General Config, minimised")
        << general << true << TWindow::Minimised << true;
    QTest::newRow("every page: General Config, closed")
        << general << true << TWindow::Closed << false;
    QTest::newRow("every page: LCD Screen, closed") << lcd << true << TWindow::Closed << false;
}

void TestPollReaders::pagesWindowAndChoice_startOrStopThePoll()
{
    QFETCH(QString, page);
    QFETCH(bool, everyPage);
    QFETCH(TWindow, window);
    QFETCH(bool, polls);
    TReadersRig rig(everyPage);
    rig.Show(page);
    rig.Form.show();
    if (window == TWindow::Minimised) {
        rig.Form.showMinimized();
        QTRY_VERIFY(rig.Form.isMinimized());
    } else if (window == TWindow::Closed) {
        rig.Form.close();
    }

    QCOMPARE(rig.Form.Poll->Running(), polls);
    QCOMPARE(rig.Form.LCDTimer->isActive(), polls);
    QCOMPARE(rig.Form.ActivityLog->Paused(), !polls);
    // The status bar tells of a poll that no page shows.
    QCOMPARE(rig.Form.PollPanel->text().isEmpty(), !(everyPage && polls));
    if (polls) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
        QCOMPARE(rig.Sim.Commands().mid(0, 3), (Commands{"SG", "SQ", "LCD"}));
    } else {
        QCOMPARE(rig.Sim.Commands(), Commands{});
    }
}

void TestPollReaders::everyPageChoice_followsTheBox_andIsRememberedAcrossStarts()
{
    {
        TReadersRig rig;
        QCheckBox* box = rig.Form.ActivityFrame->EveryPageCheck;
        QVERIFY(!box->isChecked());
        rig.Form.show();
        QVERIFY(!rig.Form.Poll->Running());

        box->setChecked(true);
        QVERIFY(rig.Form.Poll->Running());
        QCOMPARE(rig.Form.PollPanel->text(), QStringLiteral("Polling the scanner"));
        QVERIFY(rig.Form.ActivityFrame->StatusText().startsWith(
            QStringLiteral("Logging on every page.")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);

        // Off again, the Activity page alone keeps it running.
        rig.Show(QStringLiteral("ActivitySheet"));
        box->setChecked(false);
        QVERIFY(rig.Form.Poll->Running());
        QCOMPARE(rig.Form.PollPanel->text(), QString());
        rig.Show(QStringLiteral("TabSheet1"));
        QVERIFY(!rig.Form.Poll->Running());

        box->setChecked(true);
    }
    // The next start begins with the box as it was left, and polls once the window shows.
    TMainRig next;
    QVERIFY(next.Form.ActivityFrame->EveryPageCheck->isChecked());
    next.Connect();
    next.Form.show();
    QVERIFY(next.Form.Poll->Running());
    next.Form.ActivityFrame->EveryPageCheck->setChecked(false);
    TMainForm third;
    QVERIFY(!third.ActivityFrame->EveryPageCheck->isChecked());
}

void TestPollReaders::typedCommand_replyOfSeveralLines_loggedWhole_whileEveryPageIsPolled()
{
    TReadersRig rig(true);
    rig.Show(QStringLiteral("TabSheet5"));
    rig.Form.show();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    // Lines a quarter of a second apart: without a wait for the reply to end, the poll's next
    // tick would come in the middle of it.
    rig.Sim.SetReply("XX", "ONE\rTWO\rTHREE\rFOUR\r");
    rig.Sim.SetSplit({4, 8, 14}, 250ms);

    TDebugFrame* page = rig.Form.DebugFrame;
    page->CMDEdit->setText(QStringLiteral("XX"));
    page->SendButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.HeardAfter("XX").contains("SG"), 8000);
    rig.Sim.SetSplit({}, 0ms);

    QVERIFY2(page->CommLogMemo->toPlainText().endsWith(QStringLiteral("XX\nONE\nTWO\nTHREE\nFOUR")),
             qPrintable(page->CommLogMemo->toPlainText()));
    // The poll goes on after the reply.
    QTRY_VERIFY_WITH_TIMEOUT(rig.HeardAfter("XX").count("LCD") >= 2, 8000);
}

void TestPollReaders::failedTick_lcdActivityLcd_pollsAgain_data()
{
    QTest::addColumn<bool>("everyPage");
    QTest::newRow("LCD Screen page") << false;
    QTest::newRow("every page") << true;
}

void TestPollReaders::failedTick_lcdActivityLcd_pollsAgain()
{
    QFETCH(bool, everyPage);
    TReadersRig rig(everyPage);
    rig.Show(QStringLiteral("TabSheet2"));
    rig.Form.show();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    rig.Form.ComPort1->Close();
    SetPortName(rig.Form.ComPort1, QStringLiteral("/dev/quillfern-no-such-port"));
    rig.Form.LCDTimerTimer();
    QTRY_COMPARE(ErrorBoxCount(), 1);
    QVERIFY(!rig.Form.LCDTimer->isActive());
    if (everyPage) {
        // Nothing is polled any more, and the pages say so.
        QCOMPARE(rig.Form.PollPanel->text(), QString());
        QVERIFY2(rig.Form.ActivityFrame->StatusText().contains(
                     QStringLiteral("the poll stopped after an error")),
                 qPrintable(rig.Form.ActivityFrame->StatusText()));
    }
    SetPortName(rig.Form.ComPort1, rig.Sim.PortName());
    rig.Sim.ClearReceived();

    // Each page that is shown anew counts as coming again: the poll starts over.
    rig.Show(QStringLiteral("ActivitySheet"));
    QVERIFY(rig.Form.LCDTimer->isActive());
    rig.Show(QStringLiteral("TabSheet2"));
    QVERIFY(rig.Form.LCDTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QCOMPARE(rig.Sim.Commands().mid(0, 3), (Commands{"SG", "SQ", "LCD"}));
    QCOMPARE(rig.Form.PollPanel->text().isEmpty(), !everyPage);
    QCOMPARE(ErrorBoxCount(), 1);
}

void TestPollReaders::wallClockSetDuringAHit_lengthFollowsTheMonotonicClock_data()
{
    QTest::addColumn<qint64>("step");
    QTest::newRow("an hour forward") << qint64(3600);
    QTest::newRow("an hour back") << qint64(-3600);
}

void TestPollReaders::wallClockSetDuringAHit_lengthFollowsTheMonotonicClock()
{
    QFETCH(qint64, step);
    TReadersRig rig;
    qint64 offset = 0;
    rig.Form.Poll->SetWallClock([&offset] { return QDateTime::currentDateTime().addSecs(offset); });
    QList<TPollReading> readings;
    connect(rig.Form.Poll, &TScannerPoll::Read, &rig.Form,
            [&readings](const TPollReading& reading) { readings.append(reading); });
    rig.Sim.SetSquelched(false);
    rig.Sim.SetSignal(120);
    rig.Sim.SetLcdLines("Tower", "118.3500 AM");
    rig.Show(QStringLiteral("ActivitySheet"));
    rig.Form.show();

    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, 5000);
    offset = step;
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 6, 5000);
    rig.Sim.SetSquelched(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.last().Squelched, 5000);
    const TActivityLog& log = *rig.Form.ActivityLog;
    QTRY_VERIFY(log.HitCount() == 1 && !log.GoingOn(0));

    const TPollReading& first = readings.first();
    qsizetype closing = 0;
    while (!readings.at(closing).Squelched) {
        ++closing;
    }
    QCOMPARE(log.Hit(0).DurationMs(), readings.at(closing).When.SteadyMs - first.When.SteadyMs);
    QVERIFY(log.Hit(0).DurationMs() > 0);
    // "Began" is the wall clock's, as it read when the hit began.
    QCOMPARE(log.Hit(0).Began, first.When.Wall.toMSecsSinceEpoch());
}

QTEST_MAIN(TestPollReaders)
#include "tst_pollreaders.moc"
