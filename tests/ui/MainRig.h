#pragma once

// The main window on a real serial port to the simulated scanner, over a pseudo-terminal, and a
// driver that answers the modal dialogs of connecting the way a user would.

#include "tests/LinkRig.h"
#include "ui/MainUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>

// Hands each modal window that opens to the next action, in order, and notes its caption.
class TModalDriver : public QObject {
public:
    using TAction = std::function<void(QWidget* modal)>;

    explicit TModalDriver(QList<TAction> actions) : Actions(std::move(actions))
    {
        connect(&Poll, &QTimer::timeout, this, &TModalDriver::Look);
        Poll.start(20);
    }

    QStringList Seen;

private:
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == Handled || !modal->isVisible()) {
            return;
        }
        Handled = modal;
        Seen.append(modal->windowTitle());
        if (!Actions.isEmpty()) {
            Actions.takeFirst()(modal);
        }
    }

    QList<TAction> Actions;
    QPointer<QWidget> Handled;
    QTimer Poll;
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

// Hands each modal window that opens to the action for its caption, as often as it comes, and
// notes the captions and the texts of message boxes in order.
class TModalsByCaption : public QObject {
public:
    using TAction = std::function<void(QWidget* modal)>;

    explicit TModalsByCaption(std::map<QString, TAction> actions) : Actions(std::move(actions))
    {
        connect(&Poll, &QTimer::timeout, this, &TModalsByCaption::Look);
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
        const auto found = Actions.find(modal->windowTitle());
        if (found != Actions.end()) {
            found->second(modal);
        }
    }

    std::map<QString, TAction> Actions;
    QPointer<QWidget> Handled;
    QTimer Poll;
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

// The simulator is declared first, so that the window (and with it the link) goes first.
struct TMainRig {
    TMainRig()
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        SetPortName(Form.ComPort1, Sim.PortName());
    }

    // Connects with "OK" in the Setup dialog, then forgets the traffic of connecting.
    void Connect()
    {
        TModalDriver driver({Press(QStringLiteral("OK"))});
        Form.ConnectScanner();
        Sim.ClearReceived();
    }

    sim::SimScanner Sim;
    TMainForm Form;
};
