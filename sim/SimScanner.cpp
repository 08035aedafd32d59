#include "sim/SimScanner.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr int ChannelCount = 500;
constexpr int BankCount = 10;
constexpr int SlotCount = 50;
constexpr int TextWidth = 16;              // channel texts, bank names and display lines
constexpr quint32 MaxFrequency = 99999999; // what eight digits of 100 Hz can say
constexpr int MaxLevel = 999;              // what three digits can say
constexpr qint64 BitsPerByte = 10;         // start bit, eight data bits, stop bit

// The serving thread wakes at least this often, so live changes need no extra wake-up.
constexpr milliseconds IdlePoll{100};
// After a hang-up nothing is served; the thread only waits to be stopped.
constexpr milliseconds HungUpPoll{1000};
// Live mode: how fast the scan steps, how often a received signal's level wanders, and how
// long a channel chosen by "MA" holds the scanner before it scans again.
constexpr milliseconds ScanStep{100};
constexpr milliseconds LevelStep{200};
constexpr milliseconds ManualHold{10000};
// A thread held up for longer than this does not replay the scan steps it missed.
constexpr milliseconds CatchUpLimit{2000};

// The 38 CTCSS tones (tone codes 1..38) in tenths of Hz, and the 104 DCS codes (39..142).
constexpr std::array<int, 38> CtcssTenths{
    670,  719,  744,  770,  797,  825,  854,  885,  915,  948,  974,  1000, 1035,
    1072, 1109, 1148, 1188, 1230, 1273, 1318, 1365, 1413, 1462, 1514, 1567, 1622,
    1679, 1738, 1799, 1862, 1928, 2035, 2107, 2181, 2257, 2336, 2418, 2503};
constexpr std::array<int, 104> DcsCodes{
    23,  25,  26,  31,  32,  36,  43,  47,  51,  53,  54,  65,  71,  72,  73,  74,  114, 115,
    116, 122, 125, 131, 132, 134, 143, 145, 152, 155, 156, 162, 165, 172, 174, 205, 212, 223,
    225, 226, 243, 244, 245, 246, 251, 252, 255, 261, 263, 265, 266, 271, 274, 306, 311, 315,
    325, 331, 332, 343, 346, 351, 356, 364, 365, 371, 411, 412, 413, 423, 431, 432, 445, 446,
    452, 454, 455, 462, 464, 465, 466, 503, 506, 516, 523, 526, 532, 546, 565, 606, 612, 624,
    627, 631, 632, 654, 662, 664, 703, 712, 723, 731, 732, 734, 743, 754};
constexpr int FirstCtcss = 1;
constexpr int FirstDcs = FirstCtcss + int(CtcssTenths.size());
constexpr int LastTone = FirstDcs + int(DcsCodes.size()); // 143, a second "off"

QByteArray Digits(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

// Channel index 0..499 as the scanner writes it: 001..500.
QByteArray NumberText(int index)
{
    return Digits(index + 1, 3);
}

QByteArray BankLetter(int bank)
{
    return QByteArray(1, char('A' + bank));
}

QByteArray Padded(const QByteArray& text, int width)
{
    return text.left(width).leftJustified(width, ' ');
}

QByteArray YesNo(bool on)
{
    return on ? QByteArrayLiteral("N") : QByteArrayLiteral("F");
}

QByteArray PlusMinus(bool on)
{
    return on ? QByteArrayLiteral("+") : QByteArrayLiteral("-");
}

// 1183500 -> " 118.3500", nine characters wide as the display shows it.
QByteArray MhzText(quint32 frequency)
{
    return (QByteArray::number(frequency / 10000) + '.' + Digits(frequency % 10000, 4))
        .rightJustified(9, ' ');
}

QByteArray Modulation(quint32 frequency)
{
    if (frequency >= 880000 && frequency < 1080000) {
        return QByteArrayLiteral("WFM");
    }
    if ((frequency >= 1080000 && frequency < 1370000) ||
        (frequency >= 2250000 && frequency < 4000000)) {
        return QByteArrayLiteral("AM");
    }
    return QByteArrayLiteral("FM");
}

QByteArray ToneText(int tone)
{
    if (tone >= FirstCtcss && tone < FirstDcs) {
        const int tenths = CtcssTenths[std::size_t(tone - FirstCtcss)];
        return (QByteArray::number(tenths / 10) + '.' + QByteArray::number(tenths % 10))
            .rightJustified(5, ' ');
    }
    if (tone >= FirstDcs && tone < LastTone) {
        return 'D' + Digits(DcsCodes[std::size_t(tone - FirstDcs)], 3);
    }
    return QByteArrayLiteral("OFF");
}

// "001".."500" -> channel index, or -1 for anything else.
int ParseNumber(const QByteArray& text)
{
    if (text.size() != 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const int number = text.toInt();
    return number >= 1 && number <= ChannelCount ? number - 1 : -1;
}

int ParseBank(const QByteArray& text)
{
    return text.size() == 1 && text[0] >= 'A' && text[0] <= 'J' ? text[0] - 'A' : -1;
}

// Default memory: ten banks of the kind an owner keeps, with frequencies in the scanner's bands
// (25-512, 806-956 and 1240-1300 MHz). Frequencies are in steps of 100 Hz.
struct Named {
    quint32 Frequency;
    const char* Text;
};

struct DefaultEntry {
    quint32 Frequency = 0;
    QByteArray Text;
};

const char* const DefaultBankNames[BankCount] = {
    "Air Band", "Marine",  "Fire",     "Police",      "Ham Radio",
    "Railroad", "Weather", "Business", "Trunked 800", "Military Air"};

// Slot of each bank's priority channel.
constexpr int DefaultPrioritySlot[BankCount] = {0, 15, 0, 0, 2, 3, 0, 5, 0, 0};

DefaultEntry DefaultEntryFor(int bank, int slot)
{
    static const char* const Air[] = {"Tower",     "Ground",     "ATIS",      "Approach",
                                      "Departure", "Clearance",  "Unicom",    "Center",
                                      "Emergency", "Air To Air", "Approach 2"};
    static const quint32 AirFrequency[] = {1183500, 1219000, 1272500, 1198000, 1247500, 1280500,
                                           1227500, 1321000, 1215000, 1229500, 1336500};
    static const char* const Fire[] = {"Fire Dispatch", "Fireground 1", "Fireground 2",
                                       "EMS Dispatch",  "Mutual Aid",   "Hospital Link"};
    static const char* const Police[] = {"PD Dispatch", "Sheriff",     "State Police", "Car To Car",
                                         "Detectives",  "County Jail", "Court Bailiff"};
    static const Named Ham[] = {
        {1465200, "2m Calling"},     {1443900, "APRS"},          {1466100, "City Repeater"},
        {4460000, "70cm Calling"},   {2235000, "1.25m Call"},    {525250, "6m FM Call"},
        {296000, "10m FM Call"},     {12945000, "23cm Calling"}, {12700000, "23cm Repeater"},
        {12400000, "23cm Low Edge"}, {13000000, "23cm Top Edge"}};
    static const Named Weather[] = {
        {1625500, "NOAA WX1"}, {1624000, "NOAA WX2"}, {1624750, "NOAA WX3"}, {1624250, "NOAA WX4"},
        {1624500, "NOAA WX5"}, {1625000, "NOAA WX6"}, {1625250, "NOAA WX7"}};
    static const Named Business[] = {
        {1518200, "MURS 1"},      {1518800, "MURS 2"},      {1519400, "MURS 3"},
        {1545700, "MURS 4"},      {1546000, "MURS 5"},      {4645000, "Security"},
        {4695000, "Maintenance"}, {4515000, "Hotel Staff"}, {4618750, "Warehouse"}};
    static const char* const Military[] = {"Guard",         "Tanker",    "AWACS",
                                           "Range Control", "Tower UHF", "Ground UHF"};

    const bool generatedEmpty = slot % 7 == 5;
    const auto generated = [&](const char* prefix, int number) {
        return generatedEmpty ? QByteArray() : QByteArray(prefix) + QByteArray::number(number);
    };
    const auto entry = [](quint32 frequency, const QByteArray& text) {
        return DefaultEntry{frequency, text};
    };
    const auto named = [](const Named& n) { return DefaultEntry{n.Frequency, n.Text}; };

    switch (bank) {
    case 0: // Air Band: 118-137 MHz, AM
        if (slot < int(std::size(Air))) {
            return entry(AirFrequency[slot], Air[slot]);
        }
        return entry(1180000 + quint32(slot) * 3750, generated("Airport Ops ", slot));
    case 1: { // Marine: VHF ship channels 1..28, then 60..81
        const int channel = slot < 28 ? slot + 1 : slot + 32;
        const quint32 frequency =
            slot < 28 ? 1560000 + quint32(channel) * 500 : 1560250 + quint32(slot - 28) * 500;
        switch (channel) {
        case 6:
            return entry(frequency, "Ch 6 Safety");
        case 9:
            return entry(frequency, "Ch 9 Calling");
        case 13:
            return entry(frequency, "Ch 13 Bridge");
        case 16:
            return entry(frequency, "Ch 16 Distress");
        case 22:
            return entry(frequency, "Ch 22A USCG");
        default:
            return entry(frequency, generated("Marine Ch ", channel));
        }
    }
    case 2: { // Fire: 154 MHz and 453 MHz
        const quint32 frequency =
            slot < 25 ? 1541300 + quint32(slot) * 150 : 4530250 + quint32(slot - 25) * 250;
        if (slot < int(std::size(Fire))) {
            return entry(frequency, Fire[slot]);
        }
        return entry(frequency, generated("Fire Tac ", slot));
    }
    case 3: { // Police: 155 MHz and 460 MHz
        const quint32 frequency =
            slot < 25 ? 1550100 + quint32(slot) * 300 : 4600250 + quint32(slot - 25) * 250;
        if (slot < int(std::size(Police))) {
            return entry(frequency, Police[slot]);
        }
        return entry(frequency, generated("PD Tac ", slot));
    }
    case 4: // Ham Radio: simplex calling channels, then 2 m and 70 cm repeaters
        if (slot < int(std::size(Ham))) {
            return named(Ham[slot]);
        }
        if (slot < 30) {
            return entry(1466100 + quint32(slot - 10) * 300, generated("2m Rptr ", slot));
        }
        return entry(4420000 + quint32(slot - 30) * 250, generated("70cm Rptr ", slot));
    case 5: // Railroad: AAR channels from 07 (160.215 MHz) in 15 kHz steps
        return entry(1602150 + quint32(slot) * 150, generated("AAR ", slot + 7));
    case 6: // Weather, then FM broadcast
        if (slot < int(std::size(Weather))) {
            return named(Weather[slot]);
        }
        {
            const quint32 frequency = 881000 + quint32(slot - 7) * 4000;
            return entry(frequency, generatedEmpty
                                        ? QByteArray()
                                        : "FM " + MhzText(frequency).trimmed().chopped(3));
        }
    case 7: // Business: MURS, then UHF business and GMRS
        if (slot < int(std::size(Business))) {
            return named(Business[slot]);
        }
        if (slot < 23) {
            return entry(4625625 + quint32(slot - 9) * 250, generated("GMRS ", slot - 8));
        }
        return entry(4510250 + quint32(slot - 23) * 500, generated("Business ", slot));
    case 8: // Trunked 800: 851-863 MHz system, then 935 MHz business
        if (slot < 40) {
            return entry(8510125 + quint32(slot) * 2500, generated("City Trunk ", slot + 1));
        }
        return entry(9350125 + quint32(slot - 40) * 1000, generated("900 Biz ", slot - 39));
    default: // Military Air: 225-400 MHz, AM; Guard at 243.000
        if (slot == 0) {
            return entry(2430000, Military[0]);
        }
        if (slot < int(std::size(Military))) {
            return entry(2250000 + quint32(slot) * 35000, Military[slot]);
        }
        return entry(2250000 + quint32(slot) * 35000, generated("Mil Air ", slot));
    }
}

SimChannel DefaultChannel(int index)
{
    const int bank = index / SlotCount;
    const int slot = index % SlotCount;
    const DefaultEntry entry = DefaultEntryFor(bank, slot);
    // A fixed scramble of the index, so the flags look varied but never change between runs.
    const quint32 h = quint32(index + 1) * 2654435761u;
    SimChannel channel;
    channel.Frequency = entry.Frequency;
    channel.Text = entry.Text;
    channel.Trunk = bank == 8;
    channel.Flag20 = (h >> 19) % 5 == 0;
    channel.LockOut = (h >> 7) % 13 == 0 && slot != DefaultPrioritySlot[bank];
    channel.Att = (h >> 11) % 9 == 0;
    channel.Rec = (h >> 13) % 6 == 0;
    channel.Beep = (h >> 17) % 4 == 0;
    const bool toned = bank == 2 || bank == 3 || bank == 7 || (bank == 4 && slot >= 10);
    if (toned && (h >> 3) % 4 != 0) {
        channel.Tone = (h >> 5) % 3 == 0 ? quint8(FirstDcs + (h >> 9) % DcsCodes.size())
                                         : quint8(FirstCtcss + (h >> 9) % CtcssTenths.size());
    }
    return channel;
}

struct PendingCommand {
    QByteArray Command;
    Clock::time_point Heard;
};

// A piece of a reply on its way out. The first piece of a reply may not start before
// NotBefore; a later piece starts Gap after the piece before it has gone out.
struct OutPiece {
    QByteArray Bytes;
    Clock::time_point NotBefore;
    Clock::duration Gap{};
    bool Started = false;
    Clock::time_point Base; // when its first bit starts on the wire
    int Sent = 0;
};

} // namespace

struct SimScanner::State {
    // Set once in the constructor.
    QString Port;
    Clock::time_point Start;
    int WakeRead = -1;
    int WakeWrite = -1;
    std::thread Server;

    mutable std::mutex Lock;
    std::condition_variable HungUpChanged;
    int Master = -1;
    int OwnSlave = -1; // keeps the slave side open, so the master never sees a hang-up
    bool Stop = false;
    bool HangUpAsked = false;
    bool HungUp = false;

    // Timing and faults.
    milliseconds Latency{0};
    int Baud = 19200;
    bool Silent = false;
    QHash<QByteArray, QByteArray> Scripted;
    QList<int> Cuts;
    milliseconds CutPause{0};

    // The wire.
    QByteArray InLine;
    Clock::time_point LastIn;
    std::deque<PendingCommand> Pending;
    std::deque<OutPiece> Out;
    QByteArray Raw;
    Clock::time_point LastOut;
    bool WantWrite = false;
    QList<SimRecord> Records;

    // Content.
    QByteArray ModelName = "BC780XLT";
    int Version1 = 105;
    int Version2 = 200;
    QByteArray Firmware = "1.07";
    std::array<SimChannel, ChannelCount> Channels;
    std::array<QByteArray, BankCount> BankNames;
    std::array<int, BankCount> Priority{};
    std::array<bool, BankCount> Active{};

    // The radio.
    int Current = 0;
    bool Manual = false;
    bool Receiving = false;
    int Level = 0;
    bool Live = true;
    bool SignalPinned = false;
    int PinnedLevel = 0;
    bool SquelchPinned = false;
    bool PinnedSquelch = true;
    bool LinesPinned = false;
    QByteArray PinnedLine1;
    QByteArray PinnedLine2;
    Clock::time_point NextLive;
    Clock::time_point NextLevel;
    Clock::time_point LastTune;
    std::minstd_rand Random{780};

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random); }

    void Wake() const
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(WakeWrite, &byte, 1);
    }

    nanoseconds ByteTime() const
    {
        return Baud > 0 ? nanoseconds((BitsPerByte * 1000000000 + Baud - 1) / Baud)
                        : nanoseconds(0);
    }

    // --- The radio's live state -------------------------------------------------------------

    bool Scannable(int index) const
    {
        return Active[std::size_t(index / SlotCount)] && !Channels[std::size_t(index)].LockOut;
    }

    bool CanScan() const
    {
        for (int index = 0; index < ChannelCount; ++index) {
            if (Scannable(index)) {
                return true;
            }
        }
        return false;
    }

    bool Scanning() const { return !Manual && CanScan(); }

    bool Squelched() const { return SquelchPinned ? PinnedSquelch : !Receiving; }

    int SignalLevel() const { return std::clamp(SignalPinned ? PinnedLevel : Level, 0, MaxLevel); }

    void StepLive(Clock::time_point t)
    {
        if (Manual && t - LastTune >= ManualHold) {
            Manual = false;
        }
        if (Scanning()) {
            if (Receiving) {
                Receiving = false;
                Level = 0;
                NextLive = t + ScanStep;
                return;
            }
            do {
                Current = (Current + 1) % ChannelCount;
            } while (!Scannable(Current));
            if (Uniform(0, 11) == 0) {
                Receiving = true;
                Level = Uniform(90, 220);
                NextLive = t + milliseconds(Uniform(2000, 5000));
            } else {
                NextLive = t + ScanStep;
            }
            return;
        }
        // Held on one channel: its transmissions come and go.
        Receiving = !Receiving;
        Level = Receiving ? Uniform(90, 220) : 0;
        NextLive = t + milliseconds(Receiving ? Uniform(1000, 4000) : Uniform(2000, 6000));
    }

    void AdvanceLive(Clock::time_point now)
    {
        if (!Live) {
            return;
        }
        if (now - NextLive > CatchUpLimit) {
            NextLive = now;
        }
        while (NextLive <= now) {
            StepLive(NextLive);
        }
        if (now - NextLevel > CatchUpLimit) {
            NextLevel = now;
        }
        while (NextLevel <= now) {
            if (Receiving) {
                Level = std::clamp(Level + Uniform(-20, 20), 60, 240);
            }
            NextLevel += LevelStep;
        }
    }

    void Tune(int index, Clock::time_point t)
    {
        Current = index;
        Manual = true;
        LastTune = t;
        if (Live) {
            Receiving = false;
            Level = 0;
            NextLive = t + milliseconds(Uniform(500, 2000));
        }
    }

    // --- Replies -----------------------------------------------------------------------------

    QByteArray MemoryReply(int index) const
    {
        const SimChannel& c = Channels[std::size_t(index)];
        return 'C' + NumberText(index) + " F" + Digits(std::min(c.Frequency, MaxFrequency), 8) +
               " T" + YesNo(c.Trunk) + " D" + YesNo(c.Flag20) + " L" + YesNo(c.LockOut) + " A" +
               YesNo(c.Att) + " R" + YesNo(c.Rec) + " N" + Digits(c.Tone, 3);
    }

    QByteArray DisplayLine1() const
    {
        if (LinesPinned) {
            return Padded(PinnedLine1, TextWidth);
        }
        const QByteArray& text = Channels[std::size_t(Current)].Text;
        return Padded(text.isEmpty()
                          ? "BANK " + BankLetter(Current / SlotCount) + " CH" + NumberText(Current)
                          : text,
                      TextWidth);
    }

    QByteArray DisplayLine2() const
    {
        if (LinesPinned) {
            return Padded(PinnedLine2, TextWidth);
        }
        const quint32 frequency = std::min(Channels[std::size_t(Current)].Frequency, MaxFrequency);
        return Padded(MhzText(frequency) + ' ' + Modulation(frequency), TextWidth);
    }

    QByteArray LcdReply() const
    {
        const SimChannel& c = Channels[std::size_t(Current)];
        const int bank = Current / SlotCount;
        const quint32 frequency = std::min(c.Frequency, MaxFrequency);
        const QByteArray modulation = Modulation(frequency);
        const bool scanning = Scanning();
        const bool signal = !Squelched();
        const bool priority = Priority[std::size_t(bank)] == Current;
        const int level = SignalLevel();
        const std::pair<const char*, QByteArray> lines[] = {
            {"P", PlusMinus(priority)},
            {"E", PlusMinus(false)},
            {"M", PlusMinus(!scanning)},
            {"L", PlusMinus(c.LockOut)},
            {"BANK", PlusMinus(true)},
            {"LIST", PlusMinus(false)},
            {"SCAN", PlusMinus(scanning)},
            {"TRUNK", PlusMinus(c.Trunk)},
            {"FDOT", PlusMinus(true)},
            {"N", PlusMinus(false)},
            {"DCS", PlusMinus(c.Tone >= FirstDcs && c.Tone < LastTone)},
            {"CTCSS", PlusMinus(c.Tone >= FirstCtcss && c.Tone < FirstDcs)},
            {"AM", PlusMinus(modulation == "AM")},
            {"FM", PlusMinus(modulation == "FM")},
            {"WFM", PlusMinus(modulation == "WFM")},
            {"SRCH", PlusMinus(false)},
            {"HOLD", PlusMinus(!scanning)},
            {"FREQ", PlusMinus(true)},
            {"CHAN", PlusMinus(true)},
            {"PRI", PlusMinus(priority)},
            {"DLY", PlusMinus(false)},
            {"LOUT", PlusMinus(c.LockOut)},
            {"ALPHA", PlusMinus(!c.Text.isEmpty())},
            {"RMT", PlusMinus(true)},
            {"AUTO", PlusMinus(false)},
            {"CDOT", PlusMinus(false)},
            {"HZ", PlusMinus(false)},
            {"S", PlusMinus(signal)},
            {"KLOC", PlusMinus(false)},
            {"ATT", PlusMinus(c.Att)},
            {"LINE", PlusMinus(false)},
            {"ALT", PlusMinus(false)},
            {"DATA", PlusMinus(false)},
            {"BAR", QByteArray::number(signal ? std::min(level * 8 / 255 + 1, 8) : 0)},
            {"SMT", Digits(level, 3)},
            {"BNK", BankLetter(bank)},
            {"CHN", '[' + NumberText(Current) + ']'},
            {"FRQ", '[' + MhzText(frequency) + ']'},
            {"CTC", '[' + ToneText(c.Tone) + ']'},
            {"LINE1", '[' + DisplayLine1() + ']'},
            {"LINE2", '[' + DisplayLine2() + ']'},
        };
        QByteArray reply;
        for (const auto& [keyword, value] : lines) {
            reply += QByteArray(keyword) + ' ' + value + '\r';
        }
        return reply;
    }

    QByteArray ScanBankLetters() const
    {
        QByteArray letters;
        for (int bank = 0; bank < BankCount; ++bank) {
            if (Active[std::size_t(bank)]) {
                letters += BankLetter(bank);
            }
        }
        return letters;
    }

    // The scanner's answer to one command, without its carriage return, with the command's
    // effect on the radio. Commands are case-sensitive, as the scanner's are.
    QByteArray Answer(const QByteArray& command, Clock::time_point heard)
    {
        static const QByteArray NotGood = "NG";
        if (command == "SI") {
            return "SI " + ModelName + ',' + QByteArray::number(Version1) + ',' +
                   QByteArray::number(Version2);
        }
        if (command == "VR") {
            return "VR" + Firmware;
        }
        if (command == "SG") {
            return 'S' + Digits(SignalLevel(), 3) + " F" +
                   Digits(std::min(Channels[std::size_t(Current)].Frequency, MaxFrequency), 8);
        }
        if (command == "SQ") {
            return Squelched() ? "+" : "-";
        }
        if (command == "LCD") {
            return LcdReply().chopped(1);
        }
        if (command.startsWith("SB")) {
            if (command == "SB") {
                return "SB " + ScanBankLetters();
            }
            if (!command.startsWith("SB ")) {
                return NotGood;
            }
            std::array<bool, BankCount> active{};
            for (const char letter : command.mid(3)) {
                const int bank = ParseBank(QByteArray(1, letter));
                if (bank < 0) {
                    return NotGood;
                }
                active[std::size_t(bank)] = true;
            }
            Active = active;
            return "OK";
        }
        if (command.startsWith("MA")) {
            if (command == "MA") {
                return MemoryReply(Current);
            }
            const int index = ParseNumber(command.mid(2));
            if (index < 0) {
                return NotGood;
            }
            Tune(index, heard);
            return MemoryReply(index);
        }
        if (command.startsWith("BA")) {
            const int index = command.startsWith("BA C ") ? ParseNumber(command.mid(5)) : -1;
            if (index < 0) {
                return NotGood;
            }
            return "BA" + YesNo(Channels[std::size_t(index)].Beep) + " C" + NumberText(index);
        }
        if (command.startsWith("TA")) {
            if (command.startsWith("TA C ")) {
                const int index = ParseNumber(command.mid(5));
                if (index >= 0) {
                    return "TA C " + NumberText(index) + ' ' +
                           Padded(Channels[std::size_t(index)].Text, TextWidth);
                }
            } else if (command.startsWith("TA B ")) {
                const int bank = ParseBank(command.mid(5));
                if (bank >= 0) {
                    return "TA B " + BankLetter(bank) + ' ' +
                           Padded(BankNames[std::size_t(bank)], TextWidth);
                }
            }
            return NotGood;
        }
        if (command.startsWith("PC")) {
            const int bank = command.startsWith("PC ") ? ParseBank(command.mid(3)) : -1;
            if (bank < 0) {
                return NotGood;
            }
            return "PC " + BankLetter(bank) + NumberText(Priority[std::size_t(bank)]);
        }
        return "ERR";
    }

    // --- The wire ----------------------------------------------------------------------------

    void Queue(const QByteArray& reply, Clock::time_point heard)
    {
        if (reply.isEmpty()) {
            return;
        }
        int from = 0;
        bool first = true;
        QList<int> cuts = Cuts;
        cuts.append(int(reply.size()));
        for (const int cut : std::as_const(cuts)) {
            if (cut <= from || cut > reply.size()) {
                continue;
            }
            OutPiece piece;
            piece.Bytes = reply.mid(from, cut - from);
            if (first) {
                piece.NotBefore = heard + Latency;
            } else {
                piece.Gap = CutPause;
            }
            Out.push_back(piece);
            first = false;
            from = cut;
        }
    }

    void Hear(const char* data, qsizetype size, Clock::time_point now)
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

    void Serve(Clock::time_point now)
    {
        while (!Pending.empty() && Pending.front().Heard <= now) {
            const PendingCommand command = Pending.front();
            Pending.pop_front();
            Records.append(
                {command.Command, std::chrono::duration_cast<milliseconds>(command.Heard - Start)});
            if (Silent) {
                continue;
            }
            const auto scripted = Scripted.constFind(command.Command);
            if (scripted != Scripted.constEnd()) {
                Queue(*scripted, command.Heard);
            } else {
                Queue(Answer(command.Command, command.Heard) + '\r', command.Heard);
            }
        }
    }

    // How many bytes of a started piece are due by now: a byte is released when its last bit
    // would have arrived.
    int DueCount(const OutPiece& piece, Clock::time_point now) const
    {
        if (now < piece.Base) {
            return 0;
        }
        if (Baud <= 0) {
            return int(piece.Bytes.size());
        }
        const qint64 elapsed =
            std::min<qint64>(nanoseconds(now - piece.Base).count(), qint64(1000000000000));
        return int(
            std::min<qint64>(elapsed * Baud / (BitsPerByte * 1000000000), piece.Bytes.size()));
    }

    Clock::time_point DueTime(const OutPiece& piece, int count) const
    {
        if (Baud <= 0) {
            return piece.Base;
        }
        return piece.Base + nanoseconds((count * BitsPerByte * 1000000000 + Baud - 1) / Baud);
    }

    // Writes what is due; false when the pty takes no more for now.
    bool WriteSome(const char* data, qsizetype size, qsizetype& written)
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

    // Sends what is due now and returns when the next byte is due.
    Clock::time_point Flush(Clock::time_point now)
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
                piece.Started = true;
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

    void CloseLine()
    {
        close(Master);
        close(OwnSlave);
        Master = -1;
        OwnSlave = -1;
        Pending.clear();
        Out.clear();
        Raw.clear();
        HungUp = true;
        HungUpChanged.notify_all();
    }

    void DrainWake() const
    {
        char buffer[64];
        while (read(WakeRead, buffer, sizeof buffer) > 0) {
        }
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(Lock);
        while (!Stop) {
            Clock::time_point now = Clock::now();
            if (HangUpAsked && !HungUp) {
                CloseLine();
            }
            pollfd fds[2] = {{WakeRead, POLLIN, 0}, {Master, POLLIN, 0}};
            nfds_t count = 1;
            Clock::time_point wakeAt = now + (HungUp ? HungUpPoll : IdlePoll);
            if (!HungUp) {
                AdvanceLive(now);
                Serve(now);
                wakeAt = std::min(wakeAt, Flush(now));
                if (!Pending.empty()) {
                    wakeAt = std::min(wakeAt, Pending.front().Heard);
                }
                if (Live) {
                    wakeAt = std::min(wakeAt, std::min(NextLive, NextLevel));
                }
                if (WantWrite) {
                    fds[1].events |= POLLOUT;
                }
                count = 2;
            }
            const nanoseconds wait = std::max(nanoseconds(0), nanoseconds(wakeAt - now));
            const timespec timeout{time_t(wait.count() / 1000000000),
                                   long(wait.count() % 1000000000)};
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
};

SimScanner::SimScanner() : D(std::make_unique<State>())
{
    const auto fail = [](const char* what) {
        throw std::runtime_error(std::string("Cannot start the simulated scanner: ") + what + ": " +
                                 std::strerror(errno));
    };
    State& d = *D;
    d.Start = Clock::now();
    d.LastIn = d.Start;
    d.LastOut = d.Start;
    d.NextLive = d.Start + ScanStep;
    d.NextLevel = d.Start + LevelStep;
    d.LastTune = d.Start;
    for (int index = 0; index < ChannelCount; ++index) {
        d.Channels[std::size_t(index)] = DefaultChannel(index);
    }
    for (int bank = 0; bank < BankCount; ++bank) {
        d.BankNames[std::size_t(bank)] = DefaultBankNames[bank];
        d.Priority[std::size_t(bank)] = bank * SlotCount + DefaultPrioritySlot[bank];
    }
    d.Active[0] = d.Active[2] = d.Active[3] = true;

    d.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d.Master < 0) {
        fail("no pseudo-terminal");
    }
    char name[128] = {};
    if (grantpt(d.Master) != 0 || unlockpt(d.Master) != 0 ||
        ptsname_r(d.Master, name, sizeof name) != 0) {
        const int error = errno;
        close(d.Master);
        errno = error;
        fail("cannot unlock the pseudo-terminal");
    }
    d.Port = QString::fromLocal8Bit(name);
    // Raw before anything is written: no echo, no line editing, no CR/LF translation.
    termios mode{};
    if (tcgetattr(d.Master, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(d.Master, TCSANOW, &mode);
    }
    d.OwnSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int wake[2];
    if (d.OwnSlave < 0 || fcntl(d.Master, F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        const int error = errno;
        close(d.Master);
        if (d.OwnSlave >= 0) {
            close(d.OwnSlave);
        }
        errno = error;
        fail("cannot open the pseudo-terminal");
    }
    d.WakeRead = wake[0];
    d.WakeWrite = wake[1];
    d.Server = std::thread([&d] { d.Run(); });
}

SimScanner::~SimScanner()
{
    {
        std::lock_guard<std::mutex> lock(D->Lock);
        D->Stop = true;
    }
    D->Wake();
    D->Server.join();
    if (!D->HungUp) {
        close(D->Master);
        close(D->OwnSlave);
    }
    close(D->WakeRead);
    close(D->WakeWrite);
}

QString SimScanner::PortName() const
{
    return D->Port;
}

void SimScanner::SetLatency(std::chrono::milliseconds latency)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Latency = std::max(latency, milliseconds(0));
}

void SimScanner::SetBaudRate(int baud)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Baud = std::max(baud, 0);
}

void SimScanner::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Silent = silent;
}

void SimScanner::SetReply(const QByteArray& command, const QByteArray& rawReply)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scripted.insert(command, rawReply);
}

void SimScanner::ClearReplies()
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Scripted.clear();
}

void SimScanner::SetSplit(const QList<int>& cuts, std::chrono::milliseconds pause)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Cuts = cuts;
    std::sort(D->Cuts.begin(), D->Cuts.end());
    D->CutPause = std::max(pause, milliseconds(0));
}

void SimScanner::SendRaw(const QByteArray& bytes)
{
    {
        std::lock_guard<std::mutex> lock(D->Lock);
        if (D->HungUp || D->HangUpAsked) {
            return;
        }
        D->Raw += bytes;
    }
    D->Wake();
}

void SimScanner::HangUp()
{
    std::unique_lock<std::mutex> lock(D->Lock);
    D->HangUpAsked = true;
    D->Wake();
    D->HungUpChanged.wait(lock, [this] { return D->HungUp; });
}

void SimScanner::SetModel(const QByteArray& name, int version1, int version2,
                          const QByteArray& firmware)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->ModelName = name;
    D->Version1 = version1;
    D->Version2 = version2;
    D->Firmware = firmware;
}

void SimScanner::SetChannel(int index, const SimChannel& channel)
{
    if (index < 0 || index >= ChannelCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    SimChannel& stored = D->Channels[std::size_t(index)];
    stored = channel;
    stored.Frequency = std::min(channel.Frequency, MaxFrequency);
    stored.Text = channel.Text.left(TextWidth);
}

SimChannel SimScanner::Channel(int index) const
{
    if (index < 0 || index >= ChannelCount) {
        return {};
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Channels[std::size_t(index)];
}

void SimScanner::SetBankName(int bank, const QByteArray& name)
{
    if (bank < 0 || bank >= BankCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    D->BankNames[std::size_t(bank)] = name.left(TextWidth);
}

void SimScanner::SetPriority(int bank, int channelIndex)
{
    if (bank < 0 || bank >= BankCount || channelIndex < 0 || channelIndex >= ChannelCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Priority[std::size_t(bank)] = channelIndex;
}

void SimScanner::SetScanBanks(const QByteArray& letters)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Active = {};
    for (const char letter : letters) {
        const int bank = ParseBank(QByteArray(1, letter));
        if (bank >= 0) {
            D->Active[std::size_t(bank)] = true;
        }
    }
}

QByteArray SimScanner::ScanBanks() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->ScanBankLetters();
}

int SimScanner::CurrentChannel() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Current;
}

void SimScanner::SetSignal(int level)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->SignalPinned = true;
    D->PinnedLevel = level;
}

void SimScanner::SetSquelched(bool squelched)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->SquelchPinned = true;
    D->PinnedSquelch = squelched;
}

void SimScanner::SetLcdLines(const QByteArray& line1, const QByteArray& line2)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->LinesPinned = true;
    D->PinnedLine1 = line1;
    D->PinnedLine2 = line2;
}

void SimScanner::SetLive(bool live)
{
    std::lock_guard<std::mutex> lock(D->Lock);
    if (live && !D->Live) {
        const Clock::time_point now = Clock::now();
        D->NextLive = now + ScanStep;
        D->NextLevel = now + LevelStep;
    }
    D->Live = live;
}

QList<SimRecord> SimScanner::Received() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    return D->Records;
}

QList<QByteArray> SimScanner::Commands() const
{
    std::lock_guard<std::mutex> lock(D->Lock);
    QList<QByteArray> commands;
    commands.reserve(D->Records.size());
    for (const SimRecord& record : D->Records) {
        commands.append(record.Command);
    }
    return commands;
}

void SimScanner::ClearReceived()
{
    std::lock_guard<std::mutex> lock(D->Lock);
    D->Records.clear();
}

} // namespace sim
