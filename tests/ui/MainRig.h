#pragma once

// The main window on a real serial port to the simulated scanner, over a pseudo-terminal, and a
// driver that answers the modal dialogs of connecting the way a user would.

#include "tests/LinkRig.h"
#include "ui/main/MainUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

// The period of the window's poll in tests that are not about the period: the program's 500 ms
// would only add waiting before each tick.
inline constexpr std::chrono::milliseconds TestPollInterval{20};

using TModalAction = std::function<void(QWidget* modal)>;

// Looks for a newly opened modal window every few milliseconds, notes its caption and the text of
// a message box, and hands it to a choice of action.
class TModalWatch : public QObject {
public:
    explicit TModalWatch(std::function<TModalAction(QWidget* modal)> choose)
        : Choose(std::move(choose))
    {
        connect(&Poll, &QTimer::timeout, this, &TModalWatch::Look);
        Poll.start(10);
    }

    QStringList Seen;
    QStringList Texts;

private:
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == Handled || !modal->isVisible()) {
            return;
        }
        Handled = modal;
        Seen.append(modal->windowTitle());
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Texts.append(box->text());
        }
        if (const TModalAction action = Choose(modal)) {
            action(modal);
        }
    }

    std::function<TModalAction(QWidget*)> Choose;
    QPointer<QWidget> Handled;
    QTimer Poll;
};

// Hands each modal window that opens to the next action, in order.
class TModalDriver : public TModalWatch {
public:
    using TAction = TModalAction;

    explicit TModalDriver(QList<TAction> actions)
        : TModalWatch(
              [this](QWidget*) { return Actions.isEmpty() ? TAction() : Actions.takeFirst(); }),
          Actions(std::move(actions))
    {
    }

private:
    QList<TAction> Actions;
};

// Hands each modal window that opens to the action for its caption, as often as it comes.
class TModalsByCaption : public TModalWatch {
public:
    explicit TModalsByCaption(std::map<QString, TModalAction> actions)
        : TModalWatch([this](QWidget* modal) {
              const auto found = Actions.find(modal->windowTitle());
              return found == Actions.end() ? TModalAction() : found->second;
          }),
          Actions(std::move(actions))
    {
    }

private:
    std::map<QString, TModalAction> Actions;
};

// Runs a look every few milliseconds. It also runs inside the link's reply waits, where the test's
// own body, which is further down the stack, cannot look.
class TProbe : public QObject {
public:
    explicit TProbe(std::function<void()> look)
    {
        connect(&Timer, &QTimer::timeout, this, std::move(look));
        Timer.start(10);
    }

private:
    QTimer Timer;
};

inline QAbstractButton* FindButton(QWidget* window, const QString& text)
{
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

inline TModalDriver::TAction Press(const QString& text)
{
    return [text](QWidget* modal) {
        if (QAbstractButton* button = FindButton(modal, text)) {
            button->click();
        }
    };
}

// Message boxes that ShowError opened and that are still up.
inline int ErrorBoxCount()
{
    int count = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == QStringLiteral("ErrorBox") && window->isVisible()) {
            ++count;
        }
    }
    return count;
}

inline void CloseErrorBoxes()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == QStringLiteral("ErrorBox")) {
            window->close();
        }
    }
}

// The window keeps its history in the data folder: a test's own, begun empty, never the user's.
struct TTestDataFolder {
    TTestDataFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }
};

// The data folder comes first, and the simulator before the window, so that the window (and with
// it the link) goes first.
struct TMainRig {
    explicit TMainRig(std::chrono::milliseconds replyTimeout = TestReplyTimeout)
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        // A first start on the simulator's port, whatever an earlier test left remembered.
        TComSettings settings;
        settings.Port = Sim.PortName();
        Form.ComPort1->ApplySettings(settings);
        Form.PortOrigin = TPortOrigin::AsSet;
        Form.LinkReplyTimeout = replyTimeout;
    }

    // For the tests that do not look at the poll's own rhythm.
    void QuickenPoll() { Form.LCDTimer->setInterval(TestPollInterval); }

    // Connects with "OK" in the Setup dialog, then forgets the traffic of connecting.
    void Connect()
    {
        TModalDriver driver({Press(QStringLiteral("OK"))});
        Form.ConnectScanner();
        Sim.ClearReceived();
    }

    TTestDataFolder DataFolder;
    sim::SimScanner Sim;
    TMainForm Form;
};
