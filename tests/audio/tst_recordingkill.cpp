// A recorder killed with SIGKILL in the middle of a hit leaves a file that decodes to most of
// what was heard: the ring's audio went to disk at once and the rest as it came, in pages of
// half a second. The recorder runs in a child (this program, started again with --record-child)
// on the test's own sound server, fed with ticks whose squelch opens and stays open.

#include "tests/SoundServer.h"

#include "audio/Recorder.h"
#include "audio/RecordingIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr std::chrono::milliseconds ChildTickInterval{200};
constexpr int ClosedTicks = 3;

// The child: records the line-in into the folder and prints the recording's path once its file
// is made.
int RecordChild(const QString& folder)
{
    TRecordingIndex index;
    TRecorder recorder(index, folder);
    recorder.SetInput(QLatin1String(TSoundServer::LineInName));
    QObject::connect(&index, &TRecordingIndex::Changed, [&](qint64 id) {
        std::printf("began %s\n", qPrintable(QDir(folder).filePath(index.Find(id)->Path)));
        std::fflush(stdout);
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TRecordingTick tick;
        tick.Ms = MonotonicMs();
        tick.SquelchClosed = ticks < ClosedTicks;
        if (ticks == ClosedTicks) {
            tick.BeganHit = THitFacts{1, QDateTime::currentDateTimeUtc(), 162550000,
                                      QStringLiteral("012 B"), QStringLiteral("NOAA")};
        }
        ++ticks;
        recorder.Tick(tick);
    });
    timer.start(ChildTickInterval);
    return QCoreApplication::exec();
}

} // namespace

class TestRecordingKill : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString why = Server.Start();
        if (!why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
    }

    void killedInAHit_leavesAFileThatDecodesToMostOfWhatWasHeard()
    {
        const QString speech = Server.Speech(
            QStringLiteral("long"),
            QStringLiteral("Tower, this is flight two one seven, we are ten miles out at four "
                           "thousand feet, requesting the visual approach to runway two seven, "
                           "with information bravo, over."));
        const TLoudness said(Server.Decode(speech));
        QVERIFY(said.LengthMs() > 6000);

        QTemporaryDir folder;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--record-child"), folder.path()});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains('\n'), 20000);
        const QString file = QString::fromLocal8Bit(out.mid(6).trimmed());
        QVERIFY2(out.startsWith("began ") && file.endsWith(QStringLiteral(".opus")),
                 out.constData());

        QProcess* player = Server.Play(speech);
        QElapsedTimer heard;
        heard.start();
        // Killed in the middle: some seconds on disk, the speech still playing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 12000, 20000);
        QVERIFY(player->state() == QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        const qint64 heardMs = heard.elapsed();
        QVERIFY(child.waitForFinished());

        const std::vector<qint16> samples = Server.Decode(file);
        QVERIFY2(!samples.empty(), "the file of a killed recorder does not decode");
        const TLoudness kept(samples);
        // Lost at most: what waited for the next look at the input, and the last page.
        const int lostMs = 1500;
        const int heardFrames = said.LoudFrames(0, std::size_t(heardMs - lostMs) / 20);
        QVERIFY2(kept.LoudFrames() >= heardFrames * 9 / 10,
                 qPrintable(QStringLiteral("heard %1 ms, %2 loud frames of it; the file holds %3 "
                                           "ms, %4 loud frames")
                                .arg(heardMs)
                                .arg(heardFrames)
                                .arg(kept.LengthMs())
                                .arg(kept.LoudFrames())));
        QVERIFY(kept.LengthMs() >= heardMs - lostMs);
    }

private:
    TSoundServer Server;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--record-child") == 0) {
        return RecordChild(QString::fromLocal8Bit(argv[2]));
    }
    TestRecordingKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordingkill.moc"
