// Playing and keeping recordings, on the test's own sound server through the real window: a
// hit's recording played on the desktop's output, each file heard to its last sample and the
// next one only after it, Play from here oldest to newest, Save
// Recordings with the CSV beside the files, both for the whole filter beyond the rows that the
// list fetched, the recordings of an earlier run read from the history's rows, and the input
// chosen on the page, remembered, or given for one run.

#include "tests/ui/RecordingRig.h"

#include "audio/OpusFile.h"
#include "audio/RecordingPlayer.h"
#include "audio/RecordingSettings.h"
#include "station/ActivityLog.h"
#include "station/HistoryModels.h"
#include "station/HitHistory.h"
#include "ui/activity/HitPlayer.h"
#include "ui/activity/RecordingColumn.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>

#include <cmath>
#include <vector>

namespace {

TRecordingSuite Suite;
TSoundServer& Server = Suite.Server;

} // namespace

class TestRecordingPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Suite.StartOrSkip(); }
    void cleanup() { QVERIFY(Suite.Cleanup()); }

    void player_playsARecording_andFromHereOldestToNewest();
    void player_playsEachFileToItsEnd_beforeTheNext();
    void saveRecordings_copiesTheFilesWithTheCsvBeside();
    void earlierRun_showsAndPlaysItsRecordingsFromTheRows();
    void playFromHereAndSave_takeTheWholeFilter_beyondTheFetchedRows();
    void inputChosenOnThePage_isRemembered_recordFromIsForThisRunOnly();
};

void TestRecordingPlayer::player_playsARecording_andFromHereOldestToNewest()
{
    const TSpeech speech(Server, QStringLiteral("play"), QStringLiteral("Play me back."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.RecordHits(speech.File, 3));
    rig.Form.Recorder->SetInput({});
    THitPlayer* player = rig.Form.ActivityFrame->HitPlayer;
    QSignalSpy started(player->Player, &TRecordingPlayer::Started);
    QSignalSpy stopped(player->Player, &TRecordingPlayer::Stopped);
    QTableView* view = rig.Form.ActivityFrame->HitsView;

    // Space on the selected row plays its recording, on the desktop's output.
    view->setFocus();
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 0),
                                            QItemSelectionModel::SelectCurrent);
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toString(), rig.File(1));
    QTRY_VERIFY_WITH_TIMEOUT(!Server.SinkInputs().isEmpty(), TickTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(player->Player->PositionMs() > 0, TickTimeoutMs);
    QVERIFY(player->PositionLabel->text().contains(u'/'));
    // The position bar seeks.
    const qint64 length = player->Player->LengthMs();
    QVERIFY2(length > 1500, qPrintable(QString::number(length)));
    player->Player->Seek(length - 500);
    QVERIFY(player->Player->PositionMs() >= length - 500);
    QCOMPARE(player->PositionBar->value(), int(player->Player->PositionMs()));
    player->StopButton->click();
    QVERIFY(!player->Player->Playing());
    QCOMPARE(stopped.count(), 1);

    // From the oldest of the three to the newest, one after the other.
    started.clear();
    view->selectionModel()->setCurrentIndex(view->model()->index(2, 0),
                                            QItemSelectionModel::SelectCurrent);
    player->PlayFromHereButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, PlayTimeoutMs);
    QCOMPARE(started.count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(started.at(i).at(0).toString(), rig.File(2 - i));
    }
    QCOMPARE(player->StatusText(), QString());

    // In the by-frequency view, a frequency plays its latest recording.
    started.clear();
    rig.Form.ActivityFrame->ViewTabs->setCurrentWidget(rig.Form.ActivityFrame->FrequencyView);
    QTableView* frequencies = rig.Form.ActivityFrame->FrequencyView;
    frequencies->selectionModel()->setCurrentIndex(frequencies->model()->index(0, 0),
                                                   QItemSelectionModel::SelectCurrent);
    // Found in the history's file, on its reader's thread.
    player->PlayButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, TickTimeoutMs);
    QCOMPARE(started.at(0).at(0).toString(), rig.File(0));
    player->StopButton->click();
    QCOMPARE(ErrorBoxCount(), 0);
}

namespace {

// A recording of a quiet tone that ends in a loud one of its own length, written as the
// recorder writes them.
void WriteEndingLoud(const QString& path, int bodyMs, int loudMs)
{
    constexpr int Rate = TSoundServer::Rate;
    TOpusWriter writer(path, Rate, {});
    std::vector<qint16> samples(std::size_t((bodyMs + loudMs) * Rate / 1000));
    const std::size_t loudFrom = std::size_t(bodyMs * Rate / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool loud = i >= loudFrom;
        samples[i] = qint16((loud ? 24000 : 3000) *
                            std::sin(double(i) * 2 * M_PI * (loud ? 1000 : 440) / Rate));
    }
    writer.Write(samples.data(), qsizetype(samples.size()));
    writer.Close();
}

// The runs of loud audio in what the sink played, in ms, in order; a run's frames of 20 ms are
// loud well above the quiet tone.
QList<int> LoudRunsMs(const QByteArray& raw)
{
    constexpr int Frame = TLoudness::FrameSamples;
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    const qsizetype count = raw.size() / 2;
    QList<int> runs;
    int run = 0;
    for (qsizetype at = 0; at + Frame <= count; at += Frame) {
        int peak = 0;
        for (int i = 0; i < Frame; ++i) {
            peak = std::max(peak, std::abs(int(samples[at + i])));
        }
        if (peak >= 12000) {
            ++run;
        } else if (run > 0) {
            runs << run * 20;
            run = 0;
        }
    }
    if (run > 0) {
        runs << run * 20;
    }
    return runs;
}

QString Runs(const QList<int>& runs)
{
    QStringList texts;
    for (const int run : runs) {
        texts << QString::number(run);
    }
    return texts.join(QStringLiteral(", "));
}

} // namespace

void TestRecordingPlayer::player_playsEachFileToItsEnd_beforeTheNext()
{
    // Each file's last part is what the output holds when the file has given all it has: the
    // next file, or the end, must wait until the output has played it.
    const QList<int> loudMs{200, 300, 400};
    QTemporaryDir folder;
    QStringList files;
    for (const int loud : loudMs) {
        files << folder.filePath(QStringLiteral("ends_%1.opus").arg(loud));
        WriteEndingLoud(files.last(), 700, loud);
    }
    QProcess* listener = Server.ListenToSink();
    QByteArray heard;
    QObject::connect(listener, &QProcess::readyReadStandardOutput,
                     [&] { heard += listener->readAllStandardOutput(); });
    QVERIFY(QTest::qWaitFor([&] { return !heard.isEmpty(); }, TickTimeoutMs));

    TRecordingPlayer player;
    QSignalSpy started(&player, &TRecordingPlayer::Started);
    QSignalSpy stopped(&player, &TRecordingPlayer::Stopped);
    const qsizetype before = heard.size();
    player.Play(files);
    QVERIFY(stopped.wait(PlayTimeoutMs));
    QCOMPARE(started.count(), files.size());
    // What the sound server plays after the end reaches the listener within a second.
    const qsizetype after = heard.size() + TSoundServer::Rate * 2;
    QVERIFY(QTest::qWaitFor([&] { return heard.size() >= after; }, TickTimeoutMs));
    listener->kill();

    const QList<int> runs = LoudRunsMs(heard.mid(before));
    const QString said = QStringLiteral("loud runs heard (ms): %1").arg(Runs(runs));
    qInfo("%s", qPrintable(said));
    QVERIFY2(runs.size() == loudMs.size(), qPrintable(said));
    for (qsizetype i = 0; i < loudMs.size(); ++i) {
        QVERIFY2(std::abs(runs[i] - loudMs[i]) <= 40, qPrintable(said));
    }
}

void TestRecordingPlayer::saveRecordings_copiesTheFilesWithTheCsvBeside()
{
    const TSpeech speech(Server, QStringLiteral("save"), QStringLiteral("Keep this one."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.RecordHits(speech.File, 2));
    QTemporaryDir target;
    THitPlayer* player = rig.Form.ActivityFrame->HitPlayer;
    player->SaveRecordings(target.path());
    QTRY_VERIFY_WITH_TIMEOUT(!player->Saving(), TickTimeoutMs);
    const QStringList copies = QDir(target.path()).entryList({QStringLiteral("*.opus")});
    QCOMPARE(copies.size(), 2);
    for (int row = 0; row < 2; ++row) {
        const QString name = QFileInfo(rig.File(row)).fileName();
        QVERIFY(copies.contains(name));
        QCOMPARE(QFileInfo(QDir(target.path()).filePath(name)).size(),
                 QFileInfo(rig.File(row)).size());
    }
    const QStringList csvs = QDir(target.path()).entryList({QStringLiteral("*.csv")});
    QCOMPARE(csvs.size(), 1);
    QFile csv(QDir(target.path()).filePath(csvs.first()));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    QVERIFY(text.contains("Recording"));
    QVERIFY(text.contains(QFileInfo(rig.File(0)).fileName().toUtf8()));
    QVERIFY(!text.contains("recordings/"));
    QVERIFY2(player->StatusText().contains(QStringLiteral("2 recordings saved")),
             qPrintable(player->StatusText()));
}

void TestRecordingPlayer::earlierRun_showsAndPlaysItsRecordingsFromTheRows()
{
    const TSpeech speech(Server, QStringLiteral("earlier"), QStringLiteral("Heard before."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.RecordHits(speech.File, 2));
    rig.Form.Recorder->SetInput({});
    // And a recording that a killed program left: its row names the file, without a length.
    THistoryHit killed;
    killed.Key = rig.Form.ActivityHistory->NewHitKey();
    killed.Began = QDateTime::currentMSecsSinceEpoch();
    killed.FrequencyHz = 162550000;
    QSignalSpy written(rig.Form.ActivityHistory.get(), &THitHistory::Written);
    rig.Form.ActivityHistory->Record(killed);
    QVERIFY(written.wait(TickTimeoutMs));
    TRecordingFacts cut;
    cut.Path = QStringLiteral("recordings/cut.opus");
    QVERIFY(QFile::copy(rig.File(1), QDir(rig.HistoryFolder()).filePath(cut.Path)));
    rig.Form.ActivityHistory->StoreRecording(
        written.last().at(0).value<QVector<THitWritten>>().at(0), cut);

    // Another window on the same history, as the next start finds it: it knows the recordings
    // from the rows alone.
    TActivityLog log;
    THitHistory history(rig.Form.ActivityHistory->Path());
    TRecorder recorder(history);
    TActivityFrame frame(&log, &history);
    frame.AttachRecorder(&recorder);
    QTRY_COMPARE_WITH_TIMEOUT(frame.HitsView->model()->rowCount(), 3, TickTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(frame.RecordingColumn->Shown(), TickTimeoutMs);
    QVERIFY(frame.HitPlayer->isVisibleTo(&frame));
    QTRY_VERIFY_WITH_TIMEOUT(frame.RecordingColumn->Facts(0), TickTimeoutMs);
    QCOMPARE(frame.RecordingColumn->Facts(0)->Path, cut.Path);
    QCOMPARE(frame.HitsView->model()->index(0, frame.RecordingColumn->Column()).data().toString(),
             QStringLiteral("\u25b6"));
    for (int row = 1; row < 3; ++row) {
        const TRecordingFacts* facts = frame.RecordingColumn->Facts(row);
        QVERIFY(facts);
        QCOMPARE(facts->Path, rig.Facts(row)->Path);
        QCOMPARE(facts->LengthMs, rig.Facts(row)->LengthMs);
        QVERIFY(frame.HitsView->model()
                    ->index(row, frame.RecordingColumn->Column())
                    .data()
                    .toString()
                    .startsWith(u'\u25b6'));
    }
    QSignalSpy started(frame.HitPlayer->Player, &TRecordingPlayer::Started);
    for (int row = 0; row < 3; ++row) {
        frame.HitsView->selectionModel()->setCurrentIndex(frame.HitsView->model()->index(row, 0),
                                                          QItemSelectionModel::SelectCurrent);
        frame.HitPlayer->PlayButtonClick();
        QCOMPARE(started.count(), row + 1);
        QCOMPARE(started.at(row).at(0).toString(),
                 QDir(rig.HistoryFolder()).filePath(row == 0 ? cut.Path : rig.Facts(row)->Path));
        QTRY_VERIFY_WITH_TIMEOUT(frame.HitPlayer->Player->PositionMs() > 0, TickTimeoutMs);
        frame.HitPlayer->StopButtonClick();
    }
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestRecordingPlayer::playFromHereAndSave_takeTheWholeFilter_beyondTheFetchedRows()
{
    TRecordingRig rig(Server);
    rig.ShowActivity();
    THitHistory& history = *rig.Form.ActivityHistory;
    // More hits with a recording than the list fetches at once, between hits of another
    // frequency that the filter leaves out; each recording a short tone of its own.
    constexpr quint64 Chosen = 127750000;
    constexpr int Recorded = THistoryHitsModel::BatchSize + 44;
    const QDir folder(rig.HistoryFolder());
    QVERIFY(folder.mkpath(QStringLiteral("recordings/2024/05/01")));
    const QString tone = folder.filePath(QStringLiteral("tone.opus"));
    {
        TOpusWriter writer(tone, 16000, {});
        std::vector<qint16> samples(1600);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = qint16(8000 * std::sin(double(i) * 2 * M_PI * 440 / 16000));
        }
        writer.Write(samples.data(), qsizetype(samples.size()));
        writer.Close();
    }
    QVector<THitWritten> rows;
    const QMetaObject::Connection collecting =
        QObject::connect(&history, &THitHistory::Written,
                         [&rows](const QVector<THitWritten>& written) { rows << written; });
    const qint64 first = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    for (int i = 0; i < 2 * Recorded; ++i) {
        THistoryHit hit;
        hit.Key = history.NewHitKey();
        hit.Began = first + i * 1000;
        hit.LengthMs = 500;
        hit.FrequencyHz = i % 2 == 0 ? Chosen : 145500000;
        history.Record(hit);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 2 * Recorded, TickTimeoutMs);
    QObject::disconnect(collecting);
    QStringList files; // oldest first
    QSignalSpy stored(&history, &THitHistory::RecordingsWritten);
    for (const THitWritten& row : std::as_const(rows)) {
        if (row.FrequencyHz == Chosen) {
            TRecordingFacts facts;
            facts.Path = QStringLiteral("recordings/2024/05/01/hit_%1.opus").arg(row.Id);
            facts.LengthMs = 100;
            QVERIFY(QFile::copy(tone, folder.filePath(facts.Path)));
            files << folder.filePath(facts.Path);
            history.StoreRecording(row, facts);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(rig.Form.ActivityFrame->RecordingColumn->Shown(), TickTimeoutMs);

    TActivityFrame* frame = rig.Form.ActivityFrame;
    frame->FrequencyEdit->setText(QStringLiteral("127.75"));
    QTRY_VERIFY(frame->HitsModel->Filter().FrequencyHz == Chosen);
    QTRY_COMPARE_WITH_TIMEOUT(frame->HitsModel->rowCount(), THistoryHitsModel::BatchSize,
                              TickTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(frame->RecordingColumn->Facts(THistoryHitsModel::BatchSize - 1),
                             TickTimeoutMs);

    // From the last row fetched, oldest to newest: its recording plays, the newer ones follow.
    THitPlayer* player = frame->HitPlayer;
    QSignalSpy started(player->Player, &TRecordingPlayer::Started);
    const int last = THistoryHitsModel::BatchSize - 1;
    frame->HitsView->selectionModel()->setCurrentIndex(frame->HitsView->model()->index(last, 0),
                                                       QItemSelectionModel::SelectCurrent);
    QSignalSpy failed(player->Player, &TRecordingPlayer::Failed);
    QStringList queued;
    const QMetaObject::Connection noting =
        QObject::connect(player->Player, &TRecordingPlayer::Started, [&] {
            if (queued.isEmpty()) {
                queued = player->Player->Queued();
            }
        });
    player->PlayFromHereButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, TickTimeoutMs);
    player->StopButtonClick();
    QObject::disconnect(noting);
    QCOMPARE(failed.count(), 0);
    const QStringList fromHere = files.mid(files.size() - last - 1);
    QCOMPARE(started.at(0).at(0).toString(), fromHere.first());
    QCOMPARE(queued, fromHere.mid(1));

    // Save Recordings: every recording of the filter, and the CSV of its hits beside them.
    QTemporaryDir target;
    player->SaveRecordings(target.path());
    QVERIFY(player->Saving());
    QVERIFY(!player->SaveRecordingsButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!player->Saving(), PlayTimeoutMs);
    QCOMPARE(QDir(target.path()).entryList({QStringLiteral("*.opus")}).size(), Recorded);
    const QStringList csvs = QDir(target.path()).entryList({QStringLiteral("*.csv")});
    QCOMPARE(csvs.size(), 1);
    QFile csv(QDir(target.path()).filePath(csvs.first()));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    QCOMPARE(text.count('\n'), Recorded + 1);
    QVERIFY(text.contains(QFileInfo(files.first()).fileName().toUtf8()));
    QVERIFY2(player->StatusText().contains(QStringLiteral("%1 recordings saved").arg(Recorded)),
             qPrintable(player->StatusText()));
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestRecordingPlayer::inputChosenOnThePage_isRemembered_recordFromIsForThisRunOnly()
{
    QSettings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern"))
        .remove(QStringLiteral("Recording"));
    {
        TRecordingRig rig(Server);
        TRecordingBar* bar = rig.Form.ActivityFrame->RecordingBar;
        bar->RefreshInputs();
        const int line = bar->InputChoice->findText(QLatin1String(TSoundServer::LineInDescription));
        QVERIFY(line > 0);
        bar->InputChoice->setCurrentIndex(line);
        QCOMPARE(rig.Form.Recorder->Input(), LineIn);
        QVERIFY(rig.Form.Recorder->Capturing());
        QVERIFY(!bar->LevelMeter->isHidden());
        QCOMPARE(LoadRecordingSettings().Input, LineIn);
        bar->HangTimeEdit->setValue(2.5);
        emit bar->HangTimeEdit->editingFinished();
        bar->LimitDaysEdit->setValue(7);
        emit bar->LimitDaysEdit->editingFinished();
        QCOMPARE(rig.Form.Recorder->HangTime(), std::chrono::milliseconds(2500));
        QCOMPARE(rig.Form.Recorder->Limit().Days, 7);
        QCOMPARE(LoadRecordingSettings().HangTime, std::chrono::milliseconds(2500));
        QCOMPARE(LoadRecordingSettings().Limit.Days, 7);
        QCOMPARE(LoadRecordingSettings().Limit.Bytes, SpaceLimitBytesDefault);
    }
    {
        // The next start records from the stored input.
        TRecordingRig rig(Server);
        rig.Form.StartRecording();
        QCOMPARE(rig.Form.Recorder->Input(), LineIn);
        QCOMPARE(rig.Form.Recorder->HangTime(), std::chrono::milliseconds(2500));
        QCOMPARE(rig.Form.ActivityFrame->RecordingBar->LimitDaysEdit->value(), 7);
        QCOMPARE(rig.Form.ActivityFrame->RecordingBar->InputChoice->currentData().toString(),
                 LineIn);
        rig.Form.ActivityFrame->RecordingBar->InputChoice->setCurrentIndex(0);
        QVERIFY(!rig.Form.Recorder->On());
        QCOMPARE(LoadRecordingSettings().Input, QString());
    }
    {
        // By its description, for this run: the stored choice stays Off.
        TRecordingRig rig(Server);
        rig.Form.StartRecording(QLatin1String(TSoundServer::LineInDescription));
        QVERIFY(rig.Form.Recorder->Capturing());
        QCOMPARE(rig.Form.ActivityFrame->RecordingBar->InputChoice->currentText(),
                 QLatin1String(TSoundServer::LineInDescription));
        QCOMPARE(LoadRecordingSettings().Input, QString());
    }
    {
        // An input that is not there is said in the page's line, without a box.
        TRecordingRig rig(Server);
        rig.Form.StartRecording(QStringLiteral("USB Audio CODEC"));
        QVERIFY(!rig.Form.Recorder->Capturing());
        QVERIFY2(rig.BarText().contains(QStringLiteral("\u201cUSB Audio CODEC\u201d is not there")),
                 qPrintable(rig.BarText()));
        QCOMPARE(ErrorBoxCount(), 0);
    }
}

QTEST_MAIN(TestRecordingPlayer)
#include "tst_recordingplayer.moc"
