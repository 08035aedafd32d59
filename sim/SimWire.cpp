// SimWire: the simulated scanner's pseudo-terminal and the thread that serves it: commands in,
// replies out at the pace of a real line.

#include "sim/SimWire.h"

#include "sim/SimFaults.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr qint64 BitsPerByte = 10; // start bit, eight data bits, stop bit

// The serving thread wakes at least this often, so live changes need no extra wake-up.
constexpr milliseconds IdlePoll{100};
// After a hang-up nothing is served; the thread only waits to be stopped or plugged back in.
constexpr milliseconds HungUpPoll{1000};
// A babbling device's bytes go out in chunks this far apart at the least.
constexpr milliseconds BabbleStep{10};
// How long a piece of a split reply waits for the program to read the piece before it, and how
// often it looks.
constexpr milliseconds ReaderWait{5000};
constexpr milliseconds ReaderPoll{5};

// Named as the /dev/serial/by-id/ links are, by what the device is, with the private folder's
// own suffix: serial ports take a lock file named after the device's file name.
const char* const StablePrefix = "usb-BC780XLT-simulated-";

[[noreturn]] void Fail(const char* what, int error)
{
    throw std::runtime_error(std::string("Cannot start the simulated scanner: ") + what + ": " +
                             std::strerror(error));
}

// The standard rates that termios names; anything else reads as 0.
int BaudOf(speed_t speed)
{
    static const std::pair<speed_t, int> Rates[] = {
        {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
        {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
        {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
        {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
        {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000}};
    for (const auto& [constant, baud] : Rates) {
        if (constant == speed) {
            return baud;
        }
    }
    return 0;
}

} // namespace

Wire::Wire(std::mutex& lock, Responder& responder, Clock::time_point start)
    : Lock(lock), Scanner(responder), Origin(start), NextBabble(start), LastIn(start),
      LastOut(start)
{
    QByteArray folder =
        QDir(QDir::tempPath()).filePath(QStringLiteral("quillfern-sim-XXXXXX")).toLocal8Bit();
    if (mkdtemp(folder.data()) == nullptr) {
        Fail("cannot make a folder for its stable path", errno);
    }
    Folder = QString::fromLocal8Bit(folder);
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        const int error = errno;
        rmdir(folder.constData());
        Fail("cannot open the pseudo-terminal", error);
    }
    WakeRead = wake[0];
    WakeWrite = wake[1];
    try {
        OpenLine();
    } catch (...) {
        close(WakeRead);
        close(WakeWrite);
        rmdir(folder.constData());
        throw;
    }
}

Wire::~Wire()
{
    Stop();
    if (!HungUp) {
        close(Master);
        close(OwnSlave);
    }
    close(WakeRead);
    close(WakeWrite);
    unlink(StablePath().toLocal8Bit().constData());
    rmdir(Folder.toLocal8Bit().constData());
}

void Wire::Start()
{
    Server = std::thread([this] { Run(); });
}

void Wire::Stop()
{
    if (!Server.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Lock);
        Stopping = true;
    }
    Wake();
    Server.join();
}

QString Wire::PortName() const
{
    return Port;
}

QString Wire::StablePath() const
{
    return Folder + QLatin1Char('/') + QLatin1String(StablePrefix) + Folder.right(6);
}

int Wire::LineRate() const
{
    termios mode{};
    if (HungUp || tcgetattr(Master, &mode) != 0) {
        return 0;
    }
    return BaudOf(cfgetospeed(&mode));
}

void Wire::SetLatency(milliseconds latency)
{
    Latency = std::max(latency, milliseconds(0));
}

void Wire::SetBaudRate(int baud)
{
    Baud = std::max(baud, 0);
}

void Wire::SetSplit(const QList<int>& cuts, milliseconds pause)
{
    Cuts = cuts;
    std::sort(Cuts.begin(), Cuts.end());
    CutPause = std::max(pause, milliseconds(0));
}

void Wire::SendRaw(const QByteArray& bytes)
{
    if (HungUp || HangUpAsked) {
        return;
    }
    Raw += bytes;
    Wake();
}

void Wire::SetBabble(int bytesPerSecond)
{
    if (bytesPerSecond > 0 && BabbleRate <= 0) {
        NextBabble = Clock::now();
    }
    BabbleRate = std::max(bytesPerSecond, 0);
    Wake();
}

void Wire::SetStalled(bool stalled)
{
    // Flow control of the slave: writes to it wait until output is resumed.
    if (OwnSlave >= 0) {
        tcflow(OwnSlave, stalled ? TCOOFF : TCOON);
    }
}

void Wire::HangUp(std::unique_lock<std::mutex>& lock)
{
    HangUpAsked = true;
    Wake();
    HungUpChanged.wait(lock, [this] { return HungUp; });
}

bool Wire::Replug()
{
    if (!HungUp) {
        return false;
    }
    OpenLine();
    const Clock::time_point now = Clock::now();
    InLine.clear();
    LastIn = now;
    LastOut = now;
    WantWrite = false;
    HangUpAsked = false;
    HungUp = false;
    Wake();
    return true;
}

// A fresh pty, raw before anything is written (no echo, no line editing, no CR/LF translation),
// with the stable path pointing at its slave.
void Wire::OpenLine()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        Fail("no pseudo-terminal", errno);
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        const int error = errno;
        close(master);
        Fail("cannot unlock the pseudo-terminal", error);
    }
    termios mode{};
    if (tcgetattr(master, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(master, TCSANOW, &mode);
    }
    const int ownSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    const QByteArray link = StablePath().toLocal8Bit();
    unlink(link.constData());
    if (ownSlave < 0 || fcntl(master, F_SETFL, O_NONBLOCK) != 0 ||
        symlink(name, link.constData()) != 0) {
        const int error = errno;
        close(master);
        if (ownSlave >= 0) {
            close(ownSlave);
        }
        Fail("cannot open the pseudo-terminal", error);
    }
    Master = master;
    OwnSlave = ownSlave;
    Port = QString::fromLocal8Bit(name);
}

// As an unplugged adapter: the device and its stable name go away.
void Wire::CloseLine()
{
    close(Master);
    close(OwnSlave);
    Master = -1;
    OwnSlave = -1;
    unlink(StablePath().toLocal8Bit().constData());
    Pending.clear();
    Out.clear();
    Raw.clear();
    HungUp = true;
    HungUpChanged.notify_all();
}

void Wire::Wake() const
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(WakeWrite, &byte, 1);
}

void Wire::DrainWake() const
{
    char buffer[64];
    while (read(WakeRead, buffer, sizeof buffer) > 0) {
    }
}

nanoseconds Wire::ByteTime() const
{
    return Baud > 0 ? nanoseconds((BitsPerByte * 1000000000 + Baud - 1) / Baud) : nanoseconds(0);
}

void Wire::Hear(const char* data, qsizetype size, Clock::time_point now)
{
    const nanoseconds byteTime = ByteTime();
    for (qsizetype i = 0; i < size; ++i) {
        // On a real line a byte has arrived ten bit times after it started, and it cannot
        // start before the one ahead of it has arrived.
        LastIn = std::max(now, LastIn) + byteTime;
        const char byte = data[i];
        if (byte == '\r') {
            Pending.push_back({InLine, LastIn});
            InLine.clear();
        } else if (byte != '\n' || !InLine.isEmpty()) {
            InLine += byte;
        }
    }
}

void Wire::Serve(Clock::time_point now)
{
    while (!Pending.empty() && Pending.front().Heard <= now) {
        const PendingCommand command = Pending.front();
        Pending.pop_front();
        Heard.append(
            {command.Command, std::chrono::duration_cast<milliseconds>(command.Heard - Origin)});
        Queue(Scanner.Respond(command.Command, command.Heard, LineRate()), command.Heard);
    }
}

void Wire::Queue(const Reply& reply, Clock::time_point heard)
{
    if (reply.Bytes.isEmpty()) {
        return;
    }
    const Clock::time_point notBefore = heard + Latency + reply.Hold;
    if (!reply.Before.isEmpty()) {
        OutPiece piece;
        piece.Bytes = reply.Before;
        piece.NotBefore = notBefore;
        Out.push_back(piece);
    }
    int from = 0;
    bool first = true;
    QList<int> cuts = Cuts;
    cuts.append(int(reply.Bytes.size()));
    for (const int cut : std::as_const(cuts)) {
        if (cut <= from || cut > reply.Bytes.size()) {
            continue;
        }
        OutPiece piece;
        piece.Bytes = reply.Bytes.mid(from, cut - from);
        piece.Rate = reply.Rate;
        if (first) {
            piece.NotBefore = notBefore;
        } else {
            piece.Gap = CutPause;
        }
        Out.push_back(piece);
        first = false;
        from = cut;
    }
}

int Wire::PieceBaud(const OutPiece& piece) const
{
    return Baud > 0 && piece.Rate > 0 ? piece.Rate : Baud;
}

// How many bytes of a started piece are due by now: a byte is released when its last bit would
// have arrived.
int Wire::DueCount(const OutPiece& piece, Clock::time_point now) const
{
    if (now < piece.Base) {
        return 0;
    }
    const int baud = PieceBaud(piece);
    if (baud <= 0) {
        return int(piece.Bytes.size());
    }
    const qint64 elapsed =
        std::min<qint64>(nanoseconds(now - piece.Base).count(), qint64(1000000000000));
    return int(std::min<qint64>(elapsed * baud / (BitsPerByte * 1000000000), piece.Bytes.size()));
}

Clock::time_point Wire::DueTime(const OutPiece& piece, int count) const
{
    const int baud = PieceBaud(piece);
    if (baud <= 0) {
        return piece.Base;
    }
    return piece.Base + nanoseconds((count * BitsPerByte * 1000000000 + baud - 1) / baud);
}

// Writes what is due; false when the pty takes no more for now.
bool Wire::WriteSome(const char* data, qsizetype size, qsizetype& written)
{
    written = 0;
    while (written < size) {
        const ssize_t n = write(Master, data + written, std::size_t(size - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

// Whether bytes sent to the slave wait to be read. Polling the slave, unlike asking for the
// count, first hands the pty's pending bytes to the line discipline, so none in transit is missed.
bool Wire::Unread() const
{
    pollfd fd{OwnSlave, POLLIN, 0};
    return OwnSlave >= 0 && poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

// Sends what is due now and returns when the next byte is due.
Clock::time_point Wire::Flush(Clock::time_point now)
{
    WantWrite = false;
    const Clock::time_point never = Clock::time_point::max();
    if (!Raw.isEmpty()) {
        qsizetype written = 0;
        const bool more = WriteSome(Raw.constData(), Raw.size(), written);
        Raw.remove(0, written);
        if (!Raw.isEmpty()) {
            if (more) {
                WantWrite = true;
                return never;
            }
            Raw.clear(); // the pty refuses bytes altogether
        }
    }
    while (!Out.empty()) {
        OutPiece& piece = Out.front();
        if (!piece.Started) {
            piece.Base = std::max(piece.NotBefore, LastOut + piece.Gap);
            piece.GiveUp = piece.Base + ReaderWait;
            piece.Started = true;
        }
        if (piece.Sent == 0 && piece.Gap > Clock::duration::zero() && now >= piece.Base &&
            now < piece.GiveUp && Unread()) {
            piece.Base = now + ReaderPoll;
            return piece.Base;
        }
        const int due = DueCount(piece, now);
        if (due > piece.Sent) {
            qsizetype written = 0;
            const bool more =
                WriteSome(piece.Bytes.constData() + piece.Sent, due - piece.Sent, written);
            piece.Sent += int(written);
            LastOut = now;
            if (!more) {
                Out.pop_front();
                continue;
            }
            if (piece.Sent < due) {
                WantWrite = true;
                return never;
            }
        }
        if (piece.Sent < piece.Bytes.size()) {
            return DueTime(piece, piece.Sent + 1);
        }
        Out.pop_front();
    }
    return never;
}

// A babbling device sends whether anyone listens or not: what the pty cannot take is lost.
// Returns when the next chunk is due.
Clock::time_point Wire::Babble(Clock::time_point now)
{
    if (BabbleRate <= 0) {
        return Clock::time_point::max();
    }
    const nanoseconds step =
        std::max<nanoseconds>(BabbleStep, nanoseconds(1000000000 / BabbleRate));
    if (now - NextBabble > 10 * step) {
        NextBabble = now;
    }
    while (NextBabble <= now) {
        const int count = int(std::max<qint64>(1, BabbleRate * step.count() / 1000000000));
        const QByteArray bytes = Garbage(Random, count);
        [[maybe_unused]] const ssize_t ignored =
            write(Master, bytes.constData(), std::size_t(bytes.size()));
        NextBabble += step;
    }
    return NextBabble;
}

void Wire::Run()
{
    std::unique_lock<std::mutex> lock(Lock);
    while (!Stopping) {
        Clock::time_point now = Clock::now();
        if (HangUpAsked && !HungUp) {
            CloseLine();
        }
        pollfd fds[2] = {{WakeRead, POLLIN, 0}, {Master, POLLIN, 0}};
        nfds_t count = 1;
        Clock::time_point wakeAt = now + (HungUp ? HungUpPoll : IdlePoll);
        if (!HungUp) {
            Scanner.Advance(now);
            Serve(now);
            wakeAt = std::min(wakeAt, Flush(now));
            wakeAt = std::min(wakeAt, Babble(now));
            if (!Pending.empty()) {
                wakeAt = std::min(wakeAt, Pending.front().Heard);
            }
            wakeAt = std::min(wakeAt, Scanner.NextChange());
            if (WantWrite) {
                fds[1].events |= POLLOUT;
            }
            count = 2;
        }
        const nanoseconds wait = std::max(nanoseconds(0), nanoseconds(wakeAt - now));
        const timespec timeout{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        lock.unlock();
        ppoll(fds, count, &timeout, nullptr);
        DrainWake();
        lock.lock();
        if (count == 2 && Master >= 0 && (fds[1].revents & POLLIN)) {
            now = Clock::now();
            char buffer[512];
            ssize_t n;
            while ((n = read(Master, buffer, sizeof buffer)) > 0) {
                Hear(buffer, n, now);
            }
        }
    }
}

} // namespace sim
