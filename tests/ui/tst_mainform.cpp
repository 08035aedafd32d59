// The main window and start-up: connection passes with the Setup dialog and the warning box,
// the labels they fill, the program's exit codes, and the bank tabs at start.

#include "MainRig.h"

#include "ui/banks/BankUnit.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/main/StatusBarPanel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

using Commands = QList<QByteArray>;

namespace {

// Compared whole against the box's text, so the line breaks and the blank line count as much as
// the words.
const QString NotRespondingText = QStringLiteral("Radio is not responding as expected!\n"
                                                 "\n"
                                                 "Are you sure the communication is ok and\n"
                                                 "the radio is turned on?");

// The texts of the box's buttons from left to right, as the user sees them.
QStringList ButtonsLeftToRight(QMessageBox* box)
{
    // buttons() gives no promise about screen order, and the platform's style decides where each
    // button goes. Sorting by the left edge in the box's own coordinates gives the visible order.
    // It needs a box that is already laid out, so call it while the box is up.
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton* button : buttons) {
        texts << button->text();
    }
    return texts;
}

// How far the window's centre is from the centre of its screen, in pixels.
int OffCentre(const QWidget* window)
{
    // The available area leaves out task bars and the like, while frameGeometry() takes in the
    // title bar. The result adds both axes: a window 3 pixels too far right and 1 too high is 4
    // off.
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    return (window->frameGeometry().center() - screenCentre).manhattanLength();
}

// Holds copies of what a warning box showed, so a test can compare them after the box has been
// answered and ConnectScanner has returned. Note must therefore run before the button is pressed.
struct TWarningSeen {
    QString Title;
    QString Text;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QString DefaultButton;

    void Note(QWidget* modal)
    {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Any other kind of dialog leaves the fields at their starting values. The empty title and
        // NoIcon then fail the later comparisons, so a wrong dialog does not pass unnoticed.
        if (!box) {
            return;
        }
        Title = box->windowTitle();
        Text = box->text();
        Format = box->textFormat();
        Icon = box->icon();
        Buttons = ButtonsLeftToRight(box);
        // A box may have no default button; an empty string records that case.
        DefaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data supplies the rows
// for the slot of the same name, which then runs once per row. Tests that need a window build
// their own, so no link or label carries over from one to the next.
class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // Taken before any test changes the default locale, so cleanup has the real one to go back to.
    void initTestCase() { UserLocale = QLocale(); }
    // Runs after every test function and every data row, also when a failed check has returned
    // early. Without it a row's German locale, or an error box left open, would reach the tests
    // that follow.
    void cleanup()
    {
        QLocale::setDefault(UserLocale);
        CloseErrorBoxes();
    }

    void promptScanner_connectsOnFirstPass_fillsLabels_data();
    void promptScanner_connectsOnFirstPass_fillsLabels();
    void onlySiAnswered_connectsWithoutWarning();
    void anotherModel_connects_andTheWindowSaysWhatItIsMadeFor_data();
    void anotherModel_connects_andTheWindowSaysWhatItIsMadeFor();
    void connecting_leavesEmptyPanelBankACurrentAndNothingRead();
    void connecting_givesTheLinkTheProgramsReplyTimeout();
    void setupCancelled_passGoesOnWithPortSettings();
    void silentScanner_retry_setupComesFirstThenNewLink();
    void silentScanner_escape_goesOnWithSilentLink();
    void retryBox_answers_data();
    void retryBox_answers();
    void unopenablePort_applicationErrorBox_exitCode1();
    void windowClosed_linkReleased_exitCode0();
    void windowClosedMidPoll_endsAtOnceWithoutFurtherCommands();
    void banksPage_readsCurrentBankWhenShown_data();
    void banksPage_readsCurrentBankWhenShown();

private:
    QLocale UserLocale;
};

void TestMainForm::promptScanner_connectsOnFirstPass_fillsLabels_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("version1");
    QTest::addColumn<int>("version2");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<QString>("versionText");

    // The versions are given in hundredths: 105 must read 1.05 and 200 must read 2.00. The
    // firmware arrives as text with a point and is shown in brackets.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("point separator") << english << QByteArray("BC780XLT") << 105 << 200
                                     << QByteArray("1.07") << QStringLiteral("1.05, 2.00 (1.07)");
    // The firmware text still comes with a point, "1.07", but must be shown with the locale's
    // comma. Reading and showing thus follow different rules.
    QTest::newRow("comma separator")
        << QLocale(QLocale::German, QLocale::Germany) << QByteArray("BC780XLT") << 105 << 200
        << QByteArray("1.07") << QStringLiteral("1,05, 2,00 (1,07)");
    // Covers the ends of the format: 1 gets its leading zeros as 0.01, 123456 becomes 1234.56 and
    // not 1,234.56, and the firmware "12.5" is filled up to two decimals.
    QTest::newRow("any figures, no group separator")
        << english << QByteArray("UBC") << 1 << 123456 << QByteArray("12.5")
        << QStringLiteral("0.01, 1234.56 (12.50)");
    QTest::newRow("markup in the model name is shown as typed")
        << english << QByteArray("<b>BC</b>") << 105 << 200 << QByteArray("1.07")
        << QStringLiteral("1.05, 2.00 (1.07)");
}

void TestMainForm::promptScanner_connectsOnFirstPass_fillsLabels()
{
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, model);
    QFETCH(int, version1);
    QFETCH(int, version2);
    QFETCH(QByteArray, firmware);
    QFETCH(QString, versionText);

    // Must come before the rig: a QLocale made earlier keeps the default that held when it was
    // made.
    QLocale::setDefault(locale);
    TMainRig rig;
    rig.Sim.SetModel(model, version1, version2, firmware);
    // The driver has to exist before ConnectScanner is called, because that call does not return
    // until the Setup dialog it opens has been answered.
    TModalDriver driver({Press(QStringLiteral("OK"))});
    rig.Form.ConnectScanner();

    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Setup")});
    // One pass sends exactly these three commands, in this order and without repeats.
    QCOMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "SB"}));
    QCOMPARE(rig.Form.ModelLabel->text(), QString::fromLatin1(model));
    QCOMPARE(rig.Form.ModelLabel->textFormat(), Qt::PlainText);
    QCOMPARE(rig.Form.VersionLabel->text(), versionText);
}

void TestMainForm::onlySiAnswered_connectsWithoutWarning()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TMainRig rig;
    // With nothing useful from VR and SB, the model and both versions must still come from SI. The
    // firmware figure falls back to 0.00, and the pass still counts as connected.
    rig.Sim.SetReply("VR", QByteArray());
    rig.Sim.SetReply("SB", QByteArray());
    // "Cancel" only ends a warning box that must not come.
    TModalDriver driver({Press(QStringLiteral("OK")), Press(QStringLiteral("Cancel"))});
    rig.Form.ConnectScanner();

    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Setup")});
    QCOMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "SB"}));
    QCOMPARE(rig.Form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    QCOMPARE(rig.Form.VersionLabel->text(), QStringLiteral("1.05, 2.00 (0.00)"));
}

void TestMainForm::anotherModel_connects_andTheWindowSaysWhatItIsMadeFor_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("named"); // empty: no note
    QTest::newRow("the BC780XLT") << QByteArray("BC780XLT") << QString();
    QTest::newRow("another model") << QByteArray("BC785D") << QStringLiteral("BC785D");
    // The notes cut the name to 23 characters and an ellipsis, 24 in all, whereas ModelLabel must
    // still hold all 400.
    QTest::newRow("a name longer than the panel")
        << QByteArray(400, 'X') << QString(23, u'X') + QChar(0x2026);
}

void TestMainForm::anotherModel_connects_andTheWindowSaysWhatItIsMadeFor()
{
    QFETCH(QByteArray, model);
    QFETCH(QString, named);
    TMainRig rig;
    rig.Sim.SetModel(model, 110, 100, "1.07");
    // "Cancel" would answer a box that must not come.
    TModalDriver driver({Press(QStringLiteral("OK")), Press(QStringLiteral("Cancel"))});
    rig.Form.ConnectScanner();
    // A child of a hidden window never counts as visible, and its geometry is not settled before
    // layout. So the window is shown and exposed before the notes are checked.
    rig.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.Form));

    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Setup")});
    QCOMPARE(rig.Form.ModelLabel->text(), QString::fromLatin1(model));
    QCOMPARE(rig.Form.VersionLabel->text(), QStringLiteral("1.10, 1.00 (1.07)"));
    QLabel* page = rig.Form.ModelNoteLabel;
    QLabel* status = rig.Form.StatusModelNote;
    // The empty name stands for the BC780XLT itself, where both notes must stay hidden.
    QCOMPARE(page->isVisible(), !named.isEmpty());
    QCOMPARE(status->isVisible(), !named.isEmpty());
    if (!named.isEmpty()) {
        QCOMPARE(page->text(), QStringLiteral("This scanner answered as %1. Quillfern is made for "
                                              "the BC780XLT: another model may not understand all "
                                              "of its commands.")
                                   .arg(named));
        QCOMPARE(status->text(),
                 QStringLiteral("%1: Quillfern is made for the BC780XLT").arg(named));
        QCOMPARE(page->textFormat(), Qt::PlainText);
        QCOMPARE(status->textFormat(), Qt::PlainText);
        // Within its group, which keeps to the page beside the design's panel.
        QVERIFY(page->geometry().right() < page->parentWidget()->width());
        QVERIFY(page->parentWidget()->geometry().right() < rig.Form.Panel3->x());
        // A long model name must not push the window wider; the 400-character row is the one that
        // puts this to the test.
        QVERIFY(rig.Form.width() <= 715);
    }
}

void TestMainForm::connecting_leavesEmptyPanelBankACurrentAndNothingRead()
{
    TMainRig rig;
    TMainForm& form = rig.Form;
    rig.Connect();

    QCOMPARE(form.StatusPanel0->text(), QString());
    QCOMPARE(form.BankPageControl->currentIndex(), 0);
    // Each bank tab has its frame from the start, placed on the page of the same index, but none
    // has been read. Reading waits until a bank is really shown.
    for (int i = 0; i < BankCount; ++i) {
        QVERIFY(form.BankFrames[i]);
        QCOMPARE(form.BankFrames[i]->parentWidget(), form.BankPageControl->widget(i));
        QVERIFY(!form.BankFrames[i]->Loaded());
    }
    // The debug page must refer to the same link object the form holds, not to one of its own.
    QCOMPARE(form.DebugFrame->Scanner, form.Scanner.get());
    QVERIFY(form.DebugFrame->CommLogMemo->document()->isEmpty());
    QCOMPARE(form.DebugFrame->CMDEdit->text(), QString());

    form.show();
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    QCOMPARE(form.StatusPanel0->text(), QString());
    // The window opens on the first page, where the LCD poll must not run.
    QVERIFY(!form.LCDTimer->isActive());
    // Lets events already queued be handled, so that a reading merely posted by show() would be
    // caught by the checks below.
    QTest::qWait(0);
    QVERIFY(!form.BankFrames[0]->Loaded());
    QCOMPARE(rig.Sim.Commands(), Commands{});
}

void TestMainForm::connecting_givesTheLinkTheProgramsReplyTimeout()
{
    // A window as the program makes it, without the rig's short time-out.
    sim::SimScanner sim;
    sim.SetBaudRate(0);
    sim.SetLive(false);
    // Declared after the simulator and so destroyed before it: the port stays there for as long as
    // the form may use it.
    TMainForm form;
    SetPortName(form.ComPort1, sim.PortName());
    TModalDriver driver({Press(QStringLiteral("OK"))});
    form.ConnectScanner();

    QVERIFY(form.Scanner);
    QCOMPARE(form.Scanner->ReplyTimeout(), std::chrono::milliseconds(2500));
}

void TestMainForm::setupCancelled_passGoesOnWithPortSettings()
{
    TMainRig rig;
    const QString simPort = rig.Sim.PortName();
    // The dialog is given a port that does not exist and is then cancelled. Had the edit been
    // kept, the pass would have failed to open the port instead of filling the model label.
    TModalDriver driver({[](QWidget* setup) {
        auto* port = setup->findChild<QComboBox*>(QStringLiteral("PortCombo"));
        QVERIFY(port);
        port->setEditText(QStringLiteral("/dev/quillfern-no-such-port"));
        Press(QStringLiteral("Cancel"))(setup);
    }});
    rig.Form.ConnectScanner();

    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Setup")});
    QCOMPARE(rig.Form.ComPort1->Settings().Port, simPort);
    QCOMPARE(rig.Form.ModelLabel->text(), QStringLiteral("BC780XLT"));
}

void TestMainForm::silentScanner_retry_setupComesFirstThenNewLink()
{
    TMainRig rig;
    // A silent scanner still records what it is sent but answers nothing, which is why the first
    // pass's commands appear in the list checked at the end.
    rig.Sim.SetSilent(true);
    TWarningSeen warning;
    bool oldLinkAliveAtSecondSetup = false;
    // The window is hidden: each of these boxes comes up in the middle of the screen.
    QList<int> offCentre;
    TModalDriver driver({
        [&](QWidget* modal) {
            offCentre << OffCentre(modal);
            Press(QStringLiteral("OK"))(modal);
        },
        [&](QWidget* modal) {
            offCentre << OffCentre(modal);
            warning.Note(modal);
            // The scanner must answer again before Retry is pressed, or the second pass would end
            // in another warning box, for which the driver has no step.
            rig.Sim.SetSilent(false);
            Press(QStringLiteral("&Retry"))(modal);
        },
        [&](QWidget* modal) {
            offCentre << OffCentre(modal);
            // The failed pass's link still holds the port open while the dialog is up.
            oldLinkAliveAtSecondSetup = rig.Form.Scanner && rig.Form.ComPort1->Connected();
            Press(QStringLiteral("OK"))(modal);
        },
    });
    rig.Form.ConnectScanner();

    QCOMPARE(driver.Seen, (QStringList{QStringLiteral("Setup"), QStringLiteral("Warning"),
                                       QStringLiteral("Setup")}));
    QCOMPARE(warning.Title, QStringLiteral("Warning"));
    QCOMPARE(warning.Icon, QMessageBox::Warning);
    QCOMPARE(warning.Text, NotRespondingText);
    QCOMPARE(warning.Format, Qt::PlainText);
    QCOMPARE(warning.Buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("&Retry")}));
    QCOMPARE(warning.DefaultButton, QStringLiteral("&Retry"));
    QVERIFY(oldLinkAliveAtSecondSetup);
    QCOMPARE(offCentre.size(), 3);
    for (int distance : offCentre) {
        QVERIFY2(distance <= 4, qPrintable(QString::number(distance)));
    }
    // Three commands from the failed pass and three from the new one: a missing SI reply does not
    // stop VR and SB from being sent.
    QCOMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "SB", "SI", "VR", "SB"}));
    QCOMPARE(rig.Form.ModelLabel->text(), QStringLiteral("BC780XLT"));
    QCOMPARE(rig.Form.VersionLabel->text(), QStringLiteral("1.05, 2.00 (1.07)"));
}

void TestMainForm::silentScanner_escape_goesOnWithSilentLink()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TMainRig rig;
    rig.Sim.SetSilent(true);
    TModalDriver driver({
        Press(QStringLiteral("OK")),
        [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); },
    });
    rig.Form.ConnectScanner();

    // No second Setup follows: Escape declines the retry, and the program goes on with the link it
    // has. The link stays in place, the model is empty and every figure reads zero.
    QCOMPARE(driver.Seen, (QStringList{QStringLiteral("Setup"), QStringLiteral("Warning")}));
    QCOMPARE(rig.Sim.Commands(), (Commands{"SI", "VR", "SB"}));
    QVERIFY(rig.Form.Scanner);
    QCOMPARE(rig.Form.DebugFrame->Scanner, rig.Form.Scanner.get());
    QCOMPARE(rig.Form.ModelLabel->text(), QString());
    QCOMPARE(rig.Form.VersionLabel->text(), QStringLiteral("0.00, 0.00 (0.00)"));
}

// The ways a user can answer the retry box. The metatype declaration lets the values be used as a
// test data column, and must stand at namespace scope ahead of that use.
enum class TAnswer { ClickRetry, ClickCancel, Enter, Escape, CloseBox };
Q_DECLARE_METATYPE(TAnswer)

void TestMainForm::retryBox_answers_data()
{
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<bool>("retry");
    QTest::newRow("Retry clicked") << TAnswer::ClickRetry << true;
    QTest::newRow("Cancel clicked") << TAnswer::ClickCancel << false;
    QTest::newRow("Enter takes the default, Retry") << TAnswer::Enter << true;
    QTest::newRow("Escape is Cancel") << TAnswer::Escape << false;
    QTest::newRow("close box is Cancel") << TAnswer::CloseBox << false;
}

void TestMainForm::retryBox_answers()
{
    QFETCH(TAnswer, answer);
    QFETCH(bool, retry);
    TModalDriver driver({[answer](QWidget* box) {
        switch (answer) {
        case TAnswer::ClickRetry:
            Press(QStringLiteral("&Retry"))(box);
            break;
        case TAnswer::ClickCancel:
            Press(QStringLiteral("Cancel"))(box);
            break;
        case TAnswer::Enter:
            // Sent to the box itself and not to a button, so it is the dialog's default button
            // that answers.
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case TAnswer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case TAnswer::CloseBox:
            box->close();
            break;
        }
    }});
    // AskRetry needs neither a form nor a scanner, and returns once the driver has answered the
    // box.
    QCOMPARE(TMainForm::AskRetry(), retry);
    QCOMPARE(driver.Seen, QStringList{QStringLiteral("Warning")});
}

void TestMainForm::unopenablePort_applicationErrorBox_exitCode1()
{
    const QString badPort = QStringLiteral("/dev/quillfern-no-such-port");
    // Declared ahead of the form, so it is still there while the form is being destroyed.
    const TTestDataFolder dataFolder;
    TMainForm form;
    SetPortName(form.ComPort1, badPort);
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // Starts as true so that the check at the end fails if the handler never gets to see the box.
    bool windowShownWithBox = true;
    // Cancelling Setup keeps the port set above, so the pass goes on to open the bad one. That
    // failure leads to the error box, not to the retry warning.
    TModalDriver driver({
        Press(QStringLiteral("Cancel")),
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            windowShownWithBox = form.isVisible();
            box->button(QMessageBox::Ok)->click();
        },
    });

    // A port that cannot be opened ends the program with code 1 before the main window has ever
    // been shown.
    QCOMPARE(RunMainForm(form), 1);
    QCOMPARE(driver.Seen,
             (QStringList{QStringLiteral("Setup"), QStringLiteral("Application Error")}));
    QCOMPARE(title, QStringLiteral("Application Error"));
    QVERIFY2(text.contains(badPort), qPrintable(text));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!windowShownWithBox);
    QVERIFY(!form.isVisible());
}

void TestMainForm::windowClosed_linkReleased_exitCode0()
{
    TMainRig rig;
    TMainForm& form = rig.Form;
    // These starting values cannot come from a window that was seen: an empty panel text or a
    // distance of 0 then proves that the timer found the form visible.
    QString panelAtShow = QStringLiteral("not shown");
    QWidget* pageAtShow = nullptr;
    int offCentreAtShow = -1;
    QTimer watch;
    // RunMainForm returns only after the window closes, so the window has to be inspected and
    // closed from inside. Ticks during the Setup dialog find the form hidden and do nothing.
    connect(&watch, &QTimer::timeout, &form, [&] {
        if (form.isVisible()) {
            watch.stop();
            panelAtShow = form.StatusPanel0->text();
            pageAtShow = form.PageControl1->currentWidget();
            offCentreAtShow = OffCentre(&form);
            form.close();
        }
    });
    watch.start(20);
    TModalDriver driver({Press(QStringLiteral("OK"))});

    QCOMPARE(RunMainForm(form), 0);
    QCOMPARE(panelAtShow, QString());
    QCOMPARE(pageAtShow, form.TabSheet1);
    QVERIFY2(offCentreAtShow >= 0 && offCentreAtShow <= 4,
             qPrintable(QString::number(offCentreAtShow)));
    // By the time RunMainForm returns, the link object is gone and the port is closed, although
    // the form itself still exists.
    QVERIFY(!form.Scanner);
    QVERIFY(!form.ComPort1->Connected());
}

void TestMainForm::windowClosedMidPoll_endsAtOnceWithoutFurtherCommands()
{
    TMainRig rig;
    rig.QuickenPoll();
    TMainForm& form = rig.Form;
    bool polling = false;
    bool closed = false;
    // Works in two steps over repeated calls: the first call that finds the window visible starts
    // the poll, and a later one closes the window while a tick is waiting. Once closed is set,
    // further calls do nothing.
    TProbe probe([&] {
        if (!form.isVisible() || closed) {
            return;
        }
        if (!polling) {
            polling = true;
            // The order matters: the record is cleared and the scanner silenced before the page
            // changes, so that only the poll's commands are listed and its first one is left
            // waiting.
            rig.Sim.ClearReceived();
            rig.Sim.SetSilent(true);
            form.PageControl1->setCurrentWidget(form.TabSheet2);
        } else if (form.LcdTickRunning()) {
            // Inside the tick's wait for an "SG" reply that never comes.
            closed = true;
            form.close();
        }
    });
    TModalDriver driver({Press(QStringLiteral("OK"))});

    QCOMPARE(RunMainForm(form), 0);
    // Without this, a run that ended before any tick was caught waiting could not be told from the
    // case meant here.
    QVERIFY(closed);
    // Quitting ended the wait: the tick's other readings were not sent.
    QCOMPARE(rig.Sim.Commands(), Commands{"SG"});
    QVERIFY(!form.ComPort1->Connected());
}

void TestMainForm::banksPage_readsCurrentBankWhenShown_data()
{
    QTest::addColumn<bool>("pageBeforeShow");
    QTest::newRow("page chosen in the shown window") << false;
    QTest::newRow("window shown on the page") << true;
}

void TestMainForm::banksPage_readsCurrentBankWhenShown()
{
    QFETCH(bool, pageBeforeShow);
    TMainRig rig;
    TMainForm& form = rig.Form;
    rig.Connect();
    if (pageBeforeShow) {
        // Choosing the page in a hidden window must not read anything yet; it is show() that
        // starts the reading.
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        QVERIFY(!form.BankFrames[0]->Loaded());
        form.show();
    } else {
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheet3);
    }
    // Loaded() is already true when reading has only begun. The list appears later, once the
    // replies are in, hence the wait with a limit of 20 seconds.
    QVERIFY(form.BankFrames[0]->Loaded());
    QTRY_VERIFY_WITH_TIMEOUT(form.BankFrames[0]->BankList->isVisibleTo(form.BankFrames[0]), 20000);
    QVERIFY(rig.Sim.Commands().contains("TA B A"));

    // Goes straight from index 0 to index 2, that is from bank A to bank C. Bank B is passed over
    // and must be neither loaded nor asked for.
    form.BankPageControl->setCurrentIndex(2);
    QVERIFY(form.BankFrames[2]->Loaded());
    QVERIFY(!form.BankFrames[1]->Loaded());
    QTRY_VERIFY_WITH_TIMEOUT(form.BankFrames[2]->BankList->isVisibleTo(form.BankFrames[2]), 20000);
    QVERIFY(rig.Sim.Commands().contains("TA B C"));
    QVERIFY(!rig.Sim.Commands().contains("TA B B"));

    // A page already read is shown again without traffic.
    const Commands before = rig.Sim.Commands();
    // The bank is switched while another page is in front, and the banks page then returns with
    // bank A, which has been read before.
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    form.BankPageControl->setCurrentIndex(0);
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    // Checked along with the commands, since a reading that had started without having sent
    // anything yet would not show in the list.
    QVERIFY(!form.Scanner->Busy());
    QCOMPARE(rig.Sim.Commands(), before);
    QCOMPARE(ErrorBoxCount(), 0);
}

// Supplies main() with an application object and runs the slots. The moc file is included below it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
