#include "scanner/BC780XLTUnit.h"

#include "scanner/BC780XLTCommands.h"
#include "scanner/BC780XLTReplies.h"
#include "scanner/ErrorReport.h"
#include "scanner/LineTrace.h"
#include "scanner/ScannerText.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

// A reply wait ends with this code when the link itself ends it (a line came, or time ran out).
// Any other return from the loop means the application is quitting and ends nested loops.
constexpr int WakeCode = 0x5157;

} // namespace

using TOperation = TLinkQueue::TOperation;

TBC780XLT::TBC780XLT(TComPort* port, TStatusPanel* statusPanel,
                     std::chrono::milliseconds replyTimeout)
    : Port(port), StatusPanel(statusPanel), Listening(std::make_unique<QObject>())
{
    if (StatusPanel) {
        StatusPanel->SetText(QStringLiteral("Initializing"));
    }
    QObject::connect(Port, &TComPort::RxChar, Listening.get(),
                     [this](int count) { AbsorbRxChars(count); });
    QObject::connect(Port, &TComPort::LineErrors, Listening.get(), [this] { NotePortError(); });
    // A device that goes away or stops taking data ends a running wait at once.
    QObject::connect(Port, &TComPort::Broken, Listening.get(), [this] { WakeWait(); });
    Unread.clear();
    Framer.Clear();
    Timeout = replyTimeout;
    try {
        Identify();
    } catch (...) {
        // A throwing constructor runs no destructor: let go of the port here.
        Release();
        throw;
    }
    if (StatusPanel) {
        StatusPanel->SetText(QString());
    }
}

TBC780XLT::~TBC780XLT()
{
    Release();
}

// The pass connects when the model name was read: a reply that cannot be read in full leaves the
// figures it did not reach at zero, and a device gone in the middle leaves the rest unread.
void TBC780XLT::Identify()
{
    try {
        try {
            ReadSystemInfo();
        } catch (const EScannerError&) {
        }
        try {
            ReadFirmwareVersion();
        } catch (const EScannerError&) {
        }
        ReadScanBanks();
    } catch (const EComPortGone&) {
    }
}

// The next link built on this port installs its own handlers; this one must hear nothing more.
void TBC780XLT::Release()
{
    Listening.reset();
    if (Port->Connected()) {
        Port->Close();
    }
    Jobs.Drop();
}

QString TBC780XLT::PortName() const
{
    return Port->Settings().Port;
}

void TBC780XLT::SendCommand(const QByteArray& command, bool echo)
{
    TOperation operation(Jobs);
    EchoOn = echo;
    if (echo && OnCommandSent) {
        OnCommandSent(this, command);
    }
    if (Quitting) {
        return;
    }
    if (!LostText.isEmpty()) {
        throw EScannerLost(LostText);
    }
    if (!Port->Connected()) {
        const bool reopening = WasOpen && Port->Gone();
        Port->Open();
        if (reopening) {
            ConfirmScanner();
            EchoOn = echo;
        }
    }
    WasOpen = true;
    // Whatever arrived before the command is written is no reply to it, nor the start of one.
    if (!Unread.isEmpty()) {
        Trace(LinkTrace, QStringLiteral("dropped %1 unread lines: they came before the command")
                             .arg(Unread.size()));
    }
    Unread.clear();
    Framer.Clear();
    Port->WriteStr(command + '\r');
    Trace(LinkTrace, QStringLiteral("sent %1 (echo %2)")
                         .arg(TraceBytes(command + '\r'),
                              echo ? QStringLiteral("on") : QStringLiteral("off")));
}

void TBC780XLT::ConfirmScanner()
{
    SendCommand(Cmd::SystemInfo.Command(), false);
    const TExchange reply = TakeReply(Cmd::SystemInfo, {});
    NoteAnswer(reply.Result);
    TScannerModel found;
    if (reply.Answered()) {
        try {
            Cmd::SystemInfo.Read(reply.Line, found);
        } catch (const EScannerError&) {
            // The name is read before the figures that failed.
        }
    }
    // A link that identified no scanner goes on with any that names itself.
    const QByteArray& expected = Identity.ModelName;
    const bool same = expected.isEmpty() ? !found.ModelName.isEmpty() : found.ModelName == expected;
    if (same) {
        Trace(LinkTrace, QStringLiteral("the port is back with the same scanner"));
        return;
    }
    const QString port = Port->Settings().Port;
    const QString scanner = expected.isEmpty()
                                ? QStringLiteral("the scanner")
                                : QStringLiteral("the %1").arg(OneLineText(expected));
    if (found.ModelName.isEmpty()) {
        LostText = QStringLiteral("Serial port %1 is back after the unplug, but nothing on it "
                                  "answers as %2 that was connected. Quillfern sends nothing more "
                                  "to it. Check which device is plugged in there and that the "
                                  "scanner is switched on, then choose the scanner's port with "
                                  "Connect\u2026 (Ctrl+Shift+K).")
                       .arg(port, scanner);
    } else {
        LostText = QStringLiteral("Serial port %1 is back after the unplug with another device on "
                                  "it: it answers as \"%2\", not as %3 that was connected. "
                                  "Quillfern sends nothing more to it. Choose the scanner's port "
                                  "with Connect\u2026 (Ctrl+Shift+K).")
                       .arg(port, OneLineText(found.ModelName), scanner);
    }
    Trace(LinkTrace, LostText);
    Port->Close();
    if (OnScannerLost) {
        OnScannerLost(this);
    } else {
        PostError(LostText);
    }
    throw EScannerLost(LostText);
}

void TBC780XLT::AwaitReply()
{
    TOperation operation(Jobs);
    if (!WaitForLine(QDeadlineTimer(Timeout, Qt::PreciseTimer))) {
        Trace(LinkTrace, QStringLiteral("no line within %1 ms").arg(Timeout.count()));
        PurgeLateReply();
    }
}

bool TBC780XLT::WaitForLine(const QDeadlineTimer& deadline)
{
    // The line check comes before the time check, so a line that the last pass of events brought
    // is taken even when the time is up.
    while (Unread.isEmpty() && !Quitting && Port->Connected()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            break;
        }
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(WakeCode); });
        timer.start(static_cast<int>(left));
        WaitLoop = &loop;
        int result = 0;
        {
            const TLinkQueue::TWait wait(Jobs);
            result = loop.exec();
        }
        WaitLoop = nullptr;
        if (result != WakeCode) {
            Quitting = true;
        }
        // A write that did not complete is the exchange's failure, not a silent scanner.
        Port->CheckFailure();
    }
    return !Unread.isEmpty();
}

void TBC780XLT::WakeWait()
{
    if (WaitLoop) {
        WaitLoop->exit(WakeCode);
    }
}

void TBC780XLT::PurgeLateReply()
{
    if (!Quitting && Port->Connected()) {
        // A reply that did not come in time must not become the next command's reply.
        Port->Purge();
    }
}

bool TBC780XLT::TakeLine(QByteArray& line)
{
    AwaitReply();
    if (Unread.isEmpty()) {
        return false;
    }
    line = TrimControls(Unread.takeFirst());
    return true;
}

QByteArray TBC780XLT::NextReply()
{
    TOperation operation(Jobs);
    QByteArray line;
    TakeLine(line);
    return line;
}

QByteArray TBC780XLT::Query(const QByteArray& command, bool echo)
{
    TOperation operation(Jobs);
    SendCommand(command, echo);
    return NextReply();
}

TExchange TBC780XLT::Ask(const TCommandForm& command, const QByteArray& argument)
{
    TOperation operation(Jobs);
    SendCommand(command.Command(argument), command.Echo);
    const TExchange reply = TakeReply(command, argument);
    NoteAnswer(reply.Result);
    return reply;
}

void TBC780XLT::NoteAnswer(TExchange::TResult result)
{
    // One refusal is the scanner's answer to that command; two in a row, with nothing else
    // between, are its answer to every command.
    constexpr int refusingAfter = 2;
    TAnswering::TState state = TAnswering::TState::Silent;
    switch (result) {
    case TExchange::TResult::Answered:
        Refusals = 0;
        state = TAnswering::TState::Answering;
        break;
    case TExchange::TResult::Refused:
        ++Refusals;
        state = Refusals >= refusingAfter ? TAnswering::TState::Refusing
                                          : TAnswering::TState::Answering;
        break;
    case TExchange::TResult::Silent:
    case TExchange::TResult::Stray:
        Refusals = 0;
        break;
    }
    if (state != TAnswering::TState::Silent) {
        Answers.LastAnswer = QDateTime::currentDateTime();
    }
    ++ExchangeCount;
    if (result == TExchange::TResult::Silent || result == TExchange::TResult::Stray) {
        ++MissedCount;
    }
    if (state != Answers.State) {
        Answers.State = state;
        if (OnAnsweringChanged) {
            OnAnsweringChanged(Answers);
        }
    }
    TrafficCounted();
}

void TBC780XLT::TrafficCounted()
{
    if (OnTrafficCounted) {
        OnTrafficCounted(this);
    }
}

TExchange TBC780XLT::TakeReply(const TCommandForm& command, const QByteArray& argument)
{
    const QDeadlineTimer deadline(Timeout, Qt::PreciseTimer);
    TExchange found;
    while (WaitForLine(deadline)) {
        QByteArray line = TrimControls(Unread.takeFirst());
        switch (command.Fit(line, argument)) {
        case TLineFit::Reply:
            return {TExchange::TResult::Answered, std::move(line)};
        case TLineFit::Refusal:
            Trace(LinkTrace,
                  QStringLiteral("%1 was refused").arg(TraceBytes(command.Command(argument))));
            return {TExchange::TResult::Refused, std::move(line)};
        case TLineFit::Stray:
            // A stray or late line, or one that belongs to another command.
            Trace(LinkTrace, QStringLiteral("dropped %1: no reply to %2")
                                 .arg(TraceBytes(line), TraceBytes(command.Command(argument))));
            found.Result = TExchange::TResult::Stray;
            ++Dropped;
            TrafficCounted();
            break;
        }
    }
    Trace(LinkTrace, QStringLiteral("no reply to %1 within %2 ms")
                         .arg(TraceBytes(command.Command(argument)))
                         .arg(Timeout.count()));
    PurgeLateReply();
    return found;
}

void TBC780XLT::AbsorbRxChars(int count)
{
    // No box may open in here, and nothing may unwind through Qt: a failure is posted.
    PostingErrors([&] {
        const quint64 overlong = Framer.DroppedLines();
        const QList<QByteArray> lines = Framer.Absorb(Port->Read(count));
        if (Framer.DroppedLines() != overlong) {
            Trace(LinkTrace, QStringLiteral("dropped a line longer than %1 bytes")
                                 .arg(TLineFramer::DefaultMaxLineLength));
        }
        for (const QByteArray& line : lines) {
            Trace(LinkTrace, QStringLiteral("received %1").arg(TraceBytes(line)));
            Unread.append(line);
            if (OnLineReceived && EchoOn) {
                OnLineReceived(this, line);
            }
        }
        if (!lines.isEmpty() && WaitLoop) {
            WaitLoop->exit(WakeCode);
        }
    });
}

void TBC780XLT::NotePortError()
{
    // Line errors (framing, parity, overrun, break) are read to clear them and otherwise ignored.
    PostingErrors([&] { Port->ReadErrors(); });
}

void TBC780XLT::ReadSystemInfo()
{
    ReadIdentity(Cmd::SystemInfo);
}

void TBC780XLT::ReadFirmwareVersion()
{
    ReadIdentity(Cmd::FirmwareVersion);
}

void TBC780XLT::ReadIdentity(const TCommandEntry<TModelReader>& command)
{
    TOperation operation(Jobs);
    const TExchange reply = Ask(command);
    if (!reply.Answered()) {
        return;
    }
    try {
        command.Read(reply.Line, Identity);
    } catch (const EScannerError& error) {
        throw EScannerError(
            QStringLiteral("Serial port %1: %2").arg(Port->Settings().Port, ExceptionText(error)));
    }
    (&command == &Cmd::FirmwareVersion ? FirmwareKnown : SystemInfoKnown) = true;
}

int TBC780XLT::ReadSignalLevel()
{
    return ReadSignal().Level;
}

TSignalReading TBC780XLT::ReadSignal()
{
    TOperation operation(Jobs);
    const TExchange reply = Ask(Cmd::Signal);
    // Without a reply the level reads 0.
    return reply.Answered() ? Cmd::Signal.Read(reply.Line) : TSignalReading{};
}

bool TBC780XLT::IsSquelched()
{
    TOperation operation(Jobs);
    const TExchange reply = Ask(Cmd::Squelch);
    // Without a reply the squelch reads closed.
    return !reply.Answered() || Cmd::Squelch.Read(reply.Line);
}

void TBC780XLT::ReadScanBanks()
{
    TOperation operation(Jobs);
    ReadScanSet();
    ScanBanksChanged();
}

void TBC780XLT::ReadScanSet()
{
    ScanSet.fill(false);
    BanksKnown = false;
    const TExchange reply = Ask(Cmd::ScanBanks);
    // A refusal, or no answer, leaves the set unknown: all false, which is no reading.
    if (reply.Answered()) {
        ScanSet = Cmd::ScanBanks.Read(reply.Line);
        BanksKnown = true;
    }
}

bool TBC780XLT::WriteScanBanks(const TScanBankFlags& flags)
{
    TOperation operation(Jobs);
    const bool taken = WriteScanSet(flags);
    ScanBanksChanged();
    return taken;
}

bool TBC780XLT::WriteScanSet(const TScanBankFlags& flags)
{
    const TScanBankFlags sent = flags;
    // The only command that changes the scanner: the set is stored only when the scanner took it.
    const bool taken = Ask(Cmd::WriteScanBanks, ScanBankLetters(sent)).Answered();
    if (taken) {
        ScanSet = sent;
        BanksKnown = true;
    }
    return taken;
}

TScanBankChange TBC780XLT::SetBankScanned(int bank, bool scanned)
{
    TOperation operation(Jobs);
    if (!BanksKnown) {
        ReadScanSet();
    }
    TScanBankChange change = TScanBankChange::SetUnknown;
    if (BanksKnown) {
        TScanBankFlags flags = ScanSet;
        flags[bank] = scanned;
        change = WriteScanSet(flags) ? TScanBankChange::Taken : TScanBankChange::NotTaken;
    }
    ScanBanksChanged();
    return change;
}

void TBC780XLT::ScanBanksChanged()
{
    if (OnScanBanksChanged) {
        OnScanBanksChanged(this);
    }
}

void TBC780XLT::ReadLcd(TLCD& lcd)
{
    TOperation operation(Jobs);
    SendCommand(Cmd::Lcd.Command(), Cmd::Lcd.Echo);
    QList<QByteArray> lines;
    // Only lines of the display count, a repeated keyword too. The reading ends with the last of
    // them, or when none came within one reply wait: the rest count as missing at once, so a
    // silent scanner costs one reply wait, not forty-one.
    TExchange line;
    while (lines.size() < Cmd::Lcd.LineCount) {
        line = TakeReply(Cmd::Lcd, {});
        if (!line.Answered()) {
            break;
        }
        lines.append(line.Line);
    }
    NoteAnswer(lines.isEmpty() ? line.Result : TExchange::TResult::Answered);
    if (!lines.isEmpty() && lines.size() < Cmd::Lcd.LineCount) {
        Trace(LinkTrace, QStringLiteral("the display's reading ended after %1 of its %2 lines")
                             .arg(lines.size())
                             .arg(Cmd::Lcd.LineCount));
    }
    for (const QByteArray& line : lines) {
        Cmd::Lcd.Read(line, lcd);
    }
}

int TBC780XLT::ChannelNumber(int bank, int slot)
{
    return bank * ChannelsPerBank + slot;
}

void TBC780XLT::ForgetBank(int bank)
{
    Cache[bank] = TChannelBank{};
}

void TBC780XLT::ReadChannel(int index, TChannelInfo& info)
{
    TOperation operation(Jobs);
    try {
        ReadChannelReplies(index, info);
    } catch (const std::exception&) {
        info.Valid = false;
    }
}

bool TBC780XLT::ReadChannelReplies(int index, TChannelInfo& info)
{
    info.Number = ChannelNumberText(index);
    info.Valid = false;
    // A channel's fields come from its own replies only: a memory or beep reply that does not
    // come, or a refusal, leaves them unread rather than empty.
    const auto reply = [&](const TCommandForm& command, TExchange& exchange) {
        exchange = Ask(command, info.Number);
        return exchange.Answered();
    };
    TExchange exchange;
    try {
        if (!reply(Cmd::Memory, exchange)) {
            return exchange.Heard();
        }
        Cmd::Memory.Read(exchange.Line, info);
        if (!reply(Cmd::Beep, exchange)) {
            return exchange.Heard();
        }
        Cmd::Beep.Read(exchange.Line, info);
        // The text never fails a channel the scanner answered for: a refusal reads as no text.
        // A text that never came leaves the channel unread, to be read again.
        if (!reply(Cmd::ChannelText, exchange) && exchange.Result != TExchange::TResult::Refused) {
            return exchange.Heard();
        }
        info.Text = exchange.Answered() ? Cmd::ChannelText.Read(exchange.Line) : QByteArray();
        info.Valid = true;
    } catch (const EScannerError&) {
        // A reply that does not read fails its channel only.
    }
    return true;
}

bool TBC780XLT::ReadBank(int bank, TChannelBank& result)
{
    TOperation operation(Jobs);
    TChannelBank& cached = Cache[bank];
    cached.Letter = BankLetter(bank);
    // The reading stops at the first reply that does not come at all: a silent scanner costs one
    // reply wait, and the channels not yet read stay unread for the next reading.
    const TExchange name = Ask(Cmd::BankName, QByteArray(1, cached.Letter));
    cached.Name = name.Answered() ? Cmd::BankName.Read(name.Line) : QByteArray();
    bool answered = name.Heard();
    QByteArray restore;
    if (answered) {
        // Only a channel number goes back to the scanner: a refusal or a garbled reply names
        // no channel, and the restore is then the bare "MA".
        const TExchange current = Ask(Cmd::CurrentChannel);
        const QByteArray number =
            current.Answered() ? Cmd::CurrentChannel.Read(current.Line) : QByteArray();
        restore = IsChannelNumberText(number) ? number : QByteArray();
        answered = current.Heard();
    }
    // The port's failure that stopped a channel's reading, for the caller once the result is
    // filled.
    std::exception_ptr failure;
    for (int slot = 0; answered && slot < ChannelsPerBank; ++slot) {
        if (StatusPanel) {
            StatusPanel->SetText(QStringLiteral("Reading %1 of 50").arg(slot + 1));
        }
        if (!cached.Channels[slot].Valid) {
            // A fresh record for every channel: a failed read must not show the fields of the
            // channel read before it as its own.
            TChannelInfo work;
            try {
                answered = ReadChannelReplies(ChannelNumber(bank, slot), work);
            } catch (const EComPortError&) {
                // Nothing can come from a port that fails; the reading stops and says why.
                work.Valid = false;
                failure = std::current_exception();
                answered = false;
            }
            cached.Channels[slot] = work;
        }
    }
    // The scanner goes back to the channel it was on: after a reading that ran to its end (with
    // the bare "MA" again when none was named), after one that stopped at a silence only when a
    // channel was named, and never after a port failure or a hang-up, which nothing would hear.
    if (!failure && Port->Connected() && (answered || !restore.isEmpty())) {
        if (restore.isEmpty()) {
            Ask(Cmd::CurrentChannel);
        } else {
            Ask(Cmd::Memory, restore);
        }
    }
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        // A channel that no reading reached yet still knows its number.
        if (cached.Channels[slot].Number.isEmpty()) {
            cached.Channels[slot].Number = ChannelNumberText(ChannelNumber(bank, slot));
        }
    }
    result = cached;
    if (StatusPanel) {
        StatusPanel->SetText(QString());
    }
    if (failure) {
        // What was read is the caller's; the failure that stopped the reading goes on to it too.
        std::rethrow_exception(failure);
    }
    if (!answered) {
        // A wait that the device's hang-up ended is no silence of the scanner's.
        Port->CheckGone();
    }
    return answered;
}

std::optional<QByteArray> TBC780XLT::ReadPriorityChannel(int bank)
{
    TOperation operation(Jobs);
    const TExchange reply = Ask(Cmd::Priority, QByteArray(1, BankLetter(bank)));
    if (reply.Answered()) {
        return Cmd::Priority.Read(reply.Line);
    }
    if (reply.Result == TExchange::TResult::Refused) {
        return QByteArray();
    }
    return std::nullopt;
}

bool TBC780XLT::TuneToChannel(const QByteArray& number)
{
    TOperation operation(Jobs);
    return Ask(Cmd::Memory, number).Answered();
}

bool TBC780XLT::TuneToFrequency(quint32 steps)
{
    TOperation operation(Jobs);
    if (steps > MaxFrequencySteps) {
        return false;
    }
    return Ask(Cmd::TuneFrequency, TuneFrequencyDigits(steps)).Answered();
}
