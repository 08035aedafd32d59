/*
 * Measures what recording costs and prints the figures. The first part pushes an hour of made-up
 * audio through the cutter and into files on the calling thread, as fast as it goes. The second
 * runs a real recorder on a test sound server in real time, with over 100 seconds of waiting: a
 * timer feeds it ticks, the benchmark opens and closes a pretend squelch, and the recorder's
 * signals give the delay until audio is on disk. If the server or its line-in fails, only the
 * second part is skipped.
 */
#include "bench/Measure.h"

#include "tests/SoundServer.h"

#include "audio/OpusFile.h"
#include "audio/Recorder.h"
#include "audio/RecordingCutter.h"
#include "station/HitHistory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 16000;
constexpr std::chrono::milliseconds TickInterval{500};

// Gives CPU time used, not time passed, so waiting adds nothing. Only the difference between two
// readings of the same clock is of use.
double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Waits with an event loop, since a plain sleep on this thread would stop the timer that ticks the
// live recorder.
void Run(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every recording into its own Ogg Opus file, on the calling thread.
class TFileSink : public TRecordingSink {
public:
    explicit TFileSink(const QString& folder) : Folder(folder) {}

    void Begin(const THitFacts& hit, bool) override
    {
        const QString path = QDir(Folder).filePath(QStringLiteral("%1.opus").arg(hit.Id));
        Files[hit.Id] = std::make_unique<TOpusWriter>(path, Rate, TRecordingTags{});
        Paths << path;
    }
    void Write(qint64 hitId, const qint16* samples, qsizetype count) override
    {
        // The lookup would make a null pointer for an unknown id, so Begin must have come first,
        // and nothing may be written after End.
        Files[hitId]->Write(samples, count);
    }
    void End(qint64 hitId, const TCutSummary& summary) override
    {
        Files[hitId]->Close();
        Files.erase(hitId);
        RecordedSamples += summary.Samples;
    }

    // Reads the sizes from disk, so a file counts in full only once End has closed it.
    qint64 Bytes() const
    {
        qint64 bytes = 0;
        for (const QString& path : Paths) {
            bytes += QFileInfo(path).size();
        }
        return bytes;
    }

    QString Folder;
    std::map<qint64, std::unique_ptr<TOpusWriter>> Files;
    QStringList Paths;
    qint64 RecordedSamples = 0;
};

// Speech-like audio: noise shaped into syllables of a fifth of a second, at a line's level
// while a hit goes on, a quiet floor between.
class TSignal {
public:
    void Fill(std::vector<qint16>& chunk, bool talking)
    {
        for (qint16& sample : chunk) {
            // Rate / 5 is 3200 samples, and the sine's absolute value makes one arch in that span:
            // silent at sample 0, loudest at 1600, silent again at 3200.
            const double syllable = std::fabs(std::sin(double(At++) * M_PI / (Rate / 5)));
            const double level = talking ? 9000 * syllable : 20;
            // Normal noise has no upper bound, and a double outside the range of qint16 must not
            // be converted, so the rare peak is cut off first.
            sample = qint16(std::clamp(Noise(Random) * level, -32767.0, 32767.0));
        }
    }

private:
    // The fixed seed gives the same noise on each run, which keeps figures comparable.
    std::mt19937 Random{7};
    std::normal_distribution<double> Noise{0, 0.5};
    qint64 At = 0;
};

// An hour of stream with hits a tenth of the time (six seconds a minute), fed as fast as it
// goes through the cutter and the encoder: the cost of recording, apart from capture.
void EncodedHour(QTextStream& out)
{
    QTemporaryDir folder;
    TFileSink sink(folder.path());
    TRecordingCutter cutter(Rate, sink);
    TSignal signal;
    std::vector<qint16> chunk(Rate / 10);
    const qint64 hourMs = 3600 * 1000;
    qint64 hit = 0;
    const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    // ms is the time at which the chunk ends: the first 1600 samples cover 0 to 100 ms.
    for (qint64 ms = 100; ms <= hourMs; ms += 100) {
        const qint64 inMinute = ms % 60000;
        const bool talking = inMinute >= 10000 && inMinute < 16000;
        signal.Fill(chunk, talking);
        cutter.Audio(chunk.data(), qsizetype(chunk.size()), ms);
        // A tick comes with every fifth chunk, after that chunk's audio. The hit's edges at 10000
        // and 16000 must be multiples of the tick interval, or the equality tests below would miss
        // them and no hit would begin or end. One hit a minute makes 60 in the hour.
        if (ms % TickInterval.count() == 0) {
            TRecordingTick tick;
            tick.Ms = ms;
            tick.SquelchClosed = !talking;
            if (talking && inMinute == 10000) {
                tick.BeganHit = THitFacts{++hit, {}, 0, {}, {}};
            } else if (!talking && inMinute == 16000) {
                tick.EndedHit = hit;
            }
            cutter.Tick(tick);
        }
    }
    cutter.Stop();
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    const double minutes = double(sink.RecordedSamples) / Rate / 60;
    out << QStringLiteral("recording an hour with hits a tenth of it, cutter and encoder: %1 s "
                          "of CPU, %2 % of one core (%3 recordings, %4 min recorded)\n")
               .arg(cpu, 0, 'f', 2)
               .arg(cpu / 3600 * 100, 0, 'f', 3)
               .arg(hit)
               .arg(minutes, 0, 'f', 1);
    out << QStringLiteral("bytes a minute of recording (about 24 kbit/s, speech-like audio): "
                          "%1 kB\n")
               .arg(double(sink.Bytes()) / minutes / 1000, 0, 'f', 1);
}

// The recorder on the sound server's line-in, fed ticks as the poll gives them, with a history
// that writes each hit's row as the window's does.
struct TLiveRecorder {
    explicit TLiveRecorder(TSoundServer& server)
        : Server(server), History(QDir(Folder.path()).filePath(QStringLiteral("history.sqlite"))),
          Recorder(History)
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
        QObject::connect(&Recorder, &TRecorder::FirstAudioOnDisk, [this](qint64 id, qint64 ms) {
            Latencies.push_back(double(ms - OpenedAt[id]));
        });
    }

    bool Start()
    {
        // The spy is set up before the input is chosen, so it is listening when the first level
        // arrives. The wait runs the event loop and gives up after 10 s.
        QSignalSpy heard(&Recorder, &TRecorder::LevelChanged);
        Recorder.SetInput(QLatin1String(TSoundServer::LineInName));
        Timer.start(TickInterval);
        return heard.wait(10000);
    }

    void Tick()
    {
        TRecordingTick tick;
        tick.Ms = MonotonicMs();
        tick.SquelchClosed = !Open;
        // Open is what the benchmark asks for, Going is what the last tick acted on. A hit begins
        // or ends on the tick that finds them different, up to 500 ms after Open changed; ticks in
        // between report only the squelch.
        if (Open && !Going) {
            Hit = THistoryHit{};
            Hit.Key = History.NewHitKey();
            Hit.Began = QDateTime::currentMSecsSinceEpoch();
            Hit.FrequencyHz = 162550000;
            Hit.GoingOn = true;
            History.Record(Hit);
            tick.BeganHit = THitFacts{qint64(Hit.Key),
                                      QDateTime::fromMSecsSinceEpoch(Hit.Began, Qt::UTC),
                                      162550000,
                                      {},
                                      {}};
            // Noted before the recorder hears of the hit, because the FirstAudioOnDisk handler
            // looks the time up by id and would take a missing one as 0.
            OpenedAt[tick.BeganHit->Id] = tick.Ms;
            Going = true;
        } else if (!Open && Going) {
            Hit.GoingOn = false;
            Hit.LengthMs = QDateTime::currentMSecsSinceEpoch() - Hit.Began;
            // Hit still has the key it began with, so this second Record concerns the same hit,
            // now with its length.
            History.Record(Hit);
            tick.EndedHit = qint64(Hit.Key);
            Going = false;
        }
        Recorder.Tick(tick);
    }

    TSoundServer& Server;
    // The order of these members matters: History is built from Folder's path and Recorder from
    // History, and they are destroyed in reverse.
    QTemporaryDir Folder;
    THitHistory History;
    TRecorder Recorder;
    QTimer Timer;
    bool Open = false;
    bool Going = false;
    THistoryHit Hit;
    std::map<qint64, qint64> OpenedAt;
    std::vector<double> Latencies;
};

void LiveFigures(QTextStream& out)
{
    TSoundServer server;
    const QString why = server.Start();
    if (!why.isEmpty()) {
        out << QStringLiteral("recording figures skipped: %1\n").arg(why);
        return;
    }
    TLiveRecorder live(server);
    if (!live.Start()) {
        out << QStringLiteral("recording figures skipped: the line-in gave no audio\n");
        return;
    }
    Run(std::chrono::seconds(2));

    // Capture alone: the ring is filled while no hit goes on.
    const std::chrono::seconds span(20);
    // The clock is the whole process's, because the recorder's files are written on a thread of
    // their own. As an example, 0.1 s of CPU over the 20 s is 0.5 %.
    double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    Run(span);
    double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
    out << QStringLiteral("capture alone (16 kHz mono into the ring, the input looked for every "
                          "250 ms): %1 % of one core over %2 s\n")
               .arg(cpu / double(span.count()) * 100, 0, 'f', 3)
               .arg(span.count());

    // A minute as an hour in which hits fill a tenth: six seconds of speech a minute.
    const QString speech = server.Speech(
        QStringLiteral("bench"),
        QStringLiteral("Engine two, respond to the alarm at the warehouse on Mill Street, "
                       "cross street Fifth."));
    // Read only after the speech has been prepared, so that making it is not charged to the
    // recording.
    before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    server.Play(speech);
    live.Open = true;
    Run(std::chrono::seconds(6));
    live.Open = false;
    Run(std::chrono::seconds(54));
    cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
    out << QStringLiteral("a minute with a hit of 6 s (a tenth), capture, cutting and encoding "
                          "included: %1 % of one core\n")
               .arg(cpu / (double(wall.elapsed()) / 1000) * 100, 0, 'f', 3);

    // From the tick that saw the squelch open to the first audio on disk.
    for (int hit = 0; hit < 5; ++hit) {
        // Two seconds are four tick intervals, enough for a tick to see each change of Open before
        // the next one.
        live.Open = true;
        Run(std::chrono::seconds(2));
        live.Open = false;
        Run(std::chrono::seconds(2));
    }
    // The hit of the minute above is in here too, so there can be six values. With an even number
    // the median printed is the upper of the middle two: the fourth of six.
    std::vector<double> latencies = live.Latencies;
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        out << QStringLiteral("squelch-open tick to first audio on disk: no audio reached disk\n");
        return;
    }
    out << QStringLiteral("squelch-open tick to first audio on disk: median %1 ms, longest %2 ms "
                          "(%3 hits)\n")
               .arg(latencies[latencies.size() / 2], 0, 'f', 0)
               .arg(latencies.back(), 0, 'f', 0)
               .arg(latencies.size());
}

} // namespace

void RunAudioBenchmarks(QTextStream& out)
{
    EncodedHour(out);
    // Shows the first figures now, as the live ones take minutes.
    out.flush();
    LiveFigures(out);
}
