#pragma once

// TBankFrame: one bank page. The bank's name, "Bank Active", and its 50 channels as the rows of
// BankList, each row covered by ten in-place editors (Frequency to Pri) that are real child
// widgets of the list's viewport, so they scroll with it.
//
// The editors are laid over their cells by the placement pass: drawing a row asks for one pass
// (PlacePending folds a whole repaint into one request), which runs from the event loop after
// the drawing. A pass that moves, shows, focuses or recolours editors asks for no further pass,
// so an idle page runs none.

#include "ui/banks/BankList.h"

#include <QByteArray>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TBC780XLT;
struct TChannelInfo;

inline constexpr int EditorCount = 10;

// What a refused change of a frequency editor goes back to: the editor's state just before its
// last key went down, or after its last accepted change, whichever came later.
struct TFreqTest {
    QString SavedText;
    int SavedSelStart = 0;
    int SavedSelLength = 0;
};

// The ten in-place editors of one bank-list row, in column order (Frequency to Pri).
struct TEntry {
    QLineEdit* FreqEdit = nullptr;
    QLineEdit* TextEdit = nullptr;
    QComboBox* ToneCombo = nullptr;
    QComboBox* DelayCombo = nullptr;
    QCheckBox* AttCheck = nullptr;
    QCheckBox* LockOutCheck = nullptr;
    QCheckBox* BeepCheck = nullptr;
    QCheckBox* RecCheck = nullptr;
    QCheckBox* TrunkCheck = nullptr;
    QRadioButton* PriRadio = nullptr;
    QTreeWidgetItem* Item = nullptr;
    QByteArray Number;
    std::array<QWidget*, EditorCount> Editors{};
    // FreqEdit's own, so that a refused change never brings back another row's text.
    TFreqTest FreqTest;
    // The scanner gave no readable channel for this row: its editors stay empty, the row marked.
    bool Unread = false;
    // What the editors showed when the row was last filled from the scanner.
    QStringList Filled;
};

class TBankFrame : public QFrame {
    Q_OBJECT

public:
    explicit TBankFrame(QWidget* parent = nullptr);
    ~TBankFrame() override;
    TBankFrame(const TBankFrame&) = delete;
    TBankFrame& operator=(const TBankFrame&) = delete;

    // Binds the frame to its bank and the link, makes the rows and reads the bank. Once per frame.
    // While the link is busy the page counts as loaded at once and is read when the link is idle.
    void AttachBank(int bankIndex, TBC780XLT* scanner);
    // A reading cut short (the scanner fell silent, or the port failed) leaves the page to be
    // read again: the main window calls this when the page is shown again.
    bool NeedsReading() const { return Loaded() && !ReadDone() && !ReadQueued(); }
    void ReadAgain();
    // "Reload from Scanner" (the button and F5): empties the bank in the link's cache and reads
    // it as a first showing does, without the scan-bank set. Asks first when an editor or the
    // bank name was changed on the page since it was filled.
    void ReloadButtonClick();
    bool EditorsChanged() const;
    // "Bank Active" shows the link's scan-bank set as it stands (a refused change puts it back).
    void ShowScanBanks();

    // The row's editors; null for an item that is not a row of this page.
    TEntry* EntryOf(const QTreeWidgetItem* item) const;
    TEntry* EntryOfRow(int row) const;

    // Controls, by their design names.
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* BankNameEdit = nullptr;
    QCheckBox* ActiveCheck = nullptr;
    QPushButton* SaveBanksButton = nullptr;
    QPushButton* ReloadButton = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    TBankList* BankList = nullptr;
    // Says that what is changed in the editors stays on the page.
    QLabel* EditsNote = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ActivateThisFrequency1 = nullptr;

    // Attached to its bank (and read, or queued to be): set once, by AttachBank.
    bool Loaded() const { return IsLoaded; }
    // The last reading ran to its end.
    bool ReadDone() const { return LastReadDone; }
    bool ReadQueued() const { return ReadIsQueued; }
    // The 50 rows exist: made by the first reading.
    bool RowsMade() const { return HasRows; }
    int BankIndex = 0;
    TBC780XLT* Scanner = nullptr;

    bool PlacePending = false;
    QPointer<QWidget> FocusedEditor;

    // Row life: every row added to BankList goes through BankListInsert, every row taken out
    // through BankListDeletion.
    void BankListInsert(QTreeWidgetItem* item);
    void BankListDeletion(QTreeWidgetItem* item);
    // A row is being drawn: asks for one placement pass.
    void BankListAdvancedCustomDrawItem(QTreeWidgetItem* item);
    // The placement pass, when one is pending.
    void FrameMouseDown();

    void TextKeyDown(QObject* sender, QChar& key);
    void FreqKeyDown(QLineEdit* sender);
    void FreqChange(QLineEdit* sender);
    void EditorEnter(QWidget* sender);
    void EditorExit(QWidget* sender);
    void FocusEditor(QWidget* editor);

    void ActiveCheckClick();
    void ActivateThisFrequency1Click();

signals:
    // A placement pass has laid the editors over their cells.
    void EditorsPlaced();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    template <typename T> T* MakeEditor(TEntry& entry, int column);
    static void FillChoices(QComboBox* choices, QAbstractItemModel* texts, int index);
    static void Choose(QComboBox* choices, int index);
    void QueueReading();
    void ReadPage();
    bool LoadRows();
    // A channel not read is marked; `complete` says whether the reading reached it at all.
    void FillRow(TEntry& entry, const TChannelInfo& channel, const QByteArray& priority,
                 bool complete);
    void PlaceEditors();
    // What the editors show now, and when they were filled from the scanner.
    void NoteFilled();
    void Reload();
    // The row as it was made, before any reading: what a new reading does not set stays so.
    void EmptyRow(TEntry& entry);
    // The focus or unfocused colours for the editor: at once, or once the pass that runs has
    // ended, or, while the page is hidden, once it is shown again.
    void ShowFocus(QWidget* editor, bool focused);
    void ApplyFocusColours();
    void ScrollRowIntoView(const QTreeWidgetItem* item);

    bool IsLoaded = false;
    bool LastReadDone = false;
    bool ReadIsQueued = false;
    bool HasRows = false;
    std::map<const QTreeWidgetItem*, std::unique_ptr<TEntry>> Entries;
    // Each new palette of an editor is a new entry in the style's cache of painted controls,
    // which keeps its keys. A pass enters and leaves every shown editor, and a tab switch takes
    // the focus from an editor and gives it back: only the colours that an editor is left with
    // are applied. Every editor entered or left meanwhile, and whether it had the focus last.
    std::map<QWidget*, bool> ColoursDue;
    bool Placing = false;
    QString FilledName;
};
