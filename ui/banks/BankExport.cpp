#include "ui/banks/BankExport.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "scanner/ErrorReport.h"
#include "station/CsvWriter.h"
#include "ui/banks/ChannelTexts.h"
#include "ui/common/ErrorBox.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

bool ReadInFull(const TChannelBank& bank)
{
    return std::all_of(bank.Channels.begin(), bank.Channels.end(),
                       [](const TChannelInfo& channel) { return channel.Valid; });
}

QString Letter(int bank)
{
    return QString(QLatin1Char(BankLetter(bank)));
}

// The link does not name its port; the window that owns the port does.
QString OnPort(const QWidget* window)
{
    const auto* port = window->findChild<const TComPort*>();
    return port ? QStringLiteral(" on serial port %1").arg(port->Settings().Port) : QString();
}

// "B" or "B, D and F".
QString UnknownPriorities(const std::vector<TBankExport>& banks)
{
    QStringList letters;
    for (const TBankExport& bank : banks) {
        if (!bank.Priority) {
            letters << Letter(bank.Index);
        }
    }
    if (letters.size() < 2) {
        return letters.join(QString());
    }
    const QString last = letters.takeLast();
    return letters.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

int UnreadChannels(const std::vector<TBankExport>& banks)
{
    int unread = 0;
    for (const TBankExport& bank : banks) {
        unread += int(std::count_if(bank.Bank.Channels.begin(), bank.Bank.Channels.end(),
                                    [](const TChannelInfo& channel) { return !channel.Valid; }));
    }
    return unread;
}

const QString Caption = QStringLiteral("Save Banks as CSV");

} // namespace

TBanksCsvExport::TBanksCsvExport(TBC780XLT* link, QWidget* window)
    : QObject(window), Link(link), Window(window)
{
    setObjectName(QStringLiteral("BanksCsvExport"));
}

TBanksCsvExport* TBanksCsvExport::Start(TBC780XLT* link, QWidget* page)
{
    QWidget* window = page->window();
    const QList<TBanksCsvExport*> exports =
        window->findChildren<TBanksCsvExport*>(QString(), Qt::FindDirectChildrenOnly);
    for (TBanksCsvExport* running : exports) {
        if (!running->Ending) {
            running->BringForward();
            return running;
        }
    }
    auto* exporter = new TBanksCsvExport(link, window);
    exporter->AskForFile();
    return exporter;
}

void TBanksCsvExport::AskForFile()
{
    const QString name =
        QStringLiteral("banks-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    FileDialog = new QFileDialog(Window, Caption, QDir::home().filePath(name),
                                 QStringLiteral("CSV files (*.csv);;All files (*)"));
    FileDialog->setObjectName(QStringLiteral("SaveBanksDialog"));
    FileDialog->setAcceptMode(QFileDialog::AcceptSave);
    FileDialog->setDefaultSuffix(QStringLiteral("csv"));
    FileDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(FileDialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { Guarded([&] { Save(path); }); });
    connect(FileDialog, &QDialog::rejected, this, &TBanksCsvExport::End);
    // Window-modal and not run in a loop of its own: an exchange waiting for the scanner when
    // the dialog opens goes on and ends under it.
    FileDialog->open();
}

void TBanksCsvExport::Save(const QString& path)
{
    Path = path;
    Next = 0;
    Banks.clear();
    ShowProgress();
    QueueNextBank();
}

void TBanksCsvExport::ShowProgress()
{
    ProgressDialog = new QDialog(Window);
    ProgressDialog->setObjectName(QStringLiteral("SaveBanksProgress"));
    ProgressDialog->setWindowTitle(Caption);
    ProgressLabel = new QLabel(QStringLiteral("Reading bank A\u2026"), ProgressDialog);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(ProgressDialog);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, BankCount);
    ProgressBar->setValue(0);
    ProgressBar->setFormat(QStringLiteral("%v of %m banks"));
    NoteLabel = new QLabel(
        QStringLiteral("Stop ends the export before the next bank and saves nothing. The banks "
                       "read until then are kept, so that the next save does not read them again."),
        ProgressDialog);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setTextFormat(Qt::PlainText);
    NoteLabel->setWordWrap(true);
    StopButton = new QPushButton(QStringLiteral("Stop"), ProgressDialog);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    connect(StopButton, &QPushButton::clicked, this, &TBanksCsvExport::Stop);
    // The close box and Escape stop as well.
    connect(ProgressDialog, &QDialog::rejected, this, &TBanksCsvExport::Stop);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StopButton);
    auto* layout = new QVBoxLayout(ProgressDialog);
    layout->addWidget(ProgressLabel);
    layout->addWidget(ProgressBar);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
    ProgressDialog->resize(360, ProgressDialog->sizeHint().height());
    // Not modal: the window and its other pages stay in use while the banks are read.
    ProgressDialog->show();
}

void TBanksCsvExport::BringForward()
{
    QWidget* shown =
        ProgressDialog ? static_cast<QWidget*>(ProgressDialog) : static_cast<QWidget*>(FileDialog);
    if (shown) {
        shown->raise();
        shown->activateWindow();
    }
}

void TBanksCsvExport::QueueNextBank()
{
    // Posted: a bank's job is never started from inside the one before it, so that the work that
    // other pages queued meanwhile gets its turn between two banks.
    QTimer::singleShot(0, this, [this] {
        const QPointer<TBanksCsvExport> self(this);
        Link->RunWhenIdle([self] {
            if (self) {
                self->ReadNextBank();
            }
        });
    });
}

void TBanksCsvExport::ReadNextBank()
{
    if (Stopping) {
        End();
        return;
    }
    const int bank = Next;
    ProgressLabel->setText(QStringLiteral("Reading bank %1\u2026").arg(Letter(bank)));
    const QPointer<TBanksCsvExport> self(this);
    TBankExport record;
    record.Index = bank;
    bool answered = true;
    std::optional<QString> failure;
    bool gone = false;
    Reading = true;
    try {
        // A bank that a page or an earlier export read in full costs no bank reading; its
        // priority channel is not kept by the link, so it is asked for every time.
        if (ReadInFull(Link->Banks()[bank])) {
            record.Bank = Link->Banks()[bank];
        } else {
            answered = Link->ReadBank(bank, record.Bank);
        }
        if (answered) {
            record.Priority = Link->ReadPriorityChannel(bank);
        }
    } catch (const EComPortGone&) {
        gone = true;
    } catch (const std::exception& error) {
        failure = ExceptionText(error);
    }
    if (!self) {
        return;
    }
    Reading = false;
    if (gone) {
        // The port told the user once when the device went away; a second box would say it again.
        End();
        return;
    }
    if (failure) {
        Fail(QStringLiteral("Saving the banks as CSV stopped at bank %1: %2 Nothing was saved.")
                 .arg(Letter(bank), *failure));
        return;
    }
    if (!answered) {
        Fail(QStringLiteral("Saving the banks as CSV stopped at bank %1: the scanner stopped "
                            "answering%2. Nothing was saved. Check that the scanner is switched on "
                            "and that its cable is plugged in, then save again: the banks read so "
                            "far are kept and are not read again.")
                 .arg(Letter(bank), OnPort(Window)));
        return;
    }
    Banks.push_back(record);
    Next = bank + 1;
    ProgressBar->setValue(Next);
    if (Stopping) {
        End();
    } else if (Next == BankCount) {
        Write();
    } else {
        QueueNextBank();
    }
}

void TBanksCsvExport::Stop()
{
    if (Ending) {
        return;
    }
    Stopping = true;
    if (!Reading) {
        // Waiting in the link's queue: its job will find the export gone.
        End();
        return;
    }
    ProgressLabel->setText(QStringLiteral("Stopping after bank %1\u2026").arg(Letter(Next)));
    StopButton->setEnabled(false);
}

void TBanksCsvExport::Write()
{
    try {
        WriteCsvFile(Path, BanksCsv(Banks, ToneTexts()));
    } catch (const ECsvWriteError& error) {
        Fail(ExceptionText(error));
        return;
    }
    const int unread = UnreadChannels(Banks);
    QString text = QStringLiteral("The ten banks were saved to \"%1\": %2 channels.")
                       .arg(Path, QString::number(ChannelCount));
    if (unread > 0) {
        text += QStringLiteral(" %1 of them could not be read from the scanner: they are in the "
                               "file with their number, an empty frequency and \"no\" under Read. "
                               "Save again to read them once more.")
                    .arg(unread);
    }
    const QString unknown = UnknownPriorities(Banks);
    if (!unknown.isEmpty()) {
        text += QStringLiteral(" The scanner did not say which channel is the priority channel of "
                               "bank %1: its Priority cells are empty. Save again to ask once "
                               "more.")
                    .arg(unknown);
    }
    auto* box = new QMessageBox(QMessageBox::Information, Caption, text, QMessageBox::Ok, Window);
    box->setObjectName(QStringLiteral("SaveBanksDoneBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    End();
}

void TBanksCsvExport::Fail(const QString& text)
{
    // The progress dialog goes first: a box shown while it is the active window would be its
    // child and go with it.
    End();
    ShowError(text);
}

void TBanksCsvExport::End()
{
    if (Ending) {
        return;
    }
    Ending = true;
    if (ProgressDialog) {
        // Closing the dialog would count as a Stop.
        disconnect(ProgressDialog, nullptr, this, nullptr);
        ProgressDialog->hide();
        ProgressDialog->deleteLater();
    }
    emit Ended();
    deleteLater();
}
