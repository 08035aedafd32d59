// The window's history through its real poll of the simulated scanner: a sequence of squelch
// openings gives the same hits in the history's file as in the log, each with the scanner that
// heard it, and a second window on the same data folder shows them.

#include "MainRig.h"
#include "tests/station/HistoryRig.h"

#include "station/ActivityLog.h"
#include "station/HistoryModels.h"
#include "ui/activity/ActivityUnit.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

class TestActivityHistory : public QObject {
    Q_OBJECT

private slots:
    void polledSquelchSequence_givesTheLogsHitsInTheHistory();
};

void TestActivityHistory::polledSquelchSequence_givesTheLogsHitsInTheHistory()
{
    TMainRig rig;
    rig.Connect();
    rig.Form.show();
    rig.Sim.SetSquelched(true);
    rig.Form.PageControl1->setCurrentWidget(rig.Form.ActivitySheet);
    const struct {
        bool Open;
        int Signal;
        const char* Line1;
    } ticks[] = {{false, 0, ""},          {true, 120, "Tower"},   {true, 180, "Tower 2"},
                 {false, 0, ""},          {true, 90, "ATIS"},     {false, 0, ""},
                 {true, 200, "Dispatch"}, {true, 150, "Dispatch"}};
    for (const auto& tick : ticks) {
        rig.Sim.SetSquelched(!tick.Open);
        rig.Sim.SetSignal(tick.Signal);
        rig.Sim.SetLcdLines(tick.Line1, "");
        // The next tick to begin reads this state: wait for it to end.
        const qsizetype polls = rig.Sim.Commands().count("LCD");
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.Sim.Commands().count("LCD") >= polls + 2 && !rig.Form.LcdTickRunning(), 5000);
    }
    const TActivityLog& log = *rig.Form.ActivityLog;
    QCOMPARE(log.HitCount(), 3);
    QVERIFY(log.GoingOn(0));

    const QString path = THitHistory::DefaultPath();
    const QString scanner = rig.Form.ModelLabel->text() + QLatin1Char('@') + rig.Sim.PortName();
    QTRY_COMPARE_WITH_TIMEOUT(StoredHits(path), LoggedHits(log, scanner), 5000);
    QCOMPARE(log.Text(log.Hit(0).Lines[0]), QByteArray("Dispatch        "));

    // The page's list shows the same hits, newest first.
    const QTableView* list = rig.Form.ActivityFrame->HitsView;
    QTRY_COMPARE(list->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(list->model()->index(row, THistoryHitsModel::Line1).data().toString(),
                 QString::fromLatin1(log.Text(log.Hit(row).Lines[0])));
        QCOMPARE(list->model()->index(row, THistoryHitsModel::Level).data().toInt(),
                 log.Hit(row).Level);
    }

    // A second window on the same history shows them too.
    TMainForm second;
    QTRY_COMPARE(second.ActivityFrame->HitsView->model()->rowCount(), 3);
}

QTEST_MAIN(TestActivityHistory)
#include "tst_activityhistory.moc"
