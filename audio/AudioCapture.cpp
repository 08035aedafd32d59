/*
 * Keeps one mono source open on the chosen input for as long as the desktop lists it. Choose()
 * notes what is wanted and calls Check(), which the timer then repeats; Check() opens the source,
 * drops it or hands audio on. Read() only queues chunks with their time of arrival in Held, and
 * Check() releases them at a later look. A source goes through Drop(), which also empties the
 * queue, so that Open() starts with nothing left over.
 */
#include "audio/AudioCapture.h"

#include "audio/HitFeed.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>
#include <cstdlib>

namespace {

QAudioFormat MonoFormat(int rate)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

std::optional<QAudioDevice> FindAudioInput(const QString& device)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    // All ids are compared before any description, so an id wins over another input's equal
    // description.
    for (const QAudioDevice& input : inputs) {
        if (QString::fromUtf8(input.id()) == device) {
            return input;
        }
    }
    for (const QAudioDevice& input : inputs) {
        if (input.description() == device) {
            return input;
        }
    }
    return std::nullopt;
}

TAudioCapture::TAudioCapture(QObject* parent) : QObject(parent)
{
    CheckTimer.setInterval(InputCheckInterval);
    connect(&CheckTimer, &QTimer::timeout, this, &TAudioCapture::Check);
}

TAudioCapture::~TAudioCapture()
{
    Close();
}

QString TAudioCapture::Name() const
{
    return Description.isEmpty() ? Wanted : Description;
}

void TAudioCapture::Choose(const QString& device)
{
    Close();
    Wanted = device;
    Id.clear();
    Description.clear();
    FailedOnce = false;
    if (Wanted.isEmpty()) {
        return;
    }
    // Also runs while the input is missing or refused, which is how it is found again later.
    CheckTimer.start();
    Check();
}

void TAudioCapture::Check()
{
    if (Wanted.isEmpty()) {
        return;
    }
    // By the id it was found under, or else as it was chosen (a card chosen by its
    // description may come back under another id).
    std::optional<QAudioDevice> input = FindAudioInput(QString::fromUtf8(Id));
    // FindAudioInput falls back to descriptions, so the id is compared again to turn down a match
    // of that kind.
    if (!input || input->id() != Id) {
        input = FindAudioInput(Wanted);
    }
    if (!input) {
        if (Source) {
            Drop();
            emit Lost();
        }
        return;
    }
    if (!Source) {
        Open(*input);
        return;
    }
    // What came before the previous look was heard while the input was there.
    while (!Held.empty() && Held.front().ArrivedMs <= PreviousCheck) {
        const TChunk chunk = Held.front();
        Held.pop_front();
        emit Audio(chunk.Samples, chunk.ArrivedMs);
    }
    PreviousCheck = MonotonicMs();
}

void TAudioCapture::Open(const QAudioDevice& device)
{
    Id = device.id();
    Description = device.description();
    Rate = device.isFormatSupported(MonoFormat(CaptureRate)) ? CaptureRate : CaptureFallbackRate;
    Source = new QAudioSource(device, MonoFormat(Rate), this);
    connect(Source, &QAudioSource::stateChanged, this, &TAudioCapture::SourceStateChanged);
    Stream = Source->start();
    if (!Stream || Source->error() != QAudio::NoError) {
        Drop();
        // Check() tries again at each look; only the first refusal in a row is told.
        if (!FailedOnce) {
            FailedOnce = true;
            emit Failed(QStringLiteral("Cannot open the audio input \u201c%1\u201d: the sound "
                                       "server refused it. Choose another input, or check the "
                                       "desktop's sound settings.")
                            .arg(Description));
        }
        return;
    }
    FailedOnce = false;
    connect(Stream, &QIODevice::readyRead, this, &TAudioCapture::Read);
    PreviousCheck = MonotonicMs();
    emit Opened(Rate);
}

void TAudioCapture::SourceStateChanged()
{
    if (Source && Source->state() == QAudio::StoppedState && Source->error() != QAudio::NoError) {
        // The next look opens it again. The source is in its own signal: it goes later.
        Drop(false);
        emit Lost();
    }
}

void TAudioCapture::Read()
{
    if (!Stream) {
        return;
    }
    QByteArray bytes = Partial + Stream->readAll();
    Partial.clear();
    // A read may end inside a sample: of 5 bytes, 4 go on and the fifth waits in Partial for the
    // next read.
    if (bytes.size() % 2 != 0) {
        Partial = bytes.right(1);
        bytes.chop(1);
    }
    if (bytes.isEmpty()) {
        return;
    }
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    int peak = 0;
    for (qsizetype i = 0; i < bytes.size() / 2; ++i) {
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    // The magnitude of -32768 is 32768, which would pass 1.0 without the min.
    emit Level(std::min(peak, 32767) / 32767.0);
    Held.push_back({bytes, MonotonicMs()});
}

void TAudioCapture::Drop(bool now)
{
    if (Source) {
        // Disconnected first, so that the state change from stop() does not come back to
        // SourceStateChanged() as a loss.
        Source->disconnect(this);
        Source->stop();
        if (now) {
            delete Source;
        } else {
            Source->deleteLater();
        }
    }
    Source = nullptr;
    // The stream belongs to the source and goes with it.
    Stream = nullptr;
    Partial.clear();
    Held.clear();
}

void TAudioCapture::Close()
{
    CheckTimer.stop();
    // What came since the last look is not known to be the input's: it goes unheard.
    Drop();
}
