#pragma once

// A sound server of the test's own: a private PulseAudio daemon, the test program's child, with
// its own runtime folder and socket, ended by its pid. Its line-in is a null sink whose monitor
// is remapped into a source, because Qt's list of inputs leaves monitors out: what is played
// into the sink is what the line-in hears. A stream of zeros runs into the sink all the time,
// as a real line-in always delivers its noise floor; speech made with espeak-ng is played over
// it. Start() must come before anything asks Qt Multimedia for a device: the process then
// talks only to this server. A stream from the remapped monitor takes a second or two to
// deliver its first audio.
//
// Where pulseaudio is not installed (a desktop whose sound runs on PipeWire, where installing
// it would take the desktop's sound packages away) Start() fails with a text that says so, for
// the test to skip with.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

class TSoundServer {
public:
    static constexpr char SinkName[] = "quillfern_line";
    static constexpr char LineInName[] = "quillfern_linein";
    static constexpr char LineInDescription[] = "Quillfern_test_line_in";
    static constexpr char OtherName[] = "quillfern_other";
    // The rate that the tests read audio at, as recordings are made.
    static constexpr int Rate = 16000;

    TSoundServer() = default;
    TSoundServer(const TSoundServer&) = delete;
    TSoundServer& operator=(const TSoundServer&) = delete;
    ~TSoundServer() { Stop(); }

    // Empty when it runs, else why not.
    QString Start()
    {
        for (const char* tool : {"pulseaudio", "pactl", "pacat", "parec", "paplay", "espeak-ng",
                                 "opusdec", "opusinfo", "sox"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                return QStringLiteral(
                           "%1 is not installed, so the sound tests do not run. On a desktop "
                           "whose sound runs on PipeWire, installing pulseaudio would remove the "
                           "desktop's sound packages; elsewhere ./quillfern.sh test installs it "
                           "with pulseaudio-utils, espeak-ng, opus-tools and sox.")
                    .arg(QString::fromLatin1(tool));
            }
        }
        if (!Folder.isValid()) {
            return QStringLiteral("No temporary folder for the sound server.");
        }
        const QString socket = Folder.filePath(QStringLiteral("native"));
        QFile config(Folder.filePath(QStringLiteral("client.conf")));
        if (!config.open(QIODevice::WriteOnly) || config.write("autospawn = no\n") < 0) {
            return QStringLiteral("Cannot write %1.").arg(config.fileName());
        }
        config.close();
        // This process and every tool it runs talk to this server only.
        qputenv("XDG_RUNTIME_DIR", Folder.path().toLocal8Bit());
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toLocal8Bit());
        qputenv("PULSE_CLIENTCONFIG", config.fileName().toLocal8Bit());
        qputenv("PULSE_COOKIE", Folder.filePath(QStringLiteral("cookie")).toLocal8Bit());

        Daemon = Child();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), Folder.path());
        Daemon->setProcessEnvironment(environment);
        Daemon->setProcessChannelMode(QProcess::MergedChannels);
        Daemon->start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(SinkName))});
        if (!Daemon->waitForStarted(10000)) {
            return QStringLiteral("pulseaudio did not start: %1").arg(Daemon->errorString());
        }
        QElapsedTimer waited;
        waited.start();
        while (!Pactl({QStringLiteral("info")})) {
            if (Daemon->state() != QProcess::Running || waited.elapsed() > 15000) {
                return QStringLiteral("pulseaudio did not come up: %1")
                    .arg(QString::fromLocal8Bit(Daemon->readAll()));
            }
            QThread::msleep(50);
        }
        if (!LoadLineIn()) {
            return QStringLiteral("pulseaudio refused the line-in's remap source.");
        }
        Quiet = Child();
        Quiet->start(QStringLiteral("pacat"),
                     {QStringLiteral("--playback"), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate),
                      QStringLiteral("--channels=1"),
                      QStringLiteral("--device=%1").arg(QLatin1String(SinkName)),
                      QStringLiteral("/dev/zero")});
        if (!Quiet->waitForStarted(10000)) {
            return QStringLiteral("pacat did not start.");
        }
        return {};
    }

    void Stop()
    {
        for (std::unique_ptr<QProcess>& child : Children) {
            if (child->state() != QProcess::NotRunning) {
                ::kill(pid_t(child->processId()), SIGKILL);
                child->waitForFinished(10000);
            }
        }
        Children.clear();
        Daemon = nullptr;
        Quiet = nullptr;
    }

    bool Pactl(const QStringList& arguments, QByteArray* out = nullptr) const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), arguments);
        if (!pactl.waitForFinished(15000)) {
            pactl.kill();
            pactl.waitForFinished();
            return false;
        }
        if (out) {
            *out = pactl.readAllStandardOutput();
        }
        return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    // The line-in plugged in and pulled out.
    bool LoadLineIn()
    {
        QByteArray index;
        const bool loaded =
            Pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                   QStringLiteral("master=%1.monitor").arg(QLatin1String(SinkName)),
                   QStringLiteral("source_name=%1").arg(QLatin1String(LineInName)),
                   QStringLiteral("source_properties=device.description=%1")
                       .arg(QLatin1String(LineInDescription))},
                  &index);
        LineInModule = QString::fromLatin1(index.trimmed());
        return loaded && !LineInModule.isEmpty();
    }
    bool UnloadLineIn() { return Pactl({QStringLiteral("unload-module"), LineInModule}); }

    // The line-in back and the second input gone, as Start() left them.
    bool Restore()
    {
        QByteArray sources;
        Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
              &sources);
        if (sources.contains(OtherName)) {
            Pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine-source")});
        }
        return sources.contains(QByteArray(LineInName) + '\t') || LoadLineIn();
    }

    // A second input, a loud tone, made the default.
    bool AddOtherInputAsDefault()
    {
        return Pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                      QStringLiteral("source_name=%1").arg(QLatin1String(OtherName)),
                      QStringLiteral("frequency=1000")}) &&
               Pactl({QStringLiteral("set-default-source"), QLatin1String(OtherName)});
    }

    // The programs that record from the server, as "pactl list short source-outputs" gives
    // them: the remap source's own reading of the monitor left out.
    QByteArray SourceOutputs() const
    {
        QByteArray out;
        Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")},
              &out);
        QByteArray programs;
        for (const QByteArray& line : out.split('\n')) {
            if (line.contains("protocol-native")) {
                programs += line + '\n';
            }
        }
        return programs.trimmed();
    }
    QByteArray SinkInputs() const
    {
        QByteArray out;
        Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
              &out);
        return out.trimmed();
    }
    QByteArray Clients() const
    {
        QByteArray out;
        Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")}, &out);
        return out.trimmed();
    }

    // Speech as a WAV file in the server's folder.
    QString Speech(const QString& name, const QString& text) const
    {
        const QString path = Folder.filePath(name + QStringLiteral(".wav"));
        QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
        return path;
    }

    // Starts playing a WAV file into the line-in; it runs on while the test goes on.
    QProcess* Play(const QString& wav)
    {
        QProcess* player = Child();
        player->start(QStringLiteral("paplay"),
                      {QStringLiteral("--device=%1").arg(QLatin1String(SinkName)), wav});
        player->waitForStarted(10000);
        return player;
    }

    // Starts recording what the sink plays, as raw samples at Rate on the process's output,
    // until the test ends it.
    QProcess* ListenToSink()
    {
        QProcess* listener = Child();
        listener->start(QStringLiteral("parec"),
                        {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                         QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=1"),
                         QStringLiteral("--latency-msec=20"),
                         QStringLiteral("--device=%1.monitor").arg(QLatin1String(SinkName))});
        listener->waitForStarted(10000);
        return listener;
    }

    // The samples of a file (an Opus recording through opusdec, else through sox), mono at
    // Rate; empty when it does not decode.
    std::vector<qint16> Decode(const QString& file) const
    {
        const QString raw = Folder.filePath(QStringLiteral("decoded.raw"));
        QFile::remove(raw);
        const bool opus = file.endsWith(QStringLiteral(".opus"));
        const int code =
            opus ? QProcess::execute(QStringLiteral("opusdec"),
                                     {QStringLiteral("--quiet"), QStringLiteral("--rate"),
                                      QString::number(Rate), QStringLiteral("--no-dither"), file,
                                      raw})
                 : QProcess::execute(QStringLiteral("sox"),
                                     {file, QStringLiteral("-t"), QStringLiteral("raw"),
                                      QStringLiteral("-e"), QStringLiteral("signed"),
                                      QStringLiteral("-b"), QStringLiteral("16"),
                                      QStringLiteral("-c"), QStringLiteral("1"),
                                      QStringLiteral("-r"), QString::number(Rate), raw});
        QFile decoded(raw);
        if (code != 0 || !decoded.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = decoded.readAll();
        std::vector<qint16> samples(std::size_t(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

    QString FolderPath() const { return Folder.path(); }

private:
    QProcess* Child()
    {
        auto child = std::make_unique<QProcess>();
        // A test that dies takes its sound server with it.
        child->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        Children.push_back(std::move(child));
        return Children.back().get();
    }

    QTemporaryDir Folder;
    std::vector<std::unique_ptr<QProcess>> Children;
    QProcess* Daemon = nullptr;
    QProcess* Quiet = nullptr;
    QString LineInModule;
};

// Loudness of audio in frames of 20 ms: which frames are loud, from a level that speech passes
// and a line's quiet does not.
struct TLoudness {
    static constexpr int FrameSamples = TSoundServer::Rate / 50;
    static constexpr int LoudPeak = 1500; // about -27 dBFS

    explicit TLoudness(const std::vector<qint16>& samples)
    {
        for (std::size_t at = 0; at + FrameSamples <= samples.size(); at += FrameSamples) {
            int peak = 0;
            for (int i = 0; i < FrameSamples; ++i) {
                peak = std::max(peak, std::abs(int(samples[at + std::size_t(i)])));
            }
            Loud.push_back(peak >= LoudPeak);
        }
    }

    int LoudFrames(std::size_t from = 0, std::size_t to = SIZE_MAX) const
    {
        int count = 0;
        for (std::size_t i = from; i < std::min(to, Loud.size()); ++i) {
            count += Loud[i] ? 1 : 0;
        }
        return count;
    }
    // Milliseconds from the start to the first and after the last loud frame; -1 when none.
    int FirstLoudMs() const
    {
        for (std::size_t i = 0; i < Loud.size(); ++i) {
            if (Loud[i]) {
                return int(i) * 20;
            }
        }
        return -1;
    }
    int LastLoudEndMs() const
    {
        for (std::size_t i = Loud.size(); i > 0; --i) {
            if (Loud[i - 1]) {
                return int(i) * 20;
            }
        }
        return -1;
    }
    int LengthMs() const { return int(Loud.size()) * 20; }

    std::vector<bool> Loud;
};
