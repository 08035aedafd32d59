#pragma once

// TAudioCapture: the chosen audio input, opened with QAudioSource at 16 kHz mono (48 kHz when
// the input takes only that; the sound server resamples) and read as the sound server hands
// the audio over, without ever waiting for it.
//
// The input can vanish, a USB sound card pulled out. Qt 6.4 with PulseAudio says nothing of it,
// and the sound server moves the stream to another input, so Check() looks for the chosen id
// in the desktop's list of inputs: when it is gone the source is stopped and deleted, when it
// is back a new one is opened. Audio that came after the last look may already be the other
// input's, so it is handed on only once a later look still finds the input.

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>

class QAudioSource;
class QIODevice;

inline constexpr int CaptureRate = 16000;
inline constexpr int CaptureFallbackRate = 48000;
// How often the input is looked for between ticks: the delay of the audio on its way to disk.
inline constexpr std::chrono::milliseconds InputCheckInterval{250};

// The input whose id, or else whose description, is the text.
std::optional<QAudioDevice> FindAudioInput(const QString& device);

class TAudioCapture : public QObject {
    Q_OBJECT

public:
    explicit TAudioCapture(QObject* parent = nullptr);
    ~TAudioCapture() override;

    // The input by its id or its description; empty for none. Opens it if it is there.
    void Choose(const QString& device);
    QString Chosen() const { return Wanted; }
    // The input's description once it was found, else the text chosen.
    QString Name() const;
    bool Capturing() const { return Source != nullptr; }
    int SampleRate() const { return Rate; }

    // Looks for the chosen input, opens or drops the source, and hands on the audio that came
    // before the previous look.
    void Check();
    // Stops and deletes the source; while the event loop still runs, for Qt's PulseAudio
    // backend.
    void Close();

signals:
    // Mono 16-bit samples, and the MonotonicMs() at which they came.
    void Audio(const QByteArray& samples, qint64 arrivedMs);
    // The loudest sample of each chunk as it comes, 0..1 of full scale.
    void Level(double peak);
    void Opened(int sampleRate);
    void Lost();
    void Failed(const QString& message);

private:
    void Open(const QAudioDevice& device);
    void Drop(bool now = true);
    void Read();
    void SourceStateChanged();

    struct TChunk {
        QByteArray Samples;
        qint64 ArrivedMs = 0;
    };

    QString Wanted;
    QByteArray Id; // of the input once found
    QString Description;
    QAudioSource* Source = nullptr;
    QIODevice* Stream = nullptr;
    int Rate = CaptureRate;
    bool FailedOnce = false;
    QByteArray Partial;
    std::deque<TChunk> Held;
    qint64 PreviousCheck = 0;
    QTimer CheckTimer;
};
