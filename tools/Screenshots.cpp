// quillfern-screenshots: takes one picture of each page of the real main window, and one of the
// Setup dialog, against a simulated scanner in this process, for the README. The simulator holds
// its display, signal and squelch still, so that a new run makes the same pages. The Activity
// page recording and playing is taken on a sound server of its own, the tests' one, when
// pulseaudio is installed.
//   quillfern-screenshots OUTDIR [--quick-poll]
// --quick-poll polls the display every few milliseconds instead of every 500 ms, for the test run
// that only checks that each page comes to its state; the Activity page's durations then differ.
// Exits 1 when a page does not come to the state it is taken in.

#include "tests/SoundServer.h"

#include "audio/Recorder.h"
#include "audio/RecordingPlayer.h"
#include "sim/SimScanner.h"
#include "station/HistoryModels.h"
#include "station/HitHistory.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/activity/HeardChartView.h"
#include "ui/activity/HitPlayer.h"
#include "ui/banks/BankUnit.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/main/MainUnit.h"
#include "ui/setup/ComSetupDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

constexpr int PageTimeoutMs = 30000;
constexpr int ShownSignal = 172;

// Writes each picture as NAME.png into the folder, and says so on stdout.
class TShots {
public:
    explicit TShots(const QString& folder) : Folder(folder) {}

    void Save(const QPixmap& picture, const QString& name) const
    {
        const QString path = Folder.filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path)) {
            throw std::runtime_error(qPrintable(QStringLiteral("cannot write %1").arg(path)));
        }
        std::printf("%s %dx%d\n", qPrintable(path), picture.width(), picture.height());
    }

    void Take(QWidget* window, const QString& name) const { Save(window->grab(), name); }

private:
    QDir Folder;
};

void WaitUntil(const std::function<bool()>& condition, const char* what)
{
    if (!QTest::qWaitFor(condition, PageTimeoutMs)) {
        throw std::runtime_error(std::string("timed out waiting for ") + what);
    }
}

void SendFromCommandLine(TDebugFrame* page, const QString& command)
{
    page->CMDEdit->setText(command);
    page->SendButton->click();
}

// A week of what the scanner heard before this start: a few channels, busier by day.
void SeedHistory()
{
    THitHistory history(THitHistory::DefaultPath());
    history.SetScanner(QStringLiteral("BC780XLT"), QStringLiteral("/dev/ttyUSB0"));
    const struct {
        quint64 Hz;
        const char* Line1;
        const char* Channel;
    } channels[] = {{118350000, "Tower", "001"},
                    {127250000, "ATIS", "003"},
                    {155010000, "PD Dispatch", "152"},
                    {162550000, "NOAA WX", "200"}};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    constexpr qint64 Hour = 3600 * 1000;
    quint64 key = 0;
    for (qint64 hour = 7 * 24; hour > 0; --hour) {
        const int local =
            QDateTime::fromMSecsSinceEpoch(now - hour * Hour).toLocalTime().time().hour();
        // Scattered, as traffic is: a hash of the hour.
        quint64 mixed = quint64(hour) * 0x9E3779B97F4A7C15u;
        mixed ^= mixed >> 29;
        const int scatter = int(mixed % 7);
        const int hits = local >= 7 && local <= 21 ? scatter : int(scatter == 0);
        for (int i = 0; i < hits; ++i) {
            const auto& channel = channels[(hour + i) % 4];
            THistoryHit hit;
            hit.Key = ++key;
            hit.Began = now - hour * Hour + i * 7 * 60 * 1000;
            hit.LengthMs = 1500 + (hour * 37 + i * 11) % 20 * 500;
            hit.FrequencyHz = channel.Hz;
            hit.Bank = QStringLiteral("A");
            hit.Channel = QString::fromLatin1(channel.Channel);
            hit.Line1 = QString::fromLatin1(channel.Line1);
            hit.Level = 90 + int(hour % 120);
            hit.Mode = channel.Hz < 137000000 ? QStringLiteral("AM") : QStringLiteral("FM");
            history.Record(hit);
        }
    }
}

// The Activity page with each hit's recording, one of them playing: transmissions of speech
// played into the sound server's line-in while the squelch is open.
void TakeRecording(TShots& shots, TMainForm& form, sim::SimScanner& sim, TSoundServer& server)
{
    QSignalSpy heard(form.Recorder.get(), &TRecorder::LevelChanged);
    form.Recorder->SetInput(QLatin1String(TSoundServer::LineInName));
    WaitUntil([&] { return heard.count() > 0; }, "the line-in's first audio");
    const struct {
        int Channel;
        const char* Line1;
        const char* Line2;
        const char* Speech;
    } heardNow[] = {{151, "PD Dispatch", "155.0100 FM", "Unit twelve, respond to Mill Street."},
                    {0, "Tower", "118.3500 AM", "Cleared to land, runway two seven."}};
    const auto polls = [&] { return sim.Commands().count("LCD"); };
    for (const auto& transmission : heardNow) {
        WaitUntil([&] { return !form.Scanner->Busy(); }, "the link to be idle");
        form.Scanner->TuneToChannel(ChannelNumberText(transmission.Channel));
        sim.SetLcdLines(transmission.Line1, transmission.Line2);
        const qsizetype before = polls();
        WaitUntil([&] { return polls() >= before + 2 && !form.LcdTickRunning(); }, "two polls");
        QProcess* player = server.Play(
            server.Speech(QStringLiteral("shot"), QString::fromLatin1(transmission.Speech)));
        sim.SetSquelched(false);
        WaitUntil([&] { return player->state() == QProcess::NotRunning; }, "the speech");
        sim.SetSquelched(true);
        WaitUntil(
            [&] {
                const TRecordingFacts* facts = form.ActivityFrame->HitsModel->RowRecording(0);
                return facts && facts->LengthMs > 0;
            },
            "the hit's recording");
    }
    QTableView* hits = form.ActivityFrame->HitsView;
    hits->selectionModel()->setCurrentIndex(
        hits->model()->index(1, 0), QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
    form.ActivityFrame->HitPlayer->PlayButtonClick();
    WaitUntil([&] { return form.ActivityFrame->HitPlayer->Player->PositionMs() > 1200; },
              "the recording to play");
    shots.Take(&form, QStringLiteral("activity-recording"));
    form.ActivityFrame->HitPlayer->Player->Stop();
    form.Recorder->SetInput({});
}

void TakeAll(TShots& shots, bool quickPoll, TSoundServer* server)
{
    sim::SimScanner sim;
    sim.SetBaudRate(0);
    sim.SetLive(false);
    sim.SetSignal(ShownSignal);
    sim.SetSquelched(false);

    // The window's history goes to a data folder of this program's own, begun empty.
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    SeedHistory();
    TMainForm form;
    if (quickPoll) {
        form.LCDTimer->setInterval(std::chrono::milliseconds(20));
    }
    TComSettings settings = form.ComPort1->Settings();
    settings.Port = sim.PortName();
    form.ComPort1->ApplySettings(settings);

    // The Setup dialog is modal inside ConnectScanner: taken and answered with "OK" from a timer
    // that runs in the dialog's own event loop.
    QPixmap setup;
    QTimer setupWatch;
    QObject::connect(&setupWatch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TComSetupDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !setup.isNull()) {
            return;
        }
        setup = dialog->grab();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK")) {
                button->click();
                return;
            }
        }
        dialog->reject();
    });
    setupWatch.start(20);
    form.ConnectScanner();
    setupWatch.stop();
    if (form.ModelLabel->text().isEmpty()) {
        throw std::runtime_error("the simulated scanner did not connect");
    }
    shots.Save(setup, QStringLiteral("setup"));

    form.show();
    if (!QTest::qWaitForWindowExposed(&form, PageTimeoutMs)) {
        throw std::runtime_error("the main window was not shown");
    }

    form.PageControl1->setCurrentWidget(form.TabSheet2);
    WaitUntil(
        [&] {
            return !form.LcdTickRunning() && form.LCDText1->text() != QStringLiteral("LCDText1") &&
                   form.SignalGauge->value() == ShownSignal && !form.SquelchLabel->isVisible();
        },
        "the LCD page's first poll");
    shots.Take(&form, QStringLiteral("lcd-screen"));

    form.PageControl1->setCurrentWidget(form.TabSheet3);
    TBankFrame* bank = form.BankFrames[0];
    // Read, drawn, and the editors laid over their cells by a placement pass after the drawing.
    WaitUntil(
        [&] {
            const TEntry* first = bank->EntryOfRow(0);
            return !form.Scanner->Busy() && bank->BankList->isVisibleTo(bank) &&
                   !bank->PlacePending && first && first->FreqEdit->isVisible() &&
                   !first->FreqEdit->text().isEmpty();
        },
        "bank A to be read and its editors placed");
    shots.Take(&form, QStringLiteral("banks"));

    form.PageControl1->setCurrentWidget(form.TabSheet5);
    TDebugFrame* commandLine = form.DebugFrame;
    const int heardBefore = int(sim.Commands().size());
    for (const QString& command : {QStringLiteral("SI"), QStringLiteral("VR"), QStringLiteral("SG"),
                                   QStringLiteral("MA003")}) {
        SendFromCommandLine(commandLine, command);
    }
    WaitUntil(
        [&] {
            return sim.Commands().size() == heardBefore + 4 && !form.Scanner->Busy() &&
                   commandLine->CommLogMemo->toPlainText().contains(QStringLiteral("C003 F"));
        },
        "the command line's traffic");
    commandLine->CMDEdit->clear();
    shots.Take(&form, QStringLiteral("cmd-line"));

    // A few transmissions heard while the Activity page polls: the scanner is put on a channel,
    // its squelch opens for two polls and closes for one.
    form.PageControl1->setCurrentWidget(form.ActivitySheet);
    const struct {
        int Channel;
        const char* Line1;
        const char* Line2;
        int Signal;
    } heard[] = {{0, "Tower", "118.3500 AM", 172},
                 {2, "ATIS", "127.2500 AM", 120},
                 {151, "PD Dispatch", "155.0100 FM", 201},
                 {0, "Tower", "118.3500 AM", 160}};
    for (const auto& transmission : heard) {
        const auto polls = [&] { return sim.Commands().count("LCD"); };
        WaitUntil([&] { return !form.Scanner->Busy(); }, "the link to be idle");
        form.Scanner->TuneToChannel(ChannelNumberText(transmission.Channel));
        sim.SetLcdLines(transmission.Line1, transmission.Line2);
        sim.SetSignal(transmission.Signal);
        sim.SetSquelched(false);
        const qsizetype opened = polls();
        WaitUntil([&] { return polls() >= opened + 2 && !form.LcdTickRunning(); }, "two polls");
        sim.SetSquelched(true);
        const qsizetype closed = polls();
        WaitUntil([&] { return polls() >= closed + 1 && !form.LcdTickRunning(); }, "a poll");
    }
    // The week's grid above the list.
    QComboBox* range = form.ActivityFrame->RangeBox;
    range->setCurrentIndex(range->findText(QStringLiteral("Last 7 days")));
    WaitUntil([&] { return form.ActivityFrame->HeardChart->Chart().MostHits() > 0; }, "the chart");
    // The list reads its rows for the new range on a reader's thread of its own.
    WaitUntil(
        [&] {
            return form.ActivityFrame->HitsView->model()->rowCount() > 0 &&
                   !form.ActivityFrame->HitsModel->Fetching();
        },
        "the list");
    shots.Take(&form, QStringLiteral("activity"));
    if (server) {
        TakeRecording(shots, form, sim, *server);
    }

    // Last, so that the Connection group shows the traffic of the other pages.
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    WaitUntil([&] { return !form.LcdTickRunning(); }, "the poll to rest");
    shots.Take(&form, QStringLiteral("general-config"));

    form.close();
    form.ReleaseScanner();
}

} // namespace

int main(int argc, char* argv[])
{
    // The window as at a first start: the user's own choices (Log on every page) are not read.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const bool quickPoll = argc == 3 && std::strcmp(argv[2], "--quick-poll") == 0;
    if (argc != 2 && !quickPoll) {
        std::fprintf(stderr, "usage: quillfern-screenshots OUTDIR [--quick-poll]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "quillfern-screenshots: cannot make %s\n", argv[1]);
        return 1;
    }
    // Before anything asks Qt Multimedia for a device.
    TSoundServer server;
    // The quick run only checks the pages; it needs no recording.
    const QString why = quickPoll ? QStringLiteral("a quick run") : server.Start();
    if (!quickPoll && !why.isEmpty()) {
        std::fprintf(stderr, "quillfern-screenshots: no picture of recording: %s\n",
                     qPrintable(why));
    }
    try {
        TShots shots(folder);
        TakeAll(shots, quickPoll, why.isEmpty() ? &server : nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillfern-screenshots: %s\n", error.what());
        return 1;
    }
    return 0;
}
