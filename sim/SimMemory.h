#pragma once

// SimMemory: what the simulated scanner holds before a test changes it: the memory's layout, the
// tone tables, and ten banks of channels of the kind an owner keeps.

#include "sim/SimScanner.h"

#include <QByteArray>

#include <array>

namespace sim {

inline constexpr int ChannelCount = 500;
inline constexpr int BankCount = 10;
inline constexpr int SlotCount = 50;
inline constexpr int TextWidth = 16;              // channel texts, bank names and display lines
inline constexpr quint32 MaxFrequency = 99999999; // what eight digits of 100 Hz can say

// The 38 CTCSS tones (tone codes 1..38) in tenths of Hz, and the 104 DCS codes (39..142).
inline constexpr std::array<int, 38> CtcssTenths{
    670,  719,  744,  770,  797,  825,  854,  885,  915,  948,  974,  1000, 1035,
    1072, 1109, 1148, 1188, 1230, 1273, 1318, 1365, 1413, 1462, 1514, 1567, 1622,
    1679, 1738, 1799, 1862, 1928, 2035, 2107, 2181, 2257, 2336, 2418, 2503};
inline constexpr std::array<int, 104> DcsCodes{
    23,  25,  26,  31,  32,  36,  43,  47,  51,  53,  54,  65,  71,  72,  73,  74,  114, 115,
    116, 122, 125, 131, 132, 134, 143, 145, 152, 155, 156, 162, 165, 172, 174, 205, 212, 223,
    225, 226, 243, 244, 245, 246, 251, 252, 255, 261, 263, 265, 266, 271, 274, 306, 311, 315,
    325, 331, 332, 343, 346, 351, 356, 364, 365, 371, 411, 412, 413, 423, 431, 432, 445, 446,
    452, 454, 455, 462, 464, 465, 466, 503, 506, 516, 523, 526, 532, 546, 565, 606, 612, 624,
    627, 631, 632, 654, 662, 664, 703, 712, 723, 731, 732, 734, 743, 754};
inline constexpr int FirstCtcss = 1;
inline constexpr int FirstDcs = FirstCtcss + int(CtcssTenths.size());
inline constexpr int LastTone = FirstDcs + int(DcsCodes.size()); // 143, a second "off"

// Channel index 0..499; bank 0..9.
SimChannel DefaultChannel(int index);
QByteArray DefaultBankName(int bank);
int DefaultPriority(int bank); // a channel index within the bank
// Banks A, C and D, as the scanner's scan set.
std::array<bool, BankCount> DefaultScanBanks();

} // namespace sim
