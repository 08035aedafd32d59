/*
 * Holds what the benchmarks share: traffic counts, the line that compares a time with its ideal,
 * the process's memory and a connection step that needs no user. CountReceived keeps a reference,
 * so the caller's counter must live as long as the port can signal.
 */
#include "bench/Measure.h"

#include "scanner/ComPort.h"
#include "sim/SimScanner.h"
#include "ui/main/MainUnit.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

qint64 SentBytes(const sim::SimScanner& sim)
{
    qint64 bytes = 0;
    for (const QByteArray& command : sim.Commands()) {
        bytes += command.size() + 1;
    }
    return bytes;
}

void CountReceived(TComPort& port, qint64& received)
{
    QObject::connect(&port, &TComPort::RxChar, &port,
                     [&received](int count) { received += count; });
}

void ReportRatio(QTextStream& out, const QString& what, double measuredMs, double idealMs,
                 double target)
{
    const int decimals = measuredMs < 100 ? 2 : 0;
    out << QStringLiteral("%1: %2 ms, wire+latency %3 ms, ratio %4 (target <= %5)\n")
               .arg(what)
               .arg(measuredMs, 0, 'f', decimals)
               .arg(idealMs, 0, 'f', decimals)
               .arg(measuredMs / idealMs, 0, 'f', 3)
               .arg(target, 0, 'f', 2);
    out.flush();
}

double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // The value is in kB: "VmRSS:   20480 kB" gives 20 MB.
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

void ConnectLeavingSetup(TMainForm& form)
{
    // Must run before ConnectScanner, which returns only after its modal dialog closes; the
    // dialog's own event loop fires this timer.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    dismiss.start(10);
    form.ConnectScanner();
}
