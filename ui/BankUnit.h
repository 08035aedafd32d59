#pragma once

// TBankFrame: one bank page. The bank's name, "Bank Active", and its 50 channels as the rows of
// BankList, each row covered by ten in-place editors (Frequency to Pri) that are real child
// widgets of the list's viewport, so they scroll with it.
//
// The editors are laid over their cells by the placement pass: drawing a row asks for one pass
// (PlacePending folds a whole repaint into one request), which runs from the event loop after
// the drawing. A pass that moves, shows, focuses or recolours editors asks for no further pass,
// so an idle page runs none.

#include "ui/BankList.h"

#include <QByteArray>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>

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
    // The scanner gave no readable channel for this row: its editors stay empty, the row marked.
    bool Unread = false;
};

// A frequency editor's state just before the last key went down in any frequency editor.
struct TFreqTest {
    QString SavedText;
    int SavedSelStart = 0;
    int SavedSelLength = 0;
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

    // The row's editors; null for an item that is not a row of this page.
    TEntry* EntryOf(const QTreeWidgetItem* item) const;
    TEntry* EntryOfRow(int row) const;

    // Controls, by their design names.
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* BankNameEdit = nullptr;
    QCheckBox* ActiveCheck = nullptr;
    QPushButton* SaveBanksButton = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    TBankList* BankList = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ActivateThisFrequency1 = nullptr;

    bool Loaded = false;
    int BankIndex = 0;
    TBC780XLT* Scanner = nullptr;

    TFreqTest FreqTest;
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
    static void FillChoices(QComboBox* choices, const QStringList& texts, int index);
    static void WidenDropDown(QComboBox* choices);
    static void Choose(QComboBox* choices, int index);
    void ReadPage();
    void LoadRows();
    void FillRow(TEntry& entry, const TChannelInfo& channel, const QByteArray& priority);
    void PlaceEditors();
    void ScrollRowIntoView(const QTreeWidgetItem* item);

    std::map<const QTreeWidgetItem*, std::unique_ptr<TEntry>> Entries;
};
