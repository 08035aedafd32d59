/*
 * Writes and reads mono Opus files through a libsndfile handle that each object owns. A writer
 * sets compression, page latency and tags in its constructor, before the first Write(), and
 * Close() is the way to learn that the end did not reach the disk; the destructor closes without a
 * word. Failures to open, write or close are thrown as EAudioFileError, while the reader's Read()
 * and Seek() throw nothing.
 */
#include "audio/OpusFile.h"

#include <QFile>

#include <sndfile.h>

#include <cerrno>

namespace {

// libsndfile maps its compression level onto Opus's bit rate, from 256 kbit/s a channel at 0
// down to 6 at 1; Opus's own variable rate stays on. 24 kbit/s keeps speech clear and takes
// about 180 kB a minute.
constexpr double OpusBitRate = 24000;
// For 24 kbit/s this is 1 - 18000 / 250000 = 0.928.
constexpr double CompressionLevel = 1.0 - (OpusBitRate - 6000.0) / (256000.0 - 6000.0);
// An Ogg page at least every half second: what a killed program loses.
constexpr double PageLatencyMs = 500;

QString Reason(SNDFILE* file)
{
    // A null file asks for the error of the last failed sf_open.
    return QString::fromLocal8Bit(sf_strerror(file));
}

void SetTag(SNDFILE* file, int tag, const QString& text)
{
    if (!text.isEmpty()) {
        sf_set_string(file, tag, text.toUtf8().constData());
    }
}

} // namespace

EAudioFileError::EAudioFileError(const QString& message, bool diskFull)
    : std::runtime_error(message.toStdString()), Full(diskFull)
{
}

TOpusWriter::TOpusWriter(const QString& path, int sampleRate, const TRecordingTags& tags)
    : Path(path)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    File = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!File) {
        throw EAudioFileError(
            QStringLiteral("Cannot make the recording %1: %2. Check that its folder can be "
                           "written.")
                .arg(path, Reason(nullptr)),
            errno == ENOSPC);
    }
    double level = CompressionLevel;
    sf_command(File, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    double latency = PageLatencyMs;
    sf_command(File, SFC_SET_OGG_PAGE_LATENCY_MS, &latency, sizeof latency);
    // Tags go into the header, which the first write puts on disk.
    SetTag(File, SF_STR_TITLE, tags.Title);
    SetTag(File, SF_STR_DATE, tags.Date);
    SetTag(File, SF_STR_COMMENT, tags.Comment);
    SetTag(File, SF_STR_ARTIST, tags.Artist);
    SetTag(File, SF_STR_SOFTWARE, QStringLiteral("Quillfern"));
}

TOpusWriter::~TOpusWriter()
{
    // Still open only when Close() was not called. Nothing is thrown from here, so a failure goes
    // untold.
    if (File) {
        sf_close(File);
    }
}

void TOpusWriter::Write(const qint16* samples, qsizetype count)
{
    // Cleared so that an ENOSPC left from an earlier call is not blamed on this write.
    errno = 0;
    if (sf_write_short(File, samples, count) != count) {
        const bool full = errno == ENOSPC;
        throw EAudioFileError(
            QStringLiteral("Cannot write the recording %1: %2.")
                .arg(Path, full ? QStringLiteral("the disk is full") : Reason(File)),
            full);
    }
}

void TOpusWriter::Close()
{
    SNDFILE* file = File;
    // Let go before closing: if Close() throws, the destructor must not close the handle a second
    // time.
    File = nullptr;
    errno = 0;
    if (sf_close(file) != 0) {
        throw EAudioFileError(
            QStringLiteral("Cannot finish the recording %1: %2.").arg(Path, qt_error_string(errno)),
            errno == ENOSPC);
    }
}

TOpusReader::TOpusReader(const QString& path)
{
    SF_INFO info{};
    File = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!File) {
        throw EAudioFileError(
            QStringLiteral("Cannot play the recording %1: %2.").arg(path, Reason(nullptr)));
    }
    // Read() counts samples and Frames() counts frames, which agree only for one channel.
    if (info.channels != 1) {
        // A constructor that throws gets no destructor call, so the handle is closed here.
        sf_close(File);
        File = nullptr;
        throw EAudioFileError(
            QStringLiteral("Cannot play the recording %1: it is not a Quillfern recording.")
                .arg(path));
    }
    Rate = info.samplerate;
    Length = info.frames;
}

TOpusReader::~TOpusReader()
{
    if (File) {
        sf_close(File);
    }
}

qsizetype TOpusReader::Read(qint16* samples, qsizetype count)
{
    return qsizetype(sf_read_short(File, samples, count));
}

void TOpusReader::Seek(qint64 frame)
{
    sf_seek(File, frame, SEEK_SET);
}
