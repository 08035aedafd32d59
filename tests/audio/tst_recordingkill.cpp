// A recorder killed with SIGKILL in the middle of a hit leaves a file that decodes to most of
// what was heard, and the hit's row in the history names it: the ring's audio went to disk as
// soon as the row was known and the rest as it came, in pages of half a second. The recorder
// runs in a child (this program, started again with --record-child) on the test's own sound
// server with a history of its own, fed with ticks whose squelch opens and stays open.

#include "tests/SoundServer.h"

#include "audio/Recorder.h"
#include "station/HitHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr std::chrono::milliseconds ChildTickInterval{200};
constexpr int ClosedTicks = 3;

QString HistoryIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("history.sqlite"));
}

// The child: records the line-in into the history's folder and prints the hit's row once the
// row names the recording.
int RecordChild(const QString& folder)
{
    THitHistory history(HistoryIn(folder));
    TRecorder recorder(history);
    recorder.SetInput(QLatin1String(TSoundServer::LineInName));
    QObject::connect(&history, &THitHistory::RecordingsWritten,
                     [](const QVector<THitWritten>& rows) {
                         std::printf("row %lld\n", static_cast<long long>(rows.first().Id));
                         std::fflush(stdout);
                     });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TRecordingTick tick;
        tick.Ms = MonotonicMs();
        tick.SquelchClosed = ticks < ClosedTicks;
        if (ticks == ClosedTicks) {
            const QDateTime began = QDateTime::currentDateTimeUtc();
            THistoryHit hit;
            hit.Key = history.NewHitKey();
            hit.Began = began.toMSecsSinceEpoch();
            hit.FrequencyHz = 162550000;
            hit.GoingOn = true;
            history.Record(hit);
            tick.BeganHit = THitFacts{qint64(hit.Key), began, 162550000, QStringLiteral("012 B"),
                                      QStringLiteral("NOAA")};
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
        QVERIFY2(out.startsWith("row "), out.constData());
        const qint64 row = out.mid(4).trimmed().toLongLong();
        // The row names the file, with the row in its name.
        const auto recordingOf = [&] {
            THistoryConnection connection(HistoryIn(folder.path()), std::chrono::seconds(2));
            QSqlQuery query(connection.Database());
            query.prepare(QStringLiteral("SELECT recording_path FROM hits WHERE id = ?"));
            query.addBindValue(row);
            return query.exec() && query.next() ? query.value(0).toString() : QString();
        };
        const QString path = recordingOf();
        QVERIFY2(path.endsWith(QStringLiteral("_%1.opus").arg(row)), qPrintable(path));
        const QString file = QDir(folder.path()).filePath(path);

        QProcess* player = Server.Play(speech);
        QElapsedTimer heard;
        heard.start();
        // Killed in the middle: some seconds on disk, the speech still playing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 12000, 20000);
        QVERIFY(player->state() == QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        const qint64 heardMs = heard.elapsed();
        QVERIFY(child.waitForFinished());
        QCOMPARE(recordingOf(), path);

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
