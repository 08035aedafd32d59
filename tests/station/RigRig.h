#pragma once

// The rig server reading the scanner's poll on a link to the simulated scanner, over a
// pseudo-terminal, listening on a free port of 127.0.0.1, and a client that speaks to it over a
// real socket.

#include "station/RigServer.h"
#include "station/ScannerPoll.h"
#include "tests/LinkRig.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

// A client waits one reply wait for a whole tick (three exchanges, one of 41 lines) or for its
// exchange's turn behind one: far above what that takes on a loaded machine. The tests of a
// silent scanner set a short one.
inline constexpr std::chrono::milliseconds RigReplyTimeout = 5000ms;
// The poll's period: a tick's few milliseconds on the unpaced simulator fit many times over, and
// a test that waits for the next tick waits little.
inline constexpr std::chrono::milliseconds RigPollPeriod = 20ms;

// A still scanner on channel 001 (118.35 MHz, AM), signal 159, squelch open.
struct TRigRig {
    explicit TRigRig(std::chrono::milliseconds replyTimeout = RigReplyTimeout)
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        Sim.SetSignal(159);
        Sim.SetSquelched(false);
        // The name that goes with the line when it hangs up: the poll that goes on after an unplug
        // must not open the pseudo-terminal that another test gets under the same number.
        SetPortName(&Port, Sim.StablePath());
        Link = std::make_unique<TBC780XLT>(&Port, &Panel, replyTimeout);
        Poll.SetLink(Link.get());
        Poll.SetInterval(RigPollPeriod);
        QObject::connect(&Poll, &TScannerPoll::Read, &Poll, [this] { ++Ticks; });
        QObject::connect(&Poll, &TScannerPoll::Failed, &Poll, [this] { ++Ticks; });
        Listening = Server.Listen({QHostAddress(QHostAddress::LocalHost)}, 0);
        Sim.ClearReceived();
    }
    ~TRigRig() { Poll.SetLink(nullptr); }

    // The commands the scanner heard other than the poll's.
    QList<QByteArray> Heard() const
    {
        QList<QByteArray> heard = Sim.Commands();
        heard.removeIf([](const QByteArray& c) { return c == "SG" || c == "SQ" || c == "LCD"; });
        return heard;
    }

    sim::SimScanner Sim;
    TComPort Port;
    RecordingPanel Panel;
    std::unique_ptr<TBC780XLT> Link;
    TScannerPoll Poll;
    TRigServer Server{&Poll, "0.1.0"};
    // Ticks ended since construction, with or without values.
    int Ticks = 0;
    bool Listening = false;
};

class TRigClient {
public:
    explicit TRigClient(quint16 port)
    {
        Socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        Connected = Socket.waitForConnected(3000);
    }

    void Send(const QByteArray& bytes)
    {
        Socket.write(bytes);
        Socket.flush();
    }

    // What came until the text holds `lines` line feeds, or the wait ran out.
    QByteArray Take(int lines, int waitMs = 5000)
    {
        // A reply that did not come whole shows in the caller's comparison.
        static_cast<void>(WaitFor([&] { return Received.count('\n') >= lines; }, waitMs));
        const QByteArray taken = Received;
        Received.clear();
        return taken;
    }

    QByteArray Ask(const QByteArray& line, int lines = 1)
    {
        Send(line);
        return Take(lines);
    }

    bool WaitClosed(int waitMs = 5000)
    {
        return WaitFor([&] { return Socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    }

    // Runs the event loop, taking in what comes, until the condition holds or the wait runs out;
    // the condition is looked at as soon as the socket has news. Whether it holds.
    template <typename F> bool WaitFor(F&& done, int waitMs)
    {
        Received += Socket.readAll();
        if (done()) {
            return true;
        }
        QEventLoop loop;
        const auto look = [&] {
            Received += Socket.readAll();
            if (done()) {
                loop.quit();
            }
        };
        QObject::connect(&Socket, &QTcpSocket::readyRead, &loop, look);
        QObject::connect(&Socket, &QTcpSocket::stateChanged, &loop, look);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        Received += Socket.readAll();
        return done();
    }

    QTcpSocket Socket;
    QByteArray Received;
    bool Connected = false;
};
