#pragma once

// Readers of the scanner's replies: pure functions from a trimmed reply line to a value or a
// record, with no port in sight. Positions count from 1 in the trimmed line, and a run of
// positions is cut short where the line ends. The reply layouts stand next to their readers in
// BC780XLTReplies.cpp.

#include "scanner/BC780XLTData.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The line without the bytes below 33 (blanks and control characters) at its ends.
QByteArray TrimControls(const QByteArray& text);
// Characters from..to of the reply, cut short at its end; empty when it starts beyond the end.
QByteArray Positions(const QByteArray& reply, int from, int to);
// Whether the character at a position is the capital "N" that marks a flag as on.
bool FlagAt(const QByteArray& reply, int position);

// "NG" or "ERR": the scanner refused the command.
bool IsRefusal(const QByteArray& reply);

// Conversions as the scanner's numbers need them; each raises EScannerError on text that is not a
// number. Floating-point numbers always use "." whatever the user's regional settings.
int ToInteger(const QByteArray& text);
long double ToFloat(const QByteArray& text);

// Splits comma-separated text into items: blanks separate too, double quotes protect.
QList<QByteArray> CommaTextItems(const QByteArray& text);

// "SI BC780XLT,105,200": model name and two version figures. Nothing is stored without the exact
// prefix; a missing or non-numeric figure raises EScannerError after the earlier fields are set.
void ParseSystemInfo(const QByteArray& reply, TScannerModel& model);
// "VR1.07": the firmware version. Raises EScannerError on a number that does not convert.
void ParseFirmwareVersion(const QByteArray& reply, TScannerModel& model);
// "S159 F01277500": the signal level, 0 when unreadable.
int ParseSignalLevel(const QByteArray& reply);
// "-" when the squelch is open; anything else, no reply included, reads as squelched.
bool ParseSquelched(const QByteArray& reply);
// "SB ACD": the banks that take part in scanning.
TScanBankFlags ParseScanBanks(const QByteArray& reply);

// The display reading. KeywordIndex gives the index of the last entry equal to the word,
// letter case ignored, or -1.
int KeywordIndex(const QByteArray& word, const QList<QByteArray>& keywords);
bool FlagValue(const QByteArray& value);
QByteArray BracketText(const QByteArray& value);
const QList<QByteArray>& LcdKeywords();
// The index in LcdKeywords() of a display line's keyword: the part before its first blank,
// trimmed. -1 for a line without a blank or a keyword that is not in the table.
int LcdLineKeyword(const QByteArray& line);
// Sets the field that one "KEYWORD value" line names; other lines change nothing.
void DecodeLcdLine(const QByteArray& line, TLCD& lcd);

// The memory channel replies. The first two raise EScannerError on a reply that fails the read;
// fields read before the failing one are already set.
void ParseMemoryReply(const QByteArray& reply, TChannelInfo& info);
void ParseBeepReply(const QByteArray& reply, TChannelInfo& info);
QByteArray ParseChannelText(const QByteArray& reply);
QByteArray ParseBankName(const QByteArray& reply);
// The channel number text of the bare "MA" reply and of the "PC " reply.
QByteArray ParseCurrentChannel(const QByteArray& reply);
QByteArray ParsePriorityChannel(const QByteArray& reply);

// "S159 F01277500": the frequency that follows the level, in steps of 100 Hz; none when the reply
// has no well-formed "F" part.
std::optional<quint32> ParseSignalFrequency(const QByteArray& reply);
// Both of them from the one reply.
TSignalReading ParseSignal(const QByteArray& reply);
