// The main window's poll of the scanner: the LCD page's tick, which also feeds the activity log,
// and when it runs. It runs while the "LCD Screen" page or the "Activity" page is shown (also
// with the window minimised), each tick 500 ms after the previous one ended; ticks never
// overlap and never start inside another exchange.

#include "ui/main/MainUnit.h"

#include "audio/Recorder.h"
#include "scanner/ComPort.h"
#include "scanner/ScannerText.h"
#include "station/ActivityLog.h"
#include "ui/common/ErrorBox.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds LcdPollInterval{500};

} // namespace

void TMainForm::CreatePolling()
{
    LCDTimer = new QTimer(this);
    LCDTimer->setObjectName(QStringLiteral("LCDTimer"));
    LCDTimer->setInterval(LcdPollInterval);
    LCDTimer->setTimerType(Qt::PreciseTimer);
    connect(LCDTimer, &QTimer::timeout, this, &TMainForm::LCDTimerTimer);
}

void TMainForm::TabSheet2Show()
{
    SetPollingPageShown(LcdShown, true);
}

void TMainForm::TabSheet2Hide()
{
    SetPollingPageShown(LcdShown, false);
}

void TMainForm::ActivitySheetShow()
{
    SetPollingPageShown(ActivityShown, true);
}

void TMainForm::ActivitySheetHide()
{
    SetPollingPageShown(ActivityShown, false);
}

void TMainForm::SetPollingPageShown(bool& pageShown, bool shown)
{
    Guarded([&] {
        const bool was = Polling();
        pageShown = shown;
        PollingChanged(was);
    });
}

void TMainForm::PollingChanged(bool wasPolling)
{
    if (Polling() == wasPolling) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (Polling()) {
        ActivityLog->Resume(now);
        // A running tick turns the timer on when it ends.
        if (!LcdTicking) {
            LCDTimer->start();
        }
    } else {
        Recorder->Tick(LogTicks.Paused(*ActivityLog, MonotonicMs(), now));
        LCDTimer->stop();
    }
}

void TMainForm::LCDTimerTimer()
{
    // No second tick may start while this one waits for the scanner.
    LCDTimer->stop();
    bool rearm = false;
    Guarded([&] {
        if (!Scanner) {
            return;
        }
        if (Scanner->Busy()) {
            // Another page's exchange is waiting: a poll now would nest inside it. Not an error;
            // try again next period.
            rearm = true;
            return;
        }
        LcdTicking = true;
        struct TTickEnd {
            bool& Ticking;
            ~TTickEnd() { Ticking = false; }
        } tickEnd{LcdTicking};
        const QDateTime when = QDateTime::currentDateTime();
        try {
            // Each widget changes as soon as its value is known.
            TLCD lcd;
            const TSignalReading signal = Scanner->ReadSignal();
            SetSignalGauge(signal.Level);
            const bool squelched = Scanner->IsSquelched();
            // The audio is cut at the moment the squelch was read.
            const qint64 heard = MonotonicMs();
            SquelchLabel->setVisible(squelched);
            Scanner->ReadLcd(lcd);
            LCDText1->setText(ScannerText(lcd.LineText[0]));
            LCDText2->setText(ScannerText(lcd.LineText[1]));
            Recorder->Tick(LogTicks.Tick(*ActivityLog, heard, when, squelched, signal, lcd));
            rearm = true;
        } catch (const EComPortGone&) {
            // The user was told when the device went. The page shows that nothing comes in and
            // goes on polling, so that it picks up again once the device is back.
            ShowNotReceiving();
            Recorder->Tick(LogTicks.Stopped(*ActivityLog, MonotonicMs(), when));
            rearm = true;
        } catch (...) {
            ShowNotReceiving();
            Recorder->Tick(LogTicks.Stopped(*ActivityLog, MonotonicMs(), when));
            throw;
        }
    });
    // After any other error the timer stays off: polling resumes when the page is shown again.
    if (rearm && Polling()) {
        LCDTimer->start();
    }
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
