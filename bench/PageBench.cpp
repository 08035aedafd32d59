#include "bench/Measure.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "sim/SimScanner.h"
#include "ui/BankUnit.h"
#include "ui/MainUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include <sys/resource.h>

namespace {

void RunEventsFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// A main window on the simulated scanner, past its connection step.
struct TWindowRig {
    TWindowRig()
    {
        Sim.SetLive(false);
        Sim.SetBaudRate(BenchBaud);
        Sim.SetLatency(BenchLatency);
        TComSettings settings = Form.ComPort1->Settings();
        settings.Port = Sim.PortName();
        Form.ComPort1->ApplySettings(settings);
        // The Setup dialog of the connection step is left with Cancel: the port is set already.
        QTimer dismiss;
        QObject::connect(&dismiss, &QTimer::timeout, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialog->close();
            }
        });
        dismiss.start(10);
        Form.ConnectScanner();
        CountReceived(*Form.ComPort1, Received);
        Form.resize(715, 558);
        Form.show();
        Sim.ClearReceived();
    }

    sim::SimScanner Sim;
    TMainForm Form;
    qint64 Received = 0;
};

void LcdPollPeriod(QTextStream& out)
{
    TWindowRig rig;
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet2);
    RunEventsFor(std::chrono::milliseconds(700));
    rig.Sim.ClearReceived();
    rig.Received = 0;
    RunEventsFor(std::chrono::milliseconds(6000));

    QList<std::chrono::milliseconds> polls;
    for (const sim::SimRecord& record : rig.Sim.Received()) {
        if (record.Command == "SG") {
            polls.append(record.Arrival);
        }
    }
    if (polls.size() < 3) {
        out << "LCD poll period: too few polls to measure\n";
        return;
    }
    const int periods = int(polls.size()) - 1;
    const double period = double((polls.last() - polls.first()).count()) / periods;
    TWire tick;
    tick.Sent = SentBytes(rig.Sim) / polls.size();
    tick.Received = rig.Received / polls.size();
    tick.Exchanges = 3;
    const double ideal = 500 + tick.IdealMs();
    ReportRatio(out,
                QStringLiteral("LCD poll period over %1 polls, 500 ms pause included").arg(periods),
                period, ideal, 1.10);
}

double ThreadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void BankPage(QTextStream& out)
{
    TWindowRig rig;
    TBankFrame* frame = rig.Form.BankFrames[0];
    rig.Received = 0;
    QElapsedTimer clock;
    clock.start();
    // Bank A's first showing reads it at once, since the link is idle.
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet3);
    while (!frame->BankList->isVisible()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double shownMs = clock.nsecsElapsed() / 1e6;
    TWire wire;
    wire.Sent = SentBytes(rig.Sim);
    wire.Received = rig.Received;
    wire.Exchanges = int(rig.Sim.Commands().size());
    ReportRatio(out,
                QStringLiteral("bank page, first showing to rows filled (%1 exchanges)")
                    .arg(wire.Exchanges),
                shownMs, wire.IdealMs(), 1.15);

    RunEventsFor(std::chrono::milliseconds(300));
    constexpr int passes = 50;
    clock.restart();
    for (int i = 0; i < passes; ++i) {
        frame->PlacePending = true;
        frame->FrameMouseDown();
    }
    out << QStringLiteral("placement pass over 50 rows: %1 ms (target < 10)\n")
               .arg(clock.nsecsElapsed() / 1e6 / passes, 0, 'f', 2);
    out.flush();

    RunEventsFor(std::chrono::milliseconds(500));
    constexpr std::chrono::milliseconds idleSpan{10000};
    const double cpuBefore = ThreadCpuMs();
    RunEventsFor(idleSpan);
    const double cpu = ThreadCpuMs() - cpuBefore;
    out << QStringLiteral("idle window with a loaded bank page: %1 ms of UI thread CPU in %2 s, "
                          "%3% of one core (target < 1%)\n")
               .arg(cpu, 0, 'f', 1)
               .arg(idleSpan.count() / 1000)
               .arg(100.0 * cpu / double(idleSpan.count()), 0, 'f', 2);
    out.flush();
}

} // namespace

void RunPageBenchmarks(QTextStream& out)
{
    LcdPollPeriod(out);
    BankPage(out);
}
