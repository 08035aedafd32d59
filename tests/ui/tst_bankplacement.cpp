// The placement pass of a bank page: where the editors go, which are shown, where the focus ends
// and how often a pass runs. No scanner: the rows are added as a page adds them.

#include "BankRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include <functional>
#include <limits>
#include <map>
#include <utility>

namespace {

// Counts the paints and layouts of every widget of the program: a page that was shown or hidden
// settles its whole window, and the list's repaint may follow from another widget's layout.
class TPaintCounter : public QObject {
public:
    TPaintCounter() { qApp->installEventFilter(this); }
    ~TPaintCounter() override { qApp->removeEventFilter(this); }
    TPaintCounter(const TPaintCounter&) = delete;
    TPaintCounter& operator=(const TPaintCounter&) = delete;
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::LayoutRequest:
            ++Count;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// An event posted behind every other one: Qt handles posted events by priority, and repaints and
// layouts are posted at a low one.
class TFence : public QObject {
public:
    [[nodiscard]] bool Pass()
    {
        Passed = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User),
                                    std::numeric_limits<int>::min());
        return QTest::qWaitFor([this] { return Passed; });
    }

protected:
    void customEvent(QEvent*) override { Passed = true; }

private:
    bool Passed = false;
};

// Every editor of every row where the pass puts it: two pixels left of its column, as wide as
// the column, one pixel above the row; shown when the row's top (in the list's coordinates) is
// at least 12 and at most the list's height.
QString Misplaced(const TBankFrame* frame)
{
    QTreeWidget* list = frame->BankList;
    const QPoint origin = list->viewport()->mapTo(list, QPoint(0, 0));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const TEntry* entry = frame->EntryOfRow(row);
        const QRect cell = list->visualRect(list->indexFromItem(entry->Item, 0));
        const int top = cell.top() + origin.y();
        const bool shown = top >= 12 && top <= list->height();
        int x = list->columnWidth(0) + cell.left() + origin.x() - 2;
        for (int i = 0; i < EditorCount; ++i) {
            const QWidget* editor = entry->Editors[std::size_t(i)];
            const QRect place = editor->geometry().translated(origin);
            if (place.left() != x || place.width() != list->columnWidth(i + 1) ||
                place.top() != top - 1 || editor->isHidden() == shown) {
                return QStringLiteral("row %1 editor %2 at %3,%4 width %5 hidden %6")
                    .arg(row)
                    .arg(i)
                    .arg(place.left())
                    .arg(place.top())
                    .arg(place.width())
                    .arg(editor->isHidden());
            }
            x += list->columnWidth(i + 1);
        }
    }
    return {};
}

int LowestShownRow(const TBankFrame* frame)
{
    int lowest = -1;
    for (int row = 0; row < ChannelsPerBank; ++row) {
        if (!frame->EntryOfRow(row)->FreqEdit->isHidden()) {
            lowest = row;
        }
    }
    return lowest;
}

QColor Background(const QWidget* editor)
{
    return editor->palette().color(editor->backgroundRole());
}

QColor Highlight()
{
    return QGuiApplication::palette().color(QPalette::ToolTipBase);
}

// A page with its 50 rows in an active window, after its first pass.
struct TPlacedPage {
    explicit TPlacedPage(int pages = 1)
        : Window(pages), Spy(Window.Frame(), &TBankFrame::EditorsPlaced)
    {
        Page = Window.Frame();
        Ready = Window.ShowActive();
        AddRows(Page);
        Ready = Ready && Spy.wait();
    }

    // Scrolls to this many pixels from the top and waits for the pass that follows.
    [[nodiscard]] bool ScrollTo(int offset)
    {
        Spy.clear();
        Page->BankList->verticalScrollBar()->setValue(offset);
        return Spy.wait();
    }

    // Runs the event loop until a few rounds of it in a row bring no paint, no layout and no
    // pass: then every repaint that a change caused has been painted, and every pass that such a
    // repaint asked for has run.
    [[nodiscard]] bool Settle()
    {
        constexpr int quietRoundsNeeded = 3;
        TFence fence;
        int quiet = 0;
        for (int round = 0; round < 500 && quiet < quietRoundsNeeded; ++round) {
            const int paints = Paints.Count;
            const qsizetype passes = Spy.count();
            if (!fence.Pass()) {
                return false;
            }
            const bool still =
                paints == Paints.Count && passes == Spy.count() && !Page->PlacePending;
            quiet = still ? quiet + 1 : 0;
        }
        return quiet >= quietRoundsNeeded;
    }

    TPageWindow Window;
    TBankFrame* Page = nullptr;
    QSignalSpy Spy;
    TPaintCounter Paints;
    bool Ready = false;
};

using TChange = std::function<void(TPlacedPage&)>;

} // namespace

Q_DECLARE_METATYPE(TChange)

class TestBankPlacement : public QObject {
    Q_OBJECT

private slots:
    void firstPass_placesEveryEditor_focusEndsOnLowestShownTrunk();
    void rowTop_belowTwelveHidden_atTheListsBottomEdgeShown();
    void pass_returnsFocusToShownEditor_elseLeavesItOnTheLastFocused();
    void enteringPartlyShownRow_scrollsItFullyIntoView_data();
    void enteringPartlyShownRow_scrollsItFullyIntoView();
    void idlePage_runsNoPass();
    void oneChange_runsOnePass_editorsFollow_data();
    void oneChange_runsOnePass_editorsFollow();
    void pass_givesFocusBackToThePagesOtherControls_data();
    void pass_givesFocusBackToThePagesOtherControls();
    void pageShownAgain_keepsThePaletteOfEveryEditor();
    void wheelOverRowEditor_scrollsTheListNeverTheEditor_data();
    void wheelOverRowEditor_scrollsTheListNeverTheEditor();
};

void TestBankPlacement::firstPass_placesEveryEditor_focusEndsOnLowestShownTrunk()
{
    TPlacedPage page;
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;

    QCOMPARE(Misplaced(frame), QString());
    QVERIFY(!frame->PlacePending);
    const int lowest = LowestShownRow(frame);
    QVERIFY(lowest > 10);
    QVERIFY(!frame->EntryOfRow(lowest + 1)->FreqEdit->isVisible());
    const TEntry* last = frame->EntryOfRow(lowest);
    QCOMPARE(QApplication::focusWidget(), last->TrunkCheck);
    QCOMPARE(frame->FocusedEditor.data(), last->TrunkCheck);

    // Every shown editor but the Pri buttons was entered and left once; the last one holds the
    // focus; the rows never shown were never entered.
    for (int row = 0; row < ChannelsPerBank; ++row) {
        const TEntry* entry = frame->EntryOfRow(row);
        for (QWidget* editor : entry->Editors) {
            if (editor == entry->PriRadio || editor->isHidden()) {
                QVERIFY2(!editor->testAttribute(Qt::WA_SetPalette),
                         qPrintable(QString::number(row)));
            } else if (editor == last->TrunkCheck) {
                QCOMPARE(Background(editor), Highlight());
            } else {
                QCOMPARE(Background(editor), QColor(Qt::white));
            }
        }
    }
}

void TestBankPlacement::rowTop_belowTwelveHidden_atTheListsBottomEdgeShown()
{
    TPlacedPage page;
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;
    const int header = HeaderHeight(frame);

    QVERIFY(page.ScrollTo(header + 19 - 11));
    QCOMPARE(RowTop(frame, 1), 11);
    QCOMPARE(Misplaced(frame), QString());
    for (QWidget* editor : frame->EntryOfRow(1)->Editors) {
        QVERIFY(editor->isHidden());
    }
    QVERIFY(frame->EntryOfRow(2)->FreqEdit->isVisible());

    QVERIFY(page.ScrollTo(header + 19 - 12));
    QCOMPARE(RowTop(frame, 1), 12);
    QCOMPARE(Misplaced(frame), QString());
    QVERIFY(frame->EntryOfRow(1)->FreqEdit->isVisible());

    const int height = frame->BankList->height();
    const int row = (height - header) / 19 + 3;
    QVERIFY(page.ScrollTo(header + 19 * row - height));
    QCOMPARE(RowTop(frame, row), height);
    QCOMPARE(Misplaced(frame), QString());
    for (QWidget* editor : frame->EntryOfRow(row)->Editors) {
        QVERIFY(!editor->isHidden());
    }
    QVERIFY(frame->EntryOfRow(row + 1)->FreqEdit->isHidden());
}

void TestBankPlacement::pass_returnsFocusToShownEditor_elseLeavesItOnTheLastFocused()
{
    TPlacedPage page;
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;
    QLineEdit* text = frame->EntryOfRow(3)->TextEdit;
    QTest::mouseClick(text, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), text);

    QVERIFY(page.ScrollTo(19));
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(frame->FocusedEditor.data(), text);
    QCOMPARE(Background(text), Highlight());
    QCOMPARE(Background(frame->EntryOfRow(2)->TextEdit), QColor(Qt::white));

    QVERIFY(page.ScrollTo(19 * 8));
    QVERIFY(text->isHidden());
    QCheckBox* trunk = frame->EntryOfRow(LowestShownRow(frame))->TrunkCheck;
    QCOMPARE(QApplication::focusWidget(), trunk);
    QCOMPARE(frame->FocusedEditor.data(), trunk);
    QCOMPARE(Background(text), QColor(Qt::white));
}

void TestBankPlacement::enteringPartlyShownRow_scrollsItFullyIntoView_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("below");
    QTest::addColumn<bool>("byTab");
    // Scrolled by a few pixels: the row cut at the top keeps its top at 12 or more.
    QTest::newRow("clicked, below") << 19 * 5 + 7 << true << false;
    QTest::newRow("clicked, above") << 19 * 5 + 2 << false << false;
    QTest::newRow("tabbed into, below") << 19 * 5 + 7 << true << true;
}

void TestBankPlacement::enteringPartlyShownRow_scrollsItFullyIntoView()
{
    QFETCH(int, offset);
    QFETCH(bool, below);
    QFETCH(bool, byTab);

    TPlacedPage page;
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;
    QTreeWidget* list = frame->BankList;
    QVERIFY(page.ScrollTo(offset));
    const int viewportHeight = list->viewport()->height();
    int row = -1;
    for (int r = 0; r < ChannelsPerBank; ++r) {
        const QRect rect = list->visualItemRect(list->topLevelItem(r));
        const bool partly = below ? rect.top() < viewportHeight && rect.bottom() >= viewportHeight
                                  : rect.top() < 0 && rect.bottom() >= 0;
        if (partly) {
            row = r;
        }
    }
    QVERIFY(row >= 0);
    const TEntry* entry = frame->EntryOfRow(row);
    QVERIFY(entry->FreqEdit->isVisible());

    page.Spy.clear();
    if (byTab) {
        const TEntry* previous = frame->EntryOfRow(row - 1);
        previous->TrunkCheck->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), previous->TrunkCheck);
        page.Spy.clear();
        QTest::keyClick(previous->TrunkCheck, Qt::Key_Tab);
    } else {
        const QPoint inView = below ? QPoint(5, 3) : QPoint(5, entry->FreqEdit->height() - 3);
        QTest::mouseClick(entry->FreqEdit, Qt::LeftButton, {}, inView);
    }

    QTRY_VERIFY(page.Spy.count() >= 1);
    const QRect rect = list->visualItemRect(entry->Item);
    QVERIFY(rect.top() >= 0);
    QVERIFY(rect.bottom() < viewportHeight);
    QCOMPARE(QApplication::focusWidget(), entry->FreqEdit);
    QCOMPARE(Misplaced(frame), QString());
}

void TestBankPlacement::idlePage_runsNoPass()
{
    TPlacedPage page;
    QVERIFY(page.Ready);
    QVERIFY(page.Settle());
    page.Spy.clear();
    const int paints = page.Paints.Count;

    QVERIFY(page.Settle());

    QCOMPARE(page.Spy.count(), 0);
    QCOMPARE(page.Paints.Count, paints);
    QVERIFY(!page.Page->PlacePending);
}

void TestBankPlacement::oneChange_runsOnePass_editorsFollow_data()
{
    QTest::addColumn<TChange>("change");
    QTest::addColumn<int>("passes");

    QTest::newRow("scroll") << TChange([](TPlacedPage& page) {
        page.Page->BankList->verticalScrollBar()->setValue(19 * 3 + 5);
    }) << 1;
    QTest::newRow("scroll by a few pixels")
        << TChange([](TPlacedPage& page) { page.Page->BankList->verticalScrollBar()->setValue(5); })
        << 1;
    QTest::newRow("sideways scroll") << TChange([](TPlacedPage& page) {
        page.Window.Window.resize(400, page.Window.Window.height());
        QTRY_VERIFY(page.Page->BankList->horizontalScrollBar()->maximum() > 60);
        QTRY_VERIFY(page.Spy.count() >= 1);
        QVERIFY(page.Settle());
        page.Spy.clear();
        page.Page->BankList->horizontalScrollBar()->setValue(60);
    }) << -1;
    QTest::newRow("taller window") << TChange([](TPlacedPage& page) {
        page.Window.Window.resize(page.Window.Window.width(), page.Window.Window.height() + 57);
    }) << 1;
    QTest::newRow("column divider dragged")
        << TChange([](TPlacedPage& page) { page.Page->BankList->header()->resizeSection(1, 95); })
        << 1;
    QTest::newRow("column dragged under editors only") << TChange([](TPlacedPage& page) {
        // Scrolled sideways in a narrow window, the editors cover all the list shows right of
        // the dragged divider: the drawing of the header is what asks for the pass.
        page.Window.Window.resize(400, page.Window.Window.height());
        QTRY_VERIFY(page.Page->BankList->horizontalScrollBar()->maximum() > 60);
        page.Page->BankList->horizontalScrollBar()->setValue(60);
        QVERIFY(page.Settle());
        page.Spy.clear();
        page.Page->BankList->header()->resizeSection(1, 95);
    }) << 1;
    QTest::newRow("first column narrowed")
        << TChange([](TPlacedPage& page) { page.Page->BankList->header()->resizeSection(0, 22); })
        << 1;
    QTest::newRow("page shown again") << TChange([](TPlacedPage& page) {
        page.Window.Tabs->setCurrentIndex(1);
        QVERIFY(page.Settle());
        QCOMPARE(page.Spy.count(), 0);
        page.Window.Tabs->setCurrentIndex(0);
    }) << 1;
    QTest::newRow("row selected") << TChange([](TPlacedPage& page) {
        // By keyboard: a mouse press also starts the view's delayed auto-scroll, which draws the
        // row again half a second later, a second pass that a slow machine sees within the
        // settle time and a fast one does not.
        QTreeWidget* list = page.Page->BankList;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectedItems().size(), 1);
    }) << 1;
}

void TestBankPlacement::oneChange_runsOnePass_editorsFollow()
{
    QFETCH(TChange, change);
    QFETCH(int, passes);

    TPlacedPage page(2);
    QVERIFY(page.Ready);
    QVERIFY(page.Settle());
    page.Spy.clear();

    change(page);
    if (passes > 0) {
        QTRY_COMPARE(page.Spy.count(), passes);
    }
    QVERIFY(page.Settle());

    if (passes > 0) {
        QCOMPARE(page.Spy.count(), passes);
    } else {
        // The editors move with the list's contents; a repaint, if any, places them again.
        QVERIFY(page.Spy.count() <= 1);
    }
    QCOMPARE(Misplaced(page.Page), QString());
}

void TestBankPlacement::pass_givesFocusBackToThePagesOtherControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Bank Name") << "BankNameEdit";
    QTest::newRow("Bank Active") << "ActiveCheck";
    QTest::newRow("the list") << "BankList";
    QTest::newRow("Save Banks as CSV") << "SaveBanksButton";
    QTest::newRow("Reload from Scanner") << "ReloadButton";
}

void TestBankPlacement::pass_givesFocusBackToThePagesOtherControls()
{
    QFETCH(QString, control);

    TPlacedPage page;
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;
    auto* other = frame->findChild<QWidget*>(control);
    QVERIFY(other);
    other->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), other);
    auto* name = qobject_cast<QLineEdit*>(other);
    if (name) {
        name->setText(QStringLiteral("Harbour Ops"));
        name->setSelection(2, 5);
    }

    QVERIFY(page.ScrollTo(19 * 2));

    QCOMPARE(QApplication::focusWidget(), other);
    if (name) {
        QCOMPARE(name->selectedText(), QStringLiteral("rbour"));
    }
    // The pass still walked the focus through every shown editor.
    for (int row = 0; row < ChannelsPerBank; ++row) {
        const TEntry* entry = frame->EntryOfRow(row);
        for (QWidget* editor : entry->Editors) {
            if (editor != entry->PriRadio && !editor->isHidden()) {
                QCOMPARE(Background(editor), QColor(Qt::white));
            }
        }
    }
    QCOMPARE(frame->FocusedEditor.data(), frame->EntryOfRow(LowestShownRow(frame))->TrunkCheck);
}

// Each new palette of a list is a new entry in the style's cache of painted lists, which keeps
// its keys. A pass enters and leaves every shown editor, and the switch takes the focus from the
// editor that has it and gives it back: every editor is left as it was, and so is its palette.
void TestBankPlacement::pageShownAgain_keepsThePaletteOfEveryEditor()
{
    TPlacedPage page(2);
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;
    QComboBox* tone = frame->EntryOfRow(3)->ToneCombo;
    QTest::mouseClick(tone->lineEdit(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), tone);
    QVERIFY(page.Settle());
    QCOMPARE(Background(tone), Highlight());
    std::map<QWidget*, qint64> palettes;
    for (int row = 0; row < ChannelsPerBank; ++row) {
        for (QWidget* editor : frame->EntryOfRow(row)->Editors) {
            palettes[editor] = editor->palette().cacheKey();
        }
    }

    page.Spy.clear();
    page.Window.Tabs->setCurrentIndex(1);
    page.Window.Tabs->setCurrentIndex(0);
    QVERIFY(page.Spy.wait());

    QCOMPARE(QApplication::focusWidget(), tone);
    for (const auto& [editor, key] : palettes) {
        QCOMPARE(editor->palette().cacheKey(), key);
    }
    QCOMPARE(Background(tone), Highlight());
    QCOMPARE(Background(frame->EntryOfRow(4)->ToneCombo), QColor(Qt::white));
}

void TestBankPlacement::wheelOverRowEditor_scrollsTheListNeverTheEditor_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("focused");
    const std::pair<const char*, int> kinds[] = {{"Frequency", 0}, {"Text", 1}, {"Tone", 2},
                                                 {"Delay", 3},     {"Att", 4},  {"Pri", 9}};
    for (const auto& [name, column] : kinds) {
        QTest::addRow("%s", name) << column << false;
        QTest::addRow("%s, focused", name) << column << true;
    }
}

// Turned where the pointer rests over an editor, the wheel scrolls the list, so that other rows'
// editors come under the pointer for the next turns; none of them takes it.
void TestBankPlacement::wheelOverRowEditor_scrollsTheListNeverTheEditor()
{
    QFETCH(int, column);
    QFETCH(bool, focused);

    TPlacedPage page;
    QVERIFY(page.Ready);
    TBankFrame* frame = page.Page;
    const auto state = [frame, column] {
        QStringList values;
        for (int row = 0; row < ChannelsPerBank; ++row) {
            QWidget* editor = frame->EntryOfRow(row)->Editors[std::size_t(column)];
            if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                values << edit->text();
            } else if (auto* choices = qobject_cast<QComboBox*>(editor)) {
                values << choices->currentText();
            } else if (auto* button = qobject_cast<QAbstractButton*>(editor)) {
                values << QString::number(button->isChecked());
            }
        }
        return values;
    };
    for (int row = 0; row < ChannelsPerBank; ++row) {
        const TEntry* entry = frame->EntryOfRow(row);
        entry->FreqEdit->setText(QStringLiteral("146.5200"));
        entry->TextEdit->setText(QStringLiteral("Tower North"));
        entry->ToneCombo->setCurrentIndex(0);
    }
    frame->EntryOfRow(3)->PriRadio->setChecked(true);
    const QStringList before = state();
    QWidget* editor = frame->EntryOfRow(3)->Editors[std::size_t(column)];
    if (focused) {
        editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor);
    }
    QWidget* window = &page.Window.Window;
    const QPoint at = editor->mapTo(window, QPoint(editor->width() / 2, editor->height() / 2));
    QScrollBar* bar = frame->BankList->verticalScrollBar();

    for (int turn = 0; turn < 3; ++turn) {
        QWidget* under = window->childAt(at);
        QVERIFY(under);
        QVERIFY(under == editor->parentWidget() ||
                frame->BankList->viewport()->isAncestorOf(under));
        const int scrolled = bar->value();
        page.Spy.clear();
        // Delivered as the window system delivers it, to the widget under the pointer and on to
        // its parents while none takes it (a sent event would go to the one widget only).
        QWheelEvent wheel(under->mapFrom(window, at), window->mapToGlobal(at), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(under, &wheel);
        QVERIFY(bar->value() > scrolled);
        QVERIFY(page.Spy.wait());
    }

    QCOMPARE(state(), before);
}

QTEST_MAIN(TestBankPlacement)
#include "tst_bankplacement.moc"
