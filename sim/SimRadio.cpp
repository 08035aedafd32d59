// SimRadio: the simulated scanner's state and its replies. The command table below is the
// protocol's list: each command that the scanner knows and the handler that answers it.

#include "sim/SimRadio.h"

#include "sim/SimText.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sim {

namespace {

using std::chrono::milliseconds;

// SignalLevel cuts to this limit because the "SG" reply and the "SMT" line of "LCD" give the level
// three digits: a pinned level of 1500 is reported as 999.
constexpr int MaxLevel = 999; // what three digits can say
// How fast the scan steps, how often a received signal's level wanders, and how long a channel
// chosen by "MA" holds the scanner before it scans again.
constexpr milliseconds ScanStep{100};
constexpr milliseconds LevelStep{200};
constexpr milliseconds ManualHold{10000};
// A thread held up for longer than this does not replay the scan steps it missed.
constexpr milliseconds CatchUpLimit{2000};

// The bands that "RF" can tune to, in steps of 100 Hz: 25-512, 806-956 and 1240-1300 MHz.
constexpr std::pair<quint32, quint32> Bands[] = {
    {250000, 5120000}, {8060000, 9560000}, {12400000, 13000000}};

// Answers a known command whose argument cannot be read or is out of range; Unknown answers a
// command that no table entry fits. "SBX" gives "NG" through the late "SB" entry, "XY" gives
// "ERR".
const QByteArray NotGood = "NG";
const QByteArray Unknown = "ERR";

} // namespace

// The first entry that fits a command answers it; a command that fits none is unknown.
const Radio::Command Radio::Commands[] = {
    {"SI", true, &Radio::Identify},
    {"VR", true, &Radio::Version},
    {"SG", true, &Radio::Signal},
    {"SQ", true, &Radio::Squelch},
    {"LCD", true, &Radio::Display},
    {"SB", true, &Radio::ScanSet},
    {"SB ", false, &Radio::ChangeScanSet},
    {"MA", true, &Radio::CurrentMemory},
    {"MA", false, &Radio::TuneMemory},
    {"BA C ", false, &Radio::Beep},
    {"TA C ", false, &Radio::ChannelText},
    {"TA B ", false, &Radio::BankText},
    {"PC ", false, &Radio::PriorityChannel},
    {"RF", false, &Radio::TuneFrequency},
    // Known commands whose argument the scanner cannot read.
    {"SB", false, &Radio::Refuse},
    {"BA", false, &Radio::Refuse},
    {"TA", false, &Radio::Refuse},
    {"PC", false, &Radio::Refuse},
};

// The first scan step falls due 100 ms after start and the first level change 200 ms after it.
// LastTune only needs some value here: StepLive reads it while Manual is set, and Tune sets both.
Radio::Radio(Clock::time_point start)
    : NextLive(start + ScanStep), NextLevel(start + LevelStep), LastTune(start)
{
    for (int index = 0; index < ChannelCount; ++index) {
        Channels[std::size_t(index)] = DefaultChannel(index);
    }
    for (int bank = 0; bank < BankCount; ++bank) {
        BankNames[std::size_t(bank)] = DefaultBankName(bank);
        Priority[std::size_t(bank)] = DefaultPriority(bank);
    }
    Active = DefaultScanBanks();
}

// Searches the table from the top, so the order of its entries decides. "SB AC" fails the
// whole-command "SB", fits "SB " and hands on "AC"; the bare "SB" prefix further down gets only
// what those two left. A more exact entry must stay above a shorter prefix of the same command.
QByteArray Radio::Answer(const QByteArray& command, Clock::time_point heard)
{
    for (const Command& entry : Commands) {
        const bool fits = entry.Whole ? command == entry.Prefix : command.startsWith(entry.Prefix);
        if (fits) {
            // For a whole command the rest is empty, and the handlers of such entries ignore it.
            return (this->*entry.Handle)(command.mid(qsizetype(qstrlen(entry.Prefix))), heard);
        }
    }
    return Unknown;
}

// --- Handlers, one per line of the table ----------------------------------------------------

QByteArray Radio::Identify(const QByteArray&, Clock::time_point)
{
    // With the default content this gives "SI BC780XLT,105,200".
    return "SI " + ModelName + ',' + QByteArray::number(Version1) + ',' +
           QByteArray::number(Version2);
}

QByteArray Radio::Version(const QByteArray&, Clock::time_point)
{
    // Unlike "SI", this reply has no blank after the command: "VR1.07" by default.
    return "VR" + Firmware;
}

QByteArray Radio::Signal(const QByteArray&, Clock::time_point)
{
    return 'S' + Digits(SignalLevel(), 3) + " F" + Digits(Frequency(), 8);
}

QByteArray Radio::Squelch(const QByteArray&, Clock::time_point)
{
    // "+" means that the squelch is closed and nothing is received, "-" that a signal comes
    // through.
    return Squelched() ? "+" : "-";
}

QByteArray Radio::Display(const QByteArray&, Clock::time_point)
{
    // LcdReply ends every line with a carriage return, but an answer is handed back without its
    // final one. Only that last byte goes; those between the lines stay.
    return LcdReply().chopped(1);
}

QByteArray Radio::ScanSet(const QByteArray&, Clock::time_point)
{
    // With no active bank the reply is "SB " with nothing after the blank.
    return "SB " + ScanBankLetters();
}

QByteArray Radio::ChangeScanSet(const QByteArray& letters, Clock::time_point)
{
    // The new set is collected apart from Active, so one bad letter refuses the whole command and
    // leaves the old set as it was. A repeated letter sets the same flag again. No letters at all
    // switch every bank off, and the scan then has nowhere to go.
    std::array<bool, BankCount> active{};
    for (const char letter : letters) {
        const int bank = ParseBank(QByteArray(1, letter));
        if (bank < 0) {
            return NotGood;
        }
        active[std::size_t(bank)] = true;
    }
    Active = active;
    return "OK";
}

QByteArray Radio::CurrentMemory(const QByteArray&, Clock::time_point)
{
    return MemoryReply(Current);
}

QByteArray Radio::TuneMemory(const QByteArray& number, Clock::time_point heard)
{
    const int index = ParseNumber(number);
    if (index < 0) {
        return NotGood;
    }
    // The number is checked before this point, so a refused "MA" neither moves the scanner nor
    // starts a hold.
    Tune(index, heard);
    return MemoryReply(index);
}

// Reads the channel's setting without tuning to it. The index goes into Channels unchecked apart
// from its sign, so this relies on ParseNumber giving no index of ChannelCount or more.
QByteArray Radio::Beep(const QByteArray& number, Clock::time_point)
{
    const int index = ParseNumber(number);
    if (index < 0) {
        return NotGood;
    }
    return "BA" + YesNo(Channels[std::size_t(index)].Beep) + " C" + NumberText(index);
}

QByteArray Radio::ChannelText(const QByteArray& number, Clock::time_point)
{
    const int index = ParseNumber(number);
    if (index < 0) {
        return NotGood;
    }
    return "TA C " + NumberText(index) + ' ' + Padded(Channels[std::size_t(index)].Text, TextWidth);
}

QByteArray Radio::BankText(const QByteArray& letter, Clock::time_point)
{
    const int bank = ParseBank(letter);
    if (bank < 0) {
        return NotGood;
    }
    return "TA B " + BankLetter(bank) + ' ' + Padded(BankNames[std::size_t(bank)], TextWidth);
}

QByteArray Radio::PriorityChannel(const QByteArray& letter, Clock::time_point)
{
    const int bank = ParseBank(letter);
    if (bank < 0) {
        return NotGood;
    }
    // The number follows the bank letter without a blank. It may name a channel of another bank,
    // since SetPriority accepts any channel index.
    return "PC " + BankLetter(bank) + NumberText(Priority[std::size_t(bank)]);
}

// "RF" and eight digits of 100 Hz: the scanner leaves its channel for that frequency.
QByteArray Radio::TuneFrequency(const QByteArray& digits, Clock::time_point heard)
{
    if (digits.size() != 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return NotGood;
    }
    // Exactly eight digits passed the check above, so the value is at most 99999999 and fits 32
    // bits.
    const quint32 frequency = digits.toUInt();
    // Both ends of a band count as inside. "01183500" (118.35 MHz) lies in the first band;
    // "07000000" (700 MHz) falls between the first and the second and is refused.
    const bool inBand = std::any_of(std::begin(Bands), std::end(Bands), [frequency](auto band) {
        return frequency >= band.first && frequency <= band.second;
    });
    if (!inBand) {
        return NotGood;
    }
    // Tune starts the manual hold on the present channel but also clears Tuned, so the frequency
    // must be stored after it, not before.
    Tune(Current, heard);
    Tuned = frequency;
    return "OK";
}

QByteArray Radio::Refuse(const QByteArray&, Clock::time_point)
{
    return NotGood;
}

// --- Reply layouts --------------------------------------------------------------------------

QByteArray Radio::MemoryReply(int index) const
{
    // Describes the stored channel, so a frequency tuned by "RF" does not show here. The frequency
    // is limited again because Channels is public and can be written without SetChannel's limit.
    const SimChannel& c = Channels[std::size_t(index)];
    return 'C' + NumberText(index) + " F" + Digits(std::min(c.Frequency, MaxFrequency), 8) + " T" +
           YesNo(c.Trunk) + " D" + YesNo(c.Flag20) + " L" + YesNo(c.LockOut) + " A" + YesNo(c.Att) +
           " R" + YesNo(c.Rec) + " N" + Digits(c.Tone, 3);
}

// Pinned text comes first, then the channel's own text, then a name made of bank and channel
// number. "RF" does not change this line; the tuned frequency shows on the second one.
QByteArray Radio::DisplayLine1() const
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

QByteArray Radio::DisplayLine2() const
{
    if (LinesPinned) {
        return Padded(PinnedLine2, TextWidth);
    }
    const quint32 frequency = Frequency();
    return Padded(MhzText(frequency) + ' ' + Modulation(frequency), TextWidth);
}

// Builds the lines in a fixed order, each as keyword, blank, value and carriage return. Squelch
// and level can be pinned separately, so "BAR" may be 0 while "SMT" shows a high level.
QByteArray Radio::LcdReply() const
{
    const SimChannel& c = Channels[std::size_t(Current)];
    const int bank = Current / SlotCount;
    const quint32 frequency = Frequency();
    const QByteArray modulation = Modulation(frequency);
    const bool scanning = Scanning();
    const bool signal = !Squelched();
    // A channel counts as priority only if its own bank names it, even when another bank's entry
    // holds its index.
    const bool priority = Priority[std::size_t(bank)] == Current;
    const int level = SignalLevel();
    // The bar runs from 1 to 8 while a signal is heard: level 90 gives 720 / 255 = 2, plus 1, so
    // 3; level 255 gives 9, cut to 8. The "DCS" and "CTCSS" ranges meet at FirstDcs, which belongs
    // to "DCS", so at most one of them is on.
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

// Letters come in bank order, whatever order they were set in.
QByteArray Radio::ScanBankLetters() const
{
    QByteArray letters;
    for (int bank = 0; bank < BankCount; ++bank) {
        if (Active[std::size_t(bank)]) {
            letters += BankLetter(bank);
        }
    }
    return letters;
}

// --- Live state -----------------------------------------------------------------------------

bool Radio::Scannable(int index) const
{
    return Active[std::size_t(index / SlotCount)] && !Channels[std::size_t(index)].LockOut;
}

// Guards the search loop in StepLive, which would never end if no channel were scannable.
bool Radio::CanScan() const
{
    for (int index = 0; index < ChannelCount; ++index) {
        if (Scannable(index)) {
            return true;
        }
    }
    return false;
}

// A pinned level is stored as given, so it is limited here, on reading: -5 becomes 0.
int Radio::SignalLevel() const
{
    return std::clamp(SignalPinned ? PinnedLevel : Level, 0, MaxLevel);
}

// Both ends are included, and low must not exceed high. Random has a fixed seed, so the same order
// of draws gives the same values in each run.
int Radio::Uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(Random);
}

// Takes the time at which the step was due, not the present time, so steps made up late keep their
// spacing. Every path must set NextLive later than t, or the loop in Advance would not end.
void Radio::StepLive(Clock::time_point t)
{
    // The hold is tested only when a step is due, so scanning goes on at the first step ten
    // seconds or more after the tune.
    if (Manual && t - LastTune >= ManualHold) {
        Manual = false;
        Tuned.reset();
    }
    if (Scanning()) {
        // A transmission has ended: the scanner stays on this channel for one more step before it
        // moves on.
        if (Receiving) {
            Receiving = false;
            Level = 0;
            NextLive = t + ScanStep;
            return;
        }
        // Scanning() has just confirmed that some channel is scannable, so this ends; if there is
        // only one, it comes round to it again.
        do {
            Current = (Current + 1) % ChannelCount;
        } while (!Scannable(Current));
        // One step in twelve finds a signal, which then stops the scan for 2 to 5 seconds.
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

void Radio::Advance(Clock::time_point now)
{
    if (!Live) {
        return;
    }
    // A step up to 2 s late is made up, at most 21 steps of 100 ms; anything later is dropped and
    // a single step is due now.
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
            // The level moves only during reception and stays within 60 to 240, so it never
            // wanders down to the 0 that stands for no signal.
            Level = std::clamp(Level + Uniform(-20, 20), 60, 240);
        }
        NextLevel += LevelStep;
    }
}

quint32 Radio::Frequency() const
{
    return Tuned ? *Tuned : std::min(Channels[std::size_t(Current)].Frequency, MaxFrequency);
}

// Drops any "RF" frequency and any reception, so a live radio starts silent on the channel and
// first hears something 0.5 to 2 seconds later. While the radio is not live, no step follows, so
// the hold lasts.
void Radio::Tune(int index, Clock::time_point t)
{
    Current = index;
    Tuned.reset();
    Manual = true;
    LastTune = t;
    if (Live) {
        Receiving = false;
        Level = 0;
        NextLive = t + milliseconds(Uniform(500, 2000));
    }
}

// --- Replies -----------------------------------------------------------------------------

Clock::time_point Radio::NextChange() const
{
    return Live ? std::min(NextLive, NextLevel) : Clock::time_point::max();
}

void Radio::SetLive(bool live, Clock::time_point now)
{
    // The timers restart only on the change from still to live, so time spent standing still is
    // not made up and a repeated call delays nothing. LastTune is kept: a hold that ran out
    // meanwhile ends at the first step.
    if (live && !Live) {
        NextLive = now + ScanStep;
        NextLevel = now + LevelStep;
    }
    Live = live;
}

} // namespace sim
