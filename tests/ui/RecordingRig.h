#pragma once

// The main window on the simulated scanner, recording from the line-in of the test's own sound
// server: transmissions made of speech played while the squelch is open, and each hit's
// recording, as its row in the history keeps it, decoded and measured.

#include "tests/SoundServer.h"
#include "tests/ui/MainRig.h"

#include "audio/Recorder.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/activity/RecordingBar.h"
#include "ui/activity/RecordingColumn.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// Settings and data of this test program's own, in folders that it removes: other programs
// (another run of the same test included) that use the test mode's folders at the same time
// cannot change what it stores. Made before anything reads a setting.
struct TPrivateFolders {
    TPrivateFolders()
    {
        qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    }
    QTemporaryDir Config;
    QTemporaryDir Data;
};

// What every recording test program shares: folders of its own, and the sound server, started
// once for all of its tests and put back as it was after each one.
struct TRecordingSuite {
    // A test program's initTestCase: its tests are skipped, with the reason, without a server.
    void StartOrSkip()
    {
        Folders = std::make_unique<TPrivateFolders>();
        const QString why = Server.Start();
        if (!why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
    }
    bool Cleanup()
    {
        CloseErrorBoxes();
        return Server.Restore();
    }

    TSoundServer Server;
    std::unique_ptr<TPrivateFolders> Folders;
};

inline const QString LineIn = QLatin1String(TSoundServer::LineInName);
constexpr int TickTimeoutMs = 5000;
constexpr int PlayTimeoutMs = 30000;

// Speech, and how loud it is, frame by frame.
struct TSpeech {
    TSpeech(const TSoundServer& server, const QString& name, const QString& text)
        : File(server.Speech(name, text)), Loud(server.Decode(File))
    {
    }
    QString File;
    TLoudness Loud;
};

struct TRecordingRig : TMainRig {
    explicit TRecordingRig(TSoundServer& server) : Server(server)
    {
        Sim.SetSquelched(true);
        Connect();
        Form.show();
    }

    void ShowActivity() { Form.PageControl1->setCurrentWidget(Form.ActivitySheet); }
    // Records from the line-in once its audio comes.
    bool RecordLineIn()
    {
        QSignalSpy heard(Form.Recorder.get(), &TRecorder::LevelChanged);
        Form.Recorder->SetInput(LineIn);
        return Form.Recorder->Capturing() && heard.wait(TickTimeoutMs);
    }
    int Polls() const { return int(Sim.Commands().count("SQ")); }
    // Waits for this many more ticks to be over.
    bool Ticks(int count)
    {
        const int target = Polls() + count;
        return QTest::qWaitFor([&] { return Polls() >= target && !Form.LcdTickRunning(); },
                               TickTimeoutMs * count);
    }

    // A transmission: the squelch opens as the speech starts, between two ticks, and closes
    // when it is over; with no speech, it stays open for a few ticks.
    bool Transmit(const QString& speech, int silentTicks = 2)
    {
        if (!Ticks(2)) {
            return false;
        }
        QProcess* player = speech.isEmpty() ? nullptr : Server.Play(speech);
        Sim.SetSquelched(false);
        const bool over =
            player ? QTest::qWaitFor([&] { return player->state() == QProcess::NotRunning; },
                                     PlayTimeoutMs)
                   : Ticks(silentTicks);
        Sim.SetSquelched(true);
        return over && Ticks(1);
    }

    // Transmissions of the speech one after another, each recorded whole before the next.
    bool RecordHits(const QString& speech, int count)
    {
        for (int hit = 0; hit < count; ++hit) {
            if (!Transmit(speech) || !Recorded(0)) {
                return false;
            }
        }
        return true;
    }

    // The recording in a row of the hits' list (row 0 is the newest), as its row in the history
    // keeps it.
    const TRecordingFacts* Facts(int row) const
    {
        return Form.ActivityFrame->RecordingColumn->Facts(row);
    }
    // The hit's recording is complete.
    bool Recorded(int row)
    {
        return QTest::qWaitFor(
            [&] {
                const TRecordingFacts* facts = Facts(row);
                return facts && facts->LengthMs > 0;
            },
            TickTimeoutMs);
    }
    // Where the history and its recordings are.
    QString HistoryFolder() const { return Form.Recorder->HistoryFolder(); }
    QString File(int row) const { return QDir(HistoryFolder()).filePath(Facts(row)->Path); }
    TLoudness Decoded(int row) const { return TLoudness(Server.Decode(File(row))); }

    // The time between two ticks, from the simulator's own clock.
    qint64 TickPeriodMs() const
    {
        QList<qint64> arrivals;
        for (const sim::SimRecord& record : Sim.Received()) {
            if (record.Command == "SQ") {
                arrivals << record.Arrival.count();
            }
        }
        QList<qint64> gaps;
        for (qsizetype i = 1; i < arrivals.size(); ++i) {
            gaps << arrivals[i] - arrivals[i - 1];
        }
        std::sort(gaps.begin(), gaps.end());
        return gaps.isEmpty() ? 0 : gaps[gaps.size() / 2];
    }

    QString BarText() const { return Form.ActivityFrame->RecordingBar->StatusLine->text(); }
    QStringList Files() const
    {
        QStringList files;
        QDirIterator it(HistoryFolder(), {QStringLiteral("*.opus")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        return files;
    }

    TSoundServer& Server;
};

inline QString Describe(const TLoudness& loud)
{
    return QStringLiteral("%1 ms, loud frames %2, first loud at %3 ms, last ends at %4 ms")
        .arg(loud.LengthMs())
        .arg(loud.LoudFrames())
        .arg(loud.FirstLoudMs())
        .arg(loud.LastLoudEndMs());
}
