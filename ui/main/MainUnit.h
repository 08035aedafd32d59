#pragma once

// The main window: its pages and tabs, connecting to the scanner at start-up, and the handlers of
// the bank pages (the readers of the scanner's poll are in MainPolling.cpp); RunMainForm runs the
// program around it.

#include "audio/LogTicks.h"
#include "scanner/BC780XLTData.h"
#include "scanner/BC780XLTUnit.h"
#include "ui/lcd/LcdDisplay.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <memory>

class QFrame;
class QGroupBox;
class QHideEvent;
class QLabel;
class QProgressBar;
class QShowEvent;
class QStatusBar;
class QTabWidget;
class QTimer;
class TActivityFrame;
class TActivityLog;
class TBankFrame;
class TComPort;
class TDebugFrame;
class TRigServer;
class TRigServerBox;
class TScannerPoll;
class TRecorder;
class TRecordingIndex;
class TStatusBarPanel;

// Quillfern's one window. It owns the serial port ComPort1 and, from the first connection pass
// on, the scanner link Scanner. The pages reach the link through Scanner.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Connection passes before the window is shown: port settings, a new link, and Retry or
    // Cancel while the scanner gives no model name. Errors of the port or of the identification
    // pass to the caller.
    void ConnectScanner();
    // Frees the link, which closes the port.
    void ReleaseScanner();

    // The warning box of a pass whose scanner did not answer: true for "&Retry", false for
    // "Cancel", Escape or the close box.
    static bool AskRetry();

    // The link's echo events, written to the command line page's log.
    void CommData(TBC780XLT* sender, const QByteArray& line);
    void CommSent(TBC780XLT* sender, const QByteArray& command);

    // The "LCD Screen" page, and the "Activity" page that logs what the same poll hears. Both
    // read the scanner's poll while shown; LCDTimer is its timer, and LCDTimerTimer runs a tick.
    void TabSheet2Show();
    void TabSheet2Hide();
    void ActivitySheetShow();
    void ActivitySheetHide();
    void LCDTimerTimer();
    bool LcdTickRunning() const;
    // "Log on every page" on the Activity page: the poll then runs while the window is open.
    bool LogsOnEveryPage() const;

    // The "Banks" page: a bank is read the first time its tab is shown.
    void TabSheet3Show();
    void BankPageControlChange();

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QFrame* Panel3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* ModelLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* SoftwareLabel = nullptr;
    // Below the version box and in the status bar: another model answered.
    QLabel* ModelNoteLabel = nullptr;
    QLabel* StatusModelNote = nullptr;
    QWidget* TabSheet2 = nullptr;
    QFrame* LCDPanel = nullptr;
    QLabel* LCDText1 = nullptr;
    QLabel* LCDText2 = nullptr;
    TLcdDisplay* LcdDisplay = nullptr;
    QProgressBar* SignalGauge = nullptr;
    QLabel* SquelchLabel = nullptr;
    // Says when the scanner stopped answering, or that it refuses commands; hidden while it
    // answers.
    QLabel* AnswerLabel = nullptr;
    QWidget* TabSheet3 = nullptr;
    QTabWidget* BankPageControl = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet5 = nullptr;
    TDebugFrame* DebugFrame = nullptr;
    QStatusBar* StatusBar = nullptr;
    TStatusBarPanel* StatusPanel0 = nullptr;
    TStatusBarPanel* StatusPanel1 = nullptr;
    QLabel* PollPanel = nullptr;
    TComPort* ComPort1 = nullptr;
    TScannerPoll* Poll = nullptr;
    QTimer* LCDTimer = nullptr;
    QWidget* ActivitySheet = nullptr;
    TActivityFrame* ActivityFrame = nullptr;
    std::unique_ptr<TActivityLog> ActivityLog;
    // Each hit's recording, from the same poll; off until an input is chosen.
    std::unique_ptr<TRecordingIndex> Recordings;
    std::unique_ptr<TRecorder> Recorder;
    TLogTicks LogTicks;
    // When the running tick read the squelch, on the clock that the audio is timed by.
    qint64 SquelchReadMs = 0;
    // The recording's stored settings, or this run's input instead of the stored one.
    void StartRecording(const QString& inputForThisRun = {});

    // The network rig server, a reader of Poll, and its group on General Config.
    TRigServer* RigServer = nullptr;
    TRigServerBox* RigServerBox = nullptr;

    std::unique_ptr<TBC780XLT> Scanner;
    // The reply time-out of the links that connecting builds: the default, or a test's own.
    std::chrono::milliseconds LinkReplyTimeout = ReplyTimeoutDefault;
    std::array<TBankFrame*, BankCount> BankFrames{};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateGeneralPage();
    void CreateLcdPage();
    void CreateBankPages();
    void CreateActivityPage();
    void CreatePolling();
    void FollowEveryPageChoice();
    void ShowPolling();
    void ShowNotReceiving();
    // The model that answered, and for another than the BC780XLT what Quillfern is made for.
    void ShowModel(const TScannerModel& model);
    void ShowScanBanks();
    void ShowAnswering(const TAnswering& answering);
    void ShowQueue(int waiting);
    void PageControl1Change(int index);
    void PageShown(int index);
    void PageHidden(int index);
    void CentreOnScreen();
    void AttachCurrentBank();
    void SetSignalGauge(int level);

    // The bank frames in tab order, BankFrame1 (bank A) to BankFrame10 (bank J).
    std::array<TBankFrame*, BankCount> Frames{};
    bool WindowShown = false;
    bool Centred = false;
    int ShownPage = 0;
};

// The program after the application object exists: connect with the window still hidden, then
// show it and run the event loop. Returns the exit code: 1 when connecting failed (after an
// "Application Error" box; the window is never shown), else 0.
int RunMainForm(TMainForm& form);
