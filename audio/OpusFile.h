#pragma once

// Ogg Opus files through libsndfile: a recording written as it is heard, in pages of half a
// second, so that a program killed in the middle leaves a file that plays up to about its last
// second; and a recording read back as 16-bit samples for playing.

#include <QString>

#include <memory>
#include <stdexcept>

struct sf_private_tag;

// A file that could not be made, written or read; the text names the file and the reason.
class EAudioFileError : public std::runtime_error {
public:
    EAudioFileError(const QString& message, bool diskFull = false);
    bool DiskFull() const { return Full; }

private:
    bool Full;
};

// Vorbis comments, as players show them.
struct TRecordingTags {
    QString Title;   // frequency and channel
    QString Date;    // ISO 8601, UTC
    QString Comment; // the display's text
    QString Artist;  // the scanner
};

class TOpusWriter {
public:
    // Makes the file (its folder must exist) with the tags, mono at the rate. Raises
    // EAudioFileError.
    TOpusWriter(const QString& path, int sampleRate, const TRecordingTags& tags);
    ~TOpusWriter();
    TOpusWriter(const TOpusWriter&) = delete;
    TOpusWriter& operator=(const TOpusWriter&) = delete;

    // Raises EAudioFileError, with DiskFull() when the disk has no room.
    void Write(const qint16* samples, qsizetype count);
    // Writes the last page. Raises EAudioFileError.
    void Close();

private:
    QString Path;
    sf_private_tag* File = nullptr;
};

class TOpusReader {
public:
    // Raises EAudioFileError.
    explicit TOpusReader(const QString& path);
    ~TOpusReader();
    TOpusReader(const TOpusReader&) = delete;
    TOpusReader& operator=(const TOpusReader&) = delete;

    int SampleRate() const { return Rate; }
    qint64 Frames() const { return Length; }
    // Up to count samples; 0 at the end.
    qsizetype Read(qint16* samples, qsizetype count);
    void Seek(qint64 frame);

private:
    sf_private_tag* File = nullptr;
    int Rate = 0;
    qint64 Length = 0;
};
