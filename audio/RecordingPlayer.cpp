#include "audio/RecordingPlayer.h"

#include "audio/OpusFile.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds PositionInterval{100};
// How often the output is asked whether it has played the end, and how much longer than the end
// still due it is given.
constexpr std::chrono::milliseconds DrainInterval{10};
constexpr qint64 DrainSlackUs = 1000000;

} // namespace

// A recording as a stream of 16-bit samples, decoded as the output reads it.
class TDecodedRecording : public QIODevice {
public:
    explicit TDecodedRecording(const QString& path) : Reader(path) {}

    int SampleRate() const { return Reader.SampleRate(); }
    qint64 Frames() const { return Reader.Frames(); }
    void Seek(qint64 frame) { Reader.Seek(std::clamp<qint64>(frame, 0, Frames())); }
    bool isSequential() const override { return true; }
    // How long all that the output took plays, seeks included.
    qint64 GivenUs() const { return FramesGiven * 1000000 / SampleRate(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qsizetype read = Reader.Read(reinterpret_cast<qint16*>(data), qsizetype(maxSize / 2));
        FramesGiven += read;
        return qint64(read) * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TOpusReader Reader;
    qint64 FramesGiven = 0;
};

TRecordingPlayer::TRecordingPlayer(QObject* parent) : QObject(parent)
{
    // Qt 6.4's PulseAudio backend can abort when an output outlives the event loop.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TRecordingPlayer::Shutdown);
    }
}

TRecordingPlayer::~TRecordingPlayer()
{
    CloseOutput();
}

void TRecordingPlayer::Play(const QStringList& files)
{
    CloseOutput();
    Queue = files;
    PlayNext();
}

void TRecordingPlayer::Stop()
{
    const bool was = Playing();
    Queue.clear();
    CloseOutput();
    if (was) {
        emit Stopped();
    }
}

void TRecordingPlayer::PlayNext()
{
    while (!Queue.isEmpty()) {
        const QString file = Queue.takeFirst();
        try {
            Stream = std::make_unique<TDecodedRecording>(file);
        } catch (const EAudioFileError& error) {
            emit Failed(QString::fromStdString(error.what()));
            continue;
        }
        QAudioFormat format;
        format.setSampleRate(Stream->SampleRate());
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        Stream->open(QIODevice::ReadOnly);
        Sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, this);
        connect(Sink, &QAudioSink::stateChanged, this, &TRecordingPlayer::SinkStateChanged);
        SeekBaseMs = 0;
        ProcessedAtSeekUs = 0;
        Sink->start(Stream.get());
        if (Sink->error() != QAudio::NoError) {
            CloseOutput();
            emit Failed(QStringLiteral("Cannot play the recordings: the desktop's sound output "
                                       "refused them. Check its sound settings."));
            Queue.clear();
            break;
        }
        PositionTimer = startTimer(PositionInterval);
        emit Started(file);
        return;
    }
    emit Stopped();
}

void TRecordingPlayer::SinkStateChanged()
{
    if (!Sink || !Stream) {
        return;
    }
    if (Sink->state() != QAudio::IdleState) {
        StopDrain();
        return;
    }
    // Idle: the output took all that the file gave, but the sound server may still hold its
    // last part; closing the output now would drop it. The next file waits until the output
    // has played what it took, or, should the server stop counting, a while longer.
    if (Stream->bytesAvailable() <= 0 && DrainTimer == 0) {
        DrainUntilUs = Stream->GivenUs();
        DrainDeadline.start();
        DrainBoundMs =
            std::max<qint64>(0, DrainUntilUs - Sink->processedUSecs()) / 1000 + DrainSlackUs / 1000;
        DrainTimer = startTimer(DrainInterval);
        Drained();
    }
}

void TRecordingPlayer::Drained()
{
    if (Sink->processedUSecs() < DrainUntilUs && !DrainDeadline.hasExpired(DrainBoundMs)) {
        return;
    }
    CloseOutput();
    PlayNext();
}

void TRecordingPlayer::StopDrain()
{
    if (DrainTimer != 0) {
        killTimer(DrainTimer);
        DrainTimer = 0;
    }
}

void TRecordingPlayer::CloseOutput()
{
    StopDrain();
    if (PositionTimer != 0) {
        killTimer(PositionTimer);
        PositionTimer = 0;
    }
    if (Sink) {
        Sink->disconnect(this);
        Sink->stop();
        delete Sink;
        Sink = nullptr;
    }
    Stream.reset();
}

qint64 TRecordingPlayer::PositionMs() const
{
    if (!Sink) {
        return 0;
    }
    return std::min(SeekBaseMs + (Sink->processedUSecs() - ProcessedAtSeekUs) / 1000, LengthMs());
}

qint64 TRecordingPlayer::LengthMs() const
{
    return Stream ? Stream->Frames() * 1000 / Stream->SampleRate() : 0;
}

void TRecordingPlayer::Seek(qint64 ms)
{
    if (!Stream) {
        return;
    }
    Stream->Seek(ms * Stream->SampleRate() / 1000);
    SeekBaseMs = std::clamp<qint64>(ms, 0, LengthMs());
    ProcessedAtSeekUs = Sink->processedUSecs();
    emit PositionChanged(PositionMs());
}

void TRecordingPlayer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == PositionTimer) {
        emit PositionChanged(PositionMs());
    } else if (event->timerId() == DrainTimer) {
        Drained();
    }
}
