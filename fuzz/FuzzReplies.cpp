// Fuzzes every reply reader with arbitrary lines. The first byte picks the reader (its value
// modulo the number of readers; the seeds use '@' + index, so that they read as text), the rest
// is the line. A reader may raise EScannerError, as it does on purpose for a reply it cannot
// read; anything else that escapes, a crash, or a broken property below is a finding.

#include "scanner/BC780XLTReplies.h"
#include "scanner/BC780XLTUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Aborting rather than throwing keeps a broken property out of reach of the catch blocks below,
// which would otherwise take it for an ordinary refusal. The message names the property on stderr
// before the process ends.
void Require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", property);
        std::abort();
    }
}

bool Below33(char c)
{
    // The cast matters where char is signed: there the byte 0xE9 is -23 and would count as a
    // control, while as unsigned it is 233.
    return static_cast<unsigned char>(c) < 33;
}

bool AsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringAsciiCase(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

// Characters from..to (from 1), cut at the end, as the reply layouts count them.
QByteArray Run(const QByteArray& reply, qsizetype from, qsizetype to)
{
    return reply.size() < from ? QByteArray() : reply.mid(from - 1, to - from + 1);
}

void CheckTrimControls(const QByteArray& text)
{
    // An empty result passes the check of the ends, because front() and back() must not be called
    // on an empty array.
    const QByteArray trimmed = TrimControls(text);
    Require(trimmed.isEmpty() || (!Below33(trimmed.front()) && !Below33(trimmed.back())),
            "TrimControls leaves no byte below 33 at its ends");
    // The first match is the right one: the trimmed text starts with a byte of 33 or more, so it
    // cannot match inside the controls cut off before it. If it is empty, it matches at 0 with
    // length 0, and the loop then demands that all of the text is below 33.
    const qsizetype at = text.indexOf(trimmed);
    Require(at >= 0, "TrimControls gives a part of its text");
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i < at || i >= at + trimmed.size()) {
            Require(Below33(text[i]), "TrimControls removes only bytes below 33");
        }
    }
}

void CheckToInteger(const QByteArray& text)
{
    // The syntax is scanned by hand because toLongLong also accepts blanks around the number,
    // which ToInteger must refuse.
    qsizetype i = !text.isEmpty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const qsizetype firstDigit = i;
    while (i < text.size() && AsciiDigit(text[i])) {
        ++i;
    }
    bool inRange = false;
    // Reading into a wider type separates the range of int from the syntax: "2147483648" converts
    // here but exceeds int, so ToInteger must raise. Text too long even for long long clears
    // inRange.
    const long long reference = text.toLongLong(&inRange);
    inRange = inRange && reference >= std::numeric_limits<int>::min() &&
              reference <= std::numeric_limits<int>::max();
    // A lone "+" leaves i equal to firstDigit at 1 and is unreadable, and so is "12x", where i
    // stops at 2 of 3.
    const bool readable = i > firstDigit && i == text.size() && inRange;
    try {
        const int value = ToInteger(text);
        Require(readable, "ToInteger takes only a sign and digits within the range of int");
        Require(value == reference, "ToInteger reads the decimal value");
    } catch (const EScannerError&) {
        Require(!readable, "ToInteger refuses no sign-and-digits text within the range of int");
    }
}

// Only accepted text is judged. A refusal passes without a check, so this does not show that a
// given number must be readable.
void CheckToFloat(const QByteArray& text)
{
    try {
        const long double value = ToFloat(text);
        Require(!std::isnan(value), "ToFloat gives no NaN");
        // The list of characters rules out spellings such as "inf" or hexadecimal digits, which a
        // general floating-point reader may accept and the NaN check would not notice.
        for (const char c : TrimControls(text)) {
            Require(AsciiDigit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E',
                    "ToFloat takes only signs, digits, a point and an exponent");
        }
        Require(ToFloat(" \n" + text + '\r') == value, "ToFloat ignores blanks around the number");
    } catch (const EScannerError&) {
    }
}

void CheckCommaTextItems(const QByteArray& text)
{
    const QList<QByteArray> items = CommaTextItems(text);
    const qsizetype nul = text.indexOf('\0');
    // Reading ends at the first NUL, so the expectations below are built from the part before it
    // alone.
    const QByteArray read = nul < 0 ? text : text.left(nul);
    // The bound is reached by commas alone: ",," has 2 bytes and may give 3 items.
    Require(items.size() <= read.size() + 1, "CommaTextItems gives at most one item a byte");
    // Inside quotes a separator can belong to an item, so the byte-by-byte comparison below holds
    // only for text without them.
    if (read.contains('"')) {
        return;
    }
    // Without quotes every byte but blanks, controls and commas lands in one item, in order.
    QByteArray kept;
    for (const char c : read) {
        if (!Below33(c) && c != ',') {
            kept += c;
        }
    }
    QByteArray joined;
    for (const QByteArray& item : items) {
        for (const char c : item) {
            Require(!Below33(c) && c != ',', "an unquoted item holds no separator");
        }
        joined += item;
    }
    // Comparing the joined bytes checks order as well as loss: "a b,c" must join to "abc", however
    // many empty items lie between.
    Require(joined == kept, "CommaTextItems keeps every byte that is no separator");
}

// Gives each field its own recognisable value, so that a store by a parser shows up in Untouched.
// The numbers are small and whole, so comparing them with == is exact.
TScannerModel MarkedModel()
{
    TScannerModel model;
    model.ModelName = "untouched";
    model.SystemVersion1 = -1;
    model.SystemVersion2 = -2;
    model.FirmwareVersion = -3;
    return model;
}

bool Untouched(const TScannerModel& model)
{
    return model.ModelName == "untouched" && model.SystemVersion1 == -1 &&
           model.SystemVersion2 == -2 && model.FirmwareVersion == -3;
}

void CheckSystemInfo(const QByteArray& reply)
{
    TScannerModel model = MarkedModel();
    try {
        ParseSystemInfo(reply, model);
        // Without the prefix the parser must return quietly and store nothing. The early return
        // also skips the item checks, which make sense only for a reply that was read.
        if (!reply.startsWith("SI ")) {
            Require(Untouched(model), "an SI reply without its prefix stores nothing");
            return;
        }
        const QList<QByteArray> items = CommaTextItems(reply.mid(3));
        // The size is tested first, so items[0] is not reached on an empty list.
        Require(items.size() >= 3 && model.ModelName == items[0],
                "a read SI reply stores its first item as the model name");
        Require(!std::isnan(model.SystemVersion1) && !std::isnan(model.SystemVersion2),
                "SI version figures are numbers");
    } catch (const EScannerError&) {
        Require(reply.startsWith("SI "), "only an SI reply with its prefix raises");
    }
    // This also runs after a raise. An SI reply that raises may already have stored some of its
    // own fields, which is not checked, but it must not have touched this one.
    Require(model.FirmwareVersion == -3, "an SI reply leaves the firmware version alone");
}

void CheckFirmwareVersion(const QByteArray& reply)
{
    TScannerModel model = MarkedModel();
    try {
        ParseFirmwareVersion(reply, model);
        if (!reply.startsWith("VR")) {
            Require(Untouched(model), "a VR reply without its prefix stores nothing");
        }
        Require(!std::isnan(model.FirmwareVersion), "the firmware version is a number");
    } catch (const EScannerError&) {
        Require(reply.startsWith("VR"), "only a VR reply with its prefix raises");
        // Stricter than for SI: the number has to be read completely before it is stored.
        Require(Untouched(model), "a VR reply that raises stores nothing");
    }
    Require(model.ModelName == "untouched" && model.SystemVersion1 == -1 &&
                model.SystemVersion2 == -2,
            "a VR reply leaves the identity alone");
}

// There is no catch here, so an EScannerError from this reader would leave the fuzz target and end
// the run. The same holds for the other checks without a try block.
void CheckSignalLevel(const QByteArray& reply)
{
    const int level = ParseSignalLevel(reply);
    // Three characters allow "-99" at the lowest and "999" at the highest.
    Require(level >= -99 && level <= 999, "the signal level is read from three characters");
    Require(reply.startsWith('S') || level == 0, "a reply without \"S\" reads as level 0");
}

void CheckSquelched(const QByteArray& reply)
{
    // An empty reply does not start with "-" and therefore has to read as squelched.
    Require(ParseSquelched(reply) == !reply.startsWith('-'),
            "only \"-\" means the squelch is open");
}

void CheckScanBanks(const QByteArray& reply)
{
    const TScanBankFlags flags = ParseScanBanks(reply);
    // Ten positions are searched as a set, so the order of the letters does not matter. A letter
    // at position 14 does not count, and a reply shorter than 4 characters sets no flag.
    const QByteArray letters = Run(reply, 4, 13);
    for (int bank = 0; bank < BankCount; ++bank) {
        Require(flags[bank] == letters.contains(BankLetter(bank)),
                "a bank scans exactly when its letter stands at 4..13");
    }
    // The flags come from arbitrary input, so this tries many combinations. It ties the two
    // layouts together: the command has to put its letters where ParseScanBanks looks for them.
    Require(ParseScanBanks(ScanBanksCommand(flags)) == flags,
            "the scan-bank command reads back as the flags it was built from");
}

// How many fields of the display record differ between the two.
int ChangedFields(const TLCD& a, const TLCD& b)
{
    // Pointers to members let one loop compare all the flags. A field added to TLCD has to be
    // listed here or in texts, or a change to it goes uncounted.
    static constexpr bool TLCD::*flags[] = {
        &TLCD::P,     &TLCD::BANK, &TLCD::LIST, &TLCD::SCAN, &TLCD::TRUNK, &TLCD::FDOT, &TLCD::DCS,
        &TLCD::CTCSS, &TLCD::SRCH, &TLCD::HOLD, &TLCD::CHAN, &TLCD::PRI,   &TLCD::DLY,  &TLCD::LOUT,
        &TLCD::ALPHA, &TLCD::RMT,  &TLCD::AUTO, &TLCD::CDOT, &TLCD::HZ,    &TLCD::KLOC, &TLCD::S,
        &TLCD::ATT,   &TLCD::LINE, &TLCD::ALT,  &TLCD::DATA, &TLCD::AM,    &TLCD::FM,   &TLCD::N,
        &TLCD::WFM,   &TLCD::E,    &TLCD::M,    &TLCD::L};
    static constexpr QByteArray TLCD::*texts[] = {&TLCD::BAR, &TLCD::SMT, &TLCD::BNK,
                                                  &TLCD::CHN, &TLCD::FRQ, &TLCD::CTC};
    int changed = 0;
    for (const auto flag : flags) {
        changed += a.*flag != b.*flag ? 1 : 0;
    }
    for (const auto text : texts) {
        changed += a.*text != b.*text ? 1 : 0;
    }
    for (std::size_t line = 0; line < a.LineText.size(); ++line) {
        changed += a.LineText[line] != b.LineText[line] ? 1 : 0;
    }
    return changed;
}

void CheckBracketText(const QByteArray& value)
{
    const QByteArray text = BracketText(value);
    const qsizetype open = value.indexOf('[');
    const qsizetype close = value.indexOf(']');
    // For "x[AB]" open is 1 and close is 4, so the text is mid(2, 2), "AB". For "]a[b]" the first
    // "]" is at 0, before the "[", so the last branch applies and the text is empty.
    if (open >= 0 && close > open) {
        Require(text == value.mid(open + 1, close - open - 1),
                "the bracket text runs from the first \"[\" to the first \"]\"");
    } else if (open < 0 && close >= 0) {
        Require(text == value.left(close), "without a \"[\" it runs up to the first \"]\"");
    } else {
        Require(text.isEmpty(), "with no \"]\", or a \"]\" before the \"[\", it is empty");
    }
}

// The lines of an "LCD" reply, each decoded into one record, which no line changes in more than
// one field.
void CheckLcd(const QByteArray& reply)
{
    const QList<QByteArray>& keywords = LcdKeywords();
    // One record is carried through all the lines, so each is decoded on top of what the earlier
    // ones left, as with a whole reply.
    TLCD lcd;
    for (const QByteArray& line : reply.split('\r')) {
        const qsizetype blank = line.indexOf(' ');
        // A line without a blank gives an empty word, not the whole line.
        const QByteArray word = TrimControls(line.left(blank < 0 ? 0 : blank));
        const int index = KeywordIndex(word, keywords);
        Require(index >= -1 && index < keywords.size(), "a keyword index is -1 or an entry");
        // Letter case is ignored the locale's way, which for ASCII is the plain one.
        for (int i = 0; i < keywords.size(); ++i) {
            if (EqualsIgnoringAsciiCase(word, keywords[i])) {
                // Holding for each matching entry, this forces the last one: with matches at 3 and
                // 7, an index of 3 would fail at i = 7. The next check covers the other direction,
                // that the entry found really matches.
                Require(i <= index, "a keyword is found, at its last entry");
            }
        }
        Require(index < 0 ||
                    QString::fromLatin1(word).toUpper() == QString::fromLatin1(keywords[index]),
                "a keyword is found only at an entry that it equals in upper case");
        CheckBracketText(TrimControls(line.mid(word.size())));

        const TLCD before = lcd;
        DecodeLcdLine(line, lcd);
        const int changed = ChangedFields(before, lcd);
        // Zero is allowed too, since a line may set a field to the value it already has.
        Require(changed <= 1, "one display line sets at most one field");
        Require(index >= 0 || changed == 0, "a line without a known keyword changes nothing");
    }
}

TChannelInfo MarkedChannel()
{
    TChannelInfo info;
    info.Valid = true;
    info.Number = "untouched";
    info.Frequency = -1;
    info.Tone = 77;
    info.Beep = true;
    info.Text = "untouched";
    return info;
}

// On a raise the fields of the reply itself may be partly stored; only the ones it does not hold
// are checked then.
void CheckMemoryReply(const QByteArray& reply)
{
    TChannelInfo info = MarkedChannel();
    try {
        ParseMemoryReply(reply, info);
        // Checked before the flags, so that the indexes up to 28 below are within the reply.
        Require(reply.size() >= 32, "a read memory reply reaches its tone code");
        Require(!std::isnan(info.Frequency), "a read frequency is a number");
        Require(info.Trunk == (reply[16] == 'N') && info.Flag20 == (reply[19] == 'N') &&
                    info.LockOut == (reply[22] == 'N') && info.Att == (reply[25] == 'N') &&
                    info.Rec == (reply[28] == 'N'),
                "memory flags are read at their positions");
    } catch (const EScannerError&) {
    }
    Require(info.Valid && info.Number == "untouched" && info.Beep && info.Text == "untouched",
            "a memory reply sets only the fields it holds");
}

void CheckBeepReply(const QByteArray& reply)
{
    TChannelInfo info = MarkedChannel();
    // Starting from false makes a store before a raise visible, because the catch block demands
    // that the flag is still false.
    info.Beep = false;
    try {
        ParseBeepReply(reply, info);
        Require(reply.size() >= 3 && info.Beep == (reply[2] == 'N'),
                "the beep flag is read at position 3");
    } catch (const EScannerError&) {
        // Together with the check in the try block this fixes the border: 2 bytes must raise, 3
        // must not, and a third byte other than "N" reads as false.
        Require(reply.size() < 3 && !info.Beep, "only a reply too short for the flag raises");
    }
    Require(info.Frequency == -1 && info.Tone == 77 && info.Text == "untouched",
            "a beep reply sets only the beep flag");
}

// Compares a fixed-position reader with Run, so a reply that ends early must give the characters
// it has. With 10..25, a 12-byte reply gives three characters and a 9-byte one gives none.
void CheckRun(const QByteArray& text, const QByteArray& reply, qsizetype from, qsizetype to,
              const char* property)
{
    Require(text == Run(reply, from, to), property);
}

void CheckChannelText(const QByteArray& reply)
{
    CheckRun(ParseChannelText(reply), reply, 10, 25, "the channel text stands at 10..25");
}

void CheckBankName(const QByteArray& reply)
{
    CheckRun(ParseBankName(reply), reply, 8, 23, "the bank name stands at 8..23");
}

void CheckCurrentChannel(const QByteArray& reply)
{
    CheckRun(ParseCurrentChannel(reply), reply, 2, 4, "the current channel stands at 2..4");
}

void CheckPriorityChannel(const QByteArray& reply)
{
    CheckRun(ParsePriorityChannel(reply), reply, 5, 7, "the priority channel stands at 5..7");
}

using TCheck = void (*)(const QByteArray&);

// In the order of the seeds' first bytes: '@' is TrimControls, 'A' ToInteger, and so on.
constexpr TCheck Checks[] = {
    CheckTrimControls,   CheckToInteger,
    CheckToFloat,        CheckCommaTextItems,
    CheckSystemInfo,     CheckFirmwareVersion,
    CheckSignalLevel,    CheckSquelched,
    CheckScanBanks,      CheckLcd,
    CheckMemoryReply,    CheckBeepReply,
    CheckChannelText,    CheckBankName,
    CheckCurrentChannel, CheckPriorityChannel,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no reader to pick, and data[0] must not be read.
    if (size == 0) {
        return 0;
    }
    // The count follows the table, so adding or removing an entry changes which reader a first
    // byte picks. With 16 entries '@' (64) gives 0 and 'A' (65) gives 1; with 17, '@' would give
    // 13 and the seeds would no longer match.
    constexpr size_t count = sizeof(Checks) / sizeof(Checks[0]);
    // The length is passed explicitly, so NUL bytes stay part of the line. An input of one byte
    // tests its reader with an empty line.
    const QByteArray line(reinterpret_cast<const char*>(data) + 1,
                          static_cast<qsizetype>(size - 1));
    Checks[data[0] % count](line);
    return 0;
}
