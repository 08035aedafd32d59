// TRigServer: listening, the clients, and the state the window shows.

#include "station/RigServer.h"

#include "scanner/BC780XLTUnit.h"
#include "station/RigSession.h"
#include "station/ScannerPoll.h"

#include <QTcpServer>
#include <QTcpSocket>

TRigServer::TRigServer(TScannerPoll* poll, const QByteArray& version, QObject* parent)
    : QObject(parent), Poll(poll), Version(version)
{
    // A tick that found the port failed ends the wait too: its clients hear why.
    connect(Poll, &TScannerPoll::Read, this, &TRigServer::TickEnded);
    connect(Poll, &TScannerPoll::Failed, this, &TRigServer::TickEnded);
}

TRigServer::~TRigServer()
{
    Close();
}

bool TRigServer::Listen(const QList<QHostAddress>& addresses, quint16 port)
{
    Close();
    Error.clear();
    quint16 bound = port;
    for (const QHostAddress& address : addresses) {
        auto* listener = new QTcpServer(this);
        // The next client is refused by the server, politely, rather than left waiting.
        listener->setMaxPendingConnections(MaxClients + 1);
        if (!listener->listen(address, bound)) {
            const QAbstractSocket::SocketError why = listener->serverError();
            const QString text = listener->errorString();
            delete listener;
            // A machine without IPv6 (or IPv4) has no such loopback: the other one serves.
            if (why == QAbstractSocket::UnsupportedSocketOperationError ||
                why == QAbstractSocket::SocketAddressNotAvailableError) {
                continue;
            }
            Fail(QStringLiteral("The rig server cannot listen on %1 port %2: %3. Another program "
                                "(rigctld?) may use that port, or it needs permissions that "
                                "Quillfern lacks; choose another port.")
                     .arg(address.toString())
                     .arg(port)
                     .arg(text));
            return false;
        }
        // Every address on the same port, also when the first one chose it.
        bound = listener->serverPort();
        connect(listener, &QTcpServer::newConnection, this, [this, listener] { Accept(listener); });
        Listeners.append(listener);
    }
    if (Listeners.isEmpty()) {
        Fail(QStringLiteral("The rig server has no address to listen on for port %1.").arg(port));
        return false;
    }
    BoundPort = bound;
    emit StateChanged();
    return true;
}

void TRigServer::Fail(const QString& error)
{
    Close();
    Error = error;
    emit StateChanged();
}

void TRigServer::Close()
{
    const QList<TRigSession*> sessions = Sessions;
    for (TRigSession* session : sessions) {
        session->Close();
    }
    qDeleteAll(Listeners);
    Listeners.clear();
    BoundPort = 0;
    emit StateChanged();
}

QList<QHostAddress> TRigServer::Addresses() const
{
    QList<QHostAddress> addresses;
    for (const QTcpServer* listener : Listeners) {
        addresses.append(listener->serverAddress());
    }
    return addresses;
}

void TRigServer::SetTuningAllowed(bool allowed)
{
    Tuning = allowed;
    emit StateChanged();
}

QStringList TRigServer::Clients() const
{
    QStringList clients;
    for (const TRigSession* session : Sessions) {
        clients.append(session->Peer());
    }
    return clients;
}

void TRigServer::Accept(QTcpServer* listener)
{
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        if (Sessions.size() >= MaxClients) {
            // Hamlib's "bus busy": the client can say why it was turned away.
            socket->write("RPRT -14\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto* session = new TRigSession(socket, *this);
        connect(session, &TRigSession::Ended, this, &TRigServer::SessionEnded);
        Sessions.append(session);
        if (Sessions.size() == 1) {
            Poll->Subscribe(this);
        }
        emit StateChanged();
    }
}

void TRigServer::SessionEnded(TRigSession* session)
{
    Sessions.removeOne(session);
    WaitingForReading.remove(session);
    session->deleteLater();
    if (Sessions.isEmpty() && Poll) {
        Poll->Unsubscribe(this);
    }
    emit StateChanged();
}

void TRigServer::TickEnded()
{
    Tuned = false;
    TunedHz.reset();
    // Each client that waited answers from this reading; none of them asks the scanner again.
    const QSet<TRigSession*> waiting = std::exchange(WaitingForReading, {});
    for (TRigSession* session : waiting) {
        session->ReadingCame();
    }
}

std::chrono::milliseconds TRigServer::ReplyWait() const
{
    const TBC780XLT* link = Poll ? Poll->Link() : nullptr;
    return link ? link->ReplyTimeout() : ReplyTimeoutDefault;
}
