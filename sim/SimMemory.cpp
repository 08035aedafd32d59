// SimMemory: the simulated scanner's memory as it starts: ten banks of the kind an owner keeps,
// with frequencies in the scanner's bands (25-512, 806-956 and 1240-1300 MHz), in steps of
// 100 Hz.

#include "sim/SimMemory.h"

#include "sim/SimText.h"

#include <iterator>

namespace sim {

namespace {

// A row of the fixed tables below; Text points at a string literal, so the static tables own no
// memory.
struct Named {
    quint32 Frequency;
    const char* Text;
};

struct DefaultEntry {
    quint32 Frequency = 0;
    QByteArray Text;
};

// Indexed by bank number, in the same order as PrioritySlot and the cases of DefaultEntryFor; a
// bank that moves must move in all three.
const char* const BankNames[BankCount] = {"Air Band",    "Marine",      "Fire",    "Police",
                                          "Ham Radio",   "Railroad",    "Weather", "Business",
                                          "Trunked 800", "Military Air"};

// Slot of each bank's priority channel.
constexpr int PrioritySlot[BankCount] = {0, 15, 0, 0, 2, 3, 0, 5, 0, 0};

// Picks frequency and text for one slot: the first slots of most banks come from fixed tables, the
// rest from a start frequency plus a step per slot. Frequencies count units of 100 Hz, so 1183500
// is 118.35 MHz. The result depends on bank and slot alone, so each run starts with the same
// memory.
DefaultEntry DefaultEntryFor(int bank, int slot)
{
    static const char* const Air[] = {"Tower",     "Ground",     "ATIS",      "Approach",
                                      "Departure", "Clearance",  "Unicom",    "Center",
                                      "Emergency", "Air To Air", "Approach 2"};
    // Runs parallel to Air, and the bounds check below looks only at Air's size: a name added
    // there needs a frequency at the same place here.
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

    // Slots 5, 12, 19 and so on up to 47 get a blank text where the text would be generated, so
    // the memory also holds channels without a name. Texts from the tables are not affected:
    // Fire's slot 5 stays "Hospital Link".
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
        // Slot 27 is channel 28 and slot 28 jumps to channel 60, so slot 49 ends at channel 81.
        // The upper group starts 25 kHz above 156 MHz and falls between the lower channels:
        // channel 16 is 156.800 MHz, channel 60 is 156.025 MHz.
        const int channel = slot < 28 ? slot + 1 : slot + 32;
        const quint32 frequency =
            slot < 28 ? 1560000 + quint32(channel) * 500 : 1560250 + quint32(slot - 28) * 500;
        // Channels 6 and 13 sit in slots 5 and 12, which generated() would leave blank; their own
        // cases keep them named.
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
        // The table fills slots 0 to 10, so the first generated repeater is slot 11 at 146.640
        // MHz; slot 30 starts the next group at 442.000 MHz.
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
            // Slot 7 gives 88.1 MHz and slot 49 gives 104.9 MHz.
            const quint32 frequency = 881000 + quint32(slot - 7) * 4000;
            // generated() can only append a whole number, so this label repeats the test for blank
            // slots itself.
            return entry(frequency, generatedEmpty
                                        ? QByteArray()
                                        : "FM " + MhzText(frequency).trimmed().chopped(3));
        }
    case 7: // Business: MURS, then UHF business and GMRS
        if (slot < int(std::size(Business))) {
            return named(Business[slot]);
        }
        // Slots 9 to 22 are numbered GMRS 1 to 14, from 462.5625 MHz up; slot 12 would be GMRS 4
        // but is blank.
        if (slot < 23) {
            return entry(4625625 + quint32(slot - 9) * 250, generated("GMRS ", slot - 8));
        }
        return entry(4510250 + quint32(slot - 23) * 500, generated("Business ", slot));
    case 8: // Trunked 800: 851-863 MHz system, then 935 MHz business
        if (slot < 40) {
            return entry(8510125 + quint32(slot) * 2500, generated("City Trunk ", slot + 1));
        }
        // Numbering restarts at 1 with slot 40, but that slot is a blank one, so the first label
        // seen is "900 Biz 2" in slot 41.
        return entry(9350125 + quint32(slot - 40) * 1000, generated("900 Biz ", slot - 39));
    default: // Military Air: 225-400 MHz, AM; Guard at 243.000
        // Guard has a fixed frequency outside the series; the formula below would put slot 0 at
        // 225.000 MHz.
        if (slot == 0) {
            return entry(2430000, Military[0]);
        }
        if (slot < int(std::size(Military))) {
            return entry(2250000 + quint32(slot) * 35000, Military[slot]);
        }
        return entry(2250000 + quint32(slot) * 35000, generated("Mil Air ", slot));
    }
}

} // namespace

// Splits the index into bank and slot, takes frequency and text from DefaultEntryFor, and derives
// the flags and the tone from different bits of one scrambled number. Index 137 is bank 2, slot
// 37.
SimChannel DefaultChannel(int index)
{
    const int bank = index / SlotCount;
    const int slot = index % SlotCount;
    const DefaultEntry entry = DefaultEntryFor(bank, slot);
    // A fixed scramble of the index, so the flags look varied but never change between runs.
    const quint32 h = quint32(index + 1) * 2654435761u;
    // The product wraps at 32 bits, which is well defined for unsigned values. Adding 1 keeps
    // index 0 from giving h = 0, which would pass every "== 0" test below at once.
    SimChannel channel;
    channel.Frequency = entry.Frequency;
    channel.Text = entry.Text;
    channel.Trunk = bank == 8;
    channel.Flag20 = (h >> 19) % 5 == 0;
    // The bank's priority channel is exempt, so the channel that DefaultPriority returns is never
    // locked out at the start.
    channel.LockOut = (h >> 7) % 13 == 0 && slot != PrioritySlot[bank];
    channel.Att = (h >> 11) % 9 == 0;
    channel.Rec = (h >> 13) % 6 == 0;
    channel.Beep = (h >> 17) % 4 == 0;
    const bool toned = bank == 2 || bank == 3 || bank == 7 || (bank == 4 && slot >= 10);
    // About three in four of these channels get a tone, a third of them DCS; the others keep
    // SimChannel's initial Tone. For index 100, h is 1810039509: (h >> 5) % 3 is 0, so DCS, and (h
    // >> 9) % 104 is 65, giving tone code 39 + 65 = 104, DCS 412. The highest code, 142, fits a
    // quint8.
    if (toned && (h >> 3) % 4 != 0) {
        channel.Tone = (h >> 5) % 3 == 0 ? quint8(FirstDcs + (h >> 9) % DcsCodes.size())
                                         : quint8(FirstCtcss + (h >> 9) % CtcssTenths.size());
    }
    return channel;
}

// The bank indexes the array unchecked, so it must be 0 to 9; the same holds for DefaultPriority.
QByteArray DefaultBankName(int bank)
{
    return BankNames[bank];
}

int DefaultPriority(int bank)
{
    // Bank 1 gives 50 + 15 = 65, the slot that DefaultEntryFor names "Ch 16 Distress".
    return bank * SlotCount + PrioritySlot[bank];
}

std::array<bool, BankCount> DefaultScanBanks()
{
    // The empty braces set all ten banks to false; without them the banks not named below would
    // hold indeterminate values.
    std::array<bool, BankCount> active{};
    active[0] = active[2] = active[3] = true;
    return active;
}

} // namespace sim
