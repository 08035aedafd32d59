// The rig server's remembered choices and the command line's address and port.

#include "station/RigSettings.h"

#include <QSettings>

namespace {

// Loading and saving share these keys. Renaming one leaves the value stored under the old name
// unread, so that choice falls back to its default.
const QString EnabledKey = QStringLiteral("RigServer/Enabled");
const QString EveryAddressKey = QStringLiteral("RigServer/EveryAddress");
const QString PortKey = QStringLiteral("RigServer/Port");
const QString TuningKey = QStringLiteral("RigServer/AllowTuning");

} // namespace

TRigServerSettings LoadRigServerSettings(QSettings& settings)
{
    // The struct's initial values double as the defaults for missing keys: an empty store gives
    // server off, loopback only, port 4532, tuning off.
    TRigServerSettings choice;
    choice.Enabled = settings.value(EnabledKey, choice.Enabled).toBool();
    choice.EveryAddress = settings.value(EveryAddressKey, choice.EveryAddress).toBool();
    bool ok = false;
    const uint port = settings.value(PortKey, choice.Port).toUInt(&ok);
    // Checked before narrowing to 16 bits, where 65537 would turn into 1. Unreadable text, 0 or
    // 70000 keeps the default port.
    if (ok && port >= 1 && port <= 65535) {
        choice.Port = quint16(port);
    }
    choice.TuningAllowed = settings.value(TuningKey, choice.TuningAllowed).toBool();
    return choice;
}

void SaveRigServerSettings(QSettings& settings, const TRigServerSettings& choice)
{
    settings.setValue(EnabledKey, choice.Enabled);
    settings.setValue(EveryAddressKey, choice.EveryAddress);
    settings.setValue(PortKey, choice.Port);
    settings.setValue(TuningKey, choice.TuningAllowed);
}

QList<QHostAddress> LoopbackAddresses()
{
    return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
}

QList<QHostAddress> EveryAddress()
{
    // Qt's Any is dual-stack, so one listener takes both IPv4 and IPv6.
    return {QHostAddress(QHostAddress::Any)};
}

QList<QHostAddress> AddressesOf(const TRigServerSettings& choice)
{
    return choice.EveryAddress ? EveryAddress() : LoopbackAddresses();
}

std::optional<TRigEndpoint> ParseRigEndpoint(const QString& text)
{
    // The last colon splits, since IPv6 hosts contain colons: "[::1]:4532" gives "[::1]" and
    // "4532". Without a colon the index is -1, and mid(0) takes the whole text as the port.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        return std::nullopt;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    TRigEndpoint endpoint;
    endpoint.Port = quint16(port);
    // Parses address literals only and looks up no names, so other host names end as null and are
    // refused.
    const QHostAddress address(host);
    // A bare port must be caught here, as its empty host makes a null address; ":4532" has a colon
    // and is refused.
    if (colon < 0 || host == QLatin1String("localhost")) {
        endpoint.Addresses = LoopbackAddresses();
    } else if (host == QLatin1String("*") || address == QHostAddress(QHostAddress::AnyIPv4) ||
               address == QHostAddress(QHostAddress::AnyIPv6)) {
        endpoint.Addresses = EveryAddress();
    } else if (!address.isNull()) {
        endpoint.Addresses = {address};
    } else {
        return std::nullopt;
    }
    return endpoint;
}
