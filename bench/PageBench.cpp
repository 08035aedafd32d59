#include "bench/Measure.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "sim/SimScanner.h"
#include "ui/MainUnit.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>

#include <memory>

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
        Form.Scanner = std::make_unique<TBC780XLT>(Form.ComPort1, nullptr);
        auto inner = Form.ComPort1->OnRxChar;
        Form.ComPort1->OnRxChar = [this, inner](TComPort* sender, int count) {
            Received += count;
            inner(sender, count);
        };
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
    qint64 sent = 0;
    for (const sim::SimRecord& record : rig.Sim.Received()) {
        if (record.Command == "SG") {
            polls.append(record.Arrival);
        }
        sent += record.Command.size() + 1;
    }
    if (polls.size() < 3) {
        out << "LCD poll period: too few polls to measure\n";
        return;
    }
    const int periods = int(polls.size()) - 1;
    const double period = double((polls.last() - polls.first()).count()) / periods;
    TWire tick;
    tick.Sent = sent / polls.size();
    tick.Received = rig.Received / polls.size();
    tick.Exchanges = 3;
    const double ideal = 500 + tick.IdealMs();
    out << QStringLiteral("LCD poll period: %1 ms over %2 polls, 500 ms + wire+latency %3 ms, "
                          "ratio %4 (target <= 1.10)\n")
               .arg(period, 0, 'f', 1)
               .arg(periods)
               .arg(ideal, 0, 'f', 1)
               .arg(period / ideal, 0, 'f', 3);
    out.flush();
}

} // namespace

void RunPageBenchmarks(QTextStream& out)
{
    LcdPollPeriod(out);
}
