// TRigSession: one client of the rig server, its requests answered in order.

#include "station/RigSession.h"

#include "station/RigServer.h"

#include <QTcpSocket>

namespace {

// A client that sends this many commands ahead of its answers is flooding the server.
constexpr std::size_t MaxPendingRequests = 256;

bool IsQuit(const TRigRequest& request)
{
    return request.Command && request.Command->Action == TRigAction::Quit;
}

} // namespace

TRigSession::TRigSession(QTcpSocket* socket, TRigServer& server)
    : QObject(&server), Socket(socket), Server(server)
{
    Socket->setParent(this);
    Deadline.setSingleShot(true);
    connect(&Deadline, &QTimer::timeout, this, &TRigSession::DeadlinePassed);
    connect(Socket, &QTcpSocket::readyRead, this, &TRigSession::Receive);
    connect(Socket, &QTcpSocket::disconnected, this, &TRigSession::Close);
}

TRigSession::~TRigSession() = default;

QString TRigSession::Peer() const
{
    const QHostAddress address = Socket->peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(Socket->peerPort());
}

void TRigSession::Receive()
{
    if (Closing) {
        return;
    }
    const QList<QByteArray> lines = Framer.Absorb(Socket->readAll());
    if (Framer.Verdict() != TRigFramer::TVerdict::Fine) {
        Close();
        return;
    }
    for (const QByteArray& line : lines) {
        if (FirstLine) {
            FirstLine = false;
            // A web page that made the browser knock on this port: nothing for it.
            if (LooksLikeHttp(line)) {
                Close();
                return;
            }
        }
        const QList<TRigRequest> requests = ParseRigLine(line);
        Pending.insert(Pending.end(), requests.begin(), requests.end());
    }
    if (Pending.size() > MaxPendingRequests) {
        Close();
        return;
    }
    Process(false);
}

void TRigSession::Process(bool readingCame)
{
    while (Waiting == TWait::None && !Pending.empty() && !Closing) {
        TRigServer::TOutcome outcome = Server.Answer(this, Pending.front(), readingCame);
        // The reading that came serves the first request only; the next ones look for a fresh one.
        readingCame = false;
        if (outcome.Reply) {
            Send(*outcome.Reply);
            continue;
        }
        Exchange = outcome.Exchange;
        Waiting = Exchange ? TWait::Exchange : TWait::Reading;
        Deadline.start(Server.ReplyWait());
    }
}

void TRigSession::Send(const TRigReply& reply)
{
    const TRigRequest request = Pending.front();
    Pending.pop_front();
    Socket->write(FormatRigReply(request, reply));
    if (IsQuit(request)) {
        Closing = true;
        Pending.clear();
        // What was written still goes out before the connection ends.
        Socket->disconnectFromHost();
    }
}

void TRigSession::ReadingCame()
{
    if (Waiting != TWait::Reading) {
        return;
    }
    Waiting = TWait::None;
    Deadline.stop();
    Process(true);
}

void TRigSession::Deliver(const TRigReply& reply)
{
    if (Waiting != TWait::Exchange) {
        return;
    }
    Waiting = TWait::None;
    Exchange.reset();
    Deadline.stop();
    Send(reply);
    Process(false);
}

void TRigSession::DeadlinePassed()
{
    if (Waiting == TWait::Exchange) {
        if (Exchange->Started) {
            // Its own reply wait is running: its result comes within it.
            return;
        }
        Server.LeaveExchange(this, Exchange);
        Exchange.reset();
    } else if (Waiting == TWait::Reading) {
        Server.WaitingForReading.remove(this);
    } else {
        return;
    }
    Waiting = TWait::None;
    Send({RigCode::TimedOut, {}});
    Process(false);
}

void TRigSession::Close()
{
    if (Over) {
        return;
    }
    Over = true;
    Closing = true;
    Deadline.stop();
    if (Exchange) {
        Server.LeaveExchange(this, Exchange);
        Exchange.reset();
    }
    if (Socket->state() != QAbstractSocket::UnconnectedState) {
        Socket->abort();
    }
    emit Ended(this);
}
