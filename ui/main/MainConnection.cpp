// The main window's connection while the program runs: Connect… (the connection step again, with
// everything that reads through the link stopped and handed the new link), the Connection group
// on General Config, and the program's own actions: About Quillfern, Save Diagnostic Report… and
// Quit. There is no menu bar: the window keeps its design size, and each action has its button
// and its key.

#include "ui/main/MainUnit.h"

#include "scanner/ComPort.h"
#include "scanner/LineTrace.h"
#include "scanner/ScannerText.h"
#include "station/ActivityLog.h"
#include "station/HitHistory.h"
#include "station/ScannerPoll.h"
#include "ui/banks/BankExport.h"
#include "ui/banks/BankUnit.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/common/ErrorBox.h"
#include "ui/main/ConnectionBox.h"
#include "ui/main/RigServerBox.h"
#include "ui/setup/SimulatorPort.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Where the user guide is: the README, installed beside the program's own folder, or in the
// source tree of a build that was not installed.
QString GuidePlace()
{
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/doc/quillfern/README.md"));
    if (QFileInfo::exists(installed)) {
        return installed;
    }
    return QStringLiteral("README.md in Quillfern's source folder");
}

} // namespace

void TMainForm::CreateActions()
{
    const auto action = [this](const QString& name, const QKeySequence& keys,
                               void (TMainForm::*handler)()) {
        auto* created = new QAction(name, this);
        created->setShortcut(keys);
        created->setShortcutContext(Qt::WindowShortcut);
        addAction(created);
        connect(created, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return created;
    };
    // Ctrl+K belongs to the line edits (delete to the end of the line).
    ConnectAction =
        action(QStringLiteral("Connect"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
               &TMainForm::ConnectButtonClick);
    AboutAction = action(QStringLiteral("About Quillfern"), QKeySequence(Qt::Key_F1),
                         &TMainForm::AboutButtonClick);
    QuitAction = action(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                        &TMainForm::QuitButtonClick);
    // The pages: Alt and the page's number, from anywhere in the window; Ctrl+Tab inside the
    // bank pages goes from bank to bank.
    for (int page = 0; page < std::min(PageControl1->count(), 9); ++page) {
        auto* show = new QAction(PageControl1->tabText(page), this);
        show->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + page)));
        show->setShortcutContext(Qt::WindowShortcut);
        addAction(show);
        connect(show, &QAction::triggered, PageControl1,
                [this, page] { PageControl1->setCurrentIndex(page); });
        PageControl1->setTabToolTip(page, show->shortcut().toString(QKeySequence::NativeText));
    }
    connect(ConnectionBox->ConnectButton, &QPushButton::clicked, this,
            &TMainForm::ConnectButtonClick);
    connect(ConnectionBox->ReportButton, &QPushButton::clicked, this,
            &TMainForm::ReportButtonClick);
    connect(ConnectionBox->AboutButton, &QPushButton::clicked, this, &TMainForm::AboutButtonClick);
    connect(ConnectionBox->QuitButton, &QPushButton::clicked, this, &TMainForm::QuitButtonClick);
}

void TMainForm::ConnectButtonClick()
{
    if (Connecting()) {
        return;
    }
    ConnectPending = true;
    PageControl1->setEnabled(false);
    StopReaders();
    ConnectWhenIdle();
}

void TMainForm::StopReaders()
{
    // The new link may be on another scanner: a hit going on ends here, and the poll sends
    // nothing until the new link is there.
    if (Poll->Running()) {
        ActivityLog->LinkStopped(Poll->Now());
    }
    Poll->SetLink(nullptr);
    if (Scanner) {
        // The bank pages' readings and the typed commands that wait are for the old link.
        Scanner->Queue().Drop();
        ShowQueue(0);
    }
    const QList<TBanksCsvExport*> exports =
        findChildren<TBanksCsvExport*>(QString(), Qt::FindDirectChildrenOnly);
    for (TBanksCsvExport* running : exports) {
        // One that still asks for its file ends with the dialog; one that reads ends after its
        // bank.
        if (running->FileDialog && running->FileDialog->isVisible()) {
            running->FileDialog->reject();
        }
        running->Stop();
    }
}

void TMainForm::ConnectWhenIdle()
{
    // A running operation of the old link is below on the stack: the step waits until it has
    // returned, and its link is freed only then.
    if (Scanner && Scanner->Busy()) {
        Scanner->RunWhenIdle([this] { QTimer::singleShot(0, this, &TMainForm::ConnectWhenIdle); });
        return;
    }
    // A stopped export goes when the event loop gets to it; until then its posted work may still
    // reach for the link.
    if (auto* stopped = findChild<TBanksCsvExport*>(QString(), Qt::FindDirectChildrenOnly)) {
        connect(
            stopped, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &TMainForm::ConnectWhenIdle); },
            Qt::SingleShotConnection);
        return;
    }
    DetachReaders();
    Guarded([this] {
        try {
            ConnectScanner();
        } catch (...) {
            // The port could not be opened: the window goes on without a link.
            Scanner.reset();
            ShowModel({});
            ShowAnswering({});
            throw;
        }
    });
    ConnectPending = false;
    PageControl1->setEnabled(true);
    ShowConnection();
    // The bank page shown now is read through the new link.
    if (WindowShown && PageControl1->currentWidget() == TabSheet3) {
        TabSheet3Show();
    }
}

void TMainForm::DetachReaders()
{
    DebugFrame->AttachScanner(nullptr);
    Poll->SetLink(nullptr);
    RenewBankFrames();
}

void TMainForm::AttachReaders()
{
    BankFrames = Frames;
    DebugFrame->AttachScanner(Scanner.get());
    // Each hit says which scanner heard it.
    ActivityHistory->SetScanner(ScannerText(Scanner->Model().ModelName), ComPort1->Settings().Port);
    Poll->SetLink(Scanner.get());
    if (!RigServerApplied) {
        RigServerApplied = true;
        RigServerBox->Apply();
    }
    GoneSince = {};
    LostSince = {};
    ShowAnswering(Scanner->Answering());
    ShowConnection();
}

void TMainForm::ShowConnection()
{
    if (!ComPort1->Gone()) {
        GoneSince = {};
    }
    TConnectionFacts facts;
    const TComSettings& port = ComPort1->Settings();
    facts.Port = IsSimulatorPort(port.Port) ? QStringLiteral("Simulator") : port.Port;
    facts.BaudRate = port.BaudRate;
    if (Scanner && !Scanner->Model().ModelName.isEmpty()) {
        const TBC780XLT& link = *Scanner;
        facts.Model = link.Model().ModelName;
        if (!link.LostMessage().isEmpty()) {
            facts.State = TLineState::AnotherDevice;
            facts.Since = LostSince;
        } else if (ComPort1->Gone()) {
            facts.State = TLineState::PortGone;
            facts.Since = GoneSince;
        } else if (link.Answering().State == TAnswering::TState::Silent) {
            facts.State = TLineState::NotAnswering;
            facts.Since = link.Answering().LastAnswer;
        } else if (link.Answering().State == TAnswering::TState::Refusing) {
            facts.State = TLineState::Refusing;
        } else {
            facts.State = TLineState::Answering;
        }
        if (!link.SystemInfoRead()) {
            facts.NotRead << QStringLiteral("the system version figures");
        }
        if (!link.FirmwareRead()) {
            facts.NotRead << QStringLiteral("the firmware version");
        }
        if (!link.ScanBanksKnown()) {
            facts.NotRead << QStringLiteral("the scanned banks");
        }
    }
    if (Scanner) {
        facts.Exchanges = Scanner->Exchanges();
        facts.MissedReplies = Scanner->MissedReplies();
        facts.StrayLines = quint64(Scanner->DroppedLines());
    }
    ConnectionBox->Show(facts);
}

void TMainForm::PortBroken()
{
    if (ComPort1->Gone() && !GoneSince.isValid()) {
        GoneSince = QDateTime::currentDateTime();
    }
    ShowConnection();
}

void TMainForm::ScannerLost(const QString& text)
{
    LostSince = QDateTime::currentDateTime();
    // Told from inside the exchange that found it: the box opens once that has returned.
    QTimer::singleShot(0, this, [this, text] {
        ShowConnection();
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Quillfern"), text,
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("ScannerLostBox"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_QuitOnClose, false);
        QPushButton* connectAgain =
            box->addButton(QStringLiteral("Connect\u2026"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
        box->setDefaultButton(connectAgain);
        connect(connectAgain, &QPushButton::clicked, this, &TMainForm::ConnectButtonClick);
        box->open();
    });
}

void TMainForm::AboutButtonClick()
{
    auto* box = new QMessageBox(
        QMessageBox::Information, QStringLiteral("About Quillfern"),
        QStringLiteral("Quillfern %1\n"
                       "Shows and controls a BC780XLT radio scanner over its serial "
                       "line.\n\n"
                       "Built with Qt %2, running on Qt %3.\n"
                       "Licence: MIT.\n\n"
                       "User guide: %4")
            .arg(QStringLiteral(QUILLFERN_VERSION), QStringLiteral(QT_VERSION_STR),
                 QString::fromLatin1(qVersion()), GuidePlace()),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal without a loop of its own: an exchange that waits goes on under it.
    box->open();
}

void TMainForm::ReportButtonClick()
{
    const QString name =
        QStringLiteral("quillfern-report-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    auto* dialog =
        new QFileDialog(this, QStringLiteral("Save Diagnostic Report"), QDir::home().filePath(name),
                        QStringLiteral("Text files (*.txt);;All files (*)"));
    dialog->setObjectName(QStringLiteral("ReportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        Guarded([&] {
            // The port's settings as they stand, with the trace's last events.
            WriteDiagnosticReport(path, ComPort1->Settings());
            auto* box = new QMessageBox(
                QMessageBox::Information, QStringLiteral("Save Diagnostic Report"),
                QStringLiteral("The diagnostic report was saved to \"%1\". It holds the last "
                               "events of the serial line, the versions and the port's settings; "
                               "attach it to a fault report.")
                    .arg(path),
                QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("ReportSavedBox"));
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    });
    // Window-modal without a loop of its own: the poll goes on under it.
    dialog->open();
}

void TMainForm::QuitButtonClick()
{
    close();
}
