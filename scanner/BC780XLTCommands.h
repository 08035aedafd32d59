#pragma once

// The commands that the link sends, one entry each: the text it is built from, how many lines
// its reply takes, whether its exchange is echoed to the link's listeners, the test that a line
// must pass to be its reply, and the pure reader (BC780XLTReplies) that reads that reply. The
// link's operations send an entry's command, take the lines that pass its test and hand them to
// its reader: nothing else decides what the reply to a command looks like.
//
//     Cmd::Memory.Command("005")                                       "MA005"
//     Cmd::Memory.Fit("C005 F01562500 TF DF LF AF RF N000", "005")      TLineFit::Reply
//     Cmd::Memory.Fit("C004 F01560000 TF DF LF AF RF N000", "005")      TLineFit::Stray
//     Cmd::Memory.Fit("NG", "005")                                      TLineFit::Refusal
//
// A line that fits neither as the reply nor as a refusal is stray (a late reply, a piece of
// another reply, line noise): the link drops it and goes on waiting.

#include "scanner/BC780XLTData.h"

#include <QByteArray>

// What a received line is to the command it follows.
enum class TLineFit { Reply, Refusal, Stray };

// What the link needs to run a command's exchange, whatever its reader.
struct TCommandForm {
    // `argument` is what the command carries after its text ("005" for "MA005"); the replies
    // that repeat it are told by it.
    using TReplyTest = bool (*)(const QByteArray& line, const QByteArray& argument);

    // The command, or its text in front of the argument.
    const char* Text;
    // Lines of one reply.
    int LineCount;
    // Whether the exchange is reported to the link's listeners.
    bool Echo;
    // The test that a trimmed line must pass to be the reply.
    TReplyTest Answers;

    QByteArray Command(const QByteArray& argument = {}) const;
    // A refusal ("NG", "ERR") is one whatever the command.
    TLineFit Fit(const QByteArray& line, const QByteArray& argument = {}) const;
};

template <typename TReader> struct TCommandEntry : TCommandForm {
    // Reads one reply line that passed the test.
    TReader Read;
};

using TModelReader = void (*)(const QByteArray& reply, TScannerModel& model);
using TTextReader = QByteArray (*)(const QByteArray& reply);
using TChannelReader = void (*)(const QByteArray& reply, TChannelInfo& info);

namespace Cmd {

extern const TCommandEntry<TModelReader> SystemInfo;                         // "SI"
extern const TCommandEntry<TModelReader> FirmwareVersion;                    // "VR"
extern const TCommandEntry<TSignalReading (*)(const QByteArray&)> Signal;    // "SG"
extern const TCommandEntry<bool (*)(const QByteArray&)> Squelch;             // "SQ"
extern const TCommandEntry<TScanBankFlags (*)(const QByteArray&)> ScanBanks; // "SB"
// "SB " and the letters of the banks to scan. Its reply is the acceptance itself: nothing in
// it is read.
extern const TCommandForm WriteScanBanks;
// "LCD": 41 lines, each read into the display record on its own.
extern const TCommandEntry<void (*)(const QByteArray&, TLCD&)> Lcd;
// The bare "MA": the memory reply of the channel the scanner is on, read for its number.
extern const TCommandEntry<TTextReader> CurrentChannel;
extern const TCommandEntry<TChannelReader> Memory;   // "MA" and a channel number
extern const TCommandEntry<TChannelReader> Beep;     // "BA C " and a channel number
extern const TCommandEntry<TTextReader> ChannelText; // "TA C " and a channel number
extern const TCommandEntry<TTextReader> BankName;    // "TA B " and a bank letter
extern const TCommandEntry<TTextReader> Priority;    // "PC " and a bank letter
// "RF" and eight digits of 100 Hz. Its reply is the acceptance itself: nothing in it is read.
extern const TCommandForm TuneFrequency;

} // namespace Cmd

// The letters of the banks whose flag is set, in order, and "SB " with them.
QByteArray ScanBankLetters(const TScanBankFlags& flags);
QByteArray ScanBanksCommand(const TScanBankFlags& flags);

// The eight digits of a frequency in steps of 100 Hz, and "RF" with them: "RF01625500" is
// 162.55 MHz.
inline constexpr quint32 MaxFrequencySteps = 99999999;
QByteArray TuneFrequencyDigits(quint32 steps);
QByteArray TuneFrequencyCommand(quint32 steps);
