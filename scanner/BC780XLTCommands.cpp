// The command table: each command the link sends, next to the test that its reply must pass.

#include "scanner/BC780XLTCommands.h"

#include "scanner/BC780XLTReplies.h"

namespace {

// A reply that is taken as it comes.
bool AnyLine(const QByteArray&, const QByteArray&)
{
    return true;
}

bool SystemInfoReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("SI ");
}

bool FirmwareReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("VR");
}

bool ScanBanksReply(const QByteArray& line, const QByteArray&)
{
    return line.startsWith("SB");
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
const TCommandEntry<TSignalReading (*)(const QByteArray&)> Signal{{"SG", 1, false, AnyLine},
                                                                  ParseSignal};
const TCommandEntry<bool (*)(const QByteArray&)> Squelch{{"SQ", 1, false, AnyLine}, ParseSquelched};
const TCommandEntry<TScanBankFlags (*)(const QByteArray&)> ScanBanks{
    {"SB", 1, false, ScanBanksReply}, ParseScanBanks};
const TCommandForm WriteScanBanks{"SB ", 1, false, AnyLine};
const TCommandEntry<void (*)(const QByteArray&, TLCD&)> Lcd{{"LCD", 41, false, AnyLine},
                                                            DecodeLcdLine};
const TCommandEntry<TTextReader> CurrentChannel{{"MA", 1, false, AnyLine}, ParseCurrentChannel};
const TCommandEntry<TChannelReader> Memory{{"MA", 1, false, MemoryReply}, ParseMemoryReply};
const TCommandEntry<TChannelReader> Beep{{"BA C ", 1, false, BeepReply}, ParseBeepReply};
const TCommandEntry<TTextReader> ChannelText{{"TA C ", 1, false, ChannelTextReply},
                                             ParseChannelText};
const TCommandEntry<TTextReader> BankName{{"TA B ", 1, false, BankNameReply}, ParseBankName};
const TCommandEntry<TTextReader> Priority{{"PC ", 1, false, PriorityReply}, ParsePriorityChannel};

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
