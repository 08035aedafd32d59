// Hamlib's network rig protocol: the command table, reading a command line, writing a reply.

#include "station/RigProtocol.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

using F = TRigForm;
using A = TRigAction;

// Every command of Hamlib 4's rigctld, in its manual's order; those that the scanner has come
// first. The argument counts let a line go on past a command that is not available.
const TRigCommand Commands[] = {
    {'F', "set_freq", 1, true, A::SetFreq, F::Values, {}},
    {'f', "get_freq", 0, true, A::GetFreq, F::Values, {"Frequency"}},
    {'m', "get_mode", 0, true, A::GetMode, F::Values, {"Mode", "Passband"}},
    {'V', "set_vfo", 1, false, A::SetVfo, F::Values, {}},
    {'v', "get_vfo", 0, false, A::GetVfo, F::Values, {"VFO"}},
    {'T', "set_ptt", 1, true, A::SetPtt, F::Values, {}},
    {'t', "get_ptt", 0, true, A::GetPtt, F::Values, {"PTT"}},
    {'S', "set_split_vfo", 2, true, A::SetSplitVfo, F::Values, {}},
    {'s', "get_split_vfo", 0, true, A::GetSplitVfo, F::Values, {"Split", "TX VFO"}},
    {'l', "get_level", 1, true, A::GetLevel, F::Values, {""}},
    {0, "get_dcd", 0, true, A::GetDcd, F::Values, {"DCD"}},
    {'E', "set_mem", 1, true, A::SetMem, F::Values, {}},
    {'e', "get_mem", 0, true, A::GetMem, F::Values, {"Memory#"}},
    {0, "get_powerstat", 0, false, A::GetPowerstat, F::Values, {"Power Status"}},
    {'_', "get_info", 0, false, A::GetInfo, F::Values, {"Info"}},
    {0,
     "get_vfo_info",
     1,
     false,
     A::GetVfoInfo,
     F::Values,
     {"Freq", "Mode", "Width", "Split", "SatMode"}},
    {0, "get_rig_info", 0, false, A::GetRigInfo, F::Values, {""}},
    {0, "chk_vfo", 0, false, A::ChkVfo, F::Bare, {"ChkVFO"}},
    {0, "dump_state", 0, false, A::DumpState, F::Block, {}},
    {'q', "quit", 0, false, A::Quit, F::Bare, {}},
    {'Q', "quit", 0, false, A::Quit, F::Bare, {}},

    {'M', "set_mode", 2, true, A::NotAvailable, F::Values, {}},
    {'J', "set_rit", 1, true, A::NotAvailable, F::Values, {}},
    {'j', "get_rit", 0, true, A::NotAvailable, F::Values, {}},
    {'Z', "set_xit", 1, true, A::NotAvailable, F::Values, {}},
    {'z', "get_xit", 0, true, A::NotAvailable, F::Values, {}},
    {'I', "set_split_freq", 1, true, A::NotAvailable, F::Values, {}},
    {'i', "get_split_freq", 0, true, A::NotAvailable, F::Values, {}},
    {'X', "set_split_mode", 2, true, A::NotAvailable, F::Values, {}},
    {'x', "get_split_mode", 0, true, A::NotAvailable, F::Values, {}},
    {'Y', "set_ant", 2, true, A::NotAvailable, F::Values, {}},
    {'y', "get_ant", 1, true, A::NotAvailable, F::Values, {}},
    {'b', "send_morse", 1, true, A::NotAvailable, F::Values, {}},
    {0, "stop_morse", 0, true, A::NotAvailable, F::Values, {}},
    {0, "wait_morse", 0, true, A::NotAvailable, F::Values, {}},
    {'R', "set_rptr_shift", 1, true, A::NotAvailable, F::Values, {}},
    {'r', "get_rptr_shift", 0, true, A::NotAvailable, F::Values, {}},
    {'O', "set_rptr_offs", 1, true, A::NotAvailable, F::Values, {}},
    {'o', "get_rptr_offs", 0, true, A::NotAvailable, F::Values, {}},
    {'C', "set_ctcss_tone", 1, true, A::NotAvailable, F::Values, {}},
    {'c', "get_ctcss_tone", 0, true, A::NotAvailable, F::Values, {}},
    {'D', "set_dcs_code", 1, true, A::NotAvailable, F::Values, {}},
    {'d', "get_dcs_code", 0, true, A::NotAvailable, F::Values, {}},
    {0, "set_ctcss_sql", 1, true, A::NotAvailable, F::Values, {}},
    {0, "get_ctcss_sql", 0, true, A::NotAvailable, F::Values, {}},
    {0, "set_dcs_sql", 1, true, A::NotAvailable, F::Values, {}},
    {0, "get_dcs_sql", 0, true, A::NotAvailable, F::Values, {}},
    {'N', "set_ts", 1, true, A::NotAvailable, F::Values, {}},
    {'n', "get_ts", 0, true, A::NotAvailable, F::Values, {}},
    {'U', "set_func", 2, true, A::NotAvailable, F::Values, {}},
    {'u', "get_func", 1, true, A::NotAvailable, F::Values, {}},
    {'L', "set_level", 2, true, A::NotAvailable, F::Values, {}},
    {'P', "set_parm", 2, false, A::NotAvailable, F::Values, {}},
    {'p', "get_parm", 1, false, A::NotAvailable, F::Values, {}},
    {'B', "set_bank", 1, true, A::NotAvailable, F::Values, {}},
    {'G', "vfo_op", 1, true, A::NotAvailable, F::Values, {}},
    {'g', "scan", 2, true, A::NotAvailable, F::Values, {}},
    {'H', "set_channel", 1, true, A::NotAvailable, F::Values, {}},
    {'h', "get_channel", 1, true, A::NotAvailable, F::Values, {}},
    {'A', "set_trn", 1, false, A::NotAvailable, F::Values, {}},
    {'a', "get_trn", 0, false, A::NotAvailable, F::Values, {}},
    {0, "reset", 1, false, A::NotAvailable, F::Values, {}},
    {0, "set_powerstat", 1, false, A::NotAvailable, F::Values, {}},
    {0, "send_dtmf", 1, true, A::NotAvailable, F::Values, {}},
    {0, "recv_dtmf", 0, true, A::NotAvailable, F::Values, {}},
    {'1', "dump_caps", 0, false, A::NotAvailable, F::Values, {}},
    {'2', "power2mW", 3, false, A::NotAvailable, F::Values, {}},
    {'4', "mW2power", 3, false, A::NotAvailable, F::Values, {}},
    {'3', "dump_conf", 0, false, A::NotAvailable, F::Values, {}},
    // Raw commands for the radio: nothing a client sends reaches the scanner's line.
    {'w', "send_cmd", 1, false, A::NotAvailable, F::Values, {}},
    {'W', "send_cmd_rx", 2, false, A::NotAvailable, F::Values, {}},
    {0, "send_raw", 2, false, A::NotAvailable, F::Values, {}},
    {0, "set_clock", 1, false, A::NotAvailable, F::Values, {}},
    {0, "get_clock", 0, false, A::NotAvailable, F::Values, {}},
    {0, "set_vfo_opt", 1, false, A::NotAvailable, F::Values, {}},
    {0, "get_separator", 0, false, A::NotAvailable, F::Values, {}},
    {0, "set_separator", 1, false, A::NotAvailable, F::Values, {}},
    {0, "pause", 1, false, A::NotAvailable, F::Values, {}},
    {0, "password", 1, false, A::NotAvailable, F::Values, {}},
    {0, "set_lock_mode", 1, false, A::NotAvailable, F::Values, {}},
    {0, "get_lock_mode", 0, false, A::NotAvailable, F::Values, {}},
    {0, "halt", 0, false, A::NotAvailable, F::Values, {}},
};

// The search runs in table order and the first match wins. Commands with only a long name hold 0
// in Short, so the name must not be a NUL character, which would match get_dcd, the first of them.
// Null means that the table has no such command; one that the scanner lacks still has its entry,
// with the action NotAvailable.
const TRigCommand* FindShort(char name)
{
    const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [name](const TRigCommand& c) { return c.Short == name; });
    return found == std::end(Commands) ? nullptr : &*found;
}

// The name comes without its backslash and must equal the whole of Long, letter case included.
// "quit" stands in the table for both 'q' and 'Q'; the search finds the 'q' entry, and the two
// differ in nothing else. An empty name matches no entry.
const TRigCommand* FindLong(const QByteArray& name)
{
    const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&name](const TRigCommand& c) { return name == c.Long; });
    return found == std::end(Commands) ? nullptr : &*found;
}

// The framer drops a carriage return only right before the line feed, so one can still stand
// inside a line; here it separates words like a space.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// "\" names a long command, "?" is the interactive help and "_" a command of its own.
bool IsSeparatorChoice(char c)
{
    // The cast keeps a byte above 0x7f from reaching ispunct as a negative value, for which the
    // function is not defined. Digits are not punctuation, so the commands '1' to '4' are not
    // taken for separators.
    return std::ispunct(static_cast<unsigned char>(c)) && c != '\\' && c != '?' && c != '_' &&
           c != '#';
}

// A cursor over one line. Callers must ask AtEnd before Peek or Take, which read at the current
// position with no check of their own.
class TLineReader {
public:
    explicit TLineReader(const QByteArray& line) : Line(line) {}

    // More than a test: it moves past blanks. After false the position is on a character that is
    // not blank, so the next Word returns at least one character.
    bool AtEnd()
    {
        while (At < Line.size() && IsBlank(Line[At])) {
            ++At;
        }
        return At >= Line.size();
    }
    char Peek() const { return Line[At]; }
    char Take() { return Line[At++]; }
    // Leading blanks are not skipped: on a blank or at the end the word is empty and the position
    // stays. That is why a backslash followed by a space gives an empty command name, not the word
    // after the space.
    QByteArray Word()
    {
        const int start = At;
        while (At < Line.size() && !IsBlank(Line[At])) {
            ++At;
        }
        return Line.mid(start, At - start);
    }
    // The position is put back, so the parser can test a word for a VFO name and still read it as
    // an argument when it is not one.
    QByteArray PeekWord()
    {
        const int at = At;
        const QByteArray word = Word();
        At = at;
        return word;
    }

private:
    // A reference, not a copy: the line must outlive the reader, so no temporary may be passed to
    // the constructor.
    const QByteArray& Line;
    int At = 0;
};

} // namespace

// Each turn of the loop reads one command. ";l STRENGTH f" gives two requests: get_level with the
// separator ';' and the argument STRENGTH, then get_freq with separator 0, because a separator
// holds for one command only. A line that is empty or all blanks gives an empty list.
QList<TRigRequest> ParseRigLine(const QByteArray& line)
{
    QList<TRigRequest> requests;
    TLineReader reader(line);
    while (!reader.AtEnd()) {
        TRigRequest request;
        if (reader.Peek() == '#') {
            break;
        }
        // Only one separator is taken. In ";;f" the second ';' is read as the command's name,
        // matches nothing and ends the line.
        if (IsSeparatorChoice(reader.Peek())) {
            const char separator = reader.Take();
            // "+" is stored as the line feed it stands for, so FormatRigReply can write Separator
            // as it is.
            request.Separator = separator == '+' ? '\n' : separator;
            // A separator with nothing after it makes no request. The test also steps over blanks,
            // so "+ f" reads like "+f", and it keeps the Peek below inside the line.
            if (reader.AtEnd()) {
                break;
            }
        }
        if (reader.Peek() == '\\') {
            reader.Take();
            request.Name = reader.Word();
            request.Command = FindLong(request.Name);
        } else {
            // A short command is one character and needs no blank after it: "F162550000" is
            // set_freq with the argument 162550000, and "fm" is get_freq followed by get_mode.
            request.Name = QByteArray(1, reader.Take());
            request.Command = FindShort(request.Name[0]);
        }
        // The request is kept with a null Command, so that the caller can still answer it, in its
        // place after the earlier ones.
        if (!request.Command) {
            requests.append(request);
            break;
        }
        // One leading VFO name is dropped: "S VFOA 1 VFOB" and "S 1 VFOB" both leave the arguments
        // 1 and VFOB. For set_vfo and get_vfo_info the table has VfoFirst false, because there the
        // name is the argument itself and dropping it would leave the request incomplete.
        if (request.Command->VfoFirst && !reader.AtEnd() && IsVfoName(reader.PeekWord())) {
            reader.Word();
        }
        // Arguments are taken by count alone; their text is not checked here. For "S 1" the list
        // holds one of two arguments and Complete is false, so Complete has to be tested before
        // Arguments is indexed by the command's count.
        for (int i = 0; i < request.Command->Arguments; ++i) {
            if (reader.AtEnd()) {
                request.Complete = false;
                break;
            }
            request.Arguments.append(reader.Word());
        }
        requests.append(request);
    }
    return requests;
}

// Values are matched to Keys by position, and Keys has five places, so a reply may hold at most
// five. A request without a Command must not come with Ok and values, since the loops read the
// names from the command.
QByteArray FormatRigReply(const TRigRequest& request, const TRigReply& reply)
{
    const QByteArray code = "RPRT " + QByteArray::number(reply.Code) + '\n';
    const TRigCommand* command = request.Command;
    const TRigForm form = command ? command->Form : TRigForm::Values;
    const bool ok = reply.Code == RigCode::Ok;
    // Bare commands take this path even when the client asked for the extended reply.
    if (request.Separator == 0 || form == TRigForm::Bare) {
        // In the default form a reply with values is the values alone, without "RPRT 0". A command
        // with nothing to return, such as set_freq or quit, gets the code line instead.
        if (!ok || (form != TRigForm::Block && reply.Values.isEmpty())) {
            return code;
        }
        QByteArray text;
        for (int i = 0; i < reply.Values.size(); ++i) {
            const char* key = command->Keys[std::size_t(i)];
            // "+\chk_vfo" with the value 0 is answered "ChkVFO: 0", and "\chk_vfo" just "0".
            // Places not filled in the table are null and unnamed values have an empty string,
            // hence both tests.
            const bool named = request.Separator != 0 && key && *key;
            text += (named ? QByteArray(key) + ": " : QByteArray()) + reply.Values[i];
            text += form == TRigForm::Block ? "" : "\n";
        }
        return text;
    }
    const char separator = request.Separator;
    // The header has the long name even for a short command: "+f" is answered with "get_freq:". An
    // unknown command gets back the name that the client wrote.
    QByteArray text = QByteArray(command ? command->Long : request.Name.constData()) + ':';
    if (!request.Arguments.isEmpty()) {
        text += ' ' + request.Arguments.join(' ');
    }
    text += separator;
    // A failure leaves the header and the code: ";F 1" refused with -9 is answered "set_freq:
    // 1;RPRT -9".
    if (ok) {
        for (int i = 0; i < reply.Values.size(); ++i) {
            if (form == TRigForm::Block) {
                // A block keeps its own line feeds; the client's separator is not put between or
                // after its lines.
                text += reply.Values[i];
                continue;
            }
            const char* key = command->Keys[std::size_t(i)];
            text +=
                (key && *key ? QByteArray(key) + ": " : QByteArray()) + reply.Values[i] + separator;
        }
    }
    // The code line ends with a line feed whatever the separator is, so the reply always ends a
    // line.
    return text + code;
}

// Such a line would otherwise parse as commands: "GET / HTTP/1.1" reads as vfo_op with "ET", then,
// with '/' as the separator, set_channel with "TTP/1.1". A method must open the line, in capitals
// and with its space; " HTTP/" anywhere catches request lines with other methods.
bool LooksLikeHttp(const QByteArray& line)
{
    static const char* const methods[] = {"GET ",     "POST ",  "PUT ",     "HEAD ", "DELETE ",
                                          "OPTIONS ", "PATCH ", "CONNECT ", "TRACE "};
    return std::any_of(std::begin(methods), std::end(methods),
                       [&line](const char* method) { return line.startsWith(method); }) ||
           line.contains(" HTTP/");
}

// The match is exact, letter case included. ParseRigLine relies on it: a word not listed here
// stays in the line as an argument, so "f vfoa" is not read as get_freq on a VFO.
bool IsVfoName(const QByteArray& name)
{
    static const char* const names[] = {"VFOA",  "VFOB", "VFOC", "currVFO", "VFO",   "MEM",
                                        "Main",  "Sub",  "TX",   "RX",      "MainA", "MainB",
                                        "MainC", "SubA", "SubB", "SubC",    "None"};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* known) { return name == known; });
}

// Each name here must also be in IsVfoName's list. VFOB or Sub pass there and fail here, which
// tells a VFO that the scanner does not have from a word that is no VFO at all.
bool IsReceiverVfo(const QByteArray& name)
{
    static const char* const names[] = {"VFOA", "currVFO", "VFO", "Main", "MainA", "RX"};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* known) { return name == known; });
}

// True means only that Hamlib knows the name, not that the scanner can read the level; the
// dump_state reply announces just RAWSTR and STRENGTH.
bool IsLevelName(const QByteArray& name)
{
    static const char* const names[] = {"PREAMP",
                                        "ATT",
                                        "VOXDELAY",
                                        "AF",
                                        "RF",
                                        "SQL",
                                        "IF",
                                        "APF",
                                        "NR",
                                        "PBT_IN",
                                        "PBT_OUT",
                                        "CWPITCH",
                                        "RFPOWER",
                                        "MICGAIN",
                                        "KEYSPD",
                                        "NOTCHF",
                                        "COMP",
                                        "AGC",
                                        "BKINDL",
                                        "BAL",
                                        "METER",
                                        "VOXGAIN",
                                        "ANTIVOX",
                                        "SLOPE_LOW",
                                        "SLOPE_HIGH",
                                        "BKIN_DLYMS",
                                        "RAWSTR",
                                        "SWR",
                                        "ALC",
                                        "STRENGTH",
                                        "RFPOWER_METER",
                                        "COMP_METER",
                                        "VD_METER",
                                        "ID_METER",
                                        "NOTCHF_RAW",
                                        "MONITOR_GAIN",
                                        "NB",
                                        "RFPOWER_METER_WATTS",
                                        "SPECTRUM_MODE",
                                        "SPECTRUM_SPAN",
                                        "SPECTRUM_EDGE_LOW",
                                        "SPECTRUM_EDGE_HIGH",
                                        "SPECTRUM_SPEED",
                                        "SPECTRUM_REF",
                                        "SPECTRUM_AVG",
                                        "SPECTRUM_ATT",
                                        "TEMP_METER",
                                        "BAND_SELECT",
                                        "USB_AF",
                                        "AGC_TIME"};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* known) { return name == known; });
}
