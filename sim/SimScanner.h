#pragma once

// SimScanner: a simulated BC780XLT on the master side of a pseudo-terminal. Anything that opens
// PortName() as a serial device talks to it as to the real scanner. It serves from a thread of
// its own, so a program that waits for its replies really waits.
//
// Tests steer it (latency, wire pacing, silence, split or scripted replies, raw bytes, hang-up
// and re-plug, and the faults below) and read back every command it heard, with its arrival
// time. All public members are thread-safe.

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

    // The slave device to open, e.g. /dev/pts/7. A new one after Replug().
    QString PortName() const;
    // A symbolic link to the current slave that keeps its name across HangUp() and Replug(),
    // as a /dev/serial/by-id/ name does; it is gone while the line is hung up.
    QString StablePath() const;

    // Timing and faults.
    void SetLatency(std::chrono::milliseconds latency); // before each reply starts; default 0
    void SetBaudRate(int baud);  // wire pacing, 10 bits a byte; 0 sends at once; default 19200
    void SetSilent(bool silent); // hears and records, answers nothing
    // The exact bytes (carriage returns included) sent in answer to this command from now on,
    // instead of the scanner's own reply; an empty reply answers nothing. The command then has
    // no effect of its own (no tuning, no bank change). Latency, pacing and split still apply.
    void SetReply(const QByteArray& command, const QByteArray& rawReply);
    void ClearReplies();
    // Sends every following reply in pieces cut at these byte offsets, with a pause between.
    // Offsets count in the whole reply (all lines of an "LCD" answer); those past its end are
    // dropped. An empty list sends replies whole again. With a pause, a piece waits until the
    // program has read the one before (up to a few seconds), so that however late the reader
    // runs, each piece comes to it in a read of its own.
    void SetSplit(const QList<int>& cuts, std::chrono::milliseconds pause);
    // Sends bytes now, unasked (unsolicited lines, garbage, text without a carriage return).
    void SendRaw(const QByteArray& bytes);
    // Closes the master side, as an unplugged adapter would: once it returns, reads on the
    // slave give end of file or EIO, and StablePath() is gone. Silent until Replug().
    void HangUp();
    // After HangUp(), plugs a fresh pty back in under StablePath(), with the same content and
    // settings; nothing while the line is up. Throws std::runtime_error when no pty can be had.
    void Replug();
    // As Replug(), but another device takes the name: it answers "SI" with this model name and
    // two figures and nothing else, or nothing at all when the name is empty. The scanner comes
    // back with the next HangUp() and Replug(); nothing changes while the line is up.
    void ReplugAnother(const QByteArray& model);

    // Faults for the program's error paths, each off by default and kept until changed.
    // Answers only while the line is set to this baud rate; noise, to no effect, at others. 0: any.
    void SetAcceptedRate(int baud);
    // The baud rate the program set on the line, as the pty keeps it; 0 for a non-standard one.
    int LineRate() const;
    // This text and a carriage return ahead of every Nth reply; 0 sends none.
    void SetStrayLine(int everyNth, const QByteArray& text = "#?GARBLED 12500");
    // This line and a carriage return ahead of every reply to this command; empty sends none.
    void SetStrayBefore(const QByteArray& command, const QByteArray& line);
    // That many random bytes, no carriage return, ahead of every Nth reply; 0 sends none.
    void SetStrayBytes(int everyNth, int count = 5);
    // Each reply to this command starts that much late; later replies queue behind it.
    void SetHeldReply(const QByteArray& command, std::chrono::milliseconds delay);
    // Answers every command with this text and a carriage return, to no effect; empty: off.
    void SetRefusal(const QByteArray& answer);
    // Random bytes without a carriage return, unasked, at this rate until 0; surplus is lost.
    void SetBabble(int bytesPerSecond);
    // The program's writes stall on the line, as with a stalled USB adapter, until false.
    void SetStalled(bool stalled);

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
    // The frequency it is on, in steps of 100 Hz: the current channel's, or the one that "RF"
    // and eight digits tuned to (25-512, 806-956 and 1240-1300 MHz; "NG" elsewhere), held like
    // a channel chosen by "MA".
    quint32 Frequency() const;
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
