// The command table: each command the link sends, next to the test that its reply must pass.

#include "scanner/BC780XLTCommands.h"

#include "scanner/BC780XLTReplies.h"

#include <QByteArrayView>

#include <algorithm>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), IsDigit);
}

bool SystemInfoReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("SI ");
}

bool FirmwareReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("VR");
}

// "S" and the level's digits, and, when the scanner sends it, a blank, "F" and the frequency's
// eight digits: "S159", "S159 F01277500".
bool SignalReply(const QByteArray& line, const QByteArray&)
{
    qsizetype end = 1;
    while (end < line.size() && IsDigit(line[end])) {
        ++end;
    }
    if (!line.startsWith('S') || end == 1) {
        return false;
    }
    const QByteArrayView frequency = QByteArrayView(line).sliced(end);
    return frequency.isEmpty() ||
           (frequency.size() == 10 && frequency.startsWith(" F") && AllDigits(frequency.sliced(2)));
}

// "+" (closed) or "-" (open), alone.
bool SquelchReply(const QByteArray& line, const QByteArray&)
{
    return line == "+" || line == "-";
}

bool ScanBanksReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("SB");
}

// The one acceptance of a new set, and of a new frequency.
bool Accepted(const QByteArray& line, const QByteArray&)
{
    return line == "OK";
}

// A line of the display counts when its keyword is in the table, in any letter case.
bool LcdReply(const QByteArray& line, const QByteArray&)
{
    return LcdLineKeyword(line) >= 0;
}

// The bare "MA" gives the memory reply of the current channel: "C" and its three digits first,
// "C123 F01183500 ...".
bool CurrentChannelReply(const QByteArray& line, const QByteArray&)
{
    return line.size() >= 4 && line[0] == 'C' && AllDigits(QByteArrayView(line).sliced(1, 3)) &&
           (line.size() == 4 || !IsDigit(line[4]));
}

// The memory reply repeats the channel's number at 2..4: "C005 F01183500 ...".
bool MemoryReply(const QByteArray& line, const QByteArray& number)
{
    return line.startsWith('C' + number);
}

// Only the beep flag at 3 is read: "BAN C005".
bool BeepReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("BA");
}

// These repeat their command: "TA C 005 Tower", "TA B A Air Band", "PC A003".
bool ChannelTextReply(const QByteArray& line, const QByteArray& number)
{
    return line.startsWith("TA C " + number);
}

bool BankNameReply(const QByteArray& line, const QByteArray& letter)
{
    return line.startsWith("TA B " + letter);
}

bool PriorityReply(const QByteArray& line, const QByteArray& letter)
{
    return line.startsWith("PC " + letter);
}

} // namespace

QByteArray TCommandForm::Command(const QByteArray& argument) const
{
    return Text + argument;
}

TLineFit TCommandForm::Fit(const QByteArray& line, const QByteArray& argument) const
{
    if (IsRefusal(line)) {
        return TLineFit::Refusal;
    }
    return Answers(line, argument) ? TLineFit::Reply : TLineFit::Stray;
}

namespace Cmd {

const TCommandEntry<TModelReader> SystemInfo{{"SI", 1, true, SystemInfoReply}, ParseSystemInfo};
const TCommandEntry<TModelReader> FirmwareVersion{{"VR", 1, true, FirmwareReply},
                                                  ParseFirmwareVersion};
const TCommandEntry<TSignalReading (*)(const QByteArray&)> Signal{{"SG", 1, false, SignalReply},
                                                                  ParseSignal};
const TCommandEntry<bool (*)(const QByteArray&)> Squelch{{"SQ", 1, false, SquelchReply},
                                                         ParseSquelched};
const TCommandEntry<TScanBankFlags (*)(const QByteArray&)> ScanBanks{
    {"SB", 1, false, ScanBanksReply}, ParseScanBanks};
const TCommandForm WriteScanBanks{"SB ", 1, false, Accepted};
const TCommandEntry<void (*)(const QByteArray&, TLCD&)> Lcd{{"LCD", 41, false, LcdReply},
                                                            DecodeLcdLine};
const TCommandEntry<TTextReader> CurrentChannel{{"MA", 1, false, CurrentChannelReply},
                                                ParseCurrentChannel};
const TCommandEntry<TChannelReader> Memory{{"MA", 1, false, MemoryReply}, ParseMemoryReply};
const TCommandEntry<TChannelReader> Beep{{"BA C ", 1, false, BeepReply}, ParseBeepReply};
const TCommandEntry<TTextReader> ChannelText{{"TA C ", 1, false, ChannelTextReply},
                                             ParseChannelText};
const TCommandEntry<TTextReader> BankName{{"TA B ", 1, false, BankNameReply}, ParseBankName};
const TCommandEntry<TTextReader> Priority{{"PC ", 1, false, PriorityReply}, ParsePriorityChannel};
const TCommandForm TuneFrequency{"RF", 1, false, Accepted};

} // namespace Cmd

QByteArray ScanBankLetters(const TScanBankFlags& flags)
{
    QByteArray letters;
    for (int bank = 0; bank < BankCount; ++bank) {
        if (flags[bank]) {
            letters += BankLetter(bank);
        }
    }
    return letters;
}

QByteArray ScanBanksCommand(const TScanBankFlags& flags)
{
    return Cmd::WriteScanBanks.Command(ScanBankLetters(flags));
}

QByteArray TuneFrequencyDigits(quint32 steps)
{
    return QByteArray::number(steps).rightJustified(8, '0');
}

QByteArray TuneFrequencyCommand(quint32 steps)
{
    return Cmd::TuneFrequency.Command(TuneFrequencyDigits(steps));
}
