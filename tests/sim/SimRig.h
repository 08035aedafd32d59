#pragma once

// The simulated scanner's tests: the program's side of the pty, opened as a serial program opens
// it, and a still scanner with known channels.

#include "sim/SimScanner.h"
#include "tests/SimChannels.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ReplyWait = 3000ms;

class Slave {
public:
    explicit Slave(const QString& path)
        : Fd(open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios mode{};
        if (Fd >= 0 && tcgetattr(Fd, &mode) == 0) {
            cfmakeraw(&mode);
            tcsetattr(Fd, TCSANOW, &mode);
            tcflush(Fd, TCIOFLUSH);
        }
    }
    ~Slave() { Close(); }
    Slave(const Slave&) = delete;
    Slave& operator=(const Slave&) = delete;

    bool IsOpen() const { return Fd >= 0; }
    void Close()
    {
        if (Fd >= 0) {
            close(Fd);
            Fd = -1;
        }
    }

    // Sets the line to 4800, 9600 or 19200 baud as a serial program does; false for another
    // rate or when the device refuses it.
    bool SetRate(int baud) const
    {
        const speed_t speed = baud == 4800    ? B4800
                              : baud == 9600  ? B9600
                              : baud == 19200 ? B19200
                                              : B0;
        termios mode{};
        return speed != B0 && tcgetattr(Fd, &mode) == 0 && cfsetspeed(&mode, speed) == 0 &&
               tcsetattr(Fd, TCSANOW, &mode) == 0;
    }

    bool Write(const QByteArray& bytes) const
    {
        return write(Fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    }

    // Everything received until `lines` carriage returns have come, or the wait ran out.
    QByteArray ReadLines(int lines, std::chrono::milliseconds wait = ReplyWait) const
    {
        QByteArray received;
        const Clock::time_point end = Clock::now() + wait;
        while (received.count('\r') < lines && Clock::now() < end) {
            const QByteArray chunk = ReadChunk(end);
            if (chunk.isEmpty()) {
                break;
            }
            received += chunk;
        }
        return received;
    }

    // What one read() gives once bytes are there; empty when none came before `end`.
    QByteArray ReadChunk(Clock::time_point end) const
    {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd fd{Fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0) {
                return {};
            }
            char buffer[4096];
            const ssize_t n = read(Fd, buffer, sizeof buffer);
            if (n > 0) {
                return QByteArray(buffer, n);
            }
            if (n == 0 || errno != EAGAIN) {
                return {};
            }
        }
    }

    // One command, one reply line without its carriage return.
    QByteArray Query(const QByteArray& command) const
    {
        if (!Write(command + '\r')) {
            return {};
        }
        return ReadLines(1).chopped(1);
    }

    int Fd = -1;
};

// Positions count from 1; a run is cut short at the end of the line; last -1 runs to the end.
inline QByteArray Cut(const QByteArray& line, int first, int last)
{
    return last < 0 ? line.mid(first - 1) : line.mid(first - 1, last - first + 1);
}

inline QByteArray Blanks(int count)
{
    return QByteArray(count, ' ');
}

// Share of one CPU that this process used during a measuring window.
inline double CpuShareDuring(std::chrono::milliseconds window)
{
    const auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const auto cpuBefore = cpu();
    const Clock::time_point wallBefore = Clock::now();
    std::this_thread::sleep_for(window);
    return std::chrono::duration<double>(cpu() - cpuBefore).count() /
           std::chrono::duration<double>(Clock::now() - wallBefore).count();
}

constexpr double IdleCpuShare = 0.2; // a spinning thread takes a whole CPU

// A still scanner, lines unpaced, with known channels: channel 001 has the flags one way and 002
// every flag the other way round, so that a shifted position shows; 499 and 500 sit at the top of
// the range. Bank B's priority channel is one of another bank.
inline std::unique_ptr<sim::SimScanner> KnownScanner()
{
    auto sim = std::make_unique<sim::SimScanner>();
    sim->SetLive(false);
    sim->SetBaudRate(0);
    sim->SetModel("BC780XLT", 105, 200, "1.07");
    sim->SetChannel(0, Channel(1183500).Text("Tower").Tone(12).Trunk().LockOut().Rec().Beep());
    sim->SetChannel(1, Channel(0).Tone(143).Flag20().Att());
    const sim::SimChannel top = Channel(13000000).Text("ABCDEFGHIJKLMNOP").Tone(39);
    sim->SetChannel(499, top);
    sim->SetChannel(498, ChannelLike(top).Frequency(13000001));
    sim->SetBankName(0, "Air Band");
    sim->SetBankName(1, "Sixteen Chars OK");
    sim->SetPriority(0, 2);
    sim->SetPriority(1, 0);
    sim->SetScanBanks("ACD");
    sim->SetSignal(159);
    sim->SetSquelched(true);
    return sim;
}
