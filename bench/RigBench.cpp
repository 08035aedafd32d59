// Rig server figures: clients polling "f" as fast as they are answered, one and ten of them, with
// the answers a second and the exchanges on the serial line a second; and the time to answer
// from the latest reading.

#include "bench/Measure.h"
#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "sim/SimScanner.h"
#include "station/RigServer.h"
#include "station/ScannerPoll.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr std::chrono::milliseconds PollWindow{4000};

// Runs the event loop until the condition holds or the time is up.
template <typename F> bool WaitFor(F&& done, int ms)
{
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// A client that asks again as soon as it has its answer.
class TPoller {
public:
    TPoller(quint16 port, int& answers) : Answers(answers)
    {
        QObject::connect(&Socket, &QTcpSocket::readyRead, &Socket, [this] {
            const int lines = int(Socket.readAll().count('\n'));
            Answers += lines;
            if (Running) {
                Socket.write("f\n");
            }
        });
        Socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        Socket.waitForConnected(3000);
    }
    void Start()
    {
        Running = true;
        Socket.write("f\n");
    }
    void Stop() { Running = false; }

private:
    QTcpSocket Socket;
    int& Answers;
    bool Running = false;
};

struct TRigBenchRig {
    TRigBenchRig()
    {
        Sim.SetBaudRate(BenchBaud);
        Sim.SetLatency(BenchLatency);
        TComSettings settings = Port.Settings();
        settings.Port = Sim.PortName();
        Port.ApplySettings(settings);
        Link = std::make_unique<TBC780XLT>(&Port, nullptr);
        Poll.SetLink(Link.get());
        Server.Listen({QHostAddress(QHostAddress::LocalHost)}, 0);
    }
    ~TRigBenchRig() { Poll.SetLink(nullptr); }

    sim::SimScanner Sim;
    TComPort Port;
    std::unique_ptr<TBC780XLT> Link;
    // The program's poll, at its own period.
    TScannerPoll Poll;
    TRigServer Server{&Poll, "bench"};
};

void PollWith(QTextStream& out, int clientCount)
{
    TRigBenchRig rig;
    int answers = 0;
    std::vector<std::unique_ptr<TPoller>> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<TPoller>(rig.Server.Port(), answers));
    }
    // The first tick, so that the window starts with the poll running.
    WaitFor([&] { return rig.Server.Clients().size() == clientCount; }, 3000);
    clients.front()->Start();
    WaitFor([&] { return answers > 0; }, 5000);
    rig.Sim.ClearReceived();
    answers = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto& client : clients) {
        client->Start();
    }
    WaitFor([] { return false; }, int(PollWindow.count()));
    for (auto& client : clients) {
        client->Stop();
    }
    const double seconds = clock.elapsed() / 1000.0;
    const int exchanges = int(rig.Sim.Commands().size());
    out << QStringLiteral("Rig server, %1 client(s) polling \"f\": %2 answers/s, %3 serial "
                          "exchanges/s (%4 ticks/s)\n")
               .arg(clientCount)
               .arg(answers / seconds, 0, 'f', 0)
               .arg(exchanges / seconds, 0, 'f', 2)
               .arg(exchanges / 3 / seconds, 0, 'f', 2);
}

void AnswerFromLatest(QTextStream& out)
{
    TRigBenchRig rig;
    // The period does not change the time to answer; a short one gathers the samples quickly.
    rig.Poll.SetInterval(std::chrono::milliseconds(50));
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), rig.Server.Port());
    client.waitForConnected(3000);
    bool arrived = false;
    QObject::connect(&rig.Poll, &TScannerPoll::Read, &client, [&arrived] { arrived = true; });
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
        // Just after a tick: the reading is as fresh as it gets, and the next one is a period away.
        arrived = false;
        WaitFor([&] { return arrived; }, 5000);
        QElapsedTimer clock;
        clock.start();
        client.write("f\n");
        QByteArray reply;
        WaitFor([&] { return (reply += client.readAll()).endsWith('\n'); }, 5000);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    out << QStringLiteral("Rig server, time to answer \"f\" from the latest reading (over "
                          "loopback TCP): median %1 ms, worst %2 ms (target < 1 ms)\n")
               .arg(times[times.size() / 2], 0, 'f', 3)
               .arg(times.back(), 0, 'f', 3);
}

} // namespace

void RunRigBenchmarks(QTextStream& out)
{
    PollWith(out, 1);
    PollWith(out, 10);
    AnswerFromLatest(out);
}
