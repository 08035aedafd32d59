// Recordings on disk without a sound server: their names and folders, the Ogg Opus file that the
// writer makes (its tags, its length, the first audio on disk), a disk without room and a folder
// that cannot be made, and the space limit that removes the oldest first.

#include "audio/OpusFile.h"
#include "audio/RecordingFiles.h"
#include "audio/RecordingSpace.h"
#include "audio/RecordingWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Qt::UTC keeps the expected paths the same on a machine in any time zone.
QDateTime Utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A 440 Hz tone at half of full scale.
QByteArray Tone(int rate, int ms)
{
    // The product is taken in std::size_t before the division: 16000 samples a second for 100 ms
    // gives 1600 samples.
    std::vector<qint16> samples(std::size_t(rate) * std::size_t(ms) / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = qint16(16000 * std::sin(double(i) * 2 * M_PI * 440 / rate));
    }
    // The constructor copies the bytes, so the result outlives the vector. Each sample takes two
    // bytes in the machine's own byte order: 1600 samples make 3200 bytes.
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
}

// QVERIFY returns only from this helper. The calling test is marked failed but runs on to its next
// line.
void MakeFile(const QString& path, qint64 bytes)
{
    // QFile does not make missing folders, and a recording's path has a folder each for year,
    // month and day.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(bytes, 'x')) == bytes);
}

// Folders are listed along with files, since the space test looks for empty ones. The result is
// sorted because QDirIterator promises no order.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

// The object holds no state between tests, and each test that touches the disk works in a
// QTemporaryDir of its own, so they can run alone or in any order.
class TestRecordingFiles : public QObject {
    Q_OBJECT

private slots:
    void path_namesTimeFrequencyAndRow_data()
    {
        QTest::addColumn<QDateTime>("began");
        QTest::addColumn<qint64>("hz");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("weather")
            << Utc(2026, 12, 30, 12, 43, 5) << qint64(162550000) << qint64(17)
            << QStringLiteral("recordings/2026/12/30/20261230T124305Z_162.5500MHz_17.opus");
        // The folder is the UTC day, not the local one.
        QTest::newRow("local time")
            << QDateTime(QDate(2027, 1, 1), QTime(0, 30, 0), Qt::OffsetFromUTC, 2 * 3600)
            << qint64(127750000) << qint64(3)
            << QStringLiteral("recordings/2026/12/31/20261231T223000Z_127.7500MHz_3.opus");
        QTest::newRow("top of the range")
            << Utc(2026, 1, 2, 3, 4, 5) << qint64(1300000000) << qint64(123456)
            << QStringLiteral("recordings/2026/01/02/20260102T030405Z_1300.0000MHz_123456.opus");
        // 29012549 Hz is 29.0125 MHz and 49 Hz over, less than half a step of 100 Hz, so it goes
        // down.
        QTest::newRow("rounded to 100 Hz")
            << Utc(2026, 1, 2, 3, 4, 5) << qint64(29012549) << qint64(1)
            << QStringLiteral("recordings/2026/01/02/20260102T030405Z_29.0125MHz_1.opus");
        // A frequency of 0 drops its whole part of the name, with its underscore, rather than
        // writing 0.0000MHz.
        QTest::newRow("no frequency")
            << Utc(2026, 1, 2, 3, 4, 5) << qint64(0) << qint64(9)
            << QStringLiteral("recordings/2026/01/02/20260102T030405Z_9.opus");
        // Made while the history could not write the hit's row.
        QTest::newRow("no row yet")
            << Utc(2026, 12, 30, 12, 43, 5) << qint64(162550000) << qint64(0)
            << QStringLiteral("recordings/2026/12/30/20261230T124305Z_162.5500MHz.opus");
    }
    void path_namesTimeFrequencyAndRow()
    {
        QFETCH(QDateTime, began);
        QFETCH(qint64, hz);
        QFETCH(qint64, id);
        QFETCH(QString, path);
        QCOMPARE(RecordingPath(began, hz, id), path);
        // Windows allows no colon in a file name, so the time must be written as 124305 and not
        // 12:43:05.
        QVERIFY(!path.contains(u':'));
        // The reader gets the path with its folders, as the writer and the space limit pass it
        // around. QVERIFY leaves the test when nothing was read, so the lines below always have a
        // value.
        const std::optional<TRecordingName> name = ReadRecordingName(path);
        QVERIFY(name);
        // The name holds whole seconds in UTC. The row at 00:30 on 1 January, two hours ahead,
        // comes back as 22:30 on 31 December.
        QCOMPARE(name->Began, began.toUTC());
        // A name without a row number must read back as 0, the same value that left the number
        // out.
        QCOMPARE(name->HitId, id);
    }

    void readName_refusesOtherFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("notes") << QStringLiteral("notes.opus");
        QTest::newRow("other suffix") << QStringLiteral("20261230T124305Z_17.ogg");
        QTest::newRow("no such month") << QStringLiteral("20261330T124305Z_17.opus");
        // The rest of the name is well formed, so what follows the row number has to be checked
        // too, not just the digits at its start.
        QTest::newRow("a copy") << QStringLiteral("20261230T124305Z_17 (1).opus");
    }
    void readName_refusesOtherFiles()
    {
        QFETCH(QString, name);
        QVERIFY(!ReadRecordingName(name));
    }

    void writer_makesOggOpusWithTags_andSaysWhenAudioIsOnDisk()
    {
        QTemporaryDir folder;
        TRecordingWriter writer(folder.path());
        // The spies must exist before Begin, as they record only what is emitted after they are
        // made. The counts are read straight after each call with no event loop, so the signals
        // have to be emitted within the calls.
        QSignalSpy began(&writer, &TRecordingWriter::Began);
        QSignalSpy firstAudio(&writer, &TRecordingWriter::FirstAudio);
        QSignalSpy ended(&writer, &TRecordingWriter::Ended);
        QSignalSpy failed(&writer, &TRecordingWriter::Failed);
        const QString path = RecordingPath(Utc(2026, 12, 30, 12, 43, 5), 162550000, 17);
        TRecordingTags tags;
        tags.Title = QStringLiteral("162.5500 MHz, channel 012 B");
        tags.Date = QStringLiteral("2026-12-30T12:43:05Z");
        tags.Comment = QStringLiteral("NOAA WX / Tower \u00e9");
        tags.Artist = QStringLiteral("BC780XLT");
        writer.Begin(17, path, 16000, tags);
        QCOMPARE(began.count(), 1);
        // A tenth of a second makes no page of audio yet; two seconds do.
        writer.Write(17, Tone(16000, 100));
        QCOMPARE(firstAudio.count(), 0);
        // With the chunk above this makes 20 chunks of 100 ms: two seconds, or the 32000 samples
        // that the reader must find below.
        for (int i = 0; i < 19; ++i) {
            writer.Write(17, Tone(16000, 100));
        }
        // The signal comes once for a recording, however many chunks follow the first page.
        QCOMPARE(firstAudio.count(), 1);
        writer.End(17);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(ended.count(), 1);
        const QString file = QDir(folder.path()).filePath(path);
        // The size reported has to be that of the finished file, so it can be taken only after the
        // last page is written out.
        QCOMPARE(ended.at(0).at(1).toLongLong(), QFileInfo(file).size());

        TOpusReader reader(file);
        QCOMPARE(reader.SampleRate(), 16000);
        // Opus counts time at 48 kHz and pads its last packet, yet the length must come back to
        // the sample at the rate that was written.
        QCOMPARE(reader.Frames(), qint64(32000));
        // About 24 kbit/s: 6 kB for two seconds, with the headers.
        QVERIFY2(QFileInfo(file).size() > 4000 && QFileInfo(file).size() < 9000,
                 qPrintable(QString::number(QFileInfo(file).size())));
        QCOMPARE(began.at(0).at(1).toString(), path);

        // A name taken already stays the file it is; the new one gets a number after it.
        const qint64 size = QFileInfo(file).size();
        writer.Begin(18, path, 16000, tags);
        // chopped(5) takes off ".opus", so a name ending in _17.opus becomes one ending in
        // _17-2.opus.
        const QString second = path.chopped(5) + QStringLiteral("-2.opus");
        QCOMPARE(began.at(1).at(1).toString(), second);
        writer.Write(18, Tone(16000, 100));
        writer.End(18);
        QCOMPARE(QFileInfo(file).size(), size);
        QVERIFY(QFileInfo::exists(QDir(folder.path()).filePath(second)));
        // The number after a taken name is not part of the row number: the path was made for 17,
        // and 17 is read although Begin was given 18.
        QCOMPARE(ReadRecordingName(second)->HitId, qint64(17));

        // QSKIP leaves the test here, so checks that need no outside program belong above this
        // line.
        if (QStandardPaths::findExecutable(QStringLiteral("opusinfo")).isEmpty()) {
            QSKIP("opusinfo (opus-tools) is not installed: the tags are not read back.");
        }
        QProcess info;
        info.start(QStringLiteral("opusinfo"), {file});
        // This is also false when the program could not be started.
        QVERIFY(info.waitForFinished(30000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        for (const QString& tag :
             {QStringLiteral("TITLE=162.5500 MHz, channel 012 B"),
              QStringLiteral("DATE=2026-12-30T12:43:05Z"),
              QStringLiteral("COMMENT=NOAA WX / Tower \u00e9"), QStringLiteral("ARTIST=BC780XLT"),
              QStringLiteral("Original sample rate: 16000 Hz"), QStringLiteral("Channels: 1")}) {
            QVERIFY2(text.contains(tag), qPrintable(text));
        }
    }

    void writer_diskWithoutRoom_makesNoFileAndSaysItIsFull()
    {
        QTemporaryDir folder;
        TRecordingWriter writer(folder.path());
        QSignalSpy began(&writer, &TRecordingWriter::Began);
        QSignalSpy failed(&writer, &TRecordingWriter::Failed);
        // No disk has this much room free, so the writer finds it full without the test having to
        // fill one.
        writer.SetReserve(std::numeric_limits<qint64>::max());
        writer.Begin(1, RecordingPath(Utc(2026, 1, 2, 3, 4, 5), 0, 1), 16000, {});
        // Write and End for a recording that was refused must pass quietly: the single failure
        // counted below is the one from Begin.
        writer.Write(1, Tone(16000, 1000));
        writer.End(1);
        QCOMPARE(began.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.at(0).at(1).toString().contains(QStringLiteral("is full")));
        QCOMPARE(failed.at(0).at(2).toBool(), true);
        // Only recordings are looked for, so folders that may have been made on the way do not
        // matter.
        QCOMPARE(FilesUnder(folder.path()).filter(QStringLiteral(".opus")), QStringList());

        // The next recording looks again.
        writer.SetReserve(0);
        // The same writer is used on purpose, to show that one refusal does not stop later
        // recordings.
        writer.Begin(2, RecordingPath(Utc(2026, 1, 2, 3, 4, 6), 0, 2), 16000, {});
        QCOMPARE(began.count(), 1);
    }

    void writer_folderThatCannotBeMade_saysWhich()
    {
        QTemporaryDir folder;
        // A file where the recordings' folder would go.
        MakeFile(QDir(folder.path()).filePath(QStringLiteral("recordings")), 1);
        TRecordingWriter writer(folder.path());
        QSignalSpy failed(&writer, &TRecordingWriter::Failed);
        writer.Begin(1, RecordingPath(Utc(2026, 1, 2, 3, 4, 5), 0, 1), 16000, {});
        QCOMPARE(failed.count(), 1);
        // The message must name the whole day folder in the platform's own separators, not just
        // the part of the path that is blocked.
        QVERIFY2(failed.at(0).at(1).toString().contains(QDir::toNativeSeparators(
                     QDir(folder.path()).filePath(QStringLiteral("recordings/2026/01/02")))),
                 qPrintable(failed.at(0).at(1).toString()));
        // The third argument tells a full disk, true in the test above, from other failures.
        QCOMPARE(failed.at(0).at(2).toBool(), false);
    }

    void space_removesTheOldestFirstToKeepWithinTheLimit_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::addColumn<QList<qint64>>("removed");
        // Four recordings of 1000 bytes on three days, the newest 2 days old.
        QTest::newRow("within") << 30 << qint64(4000) << QList<qint64>{1, 2, 3, 4}
                                << QList<qint64>{};
        // Removing 1 leaves 3000 bytes, still over 2500; removing 2 leaves 2000, so 3 stays.
        QTest::newRow("by size") << 30 << qint64(2500) << QList<qint64>{3, 4}
                                 << QList<qint64>{1, 2};
        QTest::newRow("by age") << 5 << qint64(4000) << QList<qint64>{3, 4} << QList<qint64>{1, 2};
        // Age takes 1 and 2 and leaves 2000 bytes, so size then takes 3. The last 1000 bytes equal
        // the limit and may stay.
        QTest::newRow("age and size")
            << 5 << qint64(1000) << QList<qint64>{4} << QList<qint64>{1, 2, 3};
        QTest::newRow("nothing fits")
            << 1 << qint64(4000) << QList<qint64>{} << QList<qint64>{1, 2, 3, 4};
    }
    void space_removesTheOldestFirstToKeepWithinTheLimit()
    {
        QFETCH(int, days);
        QFETCH(qint64, bytes);
        QFETCH(QList<qint64>, kept);
        QFETCH(QList<qint64>, removed);
        QTemporaryDir folder;
        // The time is fixed and handed to Enforce, so the ages in the rows do not depend on the
        // day the test runs.
        const QDateTime now = Utc(2026, 6, 10, 12, 0, 0);
        // Named out of order: the time in the name says which is oldest.
        const QList<std::pair<qint64, QDateTime>> recordings{{3, now.addDays(-3)},
                                                             {1, now.addDays(-9)},
                                                             {4, now.addDays(-2)},
                                                             {2, now.addDays(-8).addSecs(5)}};
        for (const auto& [id, began] : recordings) {
            MakeFile(QDir(folder.path()).filePath(RecordingPath(began, 162550000, id)), 1000);
        }
        // Not a recording: never counted, never removed.
        MakeFile(QDir(folder.path()).filePath(QStringLiteral("recordings/notes.txt")), 5000);

        TRecordingSpace space(folder.path());
        // The files were put there behind the object's back, so it has to scan before its count
        // means anything.
        space.Scan();
        QCOMPARE(space.BytesInUse(), qint64(4000));
        QList<qint64> gone;
        for (const TRemovedRecording& recording : space.Enforce({days, bytes}, now)) {
            gone << ReadRecordingName(recording.Path)->HitId;
            QVERIFY(!QFile::exists(QDir(folder.path()).filePath(recording.Path)));
        }
        // The removed ids are compared in the order they were returned, unsorted, which is what
        // proves that the oldest goes first.
        QCOMPARE(gone, removed);
        // The count has to follow the removals without a second scan.
        QCOMPARE(space.BytesInUse(), qint64(kept.size()) * 1000);

        QList<qint64> left;
        for (const QString& file : FilesUnder(folder.path())) {
            // Folders and notes.txt are in the list as well; they drop out here because they do
            // not read as recordings.
            if (const std::optional<TRecordingName> name = ReadRecordingName(file)) {
                left << name->HitId;
            }
        }
        std::sort(left.begin(), left.end());
        QCOMPARE(left, kept);
        QVERIFY(
            QFile::exists(QDir(folder.path()).filePath(QStringLiteral("recordings/notes.txt"))));
        // No day folder is left empty.
        for (const QString& entry : FilesUnder(folder.path())) {
            const QFileInfo info(QDir(folder.path()).filePath(entry));
            if (info.isDir()) {
                // When nothing fits, the day, month and year folders must all go, since each is
                // empty once those in it are gone. The recordings folder stays because notes.txt
                // is in it.
                QVERIFY2(!QDir(info.filePath()).isEmpty(), qPrintable(entry));
            }
        }
    }
};

// The tests need an application object but no display, so they also run on a machine without one.
QTEST_GUILESS_MAIN(TestRecordingFiles)
#include "tst_recordingfiles.moc"
