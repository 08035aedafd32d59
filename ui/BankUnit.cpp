#include "ui/BankUnit.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ScannerText.h"
#include "ui/BankExport.h"
#include "ui/BankList.h"
#include "ui/Beep.h"
#include "ui/ChannelTexts.h"
#include "ui/DesignFont.h"
#include "ui/ErrorBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int FontHeight = 11;
// One pixel short of the row, so that a line of every row stays uncovered: Qt does not draw a
// list area that opaque editors cover entirely, and a change that draws no row (a column
// dragged where editors cover all that shows right of it) would ask for no pass.
constexpr int EditorHeight = TBankList::RowHeight - 1;
constexpr int EditorIndent = 2;
constexpr int InitialEditorWidth = 10;
// Rows whose top lies above this (in the list's coordinates) are under the header or gone.
constexpr int FirstShownRowTop = 12;
constexpr int TextLimit = 16;
constexpr int FrequencyLimit = 9;
constexpr double MaxFrequency = 1300.0;
constexpr int DefaultDelay = 2;
constexpr char EntryTag[] = "TEntry";

struct TColumn {
    const char* Caption;
    int Width;
};

constexpr std::array<TColumn, EditorCount + 1> Columns{{
    {"Ch", 30},
    {"Frequency", 70},
    {"Text", 110},
    {"Tone", 80},
    {"Delay", 60},
    {"Att", 40},
    {"L/O", 40},
    {"Beep", 40},
    {"Rec", 40},
    {"Trunk", 40},
    {"Pri", 35},
}};

const QColor Unfocused{255, 255, 255};

void SetBackground(QWidget* editor, const QColor& colour)
{
    QPalette palette = editor->palette();
    const bool field = qobject_cast<QLineEdit*>(editor) || qobject_cast<QComboBox*>(editor);
    if (palette.color(editor->backgroundRole()) == colour &&
        (!field || palette.color(QPalette::Base) == colour)) {
        return;
    }
    palette.setColor(editor->backgroundRole(), colour);
    if (field) {
        // Edit fields paint their text area in Base.
        palette.setColor(QPalette::Base, colour);
    }
    editor->setPalette(palette);
}

void RestoreSelection(QLineEdit* edit, int start, int length)
{
    if (length > 0) {
        edit->setSelection(start, length);
    } else {
        edit->setCursorPosition(start);
    }
}

// Sends the whole set of scanned banks with this bank's flag changed; the other nine as the link
// holds them now.
void WriteScanBank(TBC780XLT& link, int bank, bool active)
{
    TScanBankFlags flags = link.ScanBanks;
    flags[bank] = active;
    link.WriteScanBanks(flags);
}

} // namespace

TBankFrame::TBankFrame(QWidget* parent) : QFrame(parent)
{
    resize(688, 376);
    setFont(DesignFont(FontHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(30);
    layout->addWidget(Panel1);

    Label1 = new QLabel(QStringLiteral("Bank Name"), Panel1);
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(8, 8);

    BankNameEdit = new QLineEdit(QStringLiteral("BankNameEdit"), Panel1);
    BankNameEdit->setObjectName(QStringLiteral("BankNameEdit"));
    BankNameEdit->setGeometry(72, 4, 121, BankNameEdit->sizeHint().height());
    // A typed name stays on the page like every other edited value: leaving the edit sends and
    // reads nothing.
    BankNameEdit->installEventFilter(this);

    ActiveCheck = new QCheckBox(QStringLiteral("Bank Active"), Panel1);
    ActiveCheck->setObjectName(QStringLiteral("ActiveCheck"));
    ActiveCheck->setGeometry(232, 6, 97, ActiveCheck->sizeHint().height());
    // Every change of the box's state, by mouse or by keyboard.
    connect(ActiveCheck, &QCheckBox::toggled, this, [this] { ActiveCheckClick(); });

    SaveBanksButton = new QPushButton(QStringLiteral("Save Banks as CSV\u2026"), Panel1);
    SaveBanksButton->setObjectName(QStringLiteral("SaveBanksButton"));
    SaveBanksButton->setGeometry(344, 3, SaveBanksButton->sizeHint().width(), 24);
    connect(SaveBanksButton, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            if (Scanner) {
                TBanksCsvExport::Start(Scanner, this);
            }
        });
    });

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    layout->addWidget(Panel2, 1);
    auto* listLayout = new QVBoxLayout(Panel2);
    listLayout->setContentsMargins(0, 0, 0, 0);

    Label2 = new QLabel(QStringLiteral("Reading Scanner..... Please Wait...."), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->move(8, 16);
    Label2->adjustSize();

    BankList = new TBankList(Panel2);
    BankList->setObjectName(QStringLiteral("BankList"));
    listLayout->addWidget(BankList);
    BankList->OnAdvancedCustomDrawItem = [this](QTreeWidgetItem* item) {
        BankListAdvancedCustomDrawItem(item);
    };
    BankList->RowUnread = [this](const QTreeWidgetItem* item) {
        const TEntry* entry = EntryOf(item);
        return entry && entry->Unread;
    };

    QStringList captions;
    for (const TColumn& column : Columns) {
        captions << QString::fromLatin1(column.Caption);
    }
    BankList->setHeaderLabels(captions);
    QHeaderView* header = BankList->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(1);
    for (int column = 0; column < int(Columns.size()); ++column) {
        header->resizeSection(column, Columns[column].Width);
    }

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    ActivateThisFrequency1 = PopupMenu->addAction(QStringLiteral("Activate This Frequency"));
    ActivateThisFrequency1->setObjectName(QStringLiteral("ActivateThisFrequency1"));
    connect(ActivateThisFrequency1, &QAction::triggered, this,
            [this] { ActivateThisFrequency1Click(); });
    BankList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BankList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(BankList->viewport()->mapToGlobal(at)); });
}

TBankFrame::~TBankFrame()
{
    for (int row = BankList->topLevelItemCount() - 1; row >= 0; --row) {
        BankListDeletion(BankList->topLevelItem(row));
    }
}

TEntry* TBankFrame::EntryOf(const QTreeWidgetItem* item) const
{
    const auto found = Entries.find(item);
    return found == Entries.end() ? nullptr : found->second.get();
}

TEntry* TBankFrame::EntryOfRow(int row) const
{
    return EntryOf(BankList->topLevelItem(row));
}

void TBankFrame::AttachBank(int bankIndex, TBC780XLT* scanner)
{
    Scanner = scanner;
    BankIndex = bankIndex;
    Loaded = true;
    // Uncovers "Reading Scanner..... Please Wait....", which stays until the page is read.
    BankList->hide();
    QPointer<TBankFrame> self(this);
    Scanner->RunWhenIdle([self] {
        if (self) {
            Guarded([&] { self->ReadPage(); });
        }
    });
}

void TBankFrame::ReadPage()
{
    QList<QTreeWidgetItem*> rows;
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        rows << new QTreeWidgetItem(QStringList{QString::number(slot + 1)});
    }
    BankList->addTopLevelItems(rows);
    for (QTreeWidgetItem* row : rows) {
        BankListInsert(row);
    }

    const bool active = Scanner->ScanBanks[BankIndex];
    if (ActiveCheck->isChecked() != active) {
        // Set with the click handler held off and written here, so that a failure of the write
        // ends the reading of the page like a failure of the reading itself.
        const QSignalBlocker hold(ActiveCheck);
        ActiveCheck->setChecked(active);
        WriteScanBank(*Scanner, BankIndex, active);
    }
    LoadRows();
    BankList->show();
}

void TBankFrame::LoadRows()
{
    TChannelBank first;
    Scanner->ReadBank(BankIndex, first);
    const QByteArray priority = Scanner->ReadPriorityChannel(BankIndex);
    // The second reading retries every channel that failed in the first.
    TChannelBank second;
    Scanner->ReadBank(BankIndex, second);
    BankNameEdit->setText(ScannerText(second.Name));
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        if (TEntry* entry = EntryOfRow(slot)) {
            FillRow(*entry, second.Channels[slot], priority);
        }
    }
}

void TBankFrame::FillRow(TEntry& entry, const TChannelInfo& channel, const QByteArray& priority)
{
    entry.Number = channel.Number;
    entry.Unread = !channel.Valid;
    if (channel.Valid) {
        entry.FreqEdit->setText(FrequencyText(channel.Frequency));
        entry.TextEdit->setText(ScannerText(channel.Text));
        Choose(entry.ToneCombo, channel.Tone < entry.ToneCombo->count() ? channel.Tone : -1);
        entry.AttCheck->setChecked(channel.Att);
        entry.LockOutCheck->setChecked(channel.LockOut);
        entry.BeepCheck->setChecked(channel.Beep);
        entry.RecCheck->setChecked(channel.Rec);
        entry.TrunkCheck->setChecked(channel.Trunk);
    } else {
        entry.Item->setToolTip(0, QStringLiteral("Channel %1 could not be read from the scanner.")
                                      .arg(ScannerText(channel.Number)));
    }
    if (!priority.isEmpty() && channel.Number == priority) {
        entry.PriRadio->setChecked(true);
    }
}

template <typename T> T* TBankFrame::MakeEditor(TEntry& entry, int column)
{
    auto* editor = new T(BankList->viewport());
    // Explicitly hidden, so that showing the list does not show it before a pass has placed it.
    editor->setVisible(false);
    editor->resize(InitialEditorWidth, EditorHeight);
    // Opaque, so that repainting an editor (focus, colour, caret) does not redraw the rows.
    editor->setAutoFillBackground(true);
    editor->setProperty(EntryTag, QVariant::fromValue(static_cast<void*>(&entry)));
    entry.Editors[column] = editor;
    editor->installEventFilter(this);
    return editor;
}

void TBankFrame::WidenDropDown(QComboBox* choices)
{
    // The cell is narrow; the open list shows every choice in full.
    const QFontMetrics metrics(choices->view()->font());
    int widest = 0;
    for (int i = 0; i < choices->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(choices->itemText(i)));
    }
    const int scrollBar = choices->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    choices->view()->setMinimumWidth(widest + scrollBar + 4 * metrics.averageCharWidth());
}

void TBankFrame::FillChoices(QComboBox* choices, const QStringList& texts, int index)
{
    choices->addItems(texts);
    Choose(choices, index);
}

void TBankFrame::Choose(QComboBox* choices, int index)
{
    choices->setCurrentIndex(index);
    // The caret to the front, so that a text wider than the box shows its beginning.
    choices->lineEdit()->setCursorPosition(0);
}

void TBankFrame::BankListInsert(QTreeWidgetItem* item)
{
    auto owned = std::make_unique<TEntry>();
    TEntry& entry = *owned;
    entry.FreqEdit = MakeEditor<QLineEdit>(entry, 0);
    entry.TextEdit = MakeEditor<QLineEdit>(entry, 1);
    entry.ToneCombo = MakeEditor<QComboBox>(entry, 2);
    entry.DelayCombo = MakeEditor<QComboBox>(entry, 3);
    entry.AttCheck = MakeEditor<QCheckBox>(entry, 4);
    entry.LockOutCheck = MakeEditor<QCheckBox>(entry, 5);
    entry.BeepCheck = MakeEditor<QCheckBox>(entry, 6);
    entry.RecCheck = MakeEditor<QCheckBox>(entry, 7);
    entry.TrunkCheck = MakeEditor<QCheckBox>(entry, 8);
    entry.PriRadio = MakeEditor<QRadioButton>(entry, 9);
    entry.Item = item;
    Entries[item] = std::move(owned);

    entry.FreqEdit->setMaxLength(FrequencyLimit);
    entry.TextEdit->setMaxLength(TextLimit);
    for (QComboBox* choices : {entry.ToneCombo, entry.DelayCombo}) {
        choices->setEditable(true);
        // Typed text stays in the box; Enter must not add it as a choice.
        choices->setInsertPolicy(QComboBox::NoInsert);
    }
    entry.ToneCombo->addItems(ToneTexts());
    entry.ToneCombo->setCurrentIndex(-1);
    FillChoices(entry.DelayCombo, DelayTexts(), DefaultDelay);
    for (QComboBox* choices : {entry.ToneCombo, entry.DelayCombo}) {
        WidenDropDown(choices);
    }

    QLineEdit* freq = entry.FreqEdit;
    connect(freq, &QLineEdit::textChanged, this,
            [this, freq] { Guarded([&] { FreqChange(freq); }); });
    // Tab stops at a Pri button only while it is checked; a click still focuses it.
    QRadioButton* pri = entry.PriRadio;
    pri->setFocusPolicy(Qt::ClickFocus);
    connect(pri, &QRadioButton::toggled, this, [pri](bool checked) {
        pri->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    });
}

void TBankFrame::BankListDeletion(QTreeWidgetItem* item)
{
    const auto found = Entries.find(item);
    if (found == Entries.end()) {
        return;
    }
    for (QWidget* editor : found->second->Editors) {
        editor->removeEventFilter(this);
        delete editor;
    }
    Entries.erase(found);
}

void TBankFrame::BankListAdvancedCustomDrawItem(QTreeWidgetItem*)
{
    if (PlacePending) {
        return;
    }
    PlacePending = true;
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { FrameMouseDown(); }); }, Qt::QueuedConnection);
}

void TBankFrame::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    Guarded([this] { FrameMouseDown(); });
}

void TBankFrame::FrameMouseDown()
{
    if (!PlacePending) {
        return;
    }
    QWidget* returnTo = FocusedEditor;
    PlaceEditors();
    FocusEditor(returnTo);
    PlacePending = false;
    emit EditorsPlaced();
}

void TBankFrame::PlaceEditors()
{
    QWidget* viewport = BankList->viewport();
    // Row positions are the viewport's; the rules below are in the list's own coordinates.
    const QPoint origin = viewport->mapTo(BankList, QPoint(0, 0));
    QRegion exposed;
    if (BankList->hasFocus()) {
        // The list repaints itself when the pass takes the focus from it.
        exposed += viewport->rect();
    }
    for (int row = 0; row < BankList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = BankList->topLevelItem(row);
        TEntry* entry = EntryOf(item);
        if (!entry) {
            continue;
        }
        const QRect cell = BankList->visualRect(BankList->indexFromItem(item, 0));
        const int top = cell.top() + origin.y();
        const bool shown = top >= FirstShownRowTop && top <= BankList->height();
        int x = BankList->columnWidth(0) + cell.left() + origin.x() - EditorIndent;
        for (int column = 0; column < EditorCount; ++column) {
            QWidget* editor = entry->Editors[column];
            const int width = BankList->columnWidth(column + 1);
            const QRect place(x - origin.x(), top - 1 - origin.y(), width, EditorHeight);
            if (!editor->isHidden() && (!shown || editor->geometry() != place)) {
                exposed += editor->geometry();
            }
            editor->setGeometry(place);
            editor->setVisible(shown);
            FocusEditor(editor);
            x += width;
        }
    }
    BankList->PassUncovered(exposed);
}

void TBankFrame::FocusEditor(QWidget* editor)
{
    if (editor && editor->isVisible() && !qobject_cast<QRadioButton*>(editor)) {
        editor->setFocus();
    }
}

void TBankFrame::EditorEnter(QWidget* sender)
{
    FocusedEditor = sender;
    SetBackground(sender, QGuiApplication::palette().color(QPalette::ToolTipBase));
    if (!PlacePending) {
        const auto* entry = static_cast<const TEntry*>(sender->property(EntryTag).value<void*>());
        ScrollRowIntoView(entry->Item);
    }
}

void TBankFrame::EditorExit(QWidget* sender)
{
    SetBackground(sender, Unfocused);
}

void TBankFrame::ScrollRowIntoView(const QTreeWidgetItem* item)
{
    const QRect row = BankList->visualRect(BankList->indexFromItem(item, 0));
    const int height = BankList->viewport()->height();
    QScrollBar* bar = BankList->verticalScrollBar();
    if (row.top() < 0) {
        bar->setValue(bar->value() + row.top());
    } else if (row.bottom() >= height) {
        bar->setValue(bar->value() + row.bottom() - height + 1);
    }
}

void TBankFrame::FreqKeyDown(QLineEdit* sender)
{
    FreqTest.SavedText = sender->text();
    // selectionStart() is -1 without a selection: then the caret is the start.
    FreqTest.SavedSelStart =
        sender->hasSelectedText() ? sender->selectionStart() : sender->cursorPosition();
    FreqTest.SavedSelLength = sender->selectionLength();
}

void TBankFrame::FreqChange(QLineEdit* sender)
{
    double value = 0;
    if (TextToFrequency(sender->text(), QLocale().decimalPoint(), value) && value >= 0 &&
        value <= MaxFrequency) {
        return;
    }
    DefaultBeep();
    // A changed text comes back through here first, so an empty saved text beeps once more.
    sender->setText(FreqTest.SavedText);
    RestoreSelection(sender, FreqTest.SavedSelStart, FreqTest.SavedSelLength);
}

void TBankFrame::TextKeyDown(QObject* sender, QChar& key)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (key.unicode() >= 32 && edit && edit->text().size() >= TextLimit) {
        DefaultBeep();
        key = QChar();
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
        const QPointer<QCheckBox> box(ActiveCheck);
        link->RunWhenIdle([link, bank, active, box] {
            Guarded([&] {
                WriteScanBank(*link, bank, active);
                // A click queued before its page was read runs after the reading has set the box
                // from the scanner: the box shows again what the scanner was sent last.
                if (box) {
                    const QSignalBlocker hold(box.data());
                    box->setChecked(active);
                }
            });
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
        link->RunWhenIdle([link, number] { Guarded([&] { link->TuneToChannel(number); }); });
    });
}

bool TBankFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched != BankNameEdit) {
            Guarded([&] { EditorEnter(static_cast<QWidget*>(watched)); });
        }
        break;
    case QEvent::FocusOut:
        if (watched != BankNameEdit) {
            Guarded([&] { EditorExit(static_cast<QWidget*>(watched)); });
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto* entry = static_cast<const TEntry*>(watched->property(EntryTag).value<void*>());
        if (entry && watched == entry->FreqEdit) {
            Guarded([&] { FreqKeyDown(entry->FreqEdit); });
        } else if ((entry && watched == entry->TextEdit) || watched == BankNameEdit) {
            // Only typed characters: Delete has a text of its own and a Control or
            // Control+Shift key a letter (clipboard shortcuts), but neither types anything. As in
            // QLineEdit, Control+Alt does type: it is AltGr on Windows.
            const QString typed = key->text();
            const Qt::KeyboardModifiers held = key->modifiers();
            const bool shortcut =
                held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier);
            if (!typed.isEmpty() && typed.at(0) != QChar(0x7f) && !shortcut) {
                QChar character = typed.at(0);
                Guarded([&] { TextKeyDown(watched, character); });
                if (character.isNull()) {
                    return true;
                }
            }
        }
        break;
    }
    case QEvent::Wheel:
        // A wheel over a box that is not being edited scrolls the list, not the box's choices.
        if (auto* choices = qobject_cast<QComboBox*>(watched); choices && !choices->hasFocus()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
