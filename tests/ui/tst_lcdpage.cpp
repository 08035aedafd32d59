// The "LCD Screen" page: when it polls (hidden, waiting, polling, stopped), what each tick shows,
// and a tick that meets a busy link or a failing port.

#include "MainRig.h"

#include "ui/activity/ActivityUnit.h"

#include "station/ActivityLog.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using Commands = QList<QByteArray>;
using namespace std::chrono_literals;

namespace {

// 500 ms less what a coarse timer may fire early (5 %), with a margin.
constexpr qint64 MinInterval = 450;

// When each tick of the LCD timer starts and ends, and what the simulator had heard by its end.
// The start is the timer's event, seen before the window's handler runs; the end is a slot
// connected after the window's own, so it runs the moment the tick returns. With exact times the
// tests check intervals from below only, which a slow machine cannot break.
class TTickLog : public QObject {
public:
    struct TEnd {
        Commands Heard;
        bool Rearmed = false;
        qint64 At = 0;
    };

    TTickLog(QTimer* timer, const sim::SimScanner& sim)
    {
        Clock.start();
        timer->installEventFilter(this);
        connect(timer, &QTimer::timeout, this, [this, timer, &sim] {
            Ends.append({sim.Commands(), timer->isActive(), Now()});
        });
    }

    qint64 Now() const { return Clock.elapsed(); }

    QList<qint64> Starts;
    QList<TEnd> Ends;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            Starts.append(Now());
        }
        return false;
    }

private:
    QElapsedTimer Clock;
};

// A connected window, shown on "General Config". Its poll runs at the tests' quick period unless
// the test is about the program's own.
struct TLcdRig : TMainRig {
    enum class TPeriod { Quick, Program };

    explicit TLcdRig(TPeriod period = TPeriod::Quick,
                     std::chrono::milliseconds replyTimeout = TestReplyTimeout)
        : TMainRig(replyTimeout)
    {
        if (period == TPeriod::Quick) {
            QuickenPoll();
        }
        Connect();
        Form.show();
    }

    TTickLog Ticks{Form.LCDTimer, Sim};

    void ShowLcd() { Form.PageControl1->setCurrentWidget(Form.TabSheet2); }
    void LeaveLcd() { Form.PageControl1->setCurrentWidget(Form.TabSheet1); }
    // A tick has sent "LCD" this many times and is over.
    bool Polled(int ticks) const
    {
        return Sim.Commands().count("LCD") >= ticks && !Form.LcdTickRunning();
    }
};

// Forty-one lines of an "LCD" reply: filler that sets a flag, then the given lines.
QByteArray LcdReply(const QList<QByteArray>& lines)
{
    QByteArray reply;
    for (qsizetype i = lines.size(); i < 41; ++i) {
        reply += "P +\r";
    }
    for (const QByteArray& line : lines) {
        reply += line + '\r';
    }
    return reply;
}

} // namespace

class TestLcdPage : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CloseErrorBoxes(); }

    void shown_pollsAfterInterval_left_stops();
    void leftMidTick_timerStaysOff();
    void leftAndShownMidTick_noSecondTick_nextOneInterval();
    void signalGauge_data();
    void signalGauge();
    void squelchLabel_data();
    void squelchLabel();
    void displayLines_data();
    void displayLines();
    void silentScanner_widgetsChangeInOrder_zeroSquelchedEmpty();
    void scannerNotAnswering_linesSaySo_noBox_activityNotLogging_data();
    void scannerNotAnswering_linesSaySo_noBox_activityNotLogging();
    void portFails_oneMessage_showsNothingReceived_stoppedUntilShownAgain();
    void linkBusy_tickSendsNothing_triesNextPeriod();
    void activityPage_pollsAsTheLcdPage_andLogsWhatWasHeard();
    void fromLcdToActivity_keepsThePollsRhythm_leavingBothPauses();
};

void TestLcdPage::shown_pollsAfterInterval_left_stops()
{
    TLcdRig rig(TLcdRig::TPeriod::Program);
    QVERIFY(!rig.Form.LCDTimer->isActive());

    const qint64 shownAt = rig.Ticks.Now();
    rig.ShowLcd();
    QVERIFY(rig.Form.LCDTimer->isActive());
    QCOMPARE(rig.Form.LCDTimer->interval(), 500);
    QCOMPARE(rig.Sim.Commands(), Commands{});

    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QVERIFY(rig.Ticks.Starts.first() - shownAt >= MinInterval);
    QCOMPARE(rig.Ticks.Ends.first().Heard, (Commands{"SG", "SQ", "LCD"}));
    QVERIFY(rig.Ticks.Ends.first().Rearmed);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(2), 3000);
    QVERIFY(rig.Ticks.Starts.at(1) - rig.Ticks.Ends.first().At >= MinInterval);

    rig.LeaveLcd();
    QVERIFY(!rig.Form.LCDTimer->isActive());
}

void TestLcdPage::leftMidTick_timerStaysOff()
{
    TLcdRig rig(TLcdRig::TPeriod::Quick, ReplyTimeoutBeyond(300ms));
    rig.Sim.SetLatency(300ms);
    bool left = false;
    bool timerOnAfterLeaving = true;
    TProbe probe([&] {
        if (!left && rig.Form.LcdTickRunning()) {
            left = true;
            rig.LeaveLcd();
            timerOnAfterLeaving = rig.Form.LCDTimer->isActive();
            // The rest of the tick need not be slow.
            rig.Sim.SetLatency(0ms);
        }
    });

    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(left && !rig.Form.LcdTickRunning(), 5000);
    QVERIFY(!timerOnAfterLeaving);
    QCOMPARE(rig.Sim.Commands(), (Commands{"SG", "SQ", "LCD"}));
    QVERIFY(!rig.Form.LCDTimer->isActive());
}

void TestLcdPage::leftAndShownMidTick_noSecondTick_nextOneInterval()
{
    TLcdRig rig(TLcdRig::TPeriod::Program, ReplyTimeoutBeyond(300ms));
    rig.Sim.SetLatency(300ms);
    bool reshown = false;
    bool timerOnAfterReshowing = true;
    TProbe probe([&] {
        if (!reshown && rig.Form.LcdTickRunning()) {
            reshown = true;
            rig.LeaveLcd();
            rig.ShowLcd();
            timerOnAfterReshowing = rig.Form.LCDTimer->isActive();
            rig.Sim.SetLatency(0ms);
        }
    });

    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(reshown && !rig.Ticks.Ends.isEmpty(), 5000);
    QVERIFY(!timerOnAfterReshowing);
    const TTickLog::TEnd first = rig.Ticks.Ends.first();
    QCOMPARE(first.Heard, (Commands{"SG", "SQ", "LCD"}));
    QVERIFY(first.Rearmed);
    // The next tick comes a whole interval after the running one ended.
    QTRY_VERIFY_WITH_TIMEOUT(rig.Ticks.Starts.size() >= 2, 3000);
    QVERIFY(rig.Ticks.Starts.at(1) - first.At >= MinInterval);
}

void TestLcdPage::signalGauge_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("above 255 fills the gauge")
        << QByteArray("S300") << 255 << QStringLiteral("100%");
    QTest::newRow("128 is half") << QByteArray("S128") << 128 << QStringLiteral("50%");
    QTest::newRow("percentage truncated") << QByteArray("S254") << 254 << QStringLiteral("99%");
    QTest::newRow("zero") << QByteArray("S000") << 0 << QStringLiteral("0%");
    // Not a level: the poll waits out its reply wait for one.
    QTest::newRow("a sign is no level") << QByteArray("S-05") << 0 << QStringLiteral("0%");
    QTest::newRow("unreadable reply") << QByteArray("NG") << 0 << QStringLiteral("0%");
}

void TestLcdPage::signalGauge()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, value);
    QFETCH(QString, text);
    TLcdRig rig;
    QCOMPARE(rig.Form.SignalGauge->value(), 220);
    rig.Sim.SetReply("SG", reply + '\r');

    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 10000);
    QCOMPARE(rig.Form.SignalGauge->value(), value);
    QCOMPARE(rig.Form.SignalGauge->text(), text);
}

void TestLcdPage::squelchLabel_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("shown");
    QTest::newRow("minus: open, label hidden") << QByteArray("-") << false;
    QTest::newRow("plus: squelched") << QByteArray("+") << true;
    // Not a squelch reply: the poll waits out its reply wait for one.
    QTest::newRow("anything else: squelched") << QByteArray("OK") << true;
}

void TestLcdPage::squelchLabel()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, shown);
    // A squelch reply is taken however late it comes; "OK" is none, and its wait runs out.
    const bool squelchReply = reply == "-" || reply == "+";
    TLcdRig rig(TLcdRig::TPeriod::Quick, squelchReply ? AnsweredReplyTimeout : TestReplyTimeout);
    rig.Sim.SetReply("SQ", reply + '\r');
    // Start from the other state, so that only the tick can bring the expected one.
    rig.Form.SquelchLabel->setVisible(!shown);

    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 10000);
    QCOMPARE(!rig.Form.SquelchLabel->isHidden(), shown);
}

void TestLcdPage::displayLines_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::newRow("between the brackets, inner blanks kept")
        << LcdReply({"LINE1 [  WEATHER NOAA  ]", "LINE2 [ 162.550 ]"})
        << QStringLiteral("  WEATHER NOAA  ") << QStringLiteral(" 162.550 ");
    QTest::newRow("markup shown as its characters")
        << LcdReply({"LINE1 [<b>NOAA</b>]", "LINE2 [<img src=\"x.png\">]"})
        << QStringLiteral("<b>NOAA</b>") << QStringLiteral("<img src=\"x.png\">");
    QTest::newRow("a missing line empties its label")
        << LcdReply({"LINE1 [AB]"}) << QStringLiteral("AB") << QString();
}

void TestLcdPage::displayLines()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    TLcdRig rig;
    rig.Sim.SetReply("LCD", reply);

    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QCOMPARE(rig.Form.LCDText1->text(), line1);
    QCOMPARE(rig.Form.LCDText2->text(), line2);
    QCOMPARE(rig.Form.LCDText1->textFormat(), Qt::PlainText);
    QCOMPARE(rig.Form.LCDText2->textFormat(), Qt::PlainText);
}

void TestLcdPage::silentScanner_widgetsChangeInOrder_zeroSquelchedEmpty()
{
    TLcdRig rig;
    rig.Sim.SetSilent(true);
    rig.Form.SquelchLabel->setVisible(false);
    // What the page shows, noted at every change, also during the tick's reply waits.
    QStringList seen;
    const auto look = [&] {
        const QString now =
            QStringLiteral("%1 %2 %3")
                .arg(rig.Form.SignalGauge->value())
                .arg(rig.Form.SquelchLabel->isHidden() ? QStringLiteral("open")
                                                       : QStringLiteral("squelched"))
                .arg(rig.Form.LCDText1->text() + QLatin1Char('|') + rig.Form.LCDText2->text());
        if (seen.isEmpty() || seen.last() != now) {
            seen << now;
        }
    };
    look();
    TProbe probe(look);

    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 10000);
    look();
    // Each reply wait runs out in turn, and each widget changes as soon as its reading ends.
    QCOMPARE(seen, (QStringList{QStringLiteral("220 open LCDText1|LCDText2"),
                                QStringLiteral("0 open LCDText1|LCDText2"),
                                QStringLiteral("0 squelched LCDText1|LCDText2"),
                                QStringLiteral("0 squelched |")}));
    // A silent scanner is no error: polling goes on.
    QVERIFY(rig.Ticks.Ends.last().Rearmed);
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestLcdPage::scannerNotAnswering_linesSaySo_noBox_activityNotLogging_data()
{
    QTest::addColumn<bool>("refusing");
    QTest::addColumn<QString>("lcdLine");
    QTest::addColumn<QString>("activity");
    QTest::newRow("stops answering") << false << QStringLiteral("No answer since %1")
                                     << QStringLiteral("Not logging: the scanner does not answer "
                                                       "(no answer since %1).");
    QTest::newRow("refuses every command")
        << true
        << QStringLiteral("The scanner refuses commands: a menu open on the scanner is the usual "
                          "cause.")
        << QStringLiteral("Not logging: the scanner refuses commands (a menu open on the scanner "
                          "is the usual cause).");
}

void TestLcdPage::scannerNotAnswering_linesSaySo_noBox_activityNotLogging()
{
    QFETCH(bool, refusing);
    QFETCH(QString, lcdLine);
    QFETCH(QString, activity);
    TMainRig rig;
    // Every poll of a scanner that does not answer waits out its replies.
    rig.Form.LinkReplyTimeout = 400ms;
    rig.Connect();
    rig.Form.show();
    const auto polled = [&rig](qsizetype ticks) {
        return rig.Sim.Commands().count("LCD") >= ticks && !rig.Form.LcdTickRunning();
    };
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet2);
    QTRY_VERIFY_WITH_TIMEOUT(polled(1), 3000);
    QVERIFY(rig.Form.AnswerLabel->isHidden());
    QCOMPARE(rig.Form.ActivityFrame->StatusText(), QStringLiteral("Logging."));
    if (refusing) {
        rig.Sim.SetRefusal("NG");
    } else {
        rig.Sim.SetSilent(true);
    }

    QTRY_VERIFY_WITH_TIMEOUT(rig.Form.AnswerLabel->isVisibleTo(rig.Form.TabSheet2), 10000);
    // The time the scanner last answered, which stays while it does not.
    const QString answered =
        refusing ? QString()
                 : rig.Form.Scanner->Answering().LastAnswer.toString(QStringLiteral("HH:mm:ss"));
    QCOMPARE(rig.Form.AnswerLabel->text(), lcdLine.arg(answered));
    QCOMPARE(rig.Form.AnswerLabel->textFormat(), Qt::PlainText);
    const qsizetype polls = rig.Sim.Commands().count("LCD");
    QTRY_VERIFY_WITH_TIMEOUT(polled(polls + 1), 10000);
    // As the page shows a scanner that does not answer.
    QCOMPARE(rig.Form.SignalGauge->value(), 0);
    QVERIFY(!rig.Form.SquelchLabel->isHidden());
    QCOMPARE(rig.Form.LCDText1->text(), QString());
    QCOMPARE(ErrorBoxCount(), 0);
    rig.Form.PageControl1->setCurrentWidget(rig.Form.ActivitySheet);
    QCOMPARE(rig.Form.ActivityFrame->StatusText(), activity.arg(answered));

    rig.Sim.SetRefusal({});
    rig.Sim.SetSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Form.AnswerLabel->isHidden(), 10000);
    QCOMPARE(rig.Form.ActivityFrame->StatusText(), QStringLiteral("Logging."));
}

void TestLcdPage::portFails_oneMessage_showsNothingReceived_stoppedUntilShownAgain()
{
    TLcdRig rig;
    rig.Sim.SetReply("SG", "S100\r");
    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    rig.Form.ComPort1->Close();
    SetPortName(rig.Form.ComPort1, QStringLiteral("/dev/quillfern-no-such-port"));
    rig.Sim.SetReply("SG", "S200\r");

    QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxCount(), 1, 3000);
    QTRY_VERIFY(!rig.Form.LcdTickRunning());
    QVERIFY(!rig.Form.LCDTimer->isActive());
    // The page shows that nothing comes in, not the last reading.
    QCOMPARE(rig.Form.SignalGauge->value(), 0);
    QVERIFY(rig.Form.SquelchLabel->isVisibleTo(rig.Form.TabSheet2));
    QCOMPARE(rig.Form.LCDText1->text(), QString());

    SetPortName(rig.Form.ComPort1, rig.Sim.PortName());
    rig.Sim.ClearReceived();
    rig.LeaveLcd();
    rig.ShowLcd();
    QVERIFY(rig.Form.LCDTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QCOMPARE(rig.Form.SignalGauge->value(), 200);
    QVERIFY(rig.Ticks.Ends.last().Rearmed);
    QCOMPARE(ErrorBoxCount(), 1);
}

void TestLcdPage::linkBusy_tickSendsNothing_triesNextPeriod()
{
    // The query's reply comes several poll periods late.
    TLcdRig rig(TLcdRig::TPeriod::Quick, ReplyTimeoutBeyond(300ms));
    TBC780XLT& link = *rig.Form.Scanner;
    rig.Sim.SetLatency(300ms);
    int firesWhileBusy = 0;
    Commands heardAtFire;
    bool rearmedAtFire = false;
    Commands heardAfterPoll;
    bool rearmedAfterPoll = false;
    bool queryDone = false;
    // Connected after the window's own handler, so it sees what the tick left.
    connect(rig.Form.LCDTimer, &QTimer::timeout, &rig.Form, [&] {
        if (link.Busy()) {
            ++firesWhileBusy;
            heardAtFire = rig.Sim.Commands();
            rearmedAtFire = rig.Form.LCDTimer->isActive();
            rig.Sim.SetLatency(0ms);
        } else if (heardAfterPoll.isEmpty()) {
            heardAfterPoll = rig.Sim.Commands();
            rearmedAfterPoll = rig.Form.LCDTimer->isActive();
        }
    });

    rig.ShowLcd();
    QTimer::singleShot(0, &rig.Form, [&] {
        link.Query("XX", false);
        queryDone = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(queryDone, 4000);
    QVERIFY(firesWhileBusy >= 1);
    QCOMPARE(heardAtFire, Commands{"XX"});
    QVERIFY(rearmedAtFire);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QCOMPARE(heardAfterPoll, (Commands{"XX", "SG", "SQ", "LCD"}));
    QVERIFY(rearmedAfterPoll);
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestLcdPage::activityPage_pollsAsTheLcdPage_andLogsWhatWasHeard()
{
    TLcdRig rig;
    rig.Sim.SetSquelched(false);
    rig.Sim.SetSignal(150);
    rig.Sim.SetLcdLines("Tower", "118.3500 AM");
    QVERIFY(rig.Form.ActivityLog->Paused());
    rig.Form.PageControl1->setCurrentWidget(rig.Form.ActivitySheet);
    QVERIFY(!rig.Form.ActivityLog->Paused());

    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QCOMPARE(rig.Ticks.Ends.first().Heard, (Commands{"SG", "SQ", "LCD"}));
    QCOMPARE(rig.Form.ActivityLog->HitCount(), 1);
    QVERIFY(rig.Form.ActivityLog->GoingOn(0));
    QCOMPARE(rig.Form.ActivityLog->Hit(0).Level, 150);
    QCOMPARE(rig.Form.ActivityLog->Text(rig.Form.ActivityLog->Hit(0).Lines[0]),
             QByteArray("Tower           "));

    rig.Sim.SetSquelched(true);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.Form.ActivityLog->GoingOn(0), 3000);
    QCOMPARE(rig.Form.ActivityLog->HitCount(), 1);
}

void TestLcdPage::fromLcdToActivity_keepsThePollsRhythm_leavingBothPauses()
{
    TLcdRig rig(TLcdRig::TPeriod::Program);
    rig.ShowLcd();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Polled(1), 3000);
    QTRY_VERIFY(rig.Form.LCDTimer->isActive() && rig.Form.LCDTimer->remainingTime() < 400);
    const int before = rig.Form.LCDTimer->remainingTime();
    rig.Form.PageControl1->setCurrentWidget(rig.Form.ActivitySheet);
    // Not started again: the next tick still comes 500 ms after the last one ended.
    QVERIFY(rig.Form.LCDTimer->isActive());
    QVERIFY(rig.Form.LCDTimer->remainingTime() <= before);
    QVERIFY(!rig.Form.ActivityLog->Paused());

    rig.LeaveLcd();
    QVERIFY(!rig.Form.LCDTimer->isActive());
    QVERIFY(rig.Form.ActivityLog->Paused());
}

QTEST_MAIN(TestLcdPage)
#include "tst_lcdpage.moc"
