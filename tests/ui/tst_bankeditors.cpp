// The row editors of a bank page, driven as a user would: the frequency and text guards, the
// choice lists, the Pri buttons and the Tab order. No scanner: the rows are added as a page adds
// them.

#include "BankRig.h"

#include "ui/banks/ChannelTexts.h"
#include "ui/common/Beep.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

// One key: a printable character, or a key with modifiers.
struct TKey {
    // Null for a key without a character of its own. Press goes by this: with a character set,
    // Code is not looked at.
    QChar Character;
    Qt::Key Code = Qt::Key_unknown;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

TKey Typed(char character)
{
    return {QLatin1Char(character)};
}

// A character typed with modifiers held, as AltGr (Control+Alt on Windows) types one.
TKey TypedWith(char character, Qt::KeyboardModifiers modifiers)
{
    return {QLatin1Char(character), Qt::Key_unknown, modifiers};
}

// The null character tells Press to use the key code.
TKey Pressed(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {QChar(), code, modifiers};
}

// A character goes through the overload that takes a char, so only Latin-1 characters can be typed
// this way.
void Press(QWidget* widget, const TKey& key)
{
    if (key.Character.isNull()) {
        QTest::keyClick(widget, key.Code, key.Modifiers);
    } else {
        QTest::keyClick(widget, key.Character.toLatin1(), key.Modifiers);
    }
}

// A length of 0 stands for a caret without a selection, as in the data tables.
void Select(QLineEdit* edit, int start, int length)
{
    if (length > 0) {
        edit->setSelection(start, length);
    } else {
        edit->setCursorPosition(start);
    }
}

// QLineEdit gives -1 as the start when nothing is selected, so the caret is taken instead. The
// result means the same as the start given to Select, and the tables can use one notation for
// before and after.
int SelectionStart(const QLineEdit* edit)
{
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

// Restores the C locale however a test ends.
struct TLocaleScope {
    // Changes the default of the whole program. A test makes this before its window, so the page
    // is built under the locale and is gone before the C locale returns.
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// Lets the data tables have a column of TKey. The macro has to stand outside any namespace and
// before the first use of the type as a column.
Q_DECLARE_METATYPE(TKey)

class TestBankEditors : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row.
    void textToFrequency_readsTheLocalesNotationOnly_data();
    void textToFrequency_readsTheLocalesNotationOnly();

    void frequencyKey_keptInRangeOrUndoneWithBeep_data();
    void frequencyKey_keptInRangeOrUndoneWithBeep();
    void frequencySetByProgram_outOfRange_beepsTwiceAndLeavesEditorEmpty();
    void refusedPaste_restoresThisEditorsOwnLastText();

    void textKey_sixteenCharacterLimit_data();
    void textKey_sixteenCharacterLimit();

    void newRow_hasAllToneAndDelayChoices_noToneAndTwoSeconds();
    void choiceTypedAndEntered_isNotAddedToTheList();
    void choiceTyped_completesInlineFromTheChoices_data();
    void choiceTyped_completesInlineFromTheChoices();
    void openedChoiceList_showsEveryChoiceInFull();
    void priButtons_ofOnePage_turnEachOtherOff();
    void tab_passesUncheckedPriButton_stopsAtCheckedOne();
    void deletedRow_freesItsEditors_pageDestroysTheRest();
};

// The tests are written with a dot as separator, whatever the machine's own locale has.
void TestBankEditors::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

// The texts that convert come first, then those that do not. For the latter the value in the row
// is not used: the test expects the number passed in to stay as it was.
void TestBankEditors::textToFrequency_readsTheLocalesNotationOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<double>("value");

    const QString dot = QStringLiteral(".");
    const QString comma = QStringLiteral(",");
    QTest::newRow("integer") << "146" << dot << true << 146.0;
    QTest::newRow("fraction") << "146.5200" << dot << true << 146.52;
    QTest::newRow("blanks around") << "  12.5 " << dot << true << 12.5;
    QTest::newRow("plus sign") << "+3" << dot << true << 3.0;
    QTest::newRow("minus sign") << "-3" << dot << true << -3.0;
    // Whoever types .5 passes through the lone separator, which counts as 0 and not as an error.
    QTest::newRow("lone separator reads 0") << "." << dot << true << 0.0;
    QTest::newRow("signed lone separator") << "-." << dot << true << 0.0;
    QTest::newRow("separator first") << ".5" << dot << true << 0.5;
    QTest::newRow("separator last") << "5." << dot << true << 5.0;
    QTest::newRow("exponent") << "1.3e3" << dot << true << 1300.0;
    QTest::newRow("capital exponent, signed") << "13E-1" << dot << true << 1.3;
    // Likewise 1300e on the way to an exponent: the mark without digits leaves the number as it
    // is.
    QTest::newRow("bare exponent mark is 0") << "1300e" << dot << true << 1300.0;
    QTest::newRow("signed bare exponent mark") << "7e-" << dot << true << 7.0;
    QTest::newRow("zero to a power") << "0e5" << dot << true << 0.0;
    QTest::newRow("separator and exponent") << ".e5" << dot << true << 0.0;
    QTest::newRow("comma locale") << "146,52" << comma << true << 146.52;
    // A text too large or too small for a double still converts, to infinity or to 0. Whether the
    // value is acceptable is a question of range and not of notation.
    QTest::newRow("too large for a double")
        << "1e400" << dot << true << std::numeric_limits<double>::infinity();
    QTest::newRow("too small for a double") << "1e-400" << dot << true << 0.0;
    QTest::newRow("empty") << "" << dot << false << 0.0;
    QTest::newRow("blanks alone") << "   " << dot << false << 0.0;
    // A sign alone has neither digit nor separator and fails, while "-." above reads as 0.
    QTest::newRow("sign alone") << "-" << dot << false << 0.0;
    QTest::newRow("exponent alone") << "e5" << dot << false << 0.0;
    QTest::newRow("letter after") << "146x" << dot << false << 0.0;
    QTest::newRow("two separators") << "1.2.3" << dot << false << 0.0;
    QTest::newRow("blank inside") << "1 46" << dot << false << 0.0;
    // Digits are not grouped in a frequency, so a comma is refused where the separator is a dot;
    // the next row has the same the other way round.
    QTest::newRow("group separator") << "1,300.5" << dot << false << 0.0;
    QTest::newRow("other locale's separator") << "146.52" << comma << false << 0.0;
    // The C library's strtod would take inf, nan and hexadecimal numbers; here they are not
    // numbers.
    QTest::newRow("inf") << "inf" << dot << false << 0.0;
    QTest::newRow("nan") << "nan" << dot << false << 0.0;
    QTest::newRow("hex") << "0x10" << dot << false << 0.0;
    QTest::newRow("two signs") << "+-1" << dot << false << 0.0;
    // Arabic-Indic digits for 1 and 2: digits to Unicode, but only 0 to 9 are read.
    QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0662") << dot << false << 0.0;
}

void TestBankEditors::textToFrequency_readsTheLocalesNotationOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, converts);
    QFETCH(double, value);

    // No row has this value, so finding it again after a failure shows that the function left the
    // number alone.
    double read = -99;
    QCOMPARE(TextToFrequency(text, separator, read), converts);
    if (converts) {
        QCOMPARE(read, value);
    } else {
        QCOMPARE(read, -99.0);
    }
}

// Each row gives the text and selection before a key, the key, and the text, selection and beeps
// after it. Where the length is 0, the start is the caret's position.
void TestBankEditors::frequencyKey_keptInRangeOrUndoneWithBeep_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<TKey>("key");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("afterSelStart");
    QTest::addColumn<int>("afterSelLength");
    QTest::addColumn<int>("beeps");

    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");
    QTest::newRow("digit in range stays")
        << c << "146.520" << 7 << 0 << Typed('1') << "146.5201" << 8 << 0 << 0;
    // It would make 9146.5200, above the top of 1300. Text and caret return to where they were,
    // with one beep.
    QTest::newRow("9 in front of 146.5200 is undone")
        << c << "146.5200" << 0 << 0 << Typed('9') << "146.5200" << 0 << 0 << 1;
    // The top belongs to the range; the next row, 0.0001 above it, does not.
    QTest::newRow("1300 is the top") << c << "130" << 3 << 0 << Typed('0') << "1300" << 4 << 0 << 0;
    QTest::newRow("1300.0001 is above")
        << c << "1300.000" << 8 << 0 << Typed('1') << "1300.000" << 8 << 0 << 1;
    QTest::newRow("negative is refused")
        << c << "12" << 0 << 0 << Typed('-') << "12" << 0 << 0 << 1;
    // -0 is not below zero, so it stays, unlike -12.
    QTest::newRow("minus zero is zero") << c << "0" << 0 << 0 << Typed('-') << "-0" << 1 << 0 << 0;
    // The minus would replace 146 and leave -.5200. When it is undone, the three characters are
    // selected again, not just put back.
    QTest::newRow("selection comes back")
        << c << "146.5200" << 0 << 3 << Typed('-') << "146.5200" << 0 << 3 << 1;
    QTest::newRow("typed over a selection in range")
        << c << "146.5200" << 0 << 3 << Typed('7') << "7.5200" << 1 << 0 << 0;
    QTest::newRow("letter refused")
        << c << "146.52" << 3 << 0 << Typed('x') << "146.52" << 3 << 0 << 1;
    // 1300e still reads as 1300. The rows after it follow an exponent further: 0e5 is 0, and
    // 1e-400 reads as 0, so both are in range.
    QTest::newRow("exponent mark after digits stays")
        << c << "1300" << 4 << 0 << Typed('e') << "1300e" << 5 << 0 << 0;
    QTest::newRow("zero to the fifth stays")
        << c << "0e" << 2 << 0 << Typed('5') << "0e5" << 3 << 0 << 0;
    QTest::newRow("tiny beyond a double stays")
        << c << "1e-40" << 5 << 0 << Typed('0') << "1e-400" << 6 << 0 << 0;
    // Below zero by less than a double can hold, and refused all the same, while -0 stays.
    QTest::newRow("tiny negative beyond a double is refused")
        << c << "1e-400" << 0 << 0 << Typed('-') << "1e-400" << 0 << 0 << 1;
    // It would make 1e400, which reads as infinity and so lies above the top.
    QTest::newRow("huge beyond a double is refused")
        << c << "1e00" << 2 << 0 << Typed('4') << "1e00" << 2 << 0 << 1;
    // An empty text is no number, so the last character stays, and cutting everything is refused
    // too.
    QTest::newRow("last character cannot go")
        << c << "5" << 1 << 0 << Pressed(Qt::Key_Backspace) << "5" << 1 << 0 << 1;
    // Without the separator 146.5200 would become 1465200, far above the top.
    QTest::newRow("deleting the separator is refused")
        << c << "146.5200" << 3 << 0 << Pressed(Qt::Key_Delete) << "146.5200" << 3 << 0 << 1;
    QTest::newRow("cutting everything is refused")
        << c << "88" << 0 << 2 << Pressed(Qt::Key_X, Qt::ControlModifier) << "88" << 0 << 2 << 1;
    // The tenth character does not go in at all. The text never changes, so there is nothing to
    // undo and no beep.
    QTest::newRow("nine characters at most")
        << c << "146.52001" << 9 << 0 << Typed('1') << "146.52001" << 9 << 0 << 0;
    // The text is left alone but the caret does move, from 2 to 1: the guard must not put it back.
    QTest::newRow("caret key changes nothing")
        << c << "146.52" << 2 << 0 << Pressed(Qt::Key_Left) << "146.52" << 1 << 0 << 0;
    QTest::newRow("comma locale takes a comma")
        << de << "146" << 3 << 0 << Typed(',') << "146," << 4 << 0 << 0;
    QTest::newRow("comma locale refuses a dot")
        << de << "146" << 3 << 0 << Typed('.') << "146" << 3 << 0 << 1;
}

void TestBankEditors::frequencyKey_keptInRangeOrUndoneWithBeep()
{
    QFETCH(QString, locale);
    QFETCH(QString, before);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(TKey, key);
    QFETCH(QString, after);
    QFETCH(int, afterSelStart);
    QFETCH(int, afterSelLength);
    QFETCH(int, beeps);

    // Stands before the window, so the editors are made under this locale.
    const TLocaleScope scope{QLocale(locale)};
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    QLineEdit* edit = frame->EntryOfRow(0)->FreqEdit;
    // The key is sent to the editor as to the one the user is in, so it has the focus before the
    // text and selection are set.
    QVERIFY(FocusShown(edit));
    edit->setText(before);
    Select(edit, selStart, selLength);

    // Counted only from here, as setting the text and selection above is not part of what the row
    // expects.
    const int beepsBefore = BeepCount();
    Press(edit, key);

    QCOMPARE(edit->text(), after);
    QCOMPARE(SelectionStart(edit), afterSelStart);
    QCOMPARE(edit->selectionLength(), afterSelLength);
    QCOMPARE(BeepCount() - beepsBefore, beeps);
}

// No key goes down and the window is not even shown: the text comes from the program alone.
void TestBankEditors::frequencySetByProgram_outOfRange_beepsTwiceAndLeavesEditorEmpty()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QLineEdit* edit = frame->EntryOfRow(3)->FreqEdit;

    const int beepsBefore = BeepCount();
    edit->setText(QStringLiteral("1300.0001"));
    // The editor held nothing before, so the text it falls back to is empty, which is itself no
    // frequency. Both beeps come from the one setText.
    QCOMPARE(BeepCount() - beepsBefore, 2);
    QCOMPARE(edit->text(), QString());

    edit->setText(QStringLiteral("0.0000"));
    // Still the two beeps from before: 0 is the bottom of the range and belongs to it.
    QCOMPARE(BeepCount() - beepsBefore, 2);
    QCOMPARE(edit->text(), QStringLiteral("0.0000"));
}

// Two editors, one that has had a key and one that has not, are each given a change that must be
// refused. Each has to return to its own text; state shared between them would put 146.52 into the
// other.
void TestBankEditors::refusedPaste_restoresThisEditorsOwnLastText()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    QLineEdit* keyed = frame->EntryOfRow(0)->FreqEdit;
    QLineEdit* loaded = frame->EntryOfRow(1)->FreqEdit;
    QVERIFY(FocusShown(keyed));
    keyed->setText(QStringLiteral("146.52"));
    keyed->setCursorPosition(2);
    // Moves the caret from 2 to 3 and leaves the text as it is. What the editor keeps is its state
    // as the key went down: 146.52 with the caret at 2.
    QTest::keyClick(keyed, Qt::Key_Right);
    // Set as a page loads it: no key has gone down in this editor.
    loaded->setText(QStringLiteral("450"));

    // What the context menu's Paste does: a change with no key before it.
    const int beepsBefore = BeepCount();
    // At the end of 450 this makes 45099, above the top, so the loaded text returns with the caret
    // behind it.
    loaded->insert(QStringLiteral("99"));

    QCOMPARE(BeepCount() - beepsBefore, 1);
    QCOMPARE(loaded->text(), QStringLiteral("450"));
    QCOMPARE(loaded->cursorPosition(), 3);

    // The keyed editor's own state: what it held when its last key went down.
    keyed->insert(QStringLiteral("99"));

    QCOMPARE(BeepCount() - beepsBefore, 2);
    QCOMPARE(keyed->text(), QStringLiteral("146.52"));
    // The 99 went in at 3 and made 14699.52. The caret returns to 2, where it was before the Right
    // key, and not to 3.
    QCOMPARE(keyed->cursorPosition(), 2);
    QCOMPARE(loaded->text(), QStringLiteral("450"));
}

// The first column chooses the editor: the bank's name or the text of the first row. The two
// samples have 15 and 16 characters, one below the limit and at it.
void TestBankEditors::textKey_sixteenCharacterLimit_data()
{
    QTest::addColumn<bool>("bankName");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<TKey>("key");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("beeps");

    const QString fifteen = QStringLiteral("Tower North 123");
    const QString sixteen = QStringLiteral("Tower North 1234");
    QTest::newRow("sixteenth character goes in")
        << false << fifteen << 15 << 0 << Typed('5') << fifteen + QLatin1Char('5') << 0;
    QTest::newRow("seventeenth is refused")
        << false << sixteen << 16 << 0 << Typed('5') << sixteen << 1;
    QTest::newRow("blank is printable too")
        << false << sixteen << 3 << 0 << Typed(' ') << sixteen << 1;
    // Typed over five selected characters it would leave only 12, but a full text refuses every
    // printable key, selection or not.
    QTest::newRow("refused over a selection too")
        << false << sixteen << 0 << 5 << Typed('X') << sixteen << 1;
    // Keys that type nothing pass the limit, or a full text could no longer be shortened.
    QTest::newRow("backspace still works")
        << false << sixteen << 16 << 0 << Pressed(Qt::Key_Backspace) << sixteen.left(15) << 0;
    QTest::newRow("delete still works")
        << false << sixteen << 0 << 0 << Pressed(Qt::Key_Delete) << sixteen.mid(1) << 0;
    QTest::newRow("cut still works")
        << false << sixteen << 0 << 6 << Pressed(Qt::Key_X, Qt::ControlModifier) << sixteen.mid(6)
        << 0;
    QTest::newRow("bank name: seventeenth is refused")
        << true << sixteen << 16 << 0 << Typed('5') << sixteen << 1;
    // Control+Alt with a character is how AltGr types one, so it counts as typing and not as a
    // shortcut.
    QTest::newRow("bank name: seventeenth by AltGr is refused")
        << true << sixteen << 16 << 0 << TypedWith('@', Qt::ControlModifier | Qt::AltModifier)
        << sixteen << 1;
    // With the whole text selected, a Z taken as typed would be refused with a beep; as a shortcut
    // it passes silently.
    QTest::newRow("bank name: shortcut with Shift still works")
        << true << sixteen << 0 << 16 << Pressed(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)
        << sixteen << 0;
    QTest::newRow("bank name: sixteenth goes in")
        << true << fifteen << 15 << 0 << Typed('5') << fifteen + QLatin1Char('5') << 0;
}

void TestBankEditors::textKey_sixteenCharacterLimit()
{
    QFETCH(bool, bankName);
    QFETCH(QString, before);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(TKey, key);
    QFETCH(QString, after);
    QFETCH(int, beeps);

    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    QLineEdit* edit = bankName ? frame->BankNameEdit : frame->EntryOfRow(0)->TextEdit;
    QVERIFY(FocusShown(edit));
    edit->setText(before);
    Select(edit, selStart, selLength);

    // Taken after the text is set, so that only the key's own beep counts.
    const int beepsBefore = BeepCount();
    Press(edit, key);

    QCOMPARE(edit->text(), after);
    QCOMPARE(BeepCount() - beepsBefore, beeps);
}

void TestBankEditors::newRow_hasAllToneAndDelayChoices_noToneAndTwoSeconds()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);

    QStringList tones;
    const QComboBox* tone = frame->EntryOfRow(7)->ToneCombo;
    for (int i = 0; i < tone->count(); ++i) {
        tones << tone->itemText(i);
    }
    // Off, then CTCSS 1 to 38, then DCS 39 to 142, and Off again: 1 + 38 + 104 + 1 = 144. From 1
    // to 142 the index is therefore the number in the text.
    QCOMPARE(tones.size(), 144);
    QCOMPARE(tones.first(), QStringLiteral("Off"));
    QCOMPARE(tones.at(1), QStringLiteral("CTCSS:1"));
    QCOMPARE(tones.at(38), QStringLiteral("CTCSS:38"));
    QCOMPARE(tones.at(39), QStringLiteral("DCS:39"));
    QCOMPARE(tones.at(142), QStringLiteral("DCS:142"));
    QCOMPARE(tones.last(), QStringLiteral("Off"));
    // A new row has no tone chosen at all, which is not the same as one of the two "Off" entries.
    QCOMPARE(tone->currentIndex(), -1);
    QCOMPARE(tone->currentText(), QString());

    const QStringList delays{QStringLiteral("None"),       QStringLiteral("1 Secons"),
                             QStringLiteral("2 Seconds"),  QStringLiteral("4 Seconds"),
                             QStringLiteral("Infinite"),   QStringLiteral("-2 Seconds"),
                             QStringLiteral("-5 Seconds"), QStringLiteral("-10 Seconds")};
    // All rows are compared with the full list, spelling and order included, as the choice is also
    // known by its index.
    for (int row = 0; row < ChannelsPerBank; ++row) {
        const QComboBox* delay = frame->EntryOfRow(row)->DelayCombo;
        QStringList texts;
        for (int i = 0; i < delay->count(); ++i) {
            texts << delay->itemText(i);
        }
        QCOMPARE(texts, delays);
        QCOMPARE(delay->currentText(), QStringLiteral("2 Seconds"));
    }
}

void TestBankEditors::choiceTypedAndEntered_isNotAddedToTheList()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    QComboBox* tone = frame->EntryOfRow(0)->ToneCombo;
    QVERIFY(FocusShown(tone));

    // A tone that is not in the list, which ends at 142. By default an editable combo box adds
    // such a text when Return is pressed; here the list must keep its 144 entries while the text
    // stays.
    QTest::keyClicks(tone, QStringLiteral("DCS:999"));
    QTest::keyClick(tone, Qt::Key_Return);

    QCOMPARE(tone->count(), 144);
    QCOMPARE(tone->currentText(), QStringLiteral("DCS:999"));
}

// typed is what the keys give, shown the whole text after it, completed its selected rest, and
// entered the index after Return.
void TestBankEditors::choiceTyped_completesInlineFromTheChoices_data()
{
    QTest::addColumn<bool>("tone");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("completed");
    QTest::addColumn<int>("entered");

    // DCS:39 is the first entry that begins with dc. The typed letters keep their case and only
    // the rest comes from the list, hence dcS:39.
    QTest::newRow("tone, any case") << true << "dc"
                                    << "dcS:39"
                                    << "S:39" << 39;
    // There is no DCS:14, as DCS begins at 39, so the first match is 140.
    QTest::newRow("tone, first match") << true << "dcs:14"
                                       << "dcs:140"
                                       << "0" << 140;
    // CTCSS:20 begins like this too, but the whole text is an entry already, so nothing is added.
    QTest::newRow("tone, whole text") << true << "ctcss:2"
                                      << "ctcss:2"
                                      << "" << 2;
    QTest::newRow("delay") << false << "inf"
                           << "infinite"
                           << "inite" << 4;
}

// As Qt completes an editable list's text, also in a list that no key has reached before.
void TestBankEditors::choiceTyped_completesInlineFromTheChoices()
{
    QFETCH(bool, tone);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, completed);
    QFETCH(int, entered);

    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    const TEntry* entry = frame->EntryOfRow(4);
    QComboBox* choices = tone ? entry->ToneCombo : entry->DelayCombo;
    QVERIFY(FocusShown(choices));
    // A new row's delay already reads "2 Seconds"; the typed text has to start from nothing.
    choices->lineEdit()->clear();

    QTest::keyClicks(choices, typed);
    QCOMPARE(choices->currentText(), shown);
    QCOMPARE(choices->lineEdit()->selectedText(), completed);
    QTest::keyClick(choices, Qt::Key_Return);

    QCOMPARE(choices->currentIndex(), entered);
    // With Return the entry's own spelling replaces the typed one: dcS:39 becomes DCS:39.
    QCOMPARE(choices->currentText(), choices->itemText(entered));
}

void TestBankEditors::openedChoiceList_showsEveryChoiceInFull()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    QComboBox* tone = frame->EntryOfRow(0)->ToneCombo;
    QTRY_VERIFY(tone->isVisible());

    // The list opens in a window of its own, so it is waited for before it is measured.
    tone->showPopup();
    QTRY_VERIFY(tone->view()->isVisible());

    // The list's own font decides how wide a text is there, not that of the closed box.
    const QFontMetrics metrics(tone->view()->font());
    int widest = 0;
    for (int i = 0; i < tone->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(tone->itemText(i)));
    }
    // The open list may not be held to the width of the box in the row.
    QVERIFY(tone->view()->width() > tone->width());
    // The viewport is what is left without frame and scroll bar, so the widest text must fit into
    // that.
    QVERIFY(tone->view()->viewport()->width() >= widest);
    tone->hidePopup();
}

void TestBankEditors::priButtons_ofOnePage_turnEachOtherOff()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    // The buttons are in different rows, yet only one on the whole page may be on.
    QRadioButton* third = frame->EntryOfRow(2)->PriRadio;
    QRadioButton* fifth = frame->EntryOfRow(4)->PriRadio;
    QTRY_VERIFY(fifth->isVisible());

    // On the button's indicator, at its left.
    const QPoint indicator(7, third->height() / 2);
    QTest::mouseClick(third, Qt::LeftButton, {}, indicator);
    QVERIFY(third->isChecked());
    QTest::mouseClick(fifth, Qt::LeftButton, {}, indicator);

    QVERIFY(fifth->isChecked());
    QVERIFY(!third->isChecked());
    int checked = 0;
    // Goes through all rows of the bank, so that a button turned on in a third row would be
    // noticed as well.
    for (int row = 0; row < ChannelsPerBank; ++row) {
        checked += frame->EntryOfRow(row)->PriRadio->isChecked() ? 1 : 0;
    }
    QCOMPARE(checked, 1);
}

void TestBankEditors::tab_passesUncheckedPriButton_stopsAtCheckedOne()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    const TEntry* first = frame->EntryOfRow(0);
    const TEntry* second = frame->EntryOfRow(1);
    QTRY_VERIFY(second->FreqEdit->isVisible());

    // Trunk is the stop just before Pri. With Pri off, Tab goes on to the next row's frequency at
    // once.
    first->TrunkCheck->setFocus();
    QTRY_VERIFY(first->TrunkCheck->hasFocus());
    QTest::keyClick(first->TrunkCheck, Qt::Key_Tab);
    QTRY_VERIFY(second->FreqEdit->hasFocus());

    // Now that it is on, Pri is a stop between the two, and the next Tab leaves it for the next
    // row.
    first->PriRadio->setChecked(true);
    first->TrunkCheck->setFocus();
    QTRY_VERIFY(first->TrunkCheck->hasFocus());
    QTest::keyClick(first->TrunkCheck, Qt::Key_Tab);
    QTRY_VERIFY(first->PriRadio->hasFocus());
    QTest::keyClick(first->PriRadio, Qt::Key_Tab);
    QTRY_VERIFY(second->FreqEdit->hasFocus());
}

void TestBankEditors::deletedRow_freesItsEditors_pageDestroysTheRest()
{
    // Held by pointer so that the test can destroy the page itself and look at the editors
    // afterwards.
    auto window = std::make_unique<TPageWindow>();
    TBankFrame* frame = window->Frame();
    AddRows(frame);
    QVERIFY(window->ShowActive());
    QTRY_VERIFY(frame->EntryOfRow(0)->FreqEdit->isVisible());

    QTreeWidgetItem* item = frame->BankList->topLevelItem(0);
    // A QPointer turns null when its widget is destroyed, so it tells whether an editor is gone
    // without touching it.
    std::vector<QPointer<QWidget>> deleted;
    for (QWidget* editor : frame->EntryOf(item)->Editors) {
        deleted.emplace_back(editor);
    }
    std::vector<QPointer<QWidget>> kept;
    // Collected before the deletion, while this is still the second row: afterwards the rows below
    // move up.
    for (QWidget* editor : frame->EntryOfRow(1)->Editors) {
        kept.emplace_back(editor);
    }
    // The editors are direct children of the list's viewport, so counting those shows whether any
    // is left behind.
    const int children = frame->BankList->viewport()
                             ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)
                             .size();

    // The handler runs while the item still exists and takes the row's editors away; the item
    // itself is deleted only after that.
    frame->BankListDeletion(item);
    delete item;

    // No events are processed in between, so the editors must be destroyed at once and not left
    // for a later deletion.
    for (const QPointer<QWidget>& editor : deleted) {
        QVERIFY(editor.isNull());
    }
    QVERIFY(!frame->EntryOf(item));
    // Exactly one row's editors are gone: those of the other rows are still there.
    QCOMPARE(frame->BankList->viewport()
                 ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)
                 .size(),
             children - EditorCount);

    // The second row was never deleted by itself; its editors must go with the page.
    window.reset();
    for (const QPointer<QWidget>& editor : kept) {
        QVERIFY(editor.isNull());
    }
}

// The tests need a QApplication for their widgets, and this makes one. The class is declared in
// this source file, so its moc output is included below.
QTEST_MAIN(TestBankEditors)
#include "tst_bankeditors.moc"
