// Recording when something is wrong, on the test's own sound server through the real window:
// hits without sound, the line-in pulled out while another input is the default, the space
// limit, a disk without room, and a history that cannot write its rows for a while. Each is said
// in a line on the page, never in a box.

#include "tests/ui/RecordingRig.h"

#include "audio/RecordingFiles.h"
#include "station/ActivityLog.h"
#include "station/HitHistory.h"
#include "ui/activity/RecordingColumn.h"

#include <QLocale>
#include <QSqlQuery>
#include <QTableView>

#include <limits>

namespace {

TRecordingSuite Suite;
TSoundServer& Server = Suite.Server;

} // namespace

class TestRecordingFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Suite.StartOrSkip(); }
    void cleanup() { QVERIFY(Suite.Cleanup()); }

    void hitsWithoutSound_markedSilent_andThePageSaysTheInputHearsNothing();
    void lineInUnplugged_recordsNothingOfTheOtherInput_andResumesWhenBack();
    void spaceLimit_removesTheOldest_andItsRowSaysSo();
    void fullDisk_pausesRecording_andTheHistoryGoesOn();
    void historyHoldingItsHits_stillEndsWithTheRowNamingThePlayableFile();
};

void TestRecordingFaults::hitsWithoutSound_markedSilent_andThePageSaysTheInputHearsNothing()
{
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    for (int hit = 0; hit < SilentHitsToTell; ++hit) {
        QVERIFY(!rig.BarText().contains(QStringLiteral("hears nothing")));
        QVERIFY(rig.Transmit({}, 2));
        QVERIFY(rig.Recorded(0));
        QVERIFY(rig.Facts(0)->Silent);
        QVERIFY(rig.Form.ActivityFrame->HitsView->model()
                    ->index(0, rig.Form.ActivityFrame->RecordingColumn->Column())
                    .data()
                    .toString()
                    .contains(QStringLiteral("silent")));
    }
    QVERIFY2(rig.BarText().contains(
                 QStringLiteral("The audio input \u201c%1\u201d hears nothing: the last 3 hits "
                                "were silent.")
                     .arg(QLatin1String(TSoundServer::LineInDescription))),
             qPrintable(rig.BarText()));
    QCOMPARE(ErrorBoxCount(), 0);

    // A hit with sound ends it.
    const TSpeech speech(Server, QStringLiteral("check"), QStringLiteral("Radio check."));
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    QVERIFY(!rig.Facts(0)->Silent);
    QVERIFY(!rig.BarText().contains(QStringLiteral("hears nothing")));
}

void TestRecordingFaults::lineInUnplugged_recordsNothingOfTheOtherInput_andResumesWhenBack()
{
    QVERIFY(Server.AddOtherInputAsDefault());
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.Ticks(2));
    rig.Sim.SetSquelched(false);
    QVERIFY(rig.Ticks(2));
    QVERIFY(Server.UnloadLineIn());
    QTRY_VERIFY_WITH_TIMEOUT(rig.BarText().contains(QStringLiteral("is gone")), TickTimeoutMs);
    QVERIFY(!rig.Form.Recorder->Capturing());
    QTRY_COMPARE_WITH_TIMEOUT(Server.SourceOutputs(), QByteArray(), TickTimeoutMs);
    // The hit goes on a while on the other input, the loud tone.
    QVERIFY(rig.Ticks(3));
    rig.Sim.SetSquelched(true);
    QVERIFY(rig.Ticks(1));
    QVERIFY(rig.Recorded(0));
    const TLoudness cut = rig.Decoded(0);
    QVERIFY2(cut.LengthMs() > 0 && cut.LoudFrames() == 0, qPrintable(Describe(cut)));

    // A hit while it is gone has no recording.
    QVERIFY(rig.Transmit({}, 2));
    QVERIFY(!rig.Facts(0));
    QCOMPARE(ErrorBoxCount(), 0);

    QSignalSpy heard(rig.Form.Recorder.get(), &TRecorder::LevelChanged);
    QVERIFY(Server.LoadLineIn());
    QTRY_VERIFY_WITH_TIMEOUT(rig.Form.Recorder->Capturing(), TickTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(heard.count() > 0, TickTimeoutMs);
    QVERIFY(!rig.BarText().contains(QStringLiteral("is gone")));
    const TSpeech speech(Server, QStringLiteral("back"),
                         QStringLiteral("Unit four, back in service."));
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    const TLoudness back = rig.Decoded(0);
    QVERIFY2(back.LoudFrames() >= speech.Loud.LoudFrames() * 9 / 10 &&
                 back.LoudFrames() <= speech.Loud.LoudFrames() * 11 / 10 + 3,
             qPrintable(Describe(back) + QStringLiteral(" of ") + Describe(speech.Loud)));
    QVERIFY(Server.Pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")}));
}

void TestRecordingFaults::spaceLimit_removesTheOldest_andItsRowSaysSo()
{
    const TSpeech speech(Server, QStringLiteral("limit"), QStringLiteral("Dispatch, unit nine."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    const QString oldest = rig.File(0);
    QTRY_VERIFY(rig.Form.Recorder->SpaceInUse() > 0);
    const qint64 size = QFileInfo(oldest).size();
    QCOMPARE(rig.Form.Recorder->SpaceInUse(), size);
    // Room for one recording and a half.
    rig.Form.Recorder->SetLimit({SpaceLimitDaysDefault, size * 3 / 2});
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    QTRY_VERIFY(rig.Facts(1)->Removed);
    QVERIFY(!QFile::exists(oldest));
    QVERIFY(QFile::exists(rig.File(0)));
    QCOMPARE(rig.Files().size(), 1);
    QCOMPARE(rig.Form.ActivityFrame->HitsView->model()
                 ->index(1, rig.Form.ActivityFrame->RecordingColumn->Column())
                 .data()
                 .toString(),
             QStringLiteral("removed for space"));
    QVERIFY2(rig.BarText().contains(QStringLiteral("1 oldest recordings removed")),
             qPrintable(rig.BarText()));
    QVERIFY2(rig.BarText().contains(QLocale().formattedDataSize(rig.Form.Recorder->SpaceInUse())),
             qPrintable(rig.BarText()));
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestRecordingFaults::fullDisk_pausesRecording_andTheHistoryGoesOn()
{
    const TSpeech speech(Server, QStringLiteral("full"), QStringLiteral("Medic one, on scene."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    // A disk with less room than a recording must leave.
    rig.Form.Recorder->SetFreeSpaceReserve(std::numeric_limits<qint64>::max());
    QVERIFY(rig.Transmit(speech.File));
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.BarText().contains(QStringLiteral("Recording paused: the disk that holds %1 is full.")
                                   .arg(QDir::toNativeSeparators(rig.HistoryFolder()))),
        TickTimeoutMs);
    QCOMPARE(rig.Form.ActivityLog->HitCount(), 1);
    QVERIFY(!rig.Facts(0));
    QVERIFY(rig.Files().isEmpty());
    QCOMPARE(ErrorBoxCount(), 0);

    // Room again: the next hit is recorded, and the line goes.
    rig.Form.Recorder->SetFreeSpaceReserve(0);
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    QCOMPARE(rig.Form.ActivityLog->HitCount(), 2);
    QVERIFY2(!rig.BarText().contains(QStringLiteral("Recording paused")),
             qPrintable(rig.BarText()));
}

void TestRecordingFaults::historyHoldingItsHits_stillEndsWithTheRowNamingThePlayableFile()
{
    const TSpeech speech(Server, QStringLiteral("held"),
                         QStringLiteral("Engine four, held in memory, over."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    // A first hit makes the history's file.
    QVERIFY(rig.Transmit({}, 2));
    QVERIFY(rig.Recorded(0));
    THitHistory& history = *rig.Form.ActivityHistory;
    {
        // Another program holds the file's lock: the history keeps the next hit in memory.
        THistoryConnection other(history.Path(), std::chrono::milliseconds(0));
        QSqlQuery lock(other.Database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(rig.Transmit(speech.File));
        QTRY_COMPARE_WITH_TIMEOUT(history.Status().State, THistoryStatus::Waiting, 15000);
        // The recording does not wait for the row: its file is there, without the row's id.
        QTRY_COMPARE_WITH_TIMEOUT(rig.Files().size(), 2, TickTimeoutMs);
        QCOMPARE(rig.Form.ActivityFrame->HitsView->model()->rowCount(), 1);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(history.Status().State, THistoryStatus::Writing, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Form.ActivityFrame->HitsView->model()->rowCount(), 2,
                              TickTimeoutMs);
    QVERIFY(rig.Recorded(0));
    const QString path = rig.Facts(0)->Path;
    QCOMPARE(ReadRecordingName(path)->HitId, qint64(0));
    QVERIFY(rig.Files().contains(rig.File(0)));
    const TLoudness file = rig.Decoded(0);
    QVERIFY2(file.LoudFrames() >= speech.Loud.LoudFrames() * 9 / 10 &&
                 file.LoudFrames() <= speech.Loud.LoudFrames() * 11 / 10 + 3,
             qPrintable(Describe(file) + QStringLiteral(" of ") + Describe(speech.Loud)));
    // The first hit's file has its row in its name.
    QVERIFY(rig.Facts(1)->Path.endsWith(QStringLiteral("_1.opus")));
    QCOMPARE(ErrorBoxCount(), 0);
}

QTEST_MAIN(TestRecordingFaults)
#include "tst_recordingfaults.moc"
