// The main window's side of the scanner's poll: who reads it (the "LCD Screen" page, the
// "Activity" page, and the activity log while "Log on every page" is chosen), what the LCD page
// shows of each tick, and how the activity log follows it. The poll runs while the LCD page or the
// Activity page is shown (also with the window minimised), or on every page while the window is
// open when the user chose so.

#include "ui/main/MainUnit.h"

#include "audio/HitFeed.h"
#include "audio/LogTicks.h"
#include "audio/Recorder.h"
#include "scanner/ScannerText.h"
#include "station/ActivityLog.h"
#include "station/ScannerPoll.h"
#include "ui/activity/ActivityUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

void TMainForm::CreatePolling()
{
    Poll->setObjectName(QStringLiteral("Poll"));
    LCDTimer = Poll->Timer();
    LCDTimer->setObjectName(QStringLiteral("LCDTimer"));

    // Each widget changes as soon as its value is known.
    connect(Poll, &TScannerPoll::SignalRead, this,
            [this](const TSignalReading& signal) { SetSignalGauge(signal.Level); });
    connect(Poll, &TScannerPoll::SquelchRead, SquelchLabel, &QWidget::setVisible);
    connect(Poll, &TScannerPoll::LcdRead, this, [this](const TLCD& lcd) {
        LCDText1->setText(ScannerText(lcd.LineText[0]));
        LCDText2->setText(ScannerText(lcd.LineText[1]));
        LcdDisplay->Show(lcd);
    });
    connect(Poll, &TScannerPoll::Failed, this, &TMainForm::ShowNotReceiving);

    // The activity log hears every tick through the recorder's feed, which tells the recorder
    // which hit each tick began or ended; the audio is cut at the moment the squelch was read.
    connect(Poll, &TScannerPoll::SquelchRead, this, [this] { SquelchReadMs = MonotonicMs(); });
    connect(Poll, &TScannerPoll::Read, this, [this](const TPollReading& reading) {
        Recorder->Tick(LogTicks->Tick(*ActivityLog, SquelchReadMs, reading.When, reading.Squelched,
                                      reading.Signal, reading.Lcd));
    });
    connect(Poll, &TScannerPoll::Failed, this, [this](const TPollTime& when) {
        Recorder->Tick(LogTicks->Stopped(*ActivityLog, MonotonicMs(), when));
    });
    connect(Poll, &TScannerPoll::RunningChanged, this, [this](bool running, const TPollTime& when) {
        if (running) {
            ActivityLog->Resume(when);
        } else {
            Recorder->Tick(LogTicks->Paused(*ActivityLog, MonotonicMs(), when));
        }
    });
    connect(Poll, &TScannerPoll::RunningChanged, this, &TMainForm::ShowPolling);
    connect(ActivityFrame->EveryPageCheck, &QCheckBox::toggled, this,
            &TMainForm::FollowEveryPageChoice);
}

void TMainForm::TabSheet2Show()
{
    Poll->Subscribe(TabSheet2);
}

void TMainForm::TabSheet2Hide()
{
    Poll->Unsubscribe(TabSheet2);
}

void TMainForm::ActivitySheetShow()
{
    Poll->Subscribe(ActivitySheet);
}

void TMainForm::ActivitySheetHide()
{
    Poll->Unsubscribe(ActivitySheet);
}

void TMainForm::LCDTimerTimer()
{
    Poll->Tick();
}

bool TMainForm::LcdTickRunning() const
{
    return Poll->Ticking();
}

bool TMainForm::LogsOnEveryPage() const
{
    return ActivityFrame->EveryPageCheck->isChecked();
}

// While the choice is on, the activity log is a reader of its own for as long as the window is
// open, whichever page is shown.
void TMainForm::FollowEveryPageChoice()
{
    if (LogsOnEveryPage() && WindowShown) {
        Poll->Subscribe(ActivityLog.get());
    } else {
        Poll->Unsubscribe(ActivityLog.get());
    }
    ShowPolling();
}

void TMainForm::ShowPolling()
{
    // The pages that read the poll show it themselves; on the others only this tells of it.
    PollPanel->setText(LogsOnEveryPage() && Poll->Running() ? QStringLiteral("Polling the scanner")
                                                            : QString());
}

void TMainForm::ShowNotReceiving()
{
    // As for a scanner that does not answer: no signal, squelched, no display.
    SetSignalGauge(0);
    SquelchLabel->setVisible(true);
    LCDText1->clear();
    LCDText2->clear();
}

void TMainForm::SetSignalGauge(int level)
{
    // QProgressBar ignores a value outside its range.
    SignalGauge->setValue(std::clamp(level, SignalGauge->minimum(), SignalGauge->maximum()));
}
