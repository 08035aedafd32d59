#include "ui/banks/BankUnit.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ScannerText.h"
#include "ui/banks/BankExport.h"
#include "ui/banks/BankList.h"
#include "ui/banks/ChannelTexts.h"
#include "ui/banks/ChoiceList.h"
#include "ui/banks/RowButtons.h"
#include "ui/common/Beep.h"
#include "ui/common/DesignFont.h"
#include "ui/common/ErrorBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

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

// A background and the text colour that stays readable on it, whatever the desktop's theme.
struct TColours {
    QColor Background;
    QColor Text;
};

const TColours Unfocused{{255, 255, 255}, {0, 0, 0}};

TColours Focused()
{
    const QPalette system = QGuiApplication::palette();
    return {system.color(QPalette::ToolTipBase), system.color(QPalette::ToolTipText)};
}

void SetColours(QWidget* editor, const TColours& colours)
{
    // Edit fields paint their text area in Base and its text in Text. A box draws its indicator in
    // the pair set here on its own (TRowCheck).
    const bool field = qobject_cast<QLineEdit*>(editor) || qobject_cast<QComboBox*>(editor);
    std::vector<std::pair<QPalette::ColorRole, QColor>> roles{
        {editor->backgroundRole(), colours.Background}, {editor->foregroundRole(), colours.Text}};
    if (field) {
        roles.insert(roles.end(),
                     {{QPalette::Base, colours.Background}, {QPalette::Text, colours.Text}});
    }
    QPalette palette = editor->palette();
    bool same = true;
    for (const auto& [role, colour] : roles) {
        same = same && palette.color(role) == colour;
        palette.setColor(role, colour);
    }
    if (!same) {
        editor->setPalette(palette);
    }
}

int SelectionStart(const QLineEdit* edit)
{
    // selectionStart() is -1 without a selection: then the caret is the start.
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void SaveState(TFreqTest& saved, const QLineEdit* edit)
{
    saved.SavedText = edit->text();
    saved.SavedSelStart = SelectionStart(edit);
    saved.SavedSelLength = edit->selectionLength();
}

void RestoreSelection(QLineEdit* edit, int start, int length)
{
    if (length > 0) {
        edit->setSelection(start, length);
    } else {
        edit->setCursorPosition(start);
    }
}

TEntry* EntryOfEditor(const QObject* editor)
{
    return static_cast<TEntry*>(editor->property(EntryTag).value<void*>());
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

    ReloadButton = new QPushButton(QStringLiteral("Reload from Scanner"), Panel1);
    ReloadButton->setObjectName(QStringLiteral("ReloadButton"));
    ReloadButton->setToolTip(QStringLiteral("Read this bank from the scanner again (F5)"));
    ReloadButton->setGeometry(SaveBanksButton->geometry().right() + 7, 3,
                              ReloadButton->sizeHint().width(), 24);
    connect(ReloadButton, &QPushButton::clicked, this, [this] { ReloadButtonClick(); });
    // Only the page that is shown takes the key: the others are hidden with their tabs.
    auto* reloadKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reloadKey, &QShortcut::activated, this, [this] { ReloadButtonClick(); });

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

    EditsNote = new QLabel(QStringLiteral("Changes made in the editors stay on this page: they "
                                          "are never written into the scanner."),
                           this);
    EditsNote->setObjectName(QStringLiteral("EditsNote"));
    EditsNote->setTextFormat(Qt::PlainText);
    EditsNote->setWordWrap(true);
    EditsNote->setContentsMargins(8, 3, 8, 3);
    layout->addWidget(EditsNote);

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

void TBankFrame::FillChoices(QComboBox* choices, QAbstractItemModel* texts, int index)
{
    choices->setModel(texts);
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
    auto* tone = MakeEditor<TChoiceList>(entry, 2);
    auto* delay = MakeEditor<TChoiceList>(entry, 3);
    entry.ToneCombo = tone;
    entry.DelayCombo = delay;
    entry.AttCheck = MakeEditor<TRowCheck>(entry, 4);
    entry.LockOutCheck = MakeEditor<TRowCheck>(entry, 5);
    entry.BeepCheck = MakeEditor<TRowCheck>(entry, 6);
    entry.RecCheck = MakeEditor<TRowCheck>(entry, 7);
    entry.TrunkCheck = MakeEditor<TRowCheck>(entry, 8);
    entry.PriRadio = MakeEditor<TRowRadio>(entry, 9);
    entry.Item = item;
    Entries[item] = std::move(owned);

    entry.FreqEdit->setMaxLength(FrequencyLimit);
    entry.TextEdit->setMaxLength(TextLimit);
    for (TChoiceList* choices : {tone, delay}) {
        choices->MakeEditable();
    }
    FillChoices(tone, ToneChoices(), -1);
    FillChoices(delay, DelayChoices(), DefaultDelay);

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
        ColoursDue.erase(editor);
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
    // The page's other controls that take the focus: the pass walks it through the editors, and
    // then gives it back to them as well.
    QWidget* other = QApplication::focusWidget();
    if (!other || !isAncestorOf(other) || BankList->viewport()->isAncestorOf(other)) {
        other = nullptr;
    }
    // Losing the focus takes an edit's selection.
    const int nameStart = SelectionStart(BankNameEdit);
    const int nameLength = BankNameEdit->selectionLength();
    Placing = true;
    PlaceEditors();
    if (other) {
        other->setFocus();
        if (other == BankNameEdit) {
            RestoreSelection(BankNameEdit, nameStart, nameLength);
        }
    } else {
        FocusEditor(returnTo);
    }
    Placing = false;
    ApplyFocusColours();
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
    ShowFocus(sender, true);
    if (!PlacePending) {
        ScrollRowIntoView(EntryOfEditor(sender)->Item);
    }
}

void TBankFrame::EditorExit(QWidget* sender)
{
    ShowFocus(sender, false);
}

void TBankFrame::ShowFocus(QWidget* editor, bool focused)
{
    ColoursDue[editor] = focused;
    if (!Placing && isVisible()) {
        ApplyFocusColours();
    }
}

void TBankFrame::ApplyFocusColours()
{
    for (const auto& [editor, focused] : ColoursDue) {
        SetColours(editor, focused ? Focused() : Unfocused);
    }
    ColoursDue.clear();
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
    SaveState(EntryOfEditor(sender)->FreqTest, sender);
}

void TBankFrame::FreqChange(QLineEdit* sender)
{
    TFreqTest& saved = EntryOfEditor(sender)->FreqTest;
    double value = 0;
    if (TextToFrequency(sender->text(), QLocale().decimalPoint(), value) && value >= 0 &&
        value <= MaxFrequency) {
        // A change without a key before it (a paste from the menu, a loaded text) is undone to
        // this text, not to what the editor held at its last key.
        SaveState(saved, sender);
        return;
    }
    DefaultBeep();
    // A changed text comes back through here first, so an empty saved text beeps once more; the
    // accepted restored text is then saved with the caret at its end, and the selection that
    // comes back is the one saved before.
    const TFreqTest restore = saved;
    sender->setText(restore.SavedText);
    RestoreSelection(sender, restore.SavedSelStart, restore.SavedSelLength);
    saved = restore;
}

void TBankFrame::TextKeyDown(QObject* sender, QChar& key)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (key.unicode() >= 32 && edit && edit->text().size() >= TextLimit) {
        DefaultBeep();
        key = QChar();
    }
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
        const TEntry* entry = EntryOfEditor(watched);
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
        // A wheel over a closed list scrolls the bank list, never the list's choices: rows pass
        // under the pointer as the bank list scrolls. An open list's popup takes the wheel itself.
        if (qobject_cast<QComboBox*>(watched)) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
