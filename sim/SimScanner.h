#pragma once

// SimScanner: a simulated BC780XLT on the master side of a pseudo-terminal. Anything that opens
// PortName() as a serial device talks to it as to the real scanner. It serves from a thread of
// its own, so a program that waits for its replies really waits.
//
// Tests steer it (latency, wire pacing, silence, split or scripted replies, raw bytes, hang-up)
// and read back every command it heard, with its arrival time. All public members are
// thread-safe.

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace sim {

struct SimChannel {
    quint32 Frequency = 0; // in steps of 100 Hz: 1183500 is 118.35 MHz
    QByteArray Text;       // at most 16 characters
    quint8 Tone = 0;       // 0..143
    bool Trunk = false;
    bool Flag20 = false;
    bool LockOut = false;
    bool Att = false;
    bool Rec = false;
    bool Beep = false;
};

struct SimRecord {
    QByteArray Command;                // without its carriage return or a leading line feed
    std::chrono::milliseconds Arrival; // since the simulator started, when its last byte came
                                       // in at the set baud rate
};

class SimScanner {
public:
    // Opens a pty and starts serving. Throws std::runtime_error when no pty can be had.
    SimScanner();
    ~SimScanner();
    SimScanner(const SimScanner&) = delete;
    SimScanner& operator=(const SimScanner&) = delete;

    // The slave device to open, e.g. /dev/pts/7.
    QString PortName() const;

    // Timing and faults.
    void SetLatency(std::chrono::milliseconds latency); // before each reply starts; default 0
    void SetBaudRate(int baud); // wire pacing, 10 bits a byte; 0 sends at once; default 19200
    void SetSilent(bool silent); // hears and records, answers nothing
    // The exact bytes (carriage returns included) sent in answer to this command from now on,
    // instead of the scanner's own reply; an empty reply answers nothing. The command then has
    // no effect of its own (no tuning, no bank change). Latency, pacing and split still apply.
    void SetReply(const QByteArray& command, const QByteArray& rawReply);
    void ClearReplies();
    // Sends every following reply in pieces cut at these byte offsets, with a pause between.
    // Offsets count in the whole reply (all lines of an "LCD" answer); those past its end are
    // dropped. An empty list sends replies whole again.
    void SetSplit(const QList<int>& cuts, std::chrono::milliseconds pause);
    // Sends bytes now, unasked (unsolicited lines, garbage, text without a carriage return).
    void SendRaw(const QByteArray& bytes);
    // Closes the master side, as an unplugged adapter would: once it returns, reads on the
    // slave give end of file or EIO. The simulator stays silent after.
    void HangUp();

    // Content. Channel index 0..499, bank 0..9; calls with other indexes change nothing.
    // SetChannel keeps at most 16 characters of text and at most 99999999 (eight digits) of
    // frequency; SetPriority takes any channel index, also one of another bank.
    void SetModel(const QByteArray& name, int version1, int version2, const QByteArray& firmware);
    void SetChannel(int index, const SimChannel& channel);
    SimChannel Channel(int index) const;
    void SetBankName(int bank, const QByteArray& name);
    void SetPriority(int bank, int channelIndex);
    void SetScanBanks(const QByteArray& letters);
    QByteArray ScanBanks() const;
    // The channel index the scanner is tuned to. In live mode it moves while the scanner scans
    // the active banks; "MA" with a number tunes to that channel and holds it there (manual
    // mode) for 10 s before scanning goes on.
    int CurrentChannel() const;
    // Pin the live state for the simulator's life; unpinned, signal level, squelch and display
    // lines move over time. The lines are shown 16 wide, padded with blanks or cut.
    void SetSignal(int level);
    void SetSquelched(bool squelched);
    void SetLcdLines(const QByteArray& line1, const QByteArray& line2);
    // Whether unpinned values and the scanned channel move; default true. A test that needs a
    // still scanner calls SetLive(false) first and then tunes with "MA" + number, since the
    // scan may have stepped before.
    void SetLive(bool live);

    // What it heard.
    QList<SimRecord> Received() const;
    QList<QByteArray> Commands() const;
    void ClearReceived();

private:
    struct State;
    std::unique_ptr<State> D;
};

} // namespace sim
