// The command line page: the coloured log, sending exactly what was typed, Enter and Alt+S, and
// which traffic reaches the log.

#include "MainRig.h"

#include "ui/cmdline/DebugUnit.h"
#include "ui/common/Beep.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

using Commands = QList<QByteArray>;
using namespace std::chrono_literals;

namespace {

// Red with bold marks a sent command and black without style a received reply. Tests that call
// LogLine() directly pass these values in and read them back, while tests that click the Send
// button hold them against the look the page chose itself.
const QColor Red{255, 0, 0};
const QColor Black{0, 0, 0};

// What one line of the log looks like: its text, and its colour and style when every character
// of it has the same; Mixed when they differ.
struct TShownLine {
    QString Text;
    QColor Colour;
    TFontStyles Style;
    bool Mixed = false;

    // QCOMPARE needs this for single lines and for whole lists. Mixed takes part, so a line whose
    // first characters look right but whose later ones differ cannot equal Sent() or Received(),
    // which both leave Mixed false.
    bool operator==(const TShownLine& other) const
    {
        return Text == other.Text && Colour == other.Colour && Style == other.Style &&
               Mixed == other.Mixed;
    }
};

// Reduces a character format to the four flags that LogLine() takes, so that input and result can
// be compared directly. Weights heavier than Bold count as bold too.
TFontStyles StyleOf(const QTextCharFormat& format)
{
    TFontStyles style;
    style.setFlag(TFontStyle::fsBold, format.fontWeight() >= QFont::Bold);
    style.setFlag(TFontStyle::fsItalic, format.fontItalic());
    style.setFlag(TFontStyle::fsUnderline, format.fontUnderline());
    style.setFlag(TFontStyle::fsStrikeOut, format.fontStrikeOut());
    return style;
}

// Reads the log back from the document, one entry for each text block, so an empty log still gives
// one empty entry.
QList<TShownLine> ShownLines(const QTextEdit* log)
{
    QList<TShownLine> lines;
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        // The block's own character format is the starting value. An empty block has no fragments
        // to replace it, so this is what lets an empty line be checked for its colour and style.
        TShownLine line{block.text(), block.charFormat().foreground().color(),
                        StyleOf(block.charFormat())};
        bool first = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QColor colour = format.foreground().color();
            // The first fragment sets the look, and later ones are held against it. A red bold run
            // followed by a black one gives Colour red, Style bold and Mixed true.
            if (first) {
                line.Colour = colour;
                line.Style = StyleOf(format);
                first = false;
            } else if (colour != line.Colour || StyleOf(format) != line.Style) {
                line.Mixed = true;
            }
        }
        lines.append(line);
    }
    return lines;
}

TShownLine Sent(const QString& text)
{
    return {text, Red, TFontStyle::fsBold};
}

TShownLine Received(const QString& text)
{
    return {text, Black, {}};
}

// The error box that is up, if any.
QMessageBox* ShownErrorBox()
{
    // The box is looked up by object name among the top-level windows, because the tests get no
    // pointer to it. The result is null when no such window is visible, so callers have to wait
    // for the box first.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("ErrorBox") && window->isVisible()) {
            return qobject_cast<QMessageBox*>(window);
        }
    }
    return nullptr;
}

} // namespace

namespace QTest {
// QCOMPARE uses this to print the two values when they differ. The specialisation has to stand
// before the first comparison of a TShownLine, and the text is made with qstrdup because QTest
// releases it with delete[].
template <> char* toString(const TShownLine& line)
{
    return qstrdup(qPrintable(QStringLiteral("\"%1\" %2 style %3%4")
                                  .arg(line.Text, line.Colour.name())
                                  .arg(int(line.Style))
                                  .arg(line.Mixed ? QStringLiteral(" mixed") : QString())));
}
} // namespace QTest

class TestDebugFrame : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, failed ones included. Later tests expect
    // exact box counts of 0 or 1, and ShownErrorBox() takes the first match, so a box left open
    // would disturb them.
    void cleanup() { CloseErrorBoxes(); }

    void logLine_givesEachLineItsOwnColourAndStyle();
    void logLine_showsMarkupAsText();
    void logLine_scrollsToNewestLine();
    void logLine_pastLimit_dropsOldestLinesKeepsColours();
    void attachScanner_emptiesLogAndEdit();
    void send_goesOutExactlyAsTyped_data();
    void send_goesOutExactlyAsTyped();
    void commandEdit_takesOneLineOfPrintableAscii_data();
    void commandEdit_takesOneLineOfPrintableAscii();
    void enter_sendsFromEditAndButton_notFromLogOrWithModifier();
    void altS_sends();
    void echoOff_trafficStaysOutOfLog_lateLinesStillLogged();
    void clickWhileLinkBusy_sendsWhenIdle();
    void portFailsOnSend_oneMessage_commandAlreadyLogged();
    void send_leavesTheCommandSelected_enterSendsItAgain_typingReplacesIt();
    void upAndDown_walkTheCommandsSentInThisRun_data();
    void upAndDown_walkTheCommandsSentInThisRun();
    void logMenu_saveAsWritesTheLog_clearEmptiesIt();
};

void TestDebugFrame::logLine_givesEachLineItsOwnColourAndStyle()
{
    TDebugFrame frame;
    frame.LogLine("SI", Red, TFontStyle::fsBold);
    frame.LogLine("SI BC780XLT,105,200", Black, {});
    // An empty line must still take up a line of its own and carry its colour and style.
    frame.LogLine("", Red, TFontStyle::fsBold);
    frame.LogLine("odd", QColor(0, 0, 255),
                  TFontStyle::fsItalic | TFontStyle::fsUnderline | TFontStyle::fsStrikeOut);
    // A plain line right after a heavily styled one shows that no style leaks into the next line.
    frame.LogLine("plain again", Black, {});

    const QList<TShownLine> expected{
        Sent(QStringLiteral("SI")),
        Received(QStringLiteral("SI BC780XLT,105,200")),
        Sent(QString()),
        {QStringLiteral("odd"), QColor(0, 0, 255),
         TFontStyle::fsItalic | TFontStyle::fsUnderline | TFontStyle::fsStrikeOut},
        Received(QStringLiteral("plain again")),
    };
    QCOMPARE(ShownLines(frame.CommLogMemo), expected);
}

void TestDebugFrame::logLine_showsMarkupAsText()
{
    TDebugFrame frame;
    // Read as HTML, the tags would vanish and "&amp;" would shrink to "&", so the comparison with
    // the raw text below would fail.
    const QByteArray markup = "<b>LINE</b> &amp; <img src=\"x.png\">";
    frame.LogLine(markup, Black, {});
    // An empty document already has one block. A count of 1 therefore also shows that the first
    // line fills that block instead of starting a second one.
    QCOMPARE(frame.CommLogMemo->document()->blockCount(), 1);
    QCOMPARE(frame.CommLogMemo->document()->firstBlock().text(), QString::fromLatin1(markup));
}

void TestDebugFrame::logLine_scrollsToNewestLine()
{
    TDebugFrame frame;
    frame.show();
    QTextEdit* log = frame.CommLogMemo;
    const auto newestInView = [log] {
        // cursorRect() answers in viewport coordinates, so it can be compared with the viewport's
        // own rectangle. The cursor stands at the start of the last block, and its whole rectangle
        // has to be inside.
        const QTextCursor newest(log->document()->lastBlock());
        return log->viewport()->rect().contains(log->cursorRect(newest));
    };
    for (int i = 0; i < 200; ++i) {
        frame.LogLine("line " + QByteArray::number(i), Black, {});
    }
    // Without an overflow the newest line would be in view whatever LogLine() does, and the checks
    // would show nothing.
    QVERIFY(log->verticalScrollBar()->maximum() > 0);
    QVERIFY(newestInView());

    // Scrolling to the top first shows that a new line brings the view back down even after the
    // user has moved away from the end.
    log->verticalScrollBar()->setValue(0);
    QVERIFY(!newestInView());
    frame.LogLine("newest", Red, TFontStyle::fsBold);
    QVERIFY(newestInView());
}

void TestDebugFrame::logLine_pastLimit_dropsOldestLinesKeepsColours()
{
    // Three looks in turn and now and then an empty line, so that a line that becomes the first
    // after a drop shows whether it kept its own look or took that of a dropped one.
    const auto lineFor = [](int i) -> TShownLine {
        const QString text = i % 10 ? QStringLiteral("line %1").arg(i) : QString();
        switch (i % 3) {
        case 0:
            return Sent(text);
        case 1:
            return Received(text);
        default:
            return {text, QColor(0, 0, 255), TFontStyle::fsItalic};
        }
    };
    const auto logIt = [](TDebugFrame& frame, const TShownLine& line) {
        frame.LogLine(line.Text.toLatin1(), line.Colour, line.Style);
    };
    const auto newest = [&](int total, int count) {
        QList<TShownLine> lines;
        for (int i = total - count; i < total; ++i) {
            lines.append(lineFor(i));
        }
        return lines;
    };

    TDebugFrame frame;
    const int limit = TDebugFrame::LogLineLimit;
    for (int i = 0; i < limit; ++i) {
        logIt(frame, lineFor(i));
    }
    QCOMPARE(ShownLines(frame.CommLogMemo), newest(limit, limit));

    // Past the limit old lines go in a batch: never more than the limit, always the newest.
    const int total = limit + 5;
    for (int i = limit; i < total; ++i) {
        logIt(frame, lineFor(i));
    }
    const QList<TShownLine> lines = ShownLines(frame.CommLogMemo);
    // The comparison after this takes its length from the log itself, so a log that had lost
    // nearly everything would still match. The lower bound rules that out: more than half the
    // limit has to remain.
    QVERIFY2(lines.size() <= limit && lines.size() > limit / 2,
             qPrintable(QString::number(lines.size())));
    QCOMPARE(lines, newest(total, int(lines.size())));
}

void TestDebugFrame::attachScanner_emptiesLogAndEdit()
{
    TDebugFrame frame;
    frame.LogLine("SI", Red, TFontStyle::fsBold);
    frame.LogLine("SI BC780XLT,105,200", Black, {});
    frame.CMDEdit->setText(QStringLiteral("VR"));

    // A null scanner is enough here, as the test looks at the reset of the page and not at any
    // traffic.
    frame.AttachScanner(nullptr);
    QVERIFY(frame.CommLogMemo->document()->isEmpty());
    QCOMPARE(frame.CMDEdit->text(), QString());
    // The limit has to outlast the emptying. A newly made QTextDocument has a maximum of 0, which
    // means no limit at all.
    QCOMPARE(frame.CommLogMemo->document()->maximumBlockCount(), TDebugFrame::LogLineLimit);

    frame.LogLine("first", Black, {});
    // The first line after the reset has to use the empty block that is left, or a blank line
    // would stand above it.
    QCOMPARE(ShownLines(frame.CommLogMemo), QList<TShownLine>{Received(QStringLiteral("first"))});
}

void TestDebugFrame::send_goesOutExactlyAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reply");
    QTest::newRow("a command") << QStringLiteral("SI") << QStringLiteral("SI BC780XLT,105,200");
    // Trimming or upper-casing anywhere on the way would turn this into "SI" and bring a different
    // record at the simulator.
    QTest::newRow("blanks and lower case kept") << QStringLiteral(" si ") << QStringLiteral("ERR");
    QTest::newRow("empty edit sends a bare carriage return") << QString() << QStringLiteral("ERR");
}

void TestDebugFrame::send_goesOutExactlyAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, reply);
    TMainRig rig;
    rig.Connect();
    TDebugFrame* page = rig.Form.DebugFrame;
    page->CMDEdit->setText(typed);

    page->SendButton->click();
    // For the empty edit this expects a list with one empty entry, which is not the same as an
    // empty list: a command did go out, with no characters in it.
    QTRY_COMPARE(rig.Sim.Commands(), Commands{typed.toLatin1()});
    QTRY_COMPARE(ShownLines(page->CommLogMemo), (QList<TShownLine>{Sent(typed), Received(reply)}));
    QCOMPARE(page->CMDEdit->text(), typed);
}

void TestDebugFrame::commandEdit_takesOneLineOfPrintableAscii_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a command") << QStringLiteral("MA123") << true;
    QTest::newRow("every printable character") << QStringLiteral(" ~!az09") << true;
    QTest::newRow("two lines") << QStringLiteral("SG\nMA123") << false;
    QTest::newRow("a carriage return") << QStringLiteral("SG\rMA123") << false;
    QTest::newRow("a tab") << QStringLiteral("SG\t") << false;
    QTest::newRow("not ASCII") << QStringLiteral("MA\u20ac1") << false;
    // This character would survive toLatin1(), so the row shows that the edit stops at ASCII and
    // not at what a single byte can hold.
    QTest::newRow("Latin-1") << QStringLiteral("MA\u00e91") << false;
}

void TestDebugFrame::commandEdit_takesOneLineOfPrintableAscii()
{
    QFETCH(QString, pasted);
    QFETCH(bool, taken);
    TDebugFrame page;
    page.CMDEdit->setText(QStringLiteral("SQ"));
    // Puts the cursor at the end with nothing selected, so that a paste is appended: "MA123" has
    // to give "SQMA123".
    page.CMDEdit->end(false);
    QGuiApplication::clipboard()->setText(pasted);
    // The count is read beforehand and the check rests on the difference, so beeps from earlier
    // rows do not matter.
    const int beeps = BeepCount();

    page.CMDEdit->paste();
    // A refused paste is refused whole. "SG\nMA123" leaves "SQ" and not "SQSG", so half a paste
    // cannot end up being sent.
    QCOMPARE(page.CMDEdit->text(), taken ? QStringLiteral("SQ") + pasted : QStringLiteral("SQ"));
    QCOMPARE(BeepCount(), beeps + (taken ? 0 : 1));
}

void TestDebugFrame::enter_sendsFromEditAndButton_notFromLogOrWithModifier()
{
    TMainRig rig;
    rig.Connect();
    TDebugFrame* page = rig.Form.DebugFrame;
    page->CMDEdit->setText(QStringLiteral("SI"));

    QTest::keyClick(page->CMDEdit, Qt::Key_Return);
    QTRY_COMPARE(rig.Sim.Commands(), Commands{"SI"});
    // Neither of these may send "SI" again: the log keeps Enter, and Shift+Enter is no Enter.
    QTest::keyClick(page->CommLogMemo, Qt::Key_Return);
    QTest::keyClick(page->CMDEdit, Qt::Key_Return, Qt::ShiftModifier);
    // That nothing was sent cannot be waited for, so the next valid Enter sends a different
    // command and the whole record is compared. A stray send would leave a second "SI" ahead of
    // "VR", and the lists would not match.
    page->CMDEdit->setText(QStringLiteral("VR"));
    // The keypad flag belongs to the key itself here and does not count as a held modifier.
    QTest::keyClick(page->CMDEdit, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "VR"}));
    QTest::keyClick(page->SendButton, Qt::Key_Return);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "VR"}));
    // Some keyboards and remote sessions report the Enter key without the keypad flag.
    QTest::keyClick(page->CMDEdit, Qt::Key_Enter);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "VR", "VR"}));
    QTest::keyClick(page->CommLogMemo, Qt::Key_Enter);
    // Control on top of the keypad flag does count as a modifier, so this must send nothing. A
    // stray "VR" would show up before the "SI" that follows.
    QTest::keyClick(page->CMDEdit, Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier);
    page->CMDEdit->setText(QStringLiteral("SI"));
    QTest::keyClick(page->CMDEdit, Qt::Key_Return);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "VR", "VR", "SI"}));
}

void TestDebugFrame::altS_sends()
{
    TMainRig rig;
    rig.Connect();
    TMainForm& form = rig.Form;
    form.show();
    form.activateWindow();
    // Qt delivers shortcuts to the active window, so the key press has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The button's shortcut works while the button is visible, which needs its tab to be the
    // current one.
    form.PageControl1->setCurrentWidget(form.TabSheet5);
    form.DebugFrame->CMDEdit->setFocus();
    form.DebugFrame->CMDEdit->setText(QStringLiteral("VR"));

    QTest::keyClick(form.DebugFrame->CMDEdit, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(rig.Sim.Commands(), Commands{"VR"});
    // The unchanged text shows that the key worked as a shortcut and did not also type a letter.
    QCOMPARE(form.DebugFrame->CMDEdit->text(), QStringLiteral("VR"));
}

void TestDebugFrame::echoOff_trafficStaysOutOfLog_lateLinesStillLogged()
{
    TMainRig rig;
    rig.Connect();
    TDebugFrame* page = rig.Form.DebugFrame;
    TBC780XLT& link = *rig.Form.Scanner;

    // This exchange goes straight through the link and not through the page, so it must leave no
    // trace in the log.
    link.ReadSignalLevel();
    QVERIFY(page->CommLogMemo->document()->isEmpty());

    rig.Sim.SetReply("XX", "ONE\rTWO\rTHREE\r");
    // Positions 4 and 8 fall right after "ONE\r" and "TWO\r", so each line of the reply is a piece
    // of its own, with a pause before the next.
    rig.Sim.SetSplit({4, 8}, 300ms);
    page->CMDEdit->setText(QStringLiteral("XX"));
    page->SendButton->click();
    // The reply's first line ended the exchange; the others are logged as they come.
    QCOMPARE(ShownLines(page->CommLogMemo),
             (QList<TShownLine>{Sent(QStringLiteral("XX")), Received(QStringLiteral("ONE"))}));
    QTRY_COMPARE(
        ShownLines(page->CommLogMemo),
        (QList<TShownLine>{Sent(QStringLiteral("XX")), Received(QStringLiteral("ONE")),
                           Received(QStringLiteral("TWO")), Received(QStringLiteral("THREE"))}));
    rig.Sim.SetSplit({}, 0ms);

    // A further exchange after the late lines shows that the link does not take "TWO" or "THREE"
    // for the answer to this question.
    QCOMPARE(link.IsSquelched(), true);
    link.ReadSignalLevel();
    QCOMPARE(rig.Sim.Commands(), (Commands{"SG", "XX", "SQ", "SG"}));
    // Four blocks are the sent "XX" and its three reply lines. The record above holds four
    // commands, and the other three added nothing here.
    QCOMPARE(page->CommLogMemo->document()->blockCount(), 4);
}

void TestDebugFrame::clickWhileLinkBusy_sendsWhenIdle()
{
    // The reply timeout has to exceed the latency set below, or the slow reading would time out
    // instead of keeping the link busy.
    TMainRig rig(ReplyTimeoutBeyond(600ms));
    rig.Connect();
    TDebugFrame* page = rig.Form.DebugFrame;
    TBC780XLT& link = *rig.Form.Scanner;
    rig.Sim.SetLatency(600ms);
    page->CMDEdit->setText(QStringLiteral("VR"));

    bool levelRead = false;
    // The values seen inside the timers are kept and checked at the end, because a failing QVERIFY
    // in a lambda leaves just the lambda and not the test function.
    bool enabledWhileBusy = false;
    Commands heardAtClick;
    // Both timers start to run once QTRY_VERIFY below spins the event loop. The reading then waits
    // for its reply, and the second timer fires inside that wait, 150 ms into a latency of 600 ms.
    QTimer::singleShot(0, &rig.Form, [&] {
        link.ReadSignalLevel();
        levelRead = true;
    });
    QTimer::singleShot(150, &rig.Form, [&] {
        // Inside the signal reading's wait.
        QVERIFY(link.Busy());
        enabledWhileBusy = page->SendButton->isEnabled();
        page->SendButton->click();
        // Taken right after the click: "SG" alone shows that the command was held back and not
        // pushed into the running exchange.
        heardAtClick = rig.Sim.Commands();
        // The queued send need not be slow.
        rig.Sim.SetLatency(0ms);
    });
    QTRY_VERIFY(levelRead);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SG", "VR"}));
    QCOMPARE(heardAtClick, Commands{"SG"});
    QVERIFY(enabledWhileBusy);
    QTRY_COMPARE(
        ShownLines(page->CommLogMemo),
        (QList<TShownLine>{Sent(QStringLiteral("VR")), Received(QStringLiteral("VR1.07"))}));
    QCOMPARE(ErrorBoxCount(), 0);
}

void TestDebugFrame::portFailsOnSend_oneMessage_commandAlreadyLogged()
{
    TMainRig rig;
    rig.Connect();
    TDebugFrame* page = rig.Form.DebugFrame;
    const QString badPort = QStringLiteral("/dev/quillfern-no-such-port");
    // The port is closed before it gets the new name, so the failure comes up during the send and
    // not here.
    rig.Form.ComPort1->Close();
    SetPortName(rig.Form.ComPort1, badPort);
    page->CMDEdit->setText(QStringLiteral("SI"));

    page->SendButton->click();
    QTRY_COMPARE(ErrorBoxCount(), 1);
    QMessageBox* box = ShownErrorBox();
    QVERIFY(box);
    QVERIFY2(box->text().contains(badPort), qPrintable(box->text()));
    // The command is in the log although it did not get out, and no reply line follows it.
    QCOMPARE(ShownLines(page->CommLogMemo), QList<TShownLine>{Sent(QStringLiteral("SI"))});
    QCOMPARE(rig.Sim.Commands(), Commands{});
}

void TestDebugFrame::send_leavesTheCommandSelected_enterSendsItAgain_typingReplacesIt()
{
    TMainRig rig;
    rig.Connect();
    TMainForm& form = rig.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.PageControl1->setCurrentWidget(form.TabSheet5);
    QLineEdit* edit = form.DebugFrame->CMDEdit;
    edit->setText(QStringLiteral("SI"));

    // A real mouse click is used instead of click(), because it can move the focus to the button.
    // The focus check below then shows that the page gives it back to the edit.
    QTest::mouseClick(form.DebugFrame->SendButton, Qt::LeftButton);
    QTRY_COMPARE(rig.Sim.Commands(), Commands{"SI"});
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QStringLiteral("SI"));

    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "SI"}));
    QCOMPARE(edit->selectedText(), QStringLiteral("SI"));
    // The keys land on the selected text, so the result is "VR". Without the selection it would be
    // "SIVR".
    QTest::keyClicks(edit, QStringLiteral("VR"));
    QCOMPARE(edit->text(), QStringLiteral("VR"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(rig.Sim.Commands(), (Commands{"SI", "SI", "VR"}));
}

void TestDebugFrame::upAndDown_walkTheCommandsSentInThisRun_data()
{
    QTest::addColumn<QString>("typed");
    // Each letter is one key press: U is Up, D is Down and S is Shift+Up.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");

    // Sent: SI, VR, VR, SG; the edit keeps SG.
    QTest::newRow("Up: the command before the one kept") << ""
                                                         << "U"
                                                         << "VR";
    // With the repeated VR stored once, the walk back from SG is VR, then SI. Stored twice, the
    // second Up would still show VR.
    QTest::newRow("Up twice: the repeat counts once") << ""
                                                      << "UU"
                                                      << "SI";
    QTest::newRow("Up past the oldest stays there") << ""
                                                    << "UUUU"
                                                    << "SI";
    QTest::newRow("Down goes back") << ""
                                    << "UUD"
                                    << "VR";
    // The first Down returns to SG, and the other two find nothing newer and leave it there.
    QTest::newRow("Down past the newest stays there") << ""
                                                      << "UDDD"
                                                      << "SG";
    // A text that was typed but not sent stands after the newest command, so the first Up reaches
    // SG and not VR as in the first row.
    QTest::newRow("Up from a text being typed") << "MA0"
                                                << "U"
                                                << "SG";
    // The steps show SG, VR, SG and then MA0, so the unsent text has to be remembered when the
    // walk begins.
    QTest::newRow("Down brings the text being typed back") << "MA0"
                                                           << "UUDD"
                                                           << "MA0";
    QTest::newRow("with a modifier, no step") << ""
                                              << "S"
                                              << "SG";
}

void TestDebugFrame::upAndDown_walkTheCommandsSentInThisRun()
{
    QFETCH(QString, typed);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    // Every command is answered, and the record of what was heard is compared whole: a reply
    // that came after a short wait had run out would be heard after the record was cleared.
    TMainRig rig(AnsweredReplyTimeout);
    rig.Connect();
    TDebugFrame* page = rig.Form.DebugFrame;
    QLineEdit* edit = page->CMDEdit;
    Commands sent;
    for (const char* command : {"SI", "VR", "VR", "SG"}) {
        edit->setText(QString::fromLatin1(command));
        page->SendButton->click();
        sent << command;
        // Each command has to be heard before the next click, so that the commands go out one by
        // one and in this order.
        QTRY_COMPARE(rig.Sim.Commands(), sent);
    }
    if (!typed.isEmpty()) {
        // The new text is typed over the old one with key events, as a user would do it. For rows
        // with no typed text the edit keeps SG from the last send.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }

    for (const QChar key : keys) {
        if (key == QLatin1Char('S')) {
            QTest::keyClick(edit, Qt::Key_Up, Qt::ShiftModifier);
        } else {
            QTest::keyClick(edit, key == QLatin1Char('U') ? Qt::Key_Up : Qt::Key_Down);
        }
    }
    QCOMPARE(edit->text(), shown);
    // Walking through the commands changes just the edit. Nothing may be sent by the arrow keys.
    QCOMPARE(rig.Sim.Commands(), sent);
}

void TestDebugFrame::logMenu_saveAsWritesTheLog_clearEmptiesIt()
{
    // Test mode makes QStandardPaths hand out separate test locations, which keeps the user's real
    // folders out of the run.
    QStandardPaths::setTestModeEnabled(true);
    TDebugFrame page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.LogLine("SI", Red, TFontStyle::fsBold);
    page.LogLine("SI BC780XLT,105,200", Black, {});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));

    // The test takes the menu over from LogMenu() and deletes it further down. The two actions are
    // its children, so they must not be used after that.
    QMenu* menu = page.LogMenu(QPoint(4, 4));
    auto* save = menu->findChild<QAction*>(QStringLiteral("SaveLogAction"));
    auto* clear = menu->findChild<QAction*>(QStringLiteral("ClearLogAction"));
    QVERIFY(save && clear);
    QCOMPARE(save->text(), QStringLiteral("Save As\u2026"));
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    save->trigger();
    QFileDialog* dialog = nullptr;
    // The dialog does not block trigger(), so the test looks for it by name until it is there. The
    // assignment inside the condition keeps the pointer for the steps after it.
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = page.findChild<QFileDialog*>(QStringLiteral("SaveLogDialog"))), 5000);
    QTRY_VERIFY(dialog->isVisible());
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds plain text without the colours, and each line ends with a newline, the last
    // one included.
    QCOMPARE(file.readAll(), QByteArray("SI\nSI BC780XLT,105,200\n"));
    // No box so far means that the one counted at the end comes from the failed save.
    QCOMPARE(ErrorBoxCount(), 0);

    clear->trigger();
    QVERIFY(page.CommLogMemo->document()->isEmpty());
    page.LogLine("VR", Red, TFontStyle::fsBold);
    QCOMPARE(ShownLines(page.CommLogMemo), QList<TShownLine>{Sent(QStringLiteral("VR"))});
    delete menu;

    // A file that cannot be written says so, naming it.
    const QString unwritable = dir.filePath(QStringLiteral("log.txt/under-a-file.txt"));
    // Called directly with the path, so no dialog comes in between that might turn the name down
    // first.
    page.SaveLog(unwritable);
    QTRY_COMPARE(ErrorBoxCount(), 1);
    QMessageBox* box = ShownErrorBox();
    QVERIFY2(box->text().contains(unwritable), qPrintable(box->text()));
}

QTEST_MAIN(TestDebugFrame)
#include "tst_debugframe.moc"
