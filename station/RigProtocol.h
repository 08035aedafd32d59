#pragma once

// Hamlib's network rig protocol, as its "NET rigctl" client and rigctld speak it: the table of
// commands, a command line read into requests, and a reply written in the default or the
// extended form.
//
//     -> "f\n"                   <- "162550000\n"
//     -> "+\get_mode\n"          <- "get_mode:\nMode: FM\nPassband: 15000\nRPRT 0\n"
//     -> ";l STRENGTH\n"         <- "get_level: STRENGTH;-10;RPRT 0\n"
//     -> "F 162550000\n"         <- "RPRT 0\n"   (or "RPRT -9": tuning not allowed)
//
// A command is one character or a backslash and its long name; a punctuation character before
// it asks for the extended reply with that character as the separator ("+" a line feed). Its
// arguments follow, separated by blanks, and further commands may follow on the same line.

#include <QByteArray>
#include <QList>

#include <array>

// Hamlib's codes.
namespace RigCode {
inline constexpr int Ok = 0;
inline constexpr int InvalidParameter = -1;
inline constexpr int TimedOut = -5;
inline constexpr int IoError = -6;
inline constexpr int Rejected = -9;
inline constexpr int NotAvailable = -11;
} // namespace RigCode

enum class TRigAction {
    GetFreq,
    SetFreq,
    GetMode,
    GetVfo,
    SetVfo,
    GetPtt,
    SetPtt,
    GetSplitVfo,
    SetSplitVfo,
    GetLevel,
    GetDcd,
    GetMem,
    SetMem,
    GetPowerstat,
    GetInfo,
    GetVfoInfo,
    GetRigInfo,
    ChkVfo,
    DumpState,
    Quit,
    // A command of the protocol that a scanner without a transmitter, VFOs or settings to
    // change does not have.
    NotAvailable,
};

// How a successful reply is written.
enum class TRigForm {
    Values, // one value a line; extended: a header, "Key: value" records and "RPRT 0"
    Block,  // a block of lines that ends with its own line feed; extended: header, block, "RPRT 0"
    Bare,   // as in the default form; extended: "Key: value" records alone, no header, no RPRT
};

struct TRigCommand {
    char Short; // 0: the long name only
    const char* Long;
    int Arguments;
    // A VFO name may come before the arguments, as clients in VFO mode send it.
    bool VfoFirst;
    TRigAction Action;
    TRigForm Form;
    // The names of the values in the extended reply; an empty name writes the value bare.
    std::array<const char*, 5> Keys;
};

struct TRigRequest {
    const TRigCommand* Command = nullptr; // none: a command that the protocol does not have
    QByteArray Name;                      // as the client wrote it
    QList<QByteArray> Arguments;          // the VFO name, when one came first, not included
    bool Complete = true;                 // false: an argument was missing
    char Separator = 0;                   // 0: the default form; else the extended form's
};

// The commands on one line, in order. A command that the protocol does not have ends the line:
// what follows it cannot be told from its arguments. "#" starts a comment.
QList<TRigRequest> ParseRigLine(const QByteArray& line);

struct TRigReply {
    int Code = RigCode::Ok;
    QList<QByteArray> Values; // sent only with Ok
};

QByteArray FormatRigReply(const TRigRequest& request, const TRigReply& reply);

// A first line that is a web browser's request: a page can make the browser send one to a
// port on this machine.
bool LooksLikeHttp(const QByteArray& line);

// Hamlib's names of VFOs, and whether a name is the scanner's one receiver.
bool IsVfoName(const QByteArray& name);
bool IsReceiverVfo(const QByteArray& name);
// Hamlib's names of levels.
bool IsLevelName(const QByteArray& name);
