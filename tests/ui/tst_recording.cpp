// Recording each hit, on the test's own sound server, through the real window, its poll and the
// simulated scanner: one file per hit from the last closed tick to the hang time, the speech
// in it whole, loud where it was played and quiet elsewhere, never another hit's; a clear takes
// the cleared hits' files and ends the recording going on; and with recording off, nothing asks
// the sound server for anything.

#include "tests/ui/CsvReader.h"
#include "tests/ui/RecordingRig.h"

#include "audio/RecordingFiles.h"
#include "station/ActivityLog.h"
#include "station/HistoryExport.h"
#include "station/HistoryModels.h"
#include "ui/activity/HitPlayer.h"
#include "ui/activity/RecordingColumn.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <unistd.h>

namespace {

// The hits' CSV as Save as CSV writes it, header first.
QList<QStringList> SavedHitsCsv(TActivityFrame& frame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hits.csv"));
    frame.SaveCsv(path);
    if (!QTest::qWaitFor([&] { return QFile::exists(path) && frame.SaveCsvButton->isEnabled(); },
                         10000)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ReadCsv(file.readAll()).value_or(QList<QStringList>{});
}

// Recordings that this program still holds open although their files are gone.
int OpenRemovedRecordings()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QByteArray link(target, length > 0 ? int(length) : 0);
        count += link.contains(".opus") && link.endsWith(" (deleted)") ? 1 : 0;
    }
    return count;
}

// The file ends with the Ogg page that closes its stream: nothing more is to come.
bool StreamClosed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    const qsizetype last = bytes.lastIndexOf("OggS");
    constexpr char EndOfStream = 0x04;
    return last >= 0 && last + 5 < bytes.size() && (bytes[last + 5] & EndOfStream) != 0;
}

TRecordingSuite Suite;
TSoundServer& Server = Suite.Server;

} // namespace

class TestRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Suite.StartOrSkip(); }
    void cleanup() { QVERIFY(Suite.Cleanup()); }

    // First: nothing in this process has asked the sound server anything yet.
    void recordingOff_opensNoInput_andChangesNeitherPageNorCsv();
    void eachHit_getsItsOwnRecording_fromTheLastClosedTick_toTheHangTime();
    void hitsATickApart_neverShareSpeech();
    void clearAll_takesEveryRecording_andEndsTheOneGoingOn();
    void row_saysComplete_onlyOnceTheFileIsClosed();
};

void TestRecording::recordingOff_opensNoInput_andChangesNeitherPageNorCsv()
{
    TRecordingRig rig(Server);
    rig.ShowActivity();
    QVERIFY(!rig.Form.Recorder->On());
    QVERIFY(rig.Transmit({}, 2));
    QCOMPARE(rig.Form.ActivityLog->HitCount(), 1);

    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    QVERIFY2(!Server.Clients().contains(name), Server.Clients().constData());
    QCOMPARE(Server.SourceOutputs(), QByteArray());
    TActivityFrame* frame = rig.Form.ActivityFrame;
    QCOMPARE(frame->HitsView->model()->columnCount(), int(THistoryHitsModel::ColumnCount));
    QVERIFY(!frame->HitPlayer->isVisible());
    QCOMPARE(SavedHitsCsv(*frame).value(0), HistoryCsvHeader());
    QCOMPARE(frame->RecordingBar->InputChoice->currentText(), QStringLiteral("Off"));
    QCOMPARE(rig.BarText(), QString());
    QVERIFY(rig.Files().isEmpty());
}

void TestRecording::eachHit_getsItsOwnRecording_fromTheLastClosedTick_toTheHangTime()
{
    const TSpeech speech(Server, QStringLiteral("tower"),
                         QStringLiteral("Tower, flight two one seven, ten miles out, inbound "
                                        "for landing."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    QCOMPARE(rig.Files().size(), 1);
    QVERIFY(!Server.SourceOutputs().isEmpty());

    const TRecordingFacts& facts = *rig.Facts(0);
    QVERIFY(!facts.StartMayBeMissing);
    QVERIFY(!facts.Silent);
    QVERIFY(facts.Peak > SilentPeak);
    QVERIFY(facts.Path.startsWith(QStringLiteral("recordings/")));
    const TLoudness file = rig.Decoded(0);
    QVERIFY2(file.LengthMs() > 0, "the recording does not decode");
    // The hit, the time back to the last closed tick and the hang time.
    const qint64 expected =
        rig.Form.ActivityLog->Hit(0).DurationMs() + rig.TickPeriodMs() + HangTimeDefault.count();
    QVERIFY2(std::abs(file.LengthMs() - expected) <= 250,
             qPrintable(QStringLiteral("expected %1 ms: %2").arg(expected).arg(Describe(file))));
    QCOMPARE(qint64(file.LengthMs() / 100), facts.LengthMs / 100);
    // Quiet before the speech (it began after the last closed tick), all of the speech, and
    // the quiet of the hang time after it.
    QVERIFY2(file.FirstLoudMs() > 0 && file.FirstLoudMs() < rig.TickPeriodMs() + 400,
             qPrintable(Describe(file)));
    QVERIFY2(
        file.LoudFrames() >= speech.Loud.LoudFrames() * 9 / 10 &&
            file.LoudFrames() <= speech.Loud.LoudFrames() * 11 / 10 + 3,
        qPrintable(Describe(file) + QStringLiteral(" for speech of ") + Describe(speech.Loud)));
    QVERIFY2(file.LastLoudEndMs() <= file.LengthMs() - 600, qPrintable(Describe(file)));

    // Tagged with the hit's time, frequency and channel.
    QProcess info;
    info.start(QStringLiteral("opusinfo"), {rig.File(0)});
    QVERIFY(info.waitForFinished(30000));
    const QString tags = QString::fromUtf8(info.readAllStandardOutput());
    const TActivityHit& hit = rig.Form.ActivityLog->Hit(0);
    QVERIFY2(
        tags.contains(
            QStringLiteral("TITLE=%1 MHz, channel ").arg(MhzDigits(qint64(hit.Frequency) * 100))),
        qPrintable(tags));
    QVERIFY2(
        tags.contains(QStringLiteral("DATE=") +
                      QDateTime::fromMSecsSinceEpoch(hit.Began, Qt::UTC).toString(Qt::ISODate)),
        qPrintable(tags));
    QVERIFY2(tags.contains(QStringLiteral("ARTIST=BC780XLT")), qPrintable(tags));
    QVERIFY(facts.Path.contains(MhzDigits(qint64(hit.Frequency) * 100) + QStringLiteral("MHz")));

    // The row and the hits' CSV name the file.
    TActivityFrame* frame = rig.Form.ActivityFrame;
    const int column = frame->RecordingColumn->Column();
    QVERIFY(frame->HitsView->model()->index(0, column).data().toString().startsWith(u'\u25b6'));
    const QList<QStringList> csv = SavedHitsCsv(*frame);
    QCOMPARE(csv.size(), 2);
    QCOMPARE(csv[0].last(), QStringLiteral("Recording"));
    QCOMPARE(csv[1].last(), facts.Path);
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestRecording::hitsATickApart_neverShareSpeech()
{
    const TSpeech longer(Server, QStringLiteral("longer"),
                         QStringLiteral("Engine two, respond to the fire alarm at the "
                                        "warehouse on Mill Street."));
    const TSpeech shorter(Server, QStringLiteral("shorter"), QStringLiteral("Copy, en route."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    for (const int ticksApart : {1, 2}) {
        QVERIFY(rig.Ticks(2));
        QProcess* first = Server.Play(longer.File);
        rig.Sim.SetSquelched(false);
        QVERIFY(
            QTest::qWaitFor([&] { return first->state() == QProcess::NotRunning; }, PlayTimeoutMs));
        rig.Sim.SetSquelched(true);
        QVERIFY(rig.Ticks(ticksApart));
        QProcess* second = Server.Play(shorter.File);
        rig.Sim.SetSquelched(false);
        QVERIFY(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; },
                                PlayTimeoutMs));
        rig.Sim.SetSquelched(true);
        QVERIFY(rig.Ticks(1));
        QVERIFY(rig.Recorded(0));
        QVERIFY(rig.Recorded(1));

        const TLoudness a = rig.Decoded(1);
        const TLoudness b = rig.Decoded(0);
        const auto whole = [](const TLoudness& file, const TSpeech& speech) {
            return file.LoudFrames() >= speech.Loud.LoudFrames() * 9 / 10 &&
                   file.LoudFrames() <= speech.Loud.LoudFrames() * 11 / 10 + 3;
        };
        QVERIFY2(whole(a, longer),
                 qPrintable(QStringLiteral("%1 apart: ").arg(ticksApart) + Describe(a) +
                            QStringLiteral(" of ") + Describe(longer.Loud)));
        QVERIFY2(whole(b, shorter),
                 qPrintable(QStringLiteral("%1 apart: ").arg(ticksApart) + Describe(b) +
                            QStringLiteral(" of ") + Describe(shorter.Loud)));
    }
}

QTEST_MAIN(TestRecording)
void TestRecording::clearAll_takesEveryRecording_andEndsTheOneGoingOn()
{
    const TSpeech speech(Server, QStringLiteral("clear"),
                         QStringLiteral("Cleared while it is still being heard."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.ShowActivity();
    QVERIFY(rig.RecordHits(speech.File, 2));
    QTRY_VERIFY_WITH_TIMEOUT(rig.Form.Recorder->SpaceInUse() > 0, TickTimeoutMs);
    // A third hit, cleared while it goes on and its file is being written.
    QVERIFY(rig.Ticks(2));
    Server.Play(speech.File);
    rig.Sim.SetSquelched(false);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const TRecordingFacts* facts = rig.Facts(0);
            return facts && facts->LengthMs == 0 && QFile::exists(rig.File(0));
        },
        TickTimeoutMs));
    QCOMPARE(rig.Files().size(), 3);

    TActivityFrame* frame = rig.Form.ActivityFrame;
    frame->ClearButton->click();
    QDialog* box = nullptr;
    QTRY_VERIFY((box = frame->findChild<QDialog*>(QStringLiteral("ClearConfirmBox"))));
    const QString question = box->findChild<QLabel*>(QStringLiteral("ClearText"))->text();
    QVERIFY2(question.contains(QStringLiteral("recordings")), qPrintable(question));
    box->findChild<QRadioButton*>(QStringLiteral("ClearAllButton"))->setChecked(true);
    box->findChild<QAbstractButton*>(QStringLiteral("ClearConfirmButton"))->click();
    rig.Sim.SetSquelched(true);

    // Every file goes, the one written included, and its recording ends with the hang time,
    // although no hit follows to end it.
    QTRY_COMPARE_WITH_TIMEOUT(rig.Files(), QStringList(), TickTimeoutMs);
    QVERIFY(rig.Ticks(2));
    QTRY_COMPARE_WITH_TIMEOUT(OpenRemovedRecordings(), 0,
                              TickTimeoutMs + int(rig.Form.Recorder->HangTime().count()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Form.Recorder->SpaceInUse(), qint64(0), TickTimeoutMs);
    QVERIFY(!QDir(rig.HistoryFolder()).exists(QLatin1String(RecordingsFolderName)));

    // The next hit has a file of its own, and it is the only one.
    QVERIFY(rig.Transmit(speech.File));
    QVERIFY(rig.Recorded(0));
    QCOMPARE(rig.Files(), QStringList{rig.File(0)});
    QCOMPARE(frame->HitsView->model()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Form.Recorder->SpaceInUse(), QFileInfo(rig.File(0)).size(),
                              TickTimeoutMs);
    QCOMPARE(frame->StatusText().contains(QStringLiteral("could not be removed")), false);
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestRecording::row_saysComplete_onlyOnceTheFileIsClosed()
{
    const TSpeech speech(Server, QStringLiteral("closed"), QStringLiteral("Copy me whole."));
    TRecordingRig rig(Server);
    QVERIFY(rig.RecordLineIn());
    rig.Form.Recorder->SetHangTime(std::chrono::milliseconds(200));
    rig.ShowActivity();
    QVERIFY(rig.Transmit(speech.File));
    QTRY_VERIFY_WITH_TIMEOUT(rig.Facts(0), TickTimeoutMs);

    // The writer's thread held: the recording's end, its last page and the close wait behind.
    QThread* writer = rig.Form.Recorder->findChild<QThread*>(QStringLiteral("RecordingWriter"));
    QVERIFY(writer);
    const auto held = std::make_shared<QSemaphore>();
    auto* hold = new QObject;
    hold->moveToThread(writer);
    QMetaObject::invokeMethod(hold, [held, hold] {
        held->acquire();
        hold->deleteLater();
    });
    // Let go also when a check below fails, so that the recorder can end.
    bool letGo = false;
    const auto letGoAtLast = qScopeGuard([&] {
        if (!letGo) {
            held->release();
        }
    });
    QVERIFY(rig.Ticks(4));
    const TRecordingFacts* facts = rig.Facts(0);
    QVERIFY(facts);
    QCOMPARE(facts->LengthMs, qint64(0));

    held->release();
    letGo = true;
    QVERIFY(rig.Recorded(0));
    QVERIFY(StreamClosed(rig.File(0)));
    QVERIFY(rig.Decoded(0).LoudFrames() > 0);
}

#include "tst_recording.moc"
