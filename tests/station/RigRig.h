#pragma once

// The rig server on a link to the simulated scanner, over a pseudo-terminal, listening on a free
// port of 127.0.0.1, and a client that speaks to it over a real socket.

#include "station/RigLinkSource.h"
#include "station/RigServer.h"
#include "tests/LinkRig.h"

#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

// Short enough that a silent scanner costs little, far above the simulator's answer time.
inline constexpr std::chrono::milliseconds RigReplyTimeout = 400ms;

// A still scanner on channel 001 (118.35 MHz, AM), signal 159, squelch open.
struct TRigRig {
    TRigRig()
    {
        Sim.SetBaudRate(0);
        Sim.SetLive(false);
        Sim.SetSignal(159);
        Sim.SetSquelched(false);
        SetPortName(&Port, Sim.PortName());
        Link = std::make_unique<TBC780XLT>(&Port, &Panel, RigReplyTimeout);
        Source.SetLink(Link.get());
        Listening = Server.Listen({QHostAddress(QHostAddress::LocalHost)}, 0);
        Sim.ClearReceived();
    }
    ~TRigRig() { Source.SetLink(nullptr); }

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
    TRigLinkSource Source;
    TRigServer Server{&Source, "0.1.0"};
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
        static_cast<void>(QTest::qWaitFor(
            [&] {
                Received += Socket.readAll();
                return Received.count('\n') >= lines;
            },
            waitMs));
        Received += Socket.readAll();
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
        return QTest::qWaitFor(
            [&] {
                Received += Socket.readAll();
                return Socket.state() == QAbstractSocket::UnconnectedState;
            },
            waitMs);
    }

    QTcpSocket Socket;
    QByteArray Received;
    bool Connected = false;
};
