#pragma once

#include <QString>
#include <QTextStream>

#include <chrono>

inline constexpr int BenchBaud = 19200;
inline constexpr std::chrono::milliseconds BenchLatency{5};

// The ten bank pages: the memory they add, the time from a page's first showing to its first
// command. Run first, while the heap holds nothing that earlier figures freed and the pages
// could reuse unseen.
void RunBankPagesBenchmarks(QTextStream& out);
// Link figures: one-line exchanges, the UI thread's longest gap, a first bank reading.
void RunLinkBenchmarks(QTextStream& out);
// Command log figures: the cost of one line below the log's limit and at it.
void RunLogBenchmarks(QTextStream& out);
// Page figures: the LCD poll period and pause, a bank page's first showing, placement, idle cost,
// memory over many switches between two loaded bank pages.
void RunPageBenchmarks(QTextStream& out);
// Activity log figures: memory with a full log, one poll's bookkeeping with a full log.
void RunActivityBenchmarks(QTextStream& out);
// History figures with a million hits: a tick's bookkeeping, opening the page, scrolling,
// exporting, the file's size per hit.
void RunHistoryBenchmarks(QTextStream& out);

// Rig server figures: answers and serial exchanges a second for one and ten polling clients, the
// time to answer from the latest reading.
void RunRigBenchmarks(QTextStream& out);

// Detect figures: a scanner found at each rate from 1200 up, a silent port.
void RunDetectBenchmarks(QTextStream& out);
// Soak figures: memory growth and crossed replies over thousands of polls, readings and sends.
void RunSoakBenchmarks(QTextStream& out);
// Recording figures: the CPU of capture and of an hour with hits, bytes a minute, and the time
// from the squelch-open tick to the first audio on disk, on a sound server of its own. Run
// last: it points the process at that server.
void RunAudioBenchmarks(QTextStream& out);

class TComPort;
class TMainForm;

// The process's resident memory in MB, from its own status.
double ResidentMb();
// Runs the window's connection step on the port it is set to, leaving the Setup dialog with
// Cancel.
void ConnectLeavingSetup(TMainForm& form);
namespace sim {
class SimScanner;
}

// Traffic in bytes, both directions, and the ideal time it needs on the wire.
struct TWire {
    qint64 Sent = 0;
    qint64 Received = 0;
    int Exchanges = 0;
    double IdealMs() const
    {
        return (Sent + Received) * 10 * 1000.0 / BenchBaud +
               Exchanges * double(BenchLatency.count());
    }
};

// Bytes of the commands that the simulator heard, each with its carriage return.
qint64 SentBytes(const sim::SimScanner& sim);
// Counts the bytes on their way from the port to the link that listens on it.
void CountReceived(TComPort& port, qint64& received);
// One line: "<what>: <measured> ms, wire+latency <ideal> ms, ratio <r> (target <= <target>)".
void ReportRatio(QTextStream& out, const QString& what, double measuredMs, double idealMs,
                 double target);
