#pragma once

// TBC780XLT: the link to one BC780XLT scanner on one serial port, and the one owner of the
// conversation with it.
//
// An exchange on the wire: the link writes the command text and one carriage return, then takes
// reply lines one at a time. A reply line is the next line that completes (at a carriage return)
// after the command was written, trimmed of every byte below 33 at both ends; it is empty when no
// line came within the reply time-out, and then the port's queues are purged.
//
//     -> "SI\r"
//     <- "SI BC780XLT,105,200\r"      NextReply() gives "SI BC780XLT,105,200"
//
// When the port comes back after a hang-up, the next command first asks "SI" (echo off): the
// link goes on only when the model that answers is the one it identified. Otherwise it says once
// what it found on that port and sends nothing more there.
//
// The link's own reads take only a line that answers their command: one that passes the test of
// the command's entry (BC780XLTCommands: "SI " for "SI", "C005" for "MA005", ...), or a refusal
// ("NG", "ERR"). Any other line is stray or late and is dropped while the wait goes on; the
// command line page's Query takes whatever line comes, as a raw terminal must.
//
// While the link waits for a line it keeps the event loop running, so the window stays live and
// other handlers can run. It serves one operation at a time (LinkQueue): an operation started
// from such a handler is refused with EScannerBusy before anything is sent; work that must wait
// goes on the link's queue (RunWhenIdle) and runs, in order, once the running operation has
// returned.

#include "scanner/BC780XLTCommands.h"
#include "scanner/BC780XLTData.h"
#include "scanner/ComPort.h"
#include "scanner/LineFramer.h"
#include "scanner/LinkQueue.h"
#include "scanner/ScannerErrors.h"
#include "scanner/StatusPanel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDeadlineTimer;
class QEventLoop;

inline constexpr std::chrono::milliseconds ReplyTimeoutDefault{2500};

// What one exchange of the link's own found.
struct TExchange {
    enum class TResult {
        Silent,   // no line came within the wait
        Stray,    // lines came, none of them the reply; they were dropped
        Refused,  // "NG" or "ERR"
        Answered, // the reply came
    };
    TResult Result = TResult::Silent;
    // The reply, or the refusal; empty otherwise.
    QByteArray Line;

    bool Answered() const { return Result == TResult::Answered; }
    // Whether any line came.
    bool Heard() const { return Result != TResult::Silent; }
};

// What taking a bank into or out of scanning came to.
enum class TScanBankChange {
    Taken,      // the scanner took the new set
    NotTaken,   // it refused the set or did not answer; the set is as before
    SetUnknown, // it did not say which banks it scans, so nothing was sent
};

class TBC780XLT {
public:
    using TLineEvent = std::function<void(TBC780XLT* sender, const QByteArray& line)>;
    using TCommandEvent = std::function<void(TBC780XLT* sender, const QByteArray& command)>;
    using TLinkEvent = std::function<void(TBC780XLT* sender)>;
    using TAnsweringEvent = std::function<void(const TAnswering& answering)>;

    // Opens the port with its first command and identifies the scanner ("SI", "VR", "SB").
    // Blocks, with the event loop running, for up to three reply waits. The reply time-out is
    // fixed for the link's life; the program uses the default, tests a shorter one.
    TBC780XLT(TComPort* port, TStatusPanel* statusPanel,
              std::chrono::milliseconds replyTimeout = ReplyTimeoutDefault);
    ~TBC780XLT();
    TBC780XLT(const TBC780XLT&) = delete;
    TBC780XLT& operator=(const TBC780XLT&) = delete;

    // The command exchange.
    void SendCommand(const QByteArray& command, bool echo);
    void AwaitReply();
    QByteArray NextReply();
    QByteArray Query(const QByteArray& command, bool echo);
    // One exchange of the link's own: the command, and the line that answers it or what came
    // instead. Lines that do not answer it are dropped while the wait goes on.
    TExchange Ask(const TCommandForm& command, const QByteArray& argument = {});

    // Identification and status: one exchange each.
    void ReadSystemInfo();
    void ReadFirmwareVersion();
    int ReadSignalLevel();
    // The same single "SG" exchange, with the frequency of the reply's "F" part as well.
    TSignalReading ReadSignal();
    bool IsSquelched();
    // Replaces ScanBanks with the scanner's set; without an answer the set is unknown.
    void ReadScanBanks();
    // Sends the set; it is stored in ScanBanks only when the scanner took it ("OK"). Returns
    // whether it did.
    bool WriteScanBanks(const TScanBankFlags& flags);
    // Takes one bank into scanning or out of it. The whole set goes out, with this bank's flag
    // changed and the other nine as the scanner holds them: a set not known yet is read first,
    // and while it stays unknown nothing is sent, since this is the one command that changes the
    // scanner. OnScanBanksChanged is told once, at the end.
    TScanBankChange SetBankScanned(int bank, bool scanned);
    // Whether ScanBanks holds the scanner's set: false until an "SB" has been answered.
    bool ScanBanksKnown() const { return BanksKnown; }

    // The LCD display: "LCD" and its 41 lines, decoded by keyword into the caller's record. Only
    // lines with a keyword of the display count; a reply that stops short ends the reading after
    // one reply wait.
    void ReadLcd(TLCD& lcd);

    // Memory channels and banks, through the cache Banks.
    static int ChannelNumber(int bank, int slot);
    // Empties a bank's cache: its next reading reads every channel again.
    void ForgetBank(int bank);
    void ReadChannel(int index, TChannelInfo& info);
    // Returns false when the reading stopped because the scanner fell silent; the channels not
    // yet read are then unread in the result, and the next reading goes on with them. The
    // scanner is put back on its channel after a stop too, when the bare "MA" named one. A port
    // failure during a channel's reading stops it too, fills the result, and is then raised.
    bool ReadBank(int bank, TChannelBank& result);
    // The number text of a bank's priority channel ("PC " and the letter): empty when the
    // scanner names none or refuses, nothing at all when it did not answer.
    std::optional<QByteArray> ReadPriorityChannel(int bank);
    // Puts the scanner on a memory channel ("MA" and its number text). Whether the scanner took
    // it: false when it refused or did not answer.
    bool TuneToChannel(const QByteArray& number);
    // Puts the scanner on a frequency in steps of 100 Hz ("RF" and eight digits). Whether it
    // answered "OK"; a refusal, no answer or a number beyond eight digits (nothing is sent) is
    // false.
    bool TuneToFrequency(quint32 steps);

    // One operation at a time. Busy from the start of an operation until it returns.
    bool Busy() const { return Jobs.Busy(); }
    // Runs the job now when the link is idle, else queues it behind the running operation; a
    // job's failure goes to the queue's handler.
    void RunWhenIdle(TLinkQueue::TJob job) { Jobs.RunWhenIdle(std::move(job)); }
    // Its listener and its failure handler.
    TLinkQueue& Queue() { return Jobs; }

    bool Echo() const { return EchoOn; }
    // The port's name as the user chose it, for messages.
    QString PortName() const;
    // Received characters after the last carriage return: a line not yet complete.
    const QByteArray& RxBuffer() const { return Framer.Pending(); }
    // Complete lines not yet taken, each still ending with its carriage return. A line is dropped
    // once taken or skipped, so hours of polling keep the link's memory flat.
    const QList<QByteArray>& Lines() const { return Unread; }
    std::chrono::milliseconds ReplyTimeout() const { return Timeout; }

    // How the scanner answered the link's own commands lately (the command line's are not
    // counted: any line answers them).
    const TAnswering& Answering() const { return Answers; }

    // Lines that the link's own reads dropped as answering another command, since construction.
    int DroppedLines() const { return Dropped; }
    // The link's own exchanges since construction, and those among them whose reply did not come
    // (nothing, or only lines that answered another command).
    quint64 Exchanges() const { return ExchangeCount; }
    quint64 MissedReplies() const { return MissedCount; }
    // What came back on the port after a re-plug when it was not the scanner; empty otherwise.
    const QString& LostMessage() const { return LostText; }
    // Lines dropped for being longer than any reply (bytes without a carriage return).
    quint64 OverlongLines() const { return Framer.DroppedLines(); }

    TLineEvent OnLineReceived;
    TCommandEvent OnCommandSent;
    // ScanBanks was read or written (also when a write was refused and the set stayed).
    TLinkEvent OnScanBanksChanged;
    // Answering().State changed.
    TAnsweringEvent OnAnsweringChanged;
    // Exchanges(), MissedReplies() or DroppedLines() changed.
    TLinkEvent OnTrafficCounted;
    // Another device answered on the port after a re-plug (LostMessage()). Told from inside the
    // exchange, where no box may open; without a listener the text goes to the error sink.
    TLinkEvent OnScannerLost;

    // The identity that construction read: changed by ReadSystemInfo and ReadFirmwareVersion.
    const TScannerModel& Model() const { return Identity; }
    // Whether "SI" (the model and the two system figures) and "VR" (the firmware figure) were read
    // in full: a figure not read stays at zero.
    bool SystemInfoRead() const { return SystemInfoKnown; }
    bool FirmwareRead() const { return FirmwareKnown; }
    // Banks A to J, true for those that take part in scanning: as last read or taken.
    const TScanBankFlags& ScanBanks() const { return ScanSet; }
    // The banks as read: each channel is asked for until it has been read once.
    const TChannelBanks& Banks() const { return Cache; }

private:
    void AbsorbRxChars(int count);
    void NotePortError();
    void Identify();
    void Release();
    void ScanBanksChanged();
    // The two "SB" exchanges, without telling the listener.
    void ReadScanSet();
    bool WriteScanSet(const TScanBankFlags& flags);
    // Runs the event loop until a line is unread, the deadline passes, the port closes or the
    // program quits; raises the port's failure of that time. Whether a line is unread.
    bool WaitForLine(const QDeadlineTimer& deadline);
    void WakeWait();
    // Reads a channel's three replies into `info`; whether all came and read is its Valid. False
    // when an exchange heard nothing at all. Port failures pass to the caller.
    bool ReadChannelReplies(int index, TChannelInfo& info);
    void PurgeLateReply();
    // Waits for the line that answers a command already sent; drops the others.
    TExchange TakeReply(const TCommandForm& command, const QByteArray& argument);
    // What one of the link's own commands got, for Answering() and the counts.
    void NoteAnswer(TExchange::TResult result);
    void TrafficCounted();
    bool TakeLine(QByteArray& line);
    // One identification exchange with echo on; an unreadable reply is raised naming the port.
    void ReadIdentity(const TCommandEntry<TModelReader>& command);
    // After a reopen: "SI" with echo off, and the same model, or EScannerLost.
    void ConfirmScanner();

    bool EchoOn = false;
    // Received bytes cut into lines; a line longer than any reply is dropped.
    TLineFramer Framer;
    TComPort* Port = nullptr;
    TStatusPanel* StatusPanel = nullptr;
    QList<QByteArray> Unread;
    std::chrono::milliseconds Timeout = ReplyTimeoutDefault;
    TScannerModel Identity;
    TScanBankFlags ScanSet{};
    TChannelBanks Cache{};
    bool BanksKnown = false;
    bool SystemInfoKnown = false;
    bool FirmwareKnown = false;
    TAnswering Answers;
    // Refusals in a row since the last reply.
    int Refusals = 0;
    // The port was open for this link; it is reopened only after a hang-up.
    bool WasOpen = false;
    // What came back on the port after a hang-up, when it was not the scanner; empty otherwise.
    QString LostText;
    int Dropped = 0;
    quint64 ExchangeCount = 0;
    quint64 MissedCount = 0;

    TLinkQueue Jobs;
    QEventLoop* WaitLoop = nullptr;
    bool Quitting = false;
    // The context of the link's connections to the port's notifications: gone at release.
    std::unique_ptr<QObject> Listening;
};
