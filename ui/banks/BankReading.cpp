// TBankFrame's binding to its bank: reading the bank through the link when the page is shown,
// again when a reading was cut short, filling the rows with what the scanner sent, and the two
// commands that a page sends of its own ("Bank Active", "Activate This Frequency").

#include "ui/banks/BankUnit.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ScannerText.h"
#include "ui/banks/ChannelTexts.h"
#include "ui/common/ErrorBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {

// A change of "Bank Active" that the scanner did not take is said once: the box then shows the
// set as it stands.
void ShowScanBankChange(const TBC780XLT& link, int bank, TScanBankChange change)
{
    const QChar letter = QLatin1Char(BankLetter(bank));
    switch (change) {
    case TScanBankChange::Taken:
        return;
    case TScanBankChange::SetUnknown:
        ShowError(QStringLiteral("Bank %1 was not changed: the scanner on %2 did not say which "
                                 "banks it scans, and a change sends the whole set. Check that "
                                 "the scanner is switched on and connected, then try again.")
                      .arg(letter, link.PortName()));
        return;
    case TScanBankChange::NotTaken:
        ShowError(QStringLiteral("The scanner on %1 did not take the change: bank %2 is %3 as "
                                 "before. Check that the scanner is switched on and not in one "
                                 "of its menus, then try again.")
                      .arg(link.PortName(), letter,
                           link.ScanBanks()[bank] ? QStringLiteral("scanned")
                                                  : QStringLiteral("not scanned")));
        return;
    }
}

} // namespace

void TBankFrame::AttachBank(int bankIndex, TBC780XLT* scanner)
{
    Scanner = scanner;
    BankIndex = bankIndex;
    IsLoaded = true;
    // Uncovers "Reading Scanner..... Please Wait....", which stays until the page is read.
    BankList->hide();
    // The design's text is no name: until the scanner's comes, the field stays empty.
    BankNameEdit->clear();
    QueueReading();
}

void TBankFrame::ReadAgain()
{
    if (NeedsReading()) {
        QueueReading();
    }
}

void TBankFrame::QueueReading()
{
    ReadIsQueued = true;
    QPointer<TBankFrame> self(this);
    Scanner->RunWhenIdle([self] {
        if (self) {
            self->ReadIsQueued = false;
            self->ReadPage();
        }
    });
}

void TBankFrame::ReadPage()
{
    LastReadDone = false;
    if (!HasRows) {
        HasRows = true;
        QList<QTreeWidgetItem*> rows;
        for (int slot = 0; slot < ChannelsPerBank; ++slot) {
            rows << new QTreeWidgetItem(QStringList{QString::number(slot + 1)});
        }
        BankList->addTopLevelItems(rows);
        for (QTreeWidgetItem* row : rows) {
            BankListInsert(row);
        }
        // An active bank sends the scan-bank set once, before its reading; while the set is
        // unknown, nothing is sent.
        if (Scanner->ScanBanksKnown() && Scanner->ScanBanks()[BankIndex]) {
            const QSignalBlocker hold(ActiveCheck);
            ActiveCheck->setChecked(true);
            Scanner->WriteScanBanks(Scanner->ScanBanks());
        }
        ShowScanBanks();
    }
    LastReadDone = LoadRows();
    BankList->show();
}

void TBankFrame::ShowScanBanks()
{
    if (!Scanner) {
        return;
    }
    const bool known = Scanner->ScanBanksKnown();
    const QSignalBlocker hold(ActiveCheck);
    ActiveCheck->setChecked(known && Scanner->ScanBanks()[BankIndex]);
    ActiveCheck->setToolTip(known ? QString()
                                  : QStringLiteral("The scanner has not said which banks it "
                                                   "scans; a change asks it first."));
}

bool TBankFrame::LoadRows()
{
    TChannelBank shown;
    QByteArray priority;
    bool complete = false;
    const auto fill = [&] {
        BankNameEdit->setText(ScannerText(shown.Name));
        for (int slot = 0; slot < ChannelsPerBank; ++slot) {
            if (TEntry* entry = EntryOfRow(slot)) {
                FillRow(*entry, shown.Channels[slot], priority, complete);
            }
        }
        BankList->viewport()->update();
        NoteFilled();
    };
    try {
        // A scanner that fell silent is not asked again now: the page shows what came, and reads
        // the rest when it is shown again.
        if (Scanner->ReadBank(BankIndex, shown)) {
            // A priority that did not come marks no row, as one the scanner names none for.
            priority = Scanner->ReadPriorityChannel(BankIndex).value_or(QByteArray());
            // The second reading retries every channel that failed in the first.
            complete = Scanner->ReadBank(BankIndex, shown);
        }
    } catch (const EComPortError&) {
        // A port failure in the middle of a channel: what was read before it is shown.
        fill();
        BankList->show();
        throw;
    }
    fill();
    return complete;
}

void TBankFrame::FillRow(TEntry& entry, const TChannelInfo& channel, const QByteArray& priority,
                         bool complete)
{
    entry.Number = channel.Number;
    entry.Unread = !channel.Valid;
    if (channel.Valid) {
        // The editor refuses a frequency above its range and keeps the cell as it was.
        const QString frequency = FrequencyText(channel.Frequency);
        entry.FreqEdit->setText(frequency);
        entry.FreqEdit->setToolTip(entry.FreqEdit->text() == frequency
                                       ? QString()
                                       : RefusedFrequencyText(frequency, channel.Number));
        entry.TextEdit->setText(ScannerText(channel.Text));
        Choose(entry.ToneCombo, channel.Tone < entry.ToneCombo->count() ? channel.Tone : -1);
        entry.AttCheck->setChecked(channel.Att);
        entry.LockOutCheck->setChecked(channel.LockOut);
        entry.BeepCheck->setChecked(channel.Beep);
        entry.RecCheck->setChecked(channel.Rec);
        entry.TrunkCheck->setChecked(channel.Trunk);
        entry.Item->setToolTip(0, QString());
    } else if (complete) {
        entry.Item->setToolTip(0, QStringLiteral("Channel %1 could not be read from the scanner.")
                                      .arg(ScannerText(channel.Number)));
    } else {
        entry.Item->setToolTip(0, QStringLiteral("Channel %1 has not been read: the scanner "
                                                 "stopped answering. It is read when this page "
                                                 "is shown again.")
                                      .arg(ScannerText(channel.Number)));
    }
    if (!priority.isEmpty() && channel.Number == priority) {
        entry.PriRadio->setChecked(true);
    }
}

void TBankFrame::ActiveCheckClick()
{
    Guarded([this] {
        if (!Scanner) {
            return;
        }
        TBC780XLT* link = Scanner;
        const int bank = BankIndex;
        const bool active = ActiveCheck->isChecked();
        const QPointer<TBankFrame> self(this);
        // The box then shows the set that the scanner took (the main window shows it on every
        // page): a change that was refused or not sent puts the box back.
        link->RunWhenIdle([link, bank, active, self] {
            const auto showSet = qScopeGuard([&self] {
                if (self) {
                    self->ShowScanBanks();
                }
            });
            ShowScanBankChange(*link, bank, link->SetBankScanned(bank, active));
        });
    });
}

void TBankFrame::ActivateThisFrequency1Click()
{
    Guarded([this] {
        const QList<QTreeWidgetItem*> selected = BankList->selectedItems();
        const TEntry* entry = selected.isEmpty() ? nullptr : EntryOf(selected.first());
        if (!entry || !Scanner) {
            return;
        }
        TBC780XLT* link = Scanner;
        const QByteArray number = entry->Number;
        link->RunWhenIdle([link, number] {
            if (!link->TuneToChannel(number)) {
                ShowError(QStringLiteral("The scanner on %1 did not go to channel %2: it refused "
                                         "the command or did not answer. Check that the scanner "
                                         "is switched on and not in one of its menus, then try "
                                         "again.")
                              .arg(link->PortName(), ScannerText(number)));
            }
        });
    });
}
