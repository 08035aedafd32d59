// TBankFrame's "Reload from Scanner": whether the page's editors were changed since they were
// filled, the question before such changes are lost, and the bank read again from the scanner
// through an emptied cache, its rows as a first showing finds them.

#include "ui/banks/BankUnit.h"

#include "scanner/BC780XLTUnit.h"
#include "ui/banks/ChannelTexts.h"
#include "ui/common/ErrorBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <initializer_list>

namespace {

QStringList ShownValues(const TEntry& entry)
{
    QStringList values{entry.FreqEdit->text(), entry.TextEdit->text(),
                       entry.ToneCombo->currentText(), entry.DelayCombo->currentText()};
    for (const QAbstractButton* box : std::initializer_list<const QAbstractButton*>{
             entry.AttCheck, entry.LockOutCheck, entry.BeepCheck, entry.RecCheck, entry.TrunkCheck,
             entry.PriRadio}) {
        values << (box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    return values;
}

} // namespace

void TBankFrame::EmptyRow(TEntry& entry)
{
    {
        // An emptied frequency is no change that the editor's check judges.
        const QSignalBlocker hold(entry.FreqEdit);
        entry.FreqEdit->clear();
    }
    entry.FreqTest = TFreqTest();
    entry.FreqEdit->setToolTip(QString());
    entry.TextEdit->clear();
    Choose(entry.ToneCombo, -1);
    Choose(entry.DelayCombo, DefaultDelay);
    for (QCheckBox* box :
         {entry.AttCheck, entry.LockOutCheck, entry.BeepCheck, entry.RecCheck, entry.TrunkCheck}) {
        box->setChecked(false);
    }
    // One button of a group cannot be turned off on its own.
    entry.PriRadio->setAutoExclusive(false);
    entry.PriRadio->setChecked(false);
    entry.PriRadio->setAutoExclusive(true);
    entry.Item->setToolTip(0, QString());
    entry.Unread = false;
    entry.Filled.clear();
}

void TBankFrame::NoteFilled()
{
    FilledName = BankNameEdit->text();
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        if (TEntry* entry = EntryOfRow(slot)) {
            entry->Filled = ShownValues(*entry);
        }
    }
}

bool TBankFrame::EditorsChanged() const
{
    if (BankNameEdit->text() != FilledName) {
        return true;
    }
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        const TEntry* entry = EntryOfRow(slot);
        if (entry && !entry->Filled.isEmpty() && ShownValues(*entry) != entry->Filled) {
            return true;
        }
    }
    return false;
}

void TBankFrame::ReloadButtonClick()
{
    // A page not read yet, or whose reading waits for the link, has nothing to read again.
    if (!Scanner || !Loaded() || ReadQueued()) {
        return;
    }
    if (!EditorsChanged()) {
        Reload();
        return;
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Reload from Scanner"),
        QStringLiteral("Bank %1 was changed on this page. Reloading shows what the scanner holds "
                       "instead, and the changes are lost: they are never written into the "
                       "scanner.")
            .arg(QLatin1Char(BankLetter(BankIndex))),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ReloadConfirmBox"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* reload = box->addButton(QStringLiteral("Reload"), QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, reload](QAbstractButton* button) {
        if (button == reload && !ReadQueued()) {
            Reload();
        }
    });
    box->open();
}

void TBankFrame::Reload()
{
    Guarded([this] {
        BankList->hide();
        BankNameEdit->clear();
        for (int slot = 0; slot < ChannelsPerBank; ++slot) {
            if (TEntry* entry = EntryOfRow(slot)) {
                EmptyRow(*entry);
            }
        }
        TBC780XLT* link = Scanner;
        const int bank = BankIndex;
        // Queued in one go with the reading, so that nothing comes between the two.
        link->RunWhenIdle([link, bank] { link->ForgetBank(bank); });
        QueueReading();
    });
}
