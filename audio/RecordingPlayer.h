#pragma once

// TRecordingPlayer: plays recordings through QAudioSink on the desktop's default output, one
// after another, decoding each file as the output asks for more so that nothing waits for a
// whole file; a file ends when the output has played its last sample, not when it has taken it.
// Play, Stop, the position and a seek within the recording that plays.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAudioSink;
class TDecodedRecording;

class TRecordingPlayer : public QObject {
    Q_OBJECT

public:
    explicit TRecordingPlayer(QObject* parent = nullptr);
    ~TRecordingPlayer() override;

    // Plays the files in order (absolute paths), the first at once; one that cannot be read is
    // said once and passed over.
    void Play(const QStringList& files);
    void Stop();
    bool Playing() const { return Sink != nullptr; }
    // The files still to play after the one that plays.
    const QStringList& Queued() const { return Queue; }
    qint64 PositionMs() const;
    qint64 LengthMs() const;
    void Seek(qint64 ms);
    // Deletes the output while the event loop still runs, for Qt's PulseAudio backend.
    void Shutdown() { Stop(); }

signals:
    void Started(const QString& file);
    void PositionChanged(qint64 ms);
    void Stopped();
    void Failed(const QString& message);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void PlayNext();
    void SinkStateChanged();
    // The file's end played (or the wait for it over): the next one.
    void Drained();
    void StopDrain();
    void CloseOutput();

    QStringList Queue;
    std::unique_ptr<TDecodedRecording> Stream;
    QAudioSink* Sink = nullptr;
    qint64 SeekBaseMs = 0;
    qint64 ProcessedAtSeekUs = 0;
    int PositionTimer = 0;
    int DrainTimer = 0;
    qint64 DrainUntilUs = 0;
    qint64 DrainBoundMs = 0;
    QElapsedTimer DrainDeadline;
};
