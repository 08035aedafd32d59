#include "scanner/BC780XLTReplies.h"

#include "scanner/ScannerErrors.h"
#include "scanner/ScannerText.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) < 33;
}

// A reply quoted in a message: at most a line's worth, and its length when it is longer.
QString Quoted(const QByteArray& text)
{
    constexpr int shownLength = 40;
    if (text.size() <= shownLength) {
        return QLatin1Char('"') + OneLineText(text) + QLatin1Char('"');
    }
    return QStringLiteral("\"%1\u2026\" (%2 characters)")
        .arg(OneLineText(text.left(shownLength)), QString::number(text.size()));
}

// Reads decimal numbers the same way on every machine, whatever the C library's locale says.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

QByteArray TrimControls(const QByteArray& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && IsBlankOrControl(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlankOrControl(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QByteArray Positions(const QByteArray& reply, int from, int to)
{
    if (from < 1 || from > reply.size() || to < from) {
        return {};
    }
    return reply.mid(from - 1, to - from + 1);
}

bool FlagAt(const QByteArray& reply, int position)
{
    return position >= 1 && position <= reply.size() && reply[position - 1] == 'N';
}

bool IsRefusal(const QByteArray& reply)
{
    return reply == "NG" || reply == "ERR";
}

int ToInteger(const QByteArray& text)
{
    int i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const int firstDigit = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    bool ok = i > firstDigit && i == text.size();
    const long long value = ok ? text.toLongLong(&ok) : 0;
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw EScannerError(QStringLiteral("%1 is not a valid integer value.").arg(Quoted(text)));
    }
    return static_cast<int>(value);
}

long double ToFloat(const QByteArray& text)
{
    const QByteArray number = TrimControls(text);
    // Sign, digits, an optional "." with digits, an optional exponent: nothing else.
    int i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        ++i;
    }
    int digits = 0;
    while (i < number.size() && IsDigit(number[i])) {
        ++i;
        ++digits;
    }
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && IsDigit(number[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits > 0 && i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        int j = i + 1;
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) {
            ++j;
        }
        const int exponentStart = j;
        while (j < number.size() && IsDigit(number[j])) {
            ++j;
        }
        if (j > exponentStart) {
            i = j;
        }
    }
    if (digits == 0 || i != number.size()) {
        throw EScannerError(
            QStringLiteral("%1 is not a valid floating point value.").arg(Quoted(text)));
    }
    return strtold_l(number.constData(), nullptr, CLocale());
}

QList<QByteArray> CommaTextItems(const QByteArray& text)
{
    QList<QByteArray> items;
    const int size = text.indexOf('\0') >= 0 ? text.indexOf('\0') : text.size();
    auto at = [&](int i) { return i < size ? text[i] : '\0'; };
    auto isSkippable = [](char c) { return c != '\0' && IsBlankOrControl(c); };

    int p = 0;
    while (isSkippable(at(p))) {
        ++p;
    }
    while (at(p) != '\0') {
        QByteArray item;
        if (at(p) == '"') {
            ++p;
            while (at(p) != '\0') {
                if (at(p) == '"') {
                    if (at(p + 1) == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += at(p++);
            }
        } else {
            const int start = p;
            while (at(p) != '\0' && !IsBlankOrControl(at(p)) && at(p) != ',') {
                ++p;
            }
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (isSkippable(at(p))) {
            ++p;
        }
        if (at(p) == ',') {
            if (at(p + 1) == '\0') {
                items.append(QByteArray());
            }
            do {
                ++p;
            } while (isSkippable(at(p)));
        }
    }
    return items;
}

namespace {

// Identification replies that cannot be read mean that the device on the port is no BC780XLT,
// or that the line settings garble its answers.
[[noreturn]] void RaiseUnreadable(const QByteArray& reply, const char* command, const QString& why)
{
    throw EScannerError(QStringLiteral("The scanner's reply %1 to \"%2\" %3. Check that the device "
                                       "on this port is a BC780XLT and that its baud rate matches "
                                       "the one chosen in Setup.")
                            .arg(Quoted(reply), QLatin1String(command), why));
}

} // namespace

// "SI " model "," version "," version; the versions are hundredths.
void ParseSystemInfo(const QByteArray& reply, TScannerModel& model)
{
    if (!reply.startsWith("SI ")) {
        return;
    }
    const QList<QByteArray> items = CommaTextItems(reply.mid(3));
    auto item = [&](int index) {
        if (index >= items.size()) {
            RaiseUnreadable(reply, "SI", QStringLiteral("has no item %1").arg(index + 1));
        }
        return items[index];
    };
    auto hundredths = [&](int index) {
        const QByteArray text = item(index);
        try {
            return ToInteger(text) / 100.0L;
        } catch (const EScannerError&) {
            RaiseUnreadable(reply, "SI",
                            QStringLiteral("has %1 where a number belongs").arg(Quoted(text)));
        }
    };
    model.ModelName = item(0);
    model.SystemVersion1 = hundredths(1);
    model.SystemVersion2 = hundredths(2);
}

// "VR" and the version number from position 3 on.
void ParseFirmwareVersion(const QByteArray& reply, TScannerModel& model)
{
    if (!reply.startsWith("VR")) {
        return;
    }
    try {
        model.FirmwareVersion = ToFloat(reply.mid(2));
    } catch (const EScannerError&) {
        RaiseUnreadable(reply, "VR", QStringLiteral("holds no readable version number"));
    }
}

// "S", the level at 2..4; what follows (the frequency) is not read.
int ParseSignalLevel(const QByteArray& reply)
{
    if (!reply.startsWith('S')) {
        return 0;
    }
    try {
        return ToInteger(TrimControls(Positions(reply, 2, 4)));
    } catch (const EScannerError&) {
        return 0;
    }
}

bool ParseSquelched(const QByteArray& reply)
{
    return !reply.startsWith('-');
}

// "SB " and up to ten bank letters at 4..13; the first three characters are not tested.
TScanBankFlags ParseScanBanks(const QByteArray& reply)
{
    TScanBankFlags flags{};
    for (const char c : Positions(reply, 4, 13)) {
        if (c >= 'A' && c <= 'J') {
            flags[c - 'A'] = true;
        }
    }
    return flags;
}

int KeywordIndex(const QByteArray& word, const QList<QByteArray>& keywords)
{
    const QString wanted = ScannerText(word).toUpper();
    int result = -1;
    for (int i = 0; i < keywords.size(); ++i) {
        if (ScannerText(keywords[i]).toUpper() == wanted) {
            result = i;
        }
    }
    return result;
}

bool FlagValue(const QByteArray& value)
{
    return value.startsWith('+');
}

QByteArray BracketText(const QByteArray& value)
{
    const int p = value.indexOf('[') + 1;
    const int q = value.indexOf(']') + 1;
    const int count = q - p - 1;
    return count > 0 ? value.mid(p, count) : QByteArray();
}

// The "LCD" reply: 41 lines of keyword, blank, value, in any order. A flag is on when its value
// begins with "+"; CHN, FRQ, CTC and the two display lines come in brackets that keep their blanks.
const QList<QByteArray>& LcdKeywords()
{
    static const QList<QByteArray> keywords{
        "P",     "E",   "M",    "L",    "BANK", "LIST", "SCAN",  "TRUNK", "FDOT", "N",   "DCS",
        "CTCSS", "AM",  "FM",   "WFM",  "SRCH", "HOLD", "FREQ",  "CHAN",  "PRI",  "DLY", "LOUT",
        "ALPHA", "RMT", "AUTO", "CDOT", "HZ",   "S",    "KLOC",  "ATT",   "LINE", "ALT", "DATA",
        "BAR",   "SMT", "BNK",  "CHN",  "FRQ",  "CTC",  "LINE1", "LINE2"};
    return keywords;
}

namespace {

QByteArray LcdKeyword(const QByteArray& line)
{
    const int blank = line.indexOf(' ');
    return blank < 0 ? QByteArray() : TrimControls(line.left(blank));
}

} // namespace

int LcdLineKeyword(const QByteArray& line)
{
    return KeywordIndex(LcdKeyword(line), LcdKeywords());
}

void DecodeLcdLine(const QByteArray& line, TLCD& lcd)
{
    const QByteArray keyword = LcdKeyword(line);
    const QByteArray value = TrimControls(line.mid(keyword.size()));

    // Indexed like LcdKeywords(); FREQ sets the same flag as FDOT.
    bool* const flags[] = {&lcd.P,    &lcd.E,     &lcd.M,    &lcd.L,    &lcd.BANK,  &lcd.LIST,
                           &lcd.SCAN, &lcd.TRUNK, &lcd.FDOT, &lcd.N,    &lcd.DCS,   &lcd.CTCSS,
                           &lcd.AM,   &lcd.FM,    &lcd.WFM,  &lcd.SRCH, &lcd.HOLD,  &lcd.FDOT,
                           &lcd.CHAN, &lcd.PRI,   &lcd.DLY,  &lcd.LOUT, &lcd.ALPHA, &lcd.RMT,
                           &lcd.AUTO, &lcd.CDOT,  &lcd.HZ,   &lcd.S,    &lcd.KLOC,  &lcd.ATT,
                           &lcd.LINE, &lcd.ALT,   &lcd.DATA};
    constexpr int flagCount = sizeof(flags) / sizeof(flags[0]);

    const int index = KeywordIndex(keyword, LcdKeywords());
    if (index < 0) {
        return;
    }
    if (index < flagCount) {
        *flags[index] = FlagValue(value);
        return;
    }
    switch (index - flagCount) {
    case 0:
        lcd.BAR = value;
        break;
    case 1:
        lcd.SMT = value;
        break;
    case 2:
        lcd.BNK = value;
        break;
    case 3:
        lcd.CHN = BracketText(value);
        break;
    case 4:
        lcd.FRQ = BracketText(value);
        break;
    case 5:
        lcd.CTC = BracketText(value);
        break;
    case 6:
        lcd.LineText[0] = BracketText(value);
        break;
    case 7:
        lcd.LineText[1] = BracketText(value);
        break;
    }
}

// "MA" + number: "C001 F01183500 TF DN LF AF RF N000". Frequency at 7..14 in steps of 100 Hz,
// flags at 17 (trunk), 20, 23 (lock-out), 26 (attenuator), 29 (record), tone code at 32..34.
void ParseMemoryReply(const QByteArray& reply, TChannelInfo& info)
{
    info.Frequency = ToFloat(Positions(reply, 7, 14)) / 10000.0L;
    info.Flag20 = FlagAt(reply, 20);
    info.Trunk = FlagAt(reply, 17);
    info.Rec = FlagAt(reply, 29);
    info.LockOut = FlagAt(reply, 23);
    info.Att = FlagAt(reply, 26);
    info.Tone = static_cast<quint8>(ToInteger(Positions(reply, 32, 34)) & 0xff);
}

// "BA C " + number: the beep flag at 3, as in "BAN C001". A reply too short to hold the flag
// fails the read rather than guessing.
void ParseBeepReply(const QByteArray& reply, TChannelInfo& info)
{
    if (reply.size() < 3) {
        throw EScannerError(
            QStringLiteral("The scanner's reply %1 holds no beep flag.").arg(Quoted(reply)));
    }
    info.Beep = FlagAt(reply, 3);
}

// "TA C 001 " and the channel text at 10..25.
QByteArray ParseChannelText(const QByteArray& reply)
{
    return Positions(reply, 10, 25);
}

// "TA B A " and the bank name at 8..23.
QByteArray ParseBankName(const QByteArray& reply)
{
    return Positions(reply, 8, 23);
}

// Bare "MA": the memory reply of the channel the scanner is on, its number at 2..4.
QByteArray ParseCurrentChannel(const QByteArray& reply)
{
    return Positions(reply, 2, 4);
}

// "PC A003": the priority channel's number at 5..7.
QByteArray ParsePriorityChannel(const QByteArray& reply)
{
    return Positions(reply, 5, 7);
}

// "S", the level at 2..4, a blank at 5, "F" at 6 and eight digits of 100 Hz at 7..14: 01277500 is
// 127.7500 MHz. A ninth digit would make it another number, so a digit at 15 fails the read.
std::optional<quint32> ParseSignalFrequency(const QByteArray& reply)
{
    if (!reply.startsWith('S') || Positions(reply, 5, 6) != " F") {
        return std::nullopt;
    }
    const QByteArray digits = Positions(reply, 7, 14);
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), IsDigit) ||
        (reply.size() > 14 && IsDigit(reply[14]))) {
        return std::nullopt;
    }
    return digits.toUInt();
}

TSignalReading ParseSignal(const QByteArray& reply)
{
    return {ParseSignalLevel(reply), ParseSignalFrequency(reply)};
}
