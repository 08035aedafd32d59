#pragma once

// The records that the scanner link fills: identity, scan banks, the decoded LCD display and the
// memory channels. Strings are byte strings as the scanner sends them (ASCII).

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <optional>

// Model name and the three version figures.
struct TScannerModel {
    QByteArray ModelName;
    long double SystemVersion1 = 0;
    long double SystemVersion2 = 0;
    long double FirmwareVersion = 0;
};

inline constexpr int BankCount = 10;
inline constexpr int ChannelsPerBank = 50;
inline constexpr int ChannelCount = BankCount * ChannelsPerBank;

// Banks A..J; true for a bank that takes part in scanning.
using TScanBankFlags = std::array<bool, BankCount>;

// Bank index 0..9 goes with the letter 'A' + index.
char BankLetter(int bank);
// Channel index 0..499 as the scanner names it: index + 1 in three digits, "001" to "500".
QByteArray ChannelNumberText(int index);
// Whether a text is such a number, "001" to "500".
bool IsChannelNumberText(const QByteArray& text);

// The decoded display: indicator flags named after their keywords, six short texts and the two
// text lines.
struct TLCD {
    bool P = false;
    bool BANK = false;
    bool LIST = false;
    bool SCAN = false;
    bool TRUNK = false;
    bool FDOT = false;
    bool DCS = false;
    bool CTCSS = false;
    bool SRCH = false;
    bool HOLD = false;
    bool CHAN = false;
    bool PRI = false;
    bool DLY = false;
    bool LOUT = false;
    bool ALPHA = false;
    bool RMT = false;
    bool AUTO = false;
    bool CDOT = false;
    bool HZ = false;
    bool KLOC = false;
    bool S = false;
    bool ATT = false;
    bool LINE = false;
    bool ALT = false;
    bool DATA = false;
    bool AM = false;
    bool FM = false;
    bool N = false;
    bool WFM = false;
    bool E = false;
    bool M = false;
    bool L = false;
    QByteArray BAR;
    QByteArray SMT;
    QByteArray BNK;
    QByteArray CHN;
    QByteArray FRQ;
    QByteArray CTC;
    std::array<QByteArray, 2> LineText;
};

// One memory channel.
struct TChannelInfo {
    bool Valid = false;
    QByteArray Number;
    long double Frequency = 0; // MHz
    bool Flag20 = false;
    bool Trunk = false;
    bool Rec = false;
    bool LockOut = false;
    bool Att = false;
    quint8 Tone = 0;
    bool Beep = false;
    QByteArray Text;
};

struct TChannelBank {
    QByteArray Name;
    char Letter = 0;
    std::array<TChannelInfo, ChannelsPerBank> Channels;
};

using TChannelBanks = std::array<TChannelBank, BankCount>;

// How the scanner answers the link's own commands, for pages to show.
struct TAnswering {
    enum class TState {
        Answering, // the last command got its reply (or one refusal)
        Refusing,  // it answers "NG" or "ERR" to every command, as with a menu open on it
        Silent,    // the last command got no reply
    };
    TState State = TState::Answering;
    // When a command last got its reply or a refusal; invalid while none has.
    QDateTime LastAnswer;
};

// One "SG" reading: the signal level and, when the reply carries it, the frequency the scanner
// is on, in steps of 100 Hz (1277500 is 127.7500 MHz).
struct TSignalReading {
    int Level = 0;
    std::optional<quint32> Frequency;
};
