#pragma once

// The rig server's remembered choices, and "[ADDR:]PORT" as the command line gives it.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

class QSettings;

struct TRigServerSettings {
    bool Enabled = false;
    // Every address of the machine instead of the loopback ones: anyone who reaches the port
    // can use the scanner, since the protocol has no password.
    bool EveryAddress = false;
    quint16 Port = 4532;
    bool TuningAllowed = false;
};

TRigServerSettings LoadRigServerSettings(QSettings& settings);
void SaveRigServerSettings(QSettings& settings, const TRigServerSettings& choice);

// 127.0.0.1 and ::1.
QList<QHostAddress> LoopbackAddresses();
// Every address, IPv4 and IPv6.
QList<QHostAddress> EveryAddress();
QList<QHostAddress> AddressesOf(const TRigServerSettings& choice);

struct TRigEndpoint {
    QList<QHostAddress> Addresses;
    quint16 Port = 0;
};

// "4532" (the loopback addresses), "127.0.0.1:4532", "[::1]:4532", "0.0.0.0:4532" (every
// address), or another address of this machine; none for anything else.
std::optional<TRigEndpoint> ParseRigEndpoint(const QString& text);
