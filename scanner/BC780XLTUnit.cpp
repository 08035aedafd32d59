#include "scanner/BC780XLTUnit.h"

#include "scanner/BC780XLTReplies.h"
#include "scanner/ErrorReport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// A reply wait ends with this code when the link itself ends it (a line came, or time ran out).
// Any other return from the loop means the application is quitting and ends nested loops.
constexpr int WakeCode = 0x5157;

QString Message(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

EScannerError::EScannerError(const QString& message) : std::runtime_error(message.toStdString()) {}

EScannerBusy::EScannerBusy()
    : EScannerError(QStringLiteral(
          "The scanner is busy with another exchange. Try again when it has answered."))
{
}

// Marks the link busy for the whole of an operation, the operations it calls included. Handlers
// run only inside a reply wait, so an operation that starts while a wait runs is nested in
// another one: it is refused before anything is sent.
class TBC780XLT::TOperation {
public:
    explicit TOperation(TBC780XLT& link) : Link(link)
    {
        if (Link.WaitDepth > 0) {
            throw EScannerBusy();
        }
        ++Link.OperationDepth;
    }
    ~TOperation()
    {
        if (--Link.OperationDepth == 0) {
            Link.OperationEnded();
        }
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

private:
    TBC780XLT& Link;
};

TBC780XLT::TBC780XLT(TComPort* port, TStatusPanel* statusPanel)
    : Port(port), StatusPanel(statusPanel), PostContext(std::make_unique<QObject>())
{
    if (StatusPanel) {
        StatusPanel->SetText(QStringLiteral("Initializing"));
    }
    Port->OnRxChar = [this](TComPort* sender, int count) { AbsorbRxChars(sender, count); };
    Port->OnError = [this](TComPort* sender, TComErrors errors) { NotePortError(sender, errors); };
    Unread.clear();
    Pending.clear();
    Timeout = ReplyTimeoutDefault;
    try {
        ReadSystemInfo();
        ReadFirmwareVersion();
        ReadScanBanks();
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

// The next link built on this port installs its own handlers; this one must hear nothing more.
void TBC780XLT::Release()
{
    Port->OnRxChar = nullptr;
    Port->OnError = nullptr;
    if (Port->Connected()) {
        Port->Close();
    }
    Queue.clear();
}

void TBC780XLT::SendCommand(const QByteArray& command, bool echo)
{
    TOperation operation(*this);
    EchoOn = echo;
    if (echo && OnCommandSent) {
        OnCommandSent(this, command);
    }
    if (Quitting) {
        return;
    }
    if (!Port->Connected()) {
        Port->Open();
    }
    Port->WriteStr(command + '\r');
    // Whatever arrived before the command was written is no reply to it.
    Unread.clear();
}

void TBC780XLT::AwaitReply()
{
    TOperation operation(*this);
    QElapsedTimer clock;
    clock.start();
    // The line check comes before the time check, so a line that the last pass of events brought
    // is taken even when the time is up.
    while (Unread.isEmpty() && !Quitting) {
        const qint64 left = Timeout.count() - clock.elapsed();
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
        ++WaitDepth;
        const int result = loop.exec();
        --WaitDepth;
        WaitLoop = nullptr;
        if (result != WakeCode) {
            Quitting = true;
        }
    }
    if (Unread.isEmpty() && !Quitting && Port->Connected()) {
        // A reply that did not come in time must not become the next command's reply. The start
        // of a line that was cut short stays in RxBuffer.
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
    TOperation operation(*this);
    QByteArray line;
    TakeLine(line);
    return line;
}

QByteArray TBC780XLT::Query(const QByteArray& command, bool echo)
{
    TOperation operation(*this);
    SendCommand(command, echo);
    return NextReply();
}

void TBC780XLT::AbsorbRxChars(TComPort* sender, int count)
{
    // No error may leave a serial handler: Qt would drop it, and no box may open in here.
    try {
        Pending += sender->Read(count);
        bool added = false;
        for (int cr = Pending.indexOf('\r'); cr >= 0; cr = Pending.indexOf('\r')) {
            const QByteArray line = Pending.left(cr + 1);
            Pending.remove(0, cr + 1);
            Unread.append(line);
            added = true;
            if (OnLineReceived && EchoOn) {
                OnLineReceived(this, line);
            }
        }
        if (added && WaitLoop) {
            WaitLoop->exit(WakeCode);
        }
    } catch (const std::exception& error) {
        PostError(Message(error));
    }
}

void TBC780XLT::NotePortError(TComPort* sender, TComErrors)
{
    // Line errors (framing, parity, overrun, break) are read to clear them and otherwise ignored.
    try {
        sender->ReadErrors();
    } catch (const std::exception& error) {
        PostError(Message(error));
    }
}

void TBC780XLT::RunWhenIdle(TJob job)
{
    if (!Busy() && Queue.empty()) {
        job();
        return;
    }
    Queue.push_back(std::move(job));
    if (!Busy()) {
        OperationEnded();
    }
}

void TBC780XLT::OperationEnded()
{
    if (Queue.empty() || RunPosted) {
        return;
    }
    RunPosted = true;
    // Posted, never called here: the operation that just ended may be one step of a caller that
    // has more exchanges to make.
    QTimer::singleShot(0, PostContext.get(), [this] { RunQueue(); });
}

void TBC780XLT::RunQueue()
{
    RunPosted = false;
    while (!Queue.empty()) {
        if (Busy()) {
            // Posted into another operation's wait: the end of that operation posts a new run.
            return;
        }
        TJob job = std::move(Queue.front());
        Queue.pop_front();
        try {
            job();
        } catch (const std::exception& error) {
            PostError(Message(error));
        }
    }
}

void TBC780XLT::ReadSystemInfo()
{
    ReadIdentity("SI", ParseSystemInfo);
}

void TBC780XLT::ReadFirmwareVersion()
{
    ReadIdentity("VR", ParseFirmwareVersion);
}

void TBC780XLT::ReadIdentity(const char* command, TIdentityReader read)
{
    TOperation operation(*this);
    const QByteArray reply = Query(command, true);
    try {
        read(reply, Model);
    } catch (const EScannerError& error) {
        throw EScannerError(
            QStringLiteral("Serial port %1: %2").arg(Port->Settings().Port, Message(error)));
    }
}

int TBC780XLT::ReadSignalLevel()
{
    return ReadSignal().Level;
}

TSignalReading TBC780XLT::ReadSignal()
{
    TOperation operation(*this);
    const QByteArray reply = Query("SG", false);
    return {ParseSignalLevel(reply), ParseSignalFrequency(reply)};
}

bool TBC780XLT::IsSquelched()
{
    TOperation operation(*this);
    return ParseSquelched(Query("SQ", false));
}

void TBC780XLT::ReadScanBanks()
{
    TOperation operation(*this);
    ScanBanks.fill(false);
    ScanBanks = ::ParseScanBanks(Query("SB", false));
}

void TBC780XLT::WriteScanBanks(const TScanBankFlags& flags)
{
    TOperation operation(*this);
    const TScanBankFlags sent = flags;
    Query(ScanBanksCommand(sent), false);
    ScanBanks = sent;
}

void TBC780XLT::ReadLcd(TLCD& lcd)
{
    TOperation operation(*this);
    constexpr int lineCount = 41;
    SendCommand("LCD", false);
    QList<QByteArray> lines;
    bool answering = true;
    for (int i = 0; i < lineCount; ++i) {
        // After the first line that does not come in time the rest count as missing at once: a
        // silent scanner costs one reply wait, not forty-one.
        QByteArray line;
        answering = answering && TakeLine(line);
        lines.append(line);
    }
    for (const QByteArray& line : lines) {
        DecodeLcdLine(line, lcd);
    }
}

int TBC780XLT::ChannelNumber(int bank, int slot)
{
    return bank * ChannelsPerBank + slot;
}

void TBC780XLT::ReadChannel(int index, TChannelInfo& info)
{
    TOperation operation(*this);
    info.Number = ChannelNumberText(index);
    try {
        ParseMemoryReply(Query("MA" + info.Number, false), info);
        ParseBeepReply(Query("BA C " + info.Number, false), info);
        info.Text = ParseChannelText(Query("TA C " + info.Number, false));
        info.Valid = true;
    } catch (const std::exception&) {
        info.Valid = false;
    }
}

void TBC780XLT::ReadBank(int bank, TChannelBank& result)
{
    TOperation operation(*this);
    TChannelBank& cached = Banks[bank];
    cached.Letter = BankLetter(bank);
    cached.Name = ParseBankName(Query(QByteArray("TA B ") + cached.Letter, false));
    const QByteArray restore = "MA" + ParseCurrentChannel(Query("MA", false));
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        if (StatusPanel) {
            StatusPanel->SetText(QStringLiteral("Reading %1 of 50").arg(slot + 1));
        }
        if (!cached.Channels[slot].Valid) {
            // A fresh record for every channel: a failed read must not show the fields of the
            // channel read before it as its own.
            TChannelInfo work;
            ReadChannel(ChannelNumber(bank, slot), work);
            cached.Channels[slot] = work;
        }
    }
    Query(restore, false);
    result = cached;
    if (StatusPanel) {
        StatusPanel->SetText(QString());
    }
}
