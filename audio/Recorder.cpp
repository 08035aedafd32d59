/*
 * Turns captured audio and poll ticks into recording files, one to a hit, and ties each to the
 * hit's row in the history. Audio and ticks go into Cutter, which reports through Begin(), Write()
 * and End(); these pass the work to Writer, which lives in its own thread and answers by signals.
 * Pending holds what is known of a hit until its cut, its file and its row have come, in whatever
 * order, and Settle() decides when to store the facts. Once moved to its thread, Writer is called
 * through invokeMethod, which keeps the calls in order.
 */
#include "audio/Recorder.h"

#include "audio/RecordingFiles.h"
#include "audio/RecordingWriter.h"

#include "station/HitHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

QString Quoted(const QString& name)
{
    return QStringLiteral("\u201c%1\u201d").arg(name);
}

} // namespace

TRecorder::TRecorder(THitHistory& history, QObject* parent)
    : QObject(parent), History(history), Folder(QFileInfo(history.Path()).absolutePath()),
      Capture(this), Cutter(CaptureRate, *this), Reserve(FreeSpaceReserveDefault)
{
    connect(&Capture, &TAudioCapture::Audio, this, [this](const QByteArray& samples, qint64 ms) {
        Cutter.Audio(reinterpret_cast<const qint16*>(samples.constData()),
                     samples.size() / qsizetype(sizeof(qint16)), ms);
    });
    connect(&Capture, &TAudioCapture::Level, this, &TRecorder::LevelChanged);
    connect(&Capture, &TAudioCapture::Opened, this, &TRecorder::Opened);
    connect(&Capture, &TAudioCapture::Lost, this, &TRecorder::Lost);
    connect(&Capture, &TAudioCapture::Failed, this,
            [this](const QString& message) { SetLine(InputLine, message); });
    connect(&History, &THitHistory::Written, this, &TRecorder::RowsWritten);
    connect(&History, &THitHistory::RecordingsCleared, this, [this](const QStringList& paths) {
        if (Writer) {
            QMetaObject::invokeMethod(Writer, [writer = Writer, paths] { writer->Forget(paths); });
        }
    });
    RowTimer.setSingleShot(true);
    connect(&RowTimer, &QTimer::timeout, this, &TRecorder::RowsLate);
    // Qt 6.4's PulseAudio backend can abort when a source outlives the event loop.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TRecorder::Shutdown);
    }
}

TRecorder::~TRecorder()
{
    Shutdown();
}

void TRecorder::SetInput(const QString& device)
{
    Cutter.Stop();
    SilentRun = 0;
    InputLine.clear();
    if (!device.isEmpty()) {
        // The writer comes first, because Choose() may open the input at once. With no device, a
        // writer from before stays to finish its files.
        StartWriter();
    }
    Capture.Choose(device);
    // Choose() may already have put a refusal into InputLine through Failed; this text is only for
    // an input that is absent.
    if (!device.isEmpty() && !Capture.Capturing() && InputLine.isEmpty()) {
        InputLine = QStringLiteral("The audio input %1 is not there: recording starts when it "
                                   "is plugged in.")
                        .arg(Quoted(device));
    }
    emit SettingsChanged();
    emit StatusChanged();
}

void TRecorder::SetHangTime(std::chrono::milliseconds hang)
{
    Cutter.SetHangTime(hang);
    emit SettingsChanged();
}

void TRecorder::SetLimit(const TSpaceLimit& limit)
{
    SpaceLimit = limit;
    // Before there is a writer the limit just waits in SpaceLimit, which StartWriter() hands to
    // Scan().
    if (Writer) {
        QMetaObject::invokeMethod(Writer, [writer = Writer, limit] { writer->SetLimit(limit); });
    }
    emit SettingsChanged();
}

void TRecorder::SetFreeSpaceReserve(qint64 bytes)
{
    Reserve = bytes;
    if (Writer) {
        QMetaObject::invokeMethod(Writer, [writer = Writer, bytes] { writer->SetReserve(bytes); });
    }
}

void TRecorder::StartWriter()
{
    if (Writer) {
        return;
    }
    WriterThread = new QThread(this);
    WriterThread->setObjectName(QStringLiteral("RecordingWriter"));
    // No parent, since Qt does not move an object that has one to another thread. SetReserve() can
    // be called directly because the thread has not taken over yet.
    Writer = new TRecordingWriter(Folder);
    Writer->SetReserve(Reserve);
    Writer->moveToThread(WriterThread);
    connect(Writer, &TRecordingWriter::Began, this, &TRecorder::WriterBegan);
    connect(Writer, &TRecordingWriter::Failed, this, &TRecorder::WriterFailed);
    connect(Writer, &TRecordingWriter::FirstAudio, this, &TRecorder::FirstAudioOnDisk);
    connect(Writer, &TRecordingWriter::Ended, this, &TRecorder::WriterEnded);
    connect(Writer, &TRecordingWriter::Removed, this, &TRecorder::Removed);
    connect(Writer, &TRecordingWriter::SpaceChanged, this, [this](qint64 bytes) {
        BytesInUse = bytes;
        emit StatusChanged();
    });
    WriterThread->start();
    QMetaObject::invokeMethod(Writer,
                              [writer = Writer, limit = SpaceLimit] { writer->Scan(limit); });
}

void TRecorder::Tick(const TRecordingTick& tick)
{
    if (!On()) {
        return;
    }
    // Check() goes first: it hands the released audio to the cutter ahead of the tick, and when
    // the input is gone Lost() has stopped the cutter and no tick follows.
    Capture.Check();
    if (Capture.Capturing()) {
        Cutter.Tick(tick);
    }
}

// Runs when the application quits and again from the destructor; the second time WriterThread is
// null and the files are left alone.
void TRecorder::Shutdown()
{
    Capture.Close();
    Cutter.Stop();
    if (WriterThread) {
        // The rows that came, then every recording still in memory to its file.
        QCoreApplication::sendPostedEvents(&History, QEvent::MetaCall);
        RowTimer.stop();
        for (auto& [hitId, pending] : Pending) {
            // Rows that have not come are not waited for any longer. OpenFile() finds the entry in
            // place, so the map does not change under this loop.
            if (!pending.FileAsked) {
                OpenFile(hitId);
            }
        }
        // Comes after all the calls queued so far and blocks until the writer has done them, so
        // the thread does not quit ahead of them.
        QMetaObject::invokeMethod(
            Writer, [writer = Writer] { writer->EndAll(); }, Qt::BlockingQueuedConnection);
        WriterThread->quit();
        WriterThread->wait();
        // What the writer said of the files, so that the facts reach the rows that are known.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete Writer;
        Writer = nullptr;
        delete WriterThread;
        WriterThread = nullptr;
    }
}

void TRecorder::Opened(int sampleRate)
{
    Cutter.Restart(sampleRate);
    SetLine(InputLine, {});
}

void TRecorder::Lost()
{
    Cutter.Stop();
    SetLine(InputLine,
            QStringLiteral("The audio input %1 is gone: nothing is recorded until it is back.")
                .arg(Quoted(Capture.Name())));
}

void TRecorder::Begin(const THitFacts& hit, bool startMayBeMissing)
{
    TPending& pending = Pending[hit.Id];
    pending.Hit = hit;
    pending.BeganMs = MonotonicMs();
    // Kept with the hit, since the input may reopen at another rate before the file is opened.
    pending.SampleRate = Cutter.SampleRate();
    pending.Facts.StartMayBeMissing = startMayBeMissing;
    // A running timer is due for an earlier hit; RowsLate() sets it again for this one.
    if (!RowTimer.isActive()) {
        RowTimer.start(RowWait);
    }
}

void TRecorder::OpenFile(qint64 hitId)
{
    TPending& pending = Pending[hitId];
    const THitFacts& hit = pending.Hit;
    // From here on Write() and End() go straight to the writer. Each caller tests FileAsked first,
    // so a hit's file is begun once.
    pending.FileAsked = true;
    // Written.Id is 0 when the row has not come in time.
    const QString path = RecordingPath(hit.Began, hit.FrequencyHz, pending.Written.Id);
    TRecordingTags tags;
    tags.Title =
        hit.FrequencyHz > 0 ? MhzDigits(hit.FrequencyHz) + QStringLiteral(" MHz") : QString();
    if (!hit.Channel.isEmpty()) {
        tags.Title += (tags.Title.isEmpty() ? QString() : QStringLiteral(", ")) +
                      QStringLiteral("channel ") + hit.Channel;
    }
    tags.Date = hit.Began.toUTC().toString(Qt::ISODate);
    tags.Comment = hit.Text;
    tags.Artist = QStringLiteral("BC780XLT");
    QMetaObject::invokeMethod(Writer, [writer = Writer, hitId, path, rate = pending.SampleRate,
                                       tags] { writer->Begin(hitId, path, rate, tags); });
    // What waited is queued behind Begin() and ahead of any later Write(), and the end after it,
    // so the writer gets the hit in order.
    if (!pending.Waiting.isEmpty()) {
        QMetaObject::invokeMethod(Writer, [writer = Writer, hitId, bytes = pending.Waiting] {
            writer->Write(hitId, bytes);
        });
        pending.Waiting = QByteArray();
    }
    if (pending.CutEnded) {
        QMetaObject::invokeMethod(Writer, [writer = Writer, hitId] { writer->End(hitId); });
    }
}

void TRecorder::RowsLate()
{
    const qint64 now = MonotonicMs();
    std::optional<qint64> next;
    for (auto& [hitId, pending] : Pending) {
        if (pending.FileAsked) {
            continue;
        }
        // For hits begun 300 ms apart, the first is opened now and the timer starts again with up
        // to 300 ms left.
        const qint64 due = pending.BeganMs + RowWait.count();
        if (due <= now) {
            OpenFile(hitId);
        } else {
            next = std::min(next.value_or(due), due);
        }
    }
    if (next) {
        RowTimer.start(std::chrono::milliseconds(*next - now));
    }
}

void TRecorder::RowsWritten(const QVector<THitWritten>& rows)
{
    for (const THitWritten& row : rows) {
        const auto found = Pending.find(qint64(row.Key));
        // Passes over rows without a key, rows that no recording waits for and hits whose row is
        // known already.
        if (row.Key == 0 || found == Pending.end() || found->second.Written.Id != 0) {
            continue;
        }
        TPending& pending = found->second;
        pending.Written = row;
        if (!pending.FileAsked) {
            OpenFile(found->first);
        } else if (pending.FileMade) {
            // A file opened without the row: the row names it now.
            Settle(found->first);
        }
    }
}

void TRecorder::Write(qint64 hitId, const qint16* samples, qsizetype count)
{
    // A copy, because the writer reads it later in another thread, when the cutter's buffer may
    // have moved on.
    const QByteArray bytes(reinterpret_cast<const char*>(samples),
                           count * qsizetype(sizeof(qint16)));
    TPending& pending = Pending[hitId];
    if (!pending.FileAsked) {
        pending.Waiting += bytes;
        return;
    }
    QMetaObject::invokeMethod(Writer,
                              [writer = Writer, hitId, bytes] { writer->Write(hitId, bytes); });
}

void TRecorder::End(qint64 hitId, const TCutSummary& summary)
{
    TPending& pending = Pending[hitId];
    // A file not yet asked for gets its end from OpenFile(), by CutEnded.
    if (pending.FileAsked) {
        QMetaObject::invokeMethod(Writer, [writer = Writer, hitId] { writer->End(hitId); });
    }
    pending.CutEnded = true;
    // 32000 samples at 16000 a second are 2000 ms.
    pending.Facts.LengthMs = summary.Samples * 1000 / pending.SampleRate;
    pending.Facts.Peak = summary.Peak / 32767.0;
    pending.Facts.Silent = pending.Facts.Peak < SilentPeak;
    SilentRun = pending.Facts.Silent ? SilentRun + 1 : 0;
    // The file's end, once closed, completes the row; one that failed ends here.
    if (pending.FileClosed || pending.FileFailed) {
        // May erase the entry, so pending is not to be used after it.
        Settle(hitId);
    }
    emit StatusChanged();
}

void TRecorder::WriterBegan(qint64 hitId, const QString& path)
{
    // A file that could be made shows that the disk takes data again.
    SetLine(DiskLine, {});
    const auto found = Pending.find(hitId);
    if (found == Pending.end()) {
        return;
    }
    found->second.FileMade = true;
    found->second.Facts.Path = path;
    Settle(hitId);
}

void TRecorder::WriterFailed(qint64 hitId, const QString& message, bool diskFull)
{
    SetLine(diskFull ? DiskLine : ErrorLine, message);
    const auto found = Pending.find(hitId);
    // A failure after the file was made only shows its message; the entry stays for the file's
    // end.
    if (found != Pending.end() && !found->second.FileMade) {
        found->second.FileFailed = true;
        Settle(hitId);
    }
}

void TRecorder::WriterEnded(qint64 hitId)
{
    const auto found = Pending.find(hitId);
    if (found == Pending.end()) {
        return;
    }
    found->second.FileClosed = true;
    Settle(hitId);
}

// The row gets the facts once both the row and the file exist: with its length 0 while the
// recording goes on, and again when it is complete, that is when its cut has ended and its file
// is closed (its last page on disk), so that a copy or a player taken from the row gets it whole.
void TRecorder::Settle(qint64 hitId)
{
    // The hit must be in Pending: the result is not tested.
    const auto found = Pending.find(hitId);
    const TPending& pending = found->second;
    if (pending.FileFailed && !pending.FileMade) {
        // Kept until the cut has ended, because Write() and End() look the hit up with [] and
        // would make a blank entry.
        if (pending.CutEnded) {
            Pending.erase(found);
        }
        return;
    }
    if (!pending.FileMade || pending.Written.Id == 0) {
        return;
    }
    const bool complete = pending.CutEnded && pending.FileClosed;
    // A copy, so that the zero length is told to the row and the real one stays in pending.
    TRecordingFacts facts = pending.Facts;
    if (!complete) {
        facts.LengthMs = 0;
    }
    History.StoreRecording(pending.Written, facts);
    if (complete) {
        Pending.erase(found);
    }
}

void TRecorder::Removed(const QStringList& paths)
{
    for (const QString& path : paths) {
        History.RecordingRemoved(path);
    }
    RemovedCount += int(paths.size());
    emit StatusChanged();
}

void TRecorder::SetLine(QString& line, const QString& text)
{
    if (line != text) {
        line = text;
        emit StatusChanged();
    }
}

QStringList TRecorder::StatusLines() const
{
    QStringList lines;
    for (const QString& line : {InputLine, DiskLine, ErrorLine}) {
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    // One hit that is heard sets SilentRun back to 0, so these are hits in a row.
    if (On() && SilentRun >= SilentHitsToTell) {
        lines << QStringLiteral("The audio input %1 hears nothing: the last %2 hits were silent. "
                                "Check the cable from the scanner and the input's volume.")
                     .arg(Quoted(Capture.Name()))
                     .arg(SilentRun);
    }
    if (RemovedCount > 0) {
        lines << QStringLiteral("%1 oldest recordings removed to keep within %2 days or %3.")
                     .arg(QLocale().toString(RemovedCount))
                     .arg(SpaceLimit.Days)
                     .arg(QLocale().formattedDataSize(SpaceLimit.Bytes));
    }
    return lines;
}
