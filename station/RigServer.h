#pragma once

// TRigServer: the network rig server. Other programs on this machine (or, when the user chooses,
// on the network) use the scanner through Quillfern with Hamlib's network rig protocol, as they
// would use rigctld; Quillfern stays the one owner of the serial port.
//
// The server is a reader of the scanner's one poll while any client is connected. Answers come
// from the poll's latest reading, never one older than a poll period; a client that asks for more
// waits for the next tick, which serves every client that waits. The only exchanges of the
// server's own are the two tuning commands, built from numbers it has checked, and only while
// tuning is allowed; one exchange serves every client that asked for the same.

#include "station/RigProtocol.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class TRigSession;
class TScannerPoll;

// One tuning exchange and every client waiting for its result.
struct TRigExchange {
    QByteArray Command;
    bool Started = false;
    QList<TRigSession*> Waiters;
};

class TRigServer : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxClients = 16;
    static constexpr quint16 DefaultPort = 4532;

    // What a request gets now: a reply, or a wait for the next reading or for an exchange.
    struct TOutcome {
        std::optional<TRigReply> Reply;
        std::shared_ptr<TRigExchange> Exchange;
    };

    // The poll is not owned; its link is the one the server's exchanges go on.
    TRigServer(TScannerPoll* poll, const QByteArray& version, QObject* parent = nullptr);
    ~TRigServer() override;

    // Listens on these addresses (the loopback ones are 127.0.0.1 and ::1); port 0 takes any
    // free one. An address family that the machine lacks is passed over. False, with
    // LastError() naming the port, when it cannot be bound; the server is then closed.
    bool Listen(const QList<QHostAddress>& addresses, quint16 port);
    // Stops listening and closes every client.
    void Close();
    bool Listening() const { return !Listeners.isEmpty(); }
    QList<QHostAddress> Addresses() const;
    quint16 Port() const { return BoundPort; }

    void SetTuningAllowed(bool allowed);
    bool TuningAllowed() const { return Tuning; }

    // "address:port" of each connected client, in the order they came.
    QStringList Clients() const;
    QString LastError() const { return Error; }

signals:
    void StateChanged();

private:
    friend class TRigSession;

    void Accept(QTcpServer* listener);
    void SessionEnded(TRigSession* session);
    void TickEnded();
    void Fail(const QString& error);

    // RigAnswers.cpp: the answer to one request.
    TOutcome Answer(TRigSession* session, const TRigRequest& request, bool readingCame);
    TOutcome FromReading(TRigSession* session, const TRigRequest& request, bool readingCame);
    TOutcome Tune(TRigSession* session, const TRigRequest& request);
    void RunExchange(const std::shared_ptr<TRigExchange>& exchange, bool frequency, quint32 value);
    void LeaveExchange(TRigSession* session, const std::shared_ptr<TRigExchange>& exchange);
    // How long a client waits for the scanner: one reply wait of the link.
    std::chrono::milliseconds ReplyWait() const;

    // May go before the server does, when both belong to one owner.
    QPointer<TScannerPoll> Poll;
    QByteArray Version;
    QList<QTcpServer*> Listeners;
    quint16 BoundPort = 0;
    QList<TRigSession*> Sessions;
    QSet<TRigSession*> WaitingForReading;
    std::map<QByteArray, std::shared_ptr<TRigExchange>> Exchanges;
    bool Tuning = false;
    QString Error;
    // A tuning was accepted since the latest tick: that tick's reading is no longer the
    // scanner's state. After "F" the frequency is known until the next tick reads it.
    bool Tuned = false;
    std::optional<qint64> TunedHz;
};
