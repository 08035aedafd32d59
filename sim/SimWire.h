#pragma once

// SimWire: the simulated scanner's line: a pseudo-terminal under a stable path, the thread that
// serves it, the commands cut from what it hears, and the replies paced at the set baud rate and
// cut into pieces when a split is set, with the unasked bytes of a babbling device.
//
// The serving thread and every caller share one lock: apart from the constructor, Start and
// Stop, all members are called with it held.

#include "sim/SimReply.h"
#include "sim/SimScanner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace sim {

class Wire {
public:
    // Opens the first pty. Throws std::runtime_error when no pty can be had.
    Wire(std::mutex& lock, Responder& responder, Clock::time_point start);
    ~Wire();
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // The serving thread; Stop waits until it has ended.
    void Start();
    void Stop();

    QString PortName() const;
    QString StablePath() const;
    // The rate the program set on the line (the pty keeps it); 0 for a rate that is not a
    // standard one, or while hung up.
    int LineRate() const;

    void SetLatency(std::chrono::milliseconds latency);
    void SetBaudRate(int baud);
    void SetSplit(const QList<int>& cuts, std::chrono::milliseconds pause);
    void SendRaw(const QByteArray& bytes);
    void SetBabble(int bytesPerSecond);
    // Output of the line suspended, as a stalled adapter does: the program's writes do not go out.
    void SetStalled(bool stalled);
    // Returns once the line is closed; `lock` is released while it waits.
    void HangUp(std::unique_lock<std::mutex>& lock);
    // A fresh pty under the stable path after a hang-up; nothing while the line is up. Whether
    // it plugged one in. Throws std::runtime_error when no pty can be had.
    bool Replug();

    const QList<SimRecord>& Records() const { return Heard; }
    void ClearRecords() { Heard.clear(); }

private:
    struct PendingCommand {
        QByteArray Command;
        Clock::time_point Heard;
    };
    // A piece of a reply on its way out. The first piece of a reply may not start before
    // NotBefore; a later piece starts Gap after the piece before it has gone out, and with a Gap
    // not while that piece is still unread, unless the reader is later than GiveUp.
    struct OutPiece {
        QByteArray Bytes;
        Clock::time_point NotBefore;
        Clock::duration Gap{};
        int Rate = 0; // its own pacing while the line is paced; 0: the line's
        bool Started = false;
        Clock::time_point Base; // when its first bit starts on the wire
        Clock::time_point GiveUp;
        int Sent = 0;
    };

    void Run();
    void Wake() const;
    void DrainWake() const;
    void OpenLine();
    void CloseLine();
    void Hear(const char* data, qsizetype size, Clock::time_point now);
    void Serve(Clock::time_point now);
    void Queue(const Reply& reply, Clock::time_point heard);
    int PieceBaud(const OutPiece& piece) const;
    int DueCount(const OutPiece& piece, Clock::time_point now) const;
    Clock::time_point DueTime(const OutPiece& piece, int count) const;
    bool WriteSome(const char* data, qsizetype size, qsizetype& written);
    bool Unread() const;
    Clock::time_point Flush(Clock::time_point now);
    Clock::time_point Babble(Clock::time_point now);
    std::chrono::nanoseconds ByteTime() const;

    std::mutex& Lock;
    Responder& Scanner;
    const Clock::time_point Origin; // record arrivals count from here
    QString Folder;                 // private, holds the stable path
    int WakeRead = -1;
    int WakeWrite = -1;
    std::thread Server;
    std::condition_variable HungUpChanged;

    int Master = -1;
    int OwnSlave = -1; // keeps the slave side open, so the master never sees a hang-up
    QString Port;
    bool Stopping = false;
    bool HangUpAsked = false;
    bool HungUp = false;

    std::chrono::milliseconds Latency{0};
    int Baud = 19200;
    QList<int> Cuts;
    std::chrono::milliseconds CutPause{0};
    int BabbleRate = 0;
    Clock::time_point NextBabble;
    std::minstd_rand Random{7800};

    QByteArray InLine;
    Clock::time_point LastIn;
    std::deque<PendingCommand> Pending;
    std::deque<OutPiece> Out;
    QByteArray Raw;
    Clock::time_point LastOut;
    bool WantWrite = false;
    QList<SimRecord> Heard;
};

} // namespace sim
