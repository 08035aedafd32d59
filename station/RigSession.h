#pragma once

// TRigSession: one client of the rig server: its bytes framed into lines, its requests answered
// strictly in order, one at a time, each waiting at most one reply wait for the scanner.

#include "station/RigFramer.h"
#include "station/RigProtocol.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

class QTcpSocket;
class TRigServer;
struct TRigExchange;

class TRigSession : public QObject {
    Q_OBJECT

public:
    // Takes the socket over.
    TRigSession(QTcpSocket* socket, TRigServer& server);
    ~TRigSession() override;

    QString Peer() const;
    // A reading came while this client waited for one.
    void ReadingCame();
    // The exchange this client waited for has its result.
    void Deliver(const TRigReply& reply);
    // Ends the connection now.
    void Close();

signals:
    void Ended(TRigSession* session);

private:
    enum class TWait { None, Reading, Exchange };

    void Receive();
    void Process(bool readingCame);
    void Send(const TRigReply& reply);
    void DeadlinePassed();

    QTcpSocket* Socket = nullptr;
    TRigServer& Server;
    TRigFramer Framer;
    bool FirstLine = true;
    // No more requests are answered.
    bool Closing = false;
    // The connection has ended and the server was told.
    bool Over = false;
    // Requests in the order they came; the front one is being answered.
    std::deque<TRigRequest> Pending;
    TWait Waiting = TWait::None;
    std::shared_ptr<TRigExchange> Exchange;
    QTimer Deadline;
};
