#include "ui/main/MainUnit.h"

#include "audio/LogTicks.h"
#include "audio/Recorder.h"
#include "audio/RecordingSettings.h"
#include "scanner/ComPort.h"
#include "scanner/ErrorReport.h"
#include "scanner/ScannerText.h"
#include "station/ActivityLog.h"
#include "station/HitHistory.h"
#include "station/RigServer.h"
#include "station/ScannerPoll.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/banks/BankUnit.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/common/Anchors.h"
#include "ui/common/DesignFont.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/StoredSettings.h"
#include "ui/lcd/SignalGauge.h"
#include "ui/main/Banner.h"
#include "ui/main/ConnectionBox.h"
#include "ui/main/RigServerBox.h"
#include "ui/main/StatusBarPanel.h"
#include "ui/setup/ComSetupDialog.h"
#include "ui/setup/ConnectionMemory.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

// The window's client area; with the design toolkit's frame and caption the outer size is
// 715 x 558, and the pages come out at their design size of 602 x 484.
const QSize ClientSize{707, 531};
const QSize PageDesignSize{602, 484};
const QSize LcdPanelDesignSize{535, 457};
constexpr int BannerPanelWidth = 97;
constexpr int BannerWidth = 95;
constexpr int InfoPanelWidth = 185;
constexpr int VersionBoxHeight = 105;
constexpr int ColumnMargin = 6;
constexpr int StatusBarHeight = 19;
constexpr int WindowFontHeight = 11;
constexpr int LcdFontHeight = 32;
const QColor Amber{255, 176, 0};
// The model that Quillfern is made for, as it names itself in its "SI" reply.
const QByteArray ScannerModelName = QByteArrayLiteral("BC780XLT");
constexpr int ModelNoteCharacters = 24;
const QColor ReceivedColour{0, 0, 0};
const QColor SentColour{255, 0, 0};

// The design separates the lines with single carriage returns; Qt shows a bare carriage return
// as a blank, so here they are line breaks.
const QString NotRespondingText = QStringLiteral("Radio is not responding as expected!\n"
                                                 "\n"
                                                 "Are you sure the communication is ok and\n"
                                                 "the radio is turned on?");

// "%f, %f (%f)": fixed notation, two decimals, the user's decimal separator.
QString VersionText(const TScannerModel& model)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto figure = [&locale](long double value) {
        return locale.toString(static_cast<double>(value), 'f', 2);
    };
    return QStringLiteral("%1, %2 (%3)")
        .arg(figure(model.SystemVersion1), figure(model.SystemVersion2),
             figure(model.FirmwareVersion));
}

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The desktop's busy pointer while a connection pass builds its link; no window shows then.
struct TBusyPointer {
    TBusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyPointer() { QApplication::restoreOverrideCursor(); }
    TBusyPointer(const TBusyPointer&) = delete;
    TBusyPointer& operator=(const TBusyPointer&) = delete;
};

struct TScopedFlag {
    explicit TScopedFlag(bool& flag) : Flag(flag) { Flag = true; }
    ~TScopedFlag() { Flag = false; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;
    bool& Flag;
};

TBankFrame* NewBankFrame(int bank, QWidget* sheet)
{
    auto* frame = new TBankFrame(sheet);
    frame->setObjectName(QStringLiteral("BankFrame%1").arg(bank + 1));
    return frame;
}

void FillWith(QWidget* page, QWidget* content)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quillfern"));
    setFont(DesignFont(WindowFontHeight));
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    resize(ClientSize);
    // The dialogs of connecting centre on the window while it is still hidden.
    CentreOnScreen();

    SetErrorSink([](const QString& text) { ShowError(text); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(BannerPanelWidth);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedWidth(BannerWidth);
    Image1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(BannerPicture()));
    auto* bannerLayout = new QHBoxLayout(Panel1);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->addWidget(Image1);
    bannerLayout->addStretch();

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    PageControl1 = new QTabWidget(Panel2);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    StatusBar = new QStatusBar(Panel2);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(StatusBarHeight);
    // QStatusBar has no panels: two fixed-width labels stand for them.
    StatusPanel0 = new TStatusBarPanel(100, QStringLiteral("Reading   "), StatusBar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel1 = new TStatusBarPanel(50, QString(), StatusBar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusBar->addWidget(StatusPanel0);
    StatusBar->addWidget(StatusPanel1);
    StatusModelNote = PlainLabel(QString(), StatusBar);
    StatusModelNote->setObjectName(QStringLiteral("StatusModelNote"));
    StatusModelNote->hide();
    StatusBar->addPermanentWidget(StatusModelNote);
    // Says that the scanner is polled while no page that shows it is open.
    PollPanel = PlainLabel(QString(), StatusBar);
    PollPanel->setObjectName(QStringLiteral("PollPanel"));
    StatusBar->addPermanentWidget(PollPanel);
    auto* pageLayout = new QVBoxLayout(Panel2);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(PageControl1, 1);
    pageLayout->addWidget(StatusBar);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);

    // The one poll comes first: the rig server on General Config is one of its readers.
    Poll = new TScannerPoll(this);
    CreateGeneralPage();
    CreateLcdPage();
    CreateBankPages();
    TabSheet4 = new QWidget(PageControl1);
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Truncks"));
    TabSheet5 = new QWidget(PageControl1);
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    DebugFrame = new TDebugFrame(TabSheet5);
    FillWith(TabSheet5, DebugFrame);
    PageControl1->addTab(TabSheet5, QStringLiteral("CMD Line"));
    CreateActivityPage();
    PageControl1->setCurrentIndex(0);

    ComPort1 = new TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    connect(ComPort1, &TComPort::Broken, this, &TMainForm::PortBroken);
    {
        QSettings settings = QuillfernSettings();
        if (const std::optional<TComSettings> remembered = LoadConnection(settings)) {
            ComPort1->ApplySettings(*remembered);
            PortOrigin = TPortOrigin::Remembered;
        }
    }

    CreatePolling();
    CreateActions();
    ShowConnection();

    connect(PageControl1, &QTabWidget::currentChanged, this, &TMainForm::PageControl1Change);
    connect(BankPageControl, &QTabWidget::currentChanged, this, &TMainForm::BankPageControlChange);
}

TMainForm::~TMainForm()
{
    ReleaseScanner();
    // The page shows the log: it goes first.
    delete ActivitySheet;
    SetErrorSink(nullptr);
}

void TMainForm::CreateGeneralPage()
{
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    Panel3 = new QFrame(TabSheet1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(InfoPanelWidth);
    GroupBox1 = new QGroupBox(QStringLiteral("Version Information"), Panel3);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(VersionBoxHeight);
    // The labels keep their design captions until connecting fills the first two.
    ModelLabel = PlainLabel(QStringLiteral("ModelLabel"), GroupBox1);
    ModelLabel->setObjectName(QStringLiteral("ModelLabel"));
    ModelLabel->move(8, 16);
    VersionLabel = PlainLabel(QStringLiteral("VersionLabel"), GroupBox1);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->move(8, 32);
    // Quillfern's own version, beside the scanner's.
    SoftwareLabel = PlainLabel(QStringLiteral("Quillfern " QUILLFERN_VERSION), GroupBox1);
    SoftwareLabel->setObjectName(QStringLiteral("SoftwareLabel"));
    SoftwareLabel->move(8, 64);
    for (QLabel* label : {ModelLabel, VersionLabel, SoftwareLabel}) {
        label->adjustSize();
    }

    auto* infoLayout = new QVBoxLayout(Panel3);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(GroupBox1);
    infoLayout->addStretch();

    // Beside the design's panel, in the page's free space: the connection and the rig server.
    ConnectionBox = new TConnectionBox(TabSheet1);
    ModelNoteLabel = ConnectionBox->ModelNoteLabel;
    RigServer = new TRigServer(Poll, QUILLFERN_VERSION, this);
    RigServerBox = new TRigServerBox(RigServer, TabSheet1);
    auto* connectionLayout = new QVBoxLayout;
    connectionLayout->setContentsMargins(ColumnMargin, ColumnMargin, ColumnMargin, ColumnMargin);
    connectionLayout->addWidget(ConnectionBox);
    connectionLayout->addWidget(RigServerBox);
    connectionLayout->addStretch();

    auto* pageLayout = new QHBoxLayout(TabSheet1);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addLayout(connectionLayout, 1);
    pageLayout->addWidget(Panel3);
    PageControl1->addTab(TabSheet1, QStringLiteral("General Config"));
}

void TMainForm::CreateLcdPage()
{
    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet2->resize(PageDesignSize);

    LCDPanel = new QFrame(TabSheet2);
    LCDPanel->setObjectName(QStringLiteral("LCDPanel"));
    LCDPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    LCDPanel->setLineWidth(1);
    QPalette amber = LCDPanel->palette();
    amber.setColor(QPalette::Window, Amber);
    // The display lines take it: black on amber stays readable under a dark theme, where the
    // theme's window-text colour is light.
    amber.setColor(QPalette::WindowText, Qt::black);
    LCDPanel->setPalette(amber);
    LCDPanel->setAutoFillBackground(true);
    LCDPanel->setGeometry(8, 8, LcdPanelDesignSize.width(), LcdPanelDesignSize.height());
    Anchor(LCDPanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, PageDesignSize);

    // Display lines are scanner text: plain text, one line, cut at the label's right edge.
    const auto displayLine = [this](const QString& name, int top) {
        QLabel* label = PlainLabel(name, LCDPanel);
        label->setObjectName(name);
        label->setFont(DesignFont(LcdFontHeight, true));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(false);
        label->setGeometry(16, top, 503, 37);
        Anchor(label, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge, LcdPanelDesignSize);
        return label;
    };
    LCDText1 = displayLine(QStringLiteral("LCDText1"), 352);
    LCDText2 = displayLine(QStringLiteral("LCDText2"), 392);
    // The rest of the display, in the panel's space above the two lines.
    LcdDisplay = new TLcdDisplay(LCDPanel);
    LcdDisplay->setGeometry(16, 8, 503, 336);
    Anchor(LcdDisplay, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge, LcdPanelDesignSize);
    AnswerLabel = PlainLabel(QString(), LCDPanel);
    AnswerLabel->setObjectName(QStringLiteral("AnswerLabel"));
    AnswerLabel->setWordWrap(true);
    AnswerLabel->setGeometry(16, 432, 503, 20);
    AnswerLabel->hide();
    Anchor(AnswerLabel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge, LcdPanelDesignSize);

    SignalGauge = new TSignalGauge(TabSheet2);
    SignalGauge->setObjectName(QStringLiteral("SignalGauge"));
    SignalGauge->setOrientation(Qt::Vertical);
    SignalGauge->setRange(0, 255);
    SignalGauge->setFormat(QStringLiteral("%p%"));
    SignalGauge->setTextVisible(true);
    SignalGauge->setValue(220);
    SignalGauge->setGeometry(566, 24, 28, 449);
    Anchor(SignalGauge, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, PageDesignSize);

    SquelchLabel = PlainLabel(QStringLiteral("Squelched"), TabSheet2);
    SquelchLabel->setObjectName(QStringLiteral("SquelchLabel"));
    // Sized to its text like the design's self-sizing label, which measured 51 x 13 in the
    // design font; a wider fallback font grows it to the left, since it is kept at the right edge.
    const QSize squelchSize = SquelchLabel->sizeHint().expandedTo(QSize(51, 13));
    SquelchLabel->setGeometry(550 + 51 - squelchSize.width(), 0, squelchSize.width(),
                              squelchSize.height());
    Anchor(SquelchLabel, Qt::TopEdge | Qt::RightEdge, PageDesignSize);

    PageControl1->addTab(TabSheet2, QStringLiteral("LCD Screen"));
}

namespace {

// The log finds the hits; the history keeps them all, so the log holds only the latest.
constexpr int WindowLogHits = 1000;

} // namespace

void TMainForm::CreateActivityPage()
{
    ActivityLog = std::make_unique<TActivityLog>(WindowLogHits);
    ActivityHistory = std::make_unique<THitHistory>(THitHistory::DefaultPath());
    ActivityHistory->Follow(*ActivityLog);
    ActivitySheet = new QWidget(PageControl1);
    ActivitySheet->setObjectName(QStringLiteral("ActivitySheet"));
    ActivityFrame = new TActivityFrame(ActivityLog.get(), ActivityHistory.get(), ActivitySheet);
    Recorder = std::make_unique<TRecorder>(*ActivityHistory);
    LogTicks = std::make_unique<TLogTicks>(*ActivityHistory);
    ActivityFrame->AttachRecorder(Recorder.get());
    FillWith(ActivitySheet, ActivityFrame);
    PageControl1->addTab(ActivitySheet, QStringLiteral("Activity"));
}

void TMainForm::StartRecording(const QString& inputForThisRun)
{
    ApplyRecordingSettings(*Recorder, inputForThisRun);
}

void TMainForm::CreateBankPages()
{
    TabSheet3 = new QWidget(PageControl1);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    BankPageControl = new QTabWidget(TabSheet3);
    BankPageControl->setObjectName(QStringLiteral("BankPageControl"));
    BankPageControl->setTabPosition(QTabWidget::South);
    for (int bank = 0; bank < BankCount; ++bank) {
        auto* sheet = new QWidget(BankPageControl);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(6 + bank));
        Frames[bank] = NewBankFrame(bank, sheet);
        FillWith(sheet, Frames[bank]);
        BankPageControl->addTab(sheet,
                                QStringLiteral("Bank %1").arg(QLatin1Char(BankLetter(bank))));
    }
    // As the window was designed; connecting selects "Bank A".
    BankPageControl->setCurrentIndex(BankCount - 1);
    FillWith(TabSheet3, BankPageControl);
    PageControl1->addTab(TabSheet3, QStringLiteral("Banks"));
}

void TMainForm::RenewBankFrames()
{
    BankFrames = {};
    for (int bank = 0; bank < BankCount; ++bank) {
        QWidget* sheet = BankPageControl->widget(bank);
        TBankFrame* old = Frames[bank];
        Frames[bank] = NewBankFrame(bank, sheet);
        delete sheet->layout()->replaceWidget(old, Frames[bank]);
        Frames[bank]->show();
        // The old page may still be below on the stack, in its menu's loop: it goes once that
        // loop has ended.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
}

void TMainForm::ConnectScanner()
{
    const TScopedFlag step(InConnectionStep);
    QString hint;
    // --connect with remembered settings: the first pass goes without the Setup dialog, as long
    // as the remembered port is there.
    bool setup = !(ConnectAtOnce && PortOrigin == TPortOrigin::Remembered &&
                   PortPresent(ComPort1->Settings().Port));
    ConnectAtOnce = false;
    for (;;) {
        if (setup) {
            // Which button closed the dialog is not looked at: the pass goes on either way.
            TComSetupDialog::Execute(ComPort1, this, hint, LinkReplyTimeout, PortOrigin);
            PortOrigin = TPortOrigin::AsSet;
        }
        {
            const TBusyPointer busy;
            ReleaseScanner();
            Scanner = std::make_unique<TBC780XLT>(ComPort1, StatusPanel0, LinkReplyTimeout);
        }
        Scanner->OnLineReceived = [this](TBC780XLT* sender, const QByteArray& line) {
            CommData(sender, line);
        };
        Scanner->OnCommandSent = [this](TBC780XLT* sender, const QByteArray& command) {
            CommSent(sender, command);
        };
        Scanner->OnScanBanksChanged = [this](TBC780XLT*) { ShowScanBanks(); };
        Scanner->Queue().OnQueueChanged = [this](int waiting) { ShowQueue(waiting); };
        Scanner->Queue().OnJobFailed = ShowFailure;
        Scanner->OnAnsweringChanged = [this](const TAnswering& answering) {
            ShowAnswering(answering);
            ShowConnection();
        };
        Scanner->OnTrafficCounted = [this](TBC780XLT*) { ShowConnection(); };
        Scanner->OnScannerLost = [this](TBC780XLT* link) { ScannerLost(link->LostMessage()); };
        // Only the model name decides whether the scanner answered.
        if (!Scanner->Model().ModelName.isEmpty()) {
            QSettings settings = QuillfernSettings();
            SaveConnection(settings, ComPort1->Settings());
            // What Connect… offers next: a port gone by then shows as not present.
            PortOrigin = TPortOrigin::Remembered;
            break;
        }
        // The next Setup dialog says where the scanner did not answer.
        hint = TComSetupDialog::NoAnswerHint(ComPort1->Settings());
        // Without an answer, --connect goes on as a start without it: with the Setup dialog.
        if (!setup) {
            setup = true;
            continue;
        }
        if (!AskRetry()) {
            break;
        }
    }
    ShowModel(Scanner->Model());
    AttachReaders();
    // Selecting the tab must not read the bank: that waits until the "Banks" page is shown.
    const QSignalBlocker blocker(BankPageControl);
    BankPageControl->setCurrentIndex(0);
}

void TMainForm::ShowModel(const TScannerModel& model)
{
    ModelLabel->setText(ScannerText(model.ModelName));
    ModelLabel->adjustSize();
    VersionLabel->setText(VersionText(model));
    VersionLabel->adjustSize();
    // The pass connects whatever the model, as designed; the window says what that means, once
    // and without a box. A name of any length stays within the panel and the status bar.
    const bool other = !model.ModelName.isEmpty() && model.ModelName != ScannerModelName;
    const QString name = ShortText(model.ModelName, ModelNoteCharacters);
    ConnectionBox->ShowModelNote(
        other ? QStringLiteral("This scanner answered as %1. Quillfern is made for the BC780XLT: "
                               "another model may not understand all of its commands.")
                    .arg(name)
              : QString());
    StatusModelNote->setText(QStringLiteral("%1: Quillfern is made for the BC780XLT").arg(name));
    StatusModelNote->setVisible(other);
}

void TMainForm::ReleaseScanner()
{
    Poll->SetLink(nullptr);
    Scanner.reset();
}

void TMainForm::ShowScanBanks()
{
    for (TBankFrame* frame : BankFrames) {
        if (frame && frame->Loaded()) {
            frame->ShowScanBanks();
        }
    }
}

void TMainForm::ShowAnswering(const TAnswering& answering)
{
    // No box: "Squelched", the empty gauge and the empty lines stay, and this line says why.
    QString text;
    if (answering.State == TAnswering::TState::Refusing) {
        text = QStringLiteral("The scanner refuses commands: a menu open on the scanner is the "
                              "usual cause.");
    } else if (answering.State == TAnswering::TState::Silent) {
        text = answering.LastAnswer.isValid()
                   ? QStringLiteral("No answer since %1")
                         .arg(answering.LastAnswer.toString(QStringLiteral("HH:mm:ss")))
                   : QStringLiteral("No answer from the scanner");
    }
    AnswerLabel->setText(text);
    AnswerLabel->setVisible(!text.isEmpty());
    ActivityFrame->SetAnswering(answering);
}

void TMainForm::ShowQueue(int waiting)
{
    // The first panel keeps the link's own texts; this one says that work waits its turn.
    StatusPanel1->setText(waiting > 0 ? QStringLiteral("%1 waiting").arg(waiting) : QString());
    StatusPanel1->setToolTip(
        waiting > 0 ? QStringLiteral("%1 commands wait for the scanner to answer the one before.")
                          .arg(waiting)
                    : QString());
}

bool TMainForm::AskRetry()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), NotRespondingText,
                    QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("RetryBox"));
    box.setTextFormat(Qt::PlainText);
    // QMessageBox orders its buttons by the platform's style, role by role; two buttons of one
    // role keep the order they were added in, so both are action buttons: "Cancel", "&Retry".
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::ActionRole);
    QPushButton* retry = box.addButton(QStringLiteral("&Retry"), QMessageBox::ActionRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == retry;
}

void TMainForm::CommData(TBC780XLT*, const QByteArray& line)
{
    Poll->LineHeard();
    // The line still carries the carriage return that ended it on the wire (and a line feed in
    // front when a device ends its lines with both): the log shows the text alone.
    Guarded([&] { DebugFrame->LogLine(WithoutLineEnds(line), ReceivedColour, {}); });
}

void TMainForm::CommSent(TBC780XLT*, const QByteArray& command)
{
    // A command with echo is one the user typed (or the identification's, before anything
    // polls), and its reply may run to several lines: a poll running on every page must not take
    // any of them from the log.
    if (LogsOnEveryPage()) {
        Poll->AwaitQuiet();
    }
    Guarded([&] { DebugFrame->LogLine(command, SentColour, TFontStyle::fsBold); });
}

void TMainForm::TabSheet3Show()
{
    Guarded([this] { AttachCurrentBank(); });
}

void TMainForm::BankPageControlChange()
{
    Guarded([this] { AttachCurrentBank(); });
}

void TMainForm::AttachCurrentBank()
{
    const int i = BankPageControl->currentIndex();
    // While Connect… waits for the old link to rest, nothing new starts on it; the page shown
    // then is read through the new link.
    if (i < 0 || !BankFrames[i] || !Scanner || Connecting()) {
        return;
    }
    // The frame handles a busy link itself.
    if (!BankFrames[i]->Loaded()) {
        BankFrames[i]->AttachBank(i, Scanner.get());
    } else {
        BankFrames[i]->ReadAgain();
    }
}

// A page counts as shown while it is the current page of a visible window. The new page is shown
// before the old one is hidden, so that going from one polling page to the other keeps the
// poll's rhythm.
void TMainForm::PageControl1Change(int index)
{
    const int old = ShownPage;
    ShownPage = index;
    if (WindowShown) {
        PageShown(index);
        PageHidden(old);
    }
}

void TMainForm::PageShown(int index)
{
    QWidget* page = PageControl1->widget(index);
    if (page == TabSheet2) {
        TabSheet2Show();
    } else if (page == TabSheet3) {
        TabSheet3Show();
    } else if (page == ActivitySheet) {
        ActivitySheetShow();
    }
}

void TMainForm::PageHidden(int index)
{
    QWidget* page = PageControl1->widget(index);
    if (page == TabSheet2) {
        TabSheet2Hide();
    } else if (page == ActivitySheet) {
        ActivitySheetHide();
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!Centred && !event->spontaneous()) {
        Centred = true;
        // Again at the first showing, which settles the window's size.
        CentreOnScreen();
    }
    if (!WindowShown) {
        WindowShown = true;
        ShownPage = PageControl1->currentIndex();
        PageShown(ShownPage);
        FollowEveryPageChoice();
    }
}

void TMainForm::CentreOnScreen()
{
    if (QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TMainForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimised, the window still polls: the activity log is for what was heard while nobody
    // looked.
    if (event->spontaneous() && isMinimized()) {
        return;
    }
    if (WindowShown) {
        WindowShown = false;
        PageHidden(ShownPage);
        FollowEveryPageChoice();
    }
}

int RunMainForm(TMainForm& form)
{
    try {
        form.ConnectScanner();
    } catch (const std::exception& error) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                        ExceptionText(error), QMessageBox::Ok);
        box.setObjectName(QStringLiteral("ApplicationErrorBox"));
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }
    form.show();
    QApplication::exec();
    form.ReleaseScanner();
    return 0;
}
