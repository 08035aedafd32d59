#pragma once

// The main window: its pages and tabs, connecting to the scanner, and the handlers of the bank
// pages (the readers of the scanner's poll are in MainPolling.cpp; connecting again, the
// Connection group and the program's own actions in MainConnection.cpp); RunMainForm runs the
// program around it.

#include "scanner/BC780XLTData.h"
#include "scanner/BC780XLTUnit.h"
#include "ui/lcd/LcdDisplay.h"
#include "ui/setup/ComSetupDialog.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>

class QAction;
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
class TConnectionBox;
class TDebugFrame;
class THitHistory;
class TLogTicks;
class TRigServer;
class TRigServerBox;
class TScannerPoll;
class TRecorder;
class TStatusBarPanel;

// Quillfern's one window. It owns the serial port ComPort1 and, from the first connection pass
// on, the scanner link Scanner. The pages reach the link through Scanner. The port starts on the
// settings remembered from the last run in which the scanner answered, if any.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Connection passes: port settings, a new link, and Retry or Cancel while the scanner gives
    // no model name; the settings of a pass in which it answered are remembered. Errors of the
    // port or of the identification pass to the caller. With ConnectAtOnce and remembered
    // settings, the first pass skips the Setup dialog.
    void ConnectScanner();
    // Frees the link, which closes the port.
    void ReleaseScanner();

    // "Connect…" (the button and Ctrl+Shift+K): the connection step again, while the program
    // runs. What reads through the link is stopped and let go of first; a running operation of
    // the link ends before the old link is freed, and the pages, the poll and the rig server get
    // the new link. A port that cannot be opened is told in a box, and the window goes on
    // without a link.
    void ConnectButtonClick();
    // About Quillfern (the button and F1), Save Diagnostic Report…, Quit (Ctrl+Q).
    void AboutButtonClick();
    void ReportButtonClick();
    void QuitButtonClick();
    // Whether a connection step runs or waits for the link's operation to end.
    bool Connecting() const { return ConnectPending || InConnectionStep; }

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
    // Beside Version Information: the connection, and the program's own actions.
    TConnectionBox* ConnectionBox = nullptr;
    QAction* ConnectAction = nullptr;
    QAction* AboutAction = nullptr;
    QAction* QuitAction = nullptr;
    // In the Connection group and in the status bar: another model answered.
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
    // Every hit of the log, kept in the user's data folder.
    std::unique_ptr<THitHistory> ActivityHistory;
    // Each hit's recording, from the same poll, in the hit's row; off until an input is chosen.
    std::unique_ptr<TRecorder> Recorder;
    std::unique_ptr<TLogTicks> LogTicks;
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
    // quillfern --connect: the first pass connects with the remembered settings at once.
    bool ConnectAtOnce = false;
    // Where the port's settings came from, for the next Setup dialog.
    TPortOrigin PortOrigin = TPortOrigin::AsSet;
    std::array<TBankFrame*, BankCount> BankFrames{};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateGeneralPage();
    void CreateActions();
    // Stops what reads through the link (the poll, an export, the bank pages' readings and the
    // jobs that wait), then runs the connection step once the link is idle.
    void StopReaders();
    void ConnectWhenIdle();
    // Lets go of the link everywhere before it is freed; the bank pages start empty.
    void DetachReaders();
    void RenewBankFrames();
    // Hands the link of the last pass to the pages and the rig server.
    void AttachReaders();
    void ShowConnection();
    // Another device answered on the port after a re-plug: said once, with Connect… at hand.
    void ScannerLost(const QString& text);
    void PortBroken();
    void CreateLcdPage();
    void CreateBankPages();
    void CreateActivityPage();
    void CreatePolling();
    void FollowEveryPageChoice();
    void ShowPolling();
    void ShowNotReceiving();
    // The model and the version figures that answered, and for another model than the BC780XLT
    // what Quillfern is made for.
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
    bool ConnectPending = false;
    bool InConnectionStep = false;
    bool RigServerApplied = false;
    // When the device went away, and when another one answered in its place.
    QDateTime GoneSince;
    QDateTime LostSince;
};

// The program after the application object exists: connect with the window still hidden, then
// show it and run the event loop. Returns the exit code: 1 when connecting failed (after an
// "Application Error" box; the window is never shown), else 0.
int RunMainForm(TMainForm& form);
