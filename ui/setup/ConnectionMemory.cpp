/*
 * Writes a port's settings to QSettings as separate keys and reads them back, translating the port
 * name on the way. Saving replaces a name that can change between runs with a lasting one, and
 * loading turns the simulator's lasting name back into this run's device. Checks on the stored
 * values happen at load, where a bad value costs its own field and not the whole connection. The
 * presence test is separate, so loading can return a port that is not plugged in.
 */
#include "ui/setup/ConnectionMemory.h"

#include "scanner/SerialPorts.h"
#include "ui/setup/SimulatorPort.h"

#include <QFileInfo>
#include <QSettings>

#include <initializer_list>

namespace {

// Saving and loading share these keys. After a rename, values stored under the old key are no
// longer read: the field keeps its default or, for the port, nothing is loaded.
const QString PortKey = QStringLiteral("Connection/Port");
const QString BaudRateKey = QStringLiteral("Connection/BaudRate");
const QString DataBitsKey = QStringLiteral("Connection/DataBits");
const QString ParityKey = QStringLiteral("Connection/Parity");
const QString StopBitsKey = QStringLiteral("Connection/StopBits");
const QString CtsKey = QStringLiteral("Connection/OutCTSFlow");
const QString DsrKey = QStringLiteral("Connection/OutDSRFlow");
const QString DtrKey = QStringLiteral("Connection/ControlDTR");
const QString RtsKey = QStringLiteral("Connection/ControlRTS");
const QString XonOutKey = QStringLiteral("Connection/XonXoffOut");
const QString XonInKey = QStringLiteral("Connection/XonXoffIn");

// The simulator's device differs from run to run; its entry's name does not.
const QString SimulatorName = QStringLiteral("Simulator");

// A stored number that is one of the allowed values, else the fallback: a file edited by hand
// must not put the port into a state that the Setup dialog cannot show.
template <typename T>
T OneOf(const QSettings& settings, const QString& key, T fallback, std::initializer_list<T> allowed)
{
    bool ok = false;
    // A missing key or text that is no number leaves ok false, so the fallback is returned. A
    // stored 9 for the data bits converts, but matches none of 5 to 8 and ends the same way.
    const int value = settings.value(key).toInt(&ok);
    for (T candidate : allowed) {
        if (ok && value == int(candidate)) {
            return candidate;
        }
    }
    return fallback;
}

bool Flag(const QSettings& settings, const QString& key, bool fallback)
{
    // The fallback covers only a missing key. Stored text counts as false when it is empty, "0" or
    // "false", and as true otherwise.
    return settings.value(key, fallback).toBool();
}

} // namespace

std::optional<TComSettings> LoadConnection(QSettings& settings)
{
    const QString port = settings.value(PortKey).toString().trimmed();
    if (port.isEmpty()) {
        return std::nullopt;
    }
    TComSettings stored;
    // Loading a remembered simulator starts it, because its device name exists only once it runs.
    stored.Port = port == SimulatorName ? SimulatorPortName() : port;
    bool ok = false;
    const int rate = settings.value(BaudRateKey).toInt(&ok);
    // Any positive rate is accepted, not just those from a fixed list; zero, a negative number or
    // unreadable text keeps the default.
    if (ok && rate > 0) {
        stored.BaudRate = rate;
    }
    stored.DataBits =
        OneOf(settings, DataBitsKey, stored.DataBits,
              {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7, QSerialPort::Data8});
    stored.Parity = OneOf(settings, ParityKey, stored.Parity,
                          {QSerialPort::NoParity, QSerialPort::EvenParity, QSerialPort::OddParity,
                           QSerialPort::SpaceParity, QSerialPort::MarkParity});
    stored.StopBits =
        OneOf(settings, StopBitsKey, stored.StopBits,
              {QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop});
    TComFlowControl& flow = stored.FlowControl;
    flow.OutCTSFlow = Flag(settings, CtsKey, flow.OutCTSFlow);
    flow.OutDSRFlow = Flag(settings, DsrKey, flow.OutDSRFlow);
    // An enumerator missing from such a list can be saved but reverts to the default on the next
    // load.
    flow.ControlDTR = OneOf(
        settings, DtrKey, flow.ControlDTR,
        {TDTRFlowControl::dtrDisable, TDTRFlowControl::dtrEnable, TDTRFlowControl::dtrHandshake});
    flow.ControlRTS = OneOf(settings, RtsKey, flow.ControlRTS,
                            {TRTSFlowControl::rtsDisable, TRTSFlowControl::rtsEnable,
                             TRTSFlowControl::rtsHandshake, TRTSFlowControl::rtsToggle});
    flow.XonXoffOut = Flag(settings, XonOutKey, flow.XonXoffOut);
    flow.XonXoffIn = Flag(settings, XonInKey, flow.XonXoffIn);
    return stored;
}

void SaveConnection(QSettings& settings, const TComSettings& port)
{
    settings.setValue(PortKey, IsSimulatorPort(port.Port) ? SimulatorName
                                                          : StablePortName(port.Port.trimmed()));
    settings.setValue(BaudRateKey, port.BaudRate);
    settings.setValue(DataBitsKey, int(port.DataBits));
    settings.setValue(ParityKey, int(port.Parity));
    settings.setValue(StopBitsKey, int(port.StopBits));
    const TComFlowControl& flow = port.FlowControl;
    settings.setValue(CtsKey, flow.OutCTSFlow);
    settings.setValue(DsrKey, flow.OutDSRFlow);
    settings.setValue(DtrKey, int(flow.ControlDTR));
    settings.setValue(RtsKey, int(flow.ControlRTS));
    settings.setValue(XonOutKey, flow.XonXoffOut);
    settings.setValue(XonInKey, flow.XonXoffIn);
    // Writes the values out now instead of leaving that to a later moment.
    settings.sync();
}

QString StablePortName(const QString& port, const QString& byIdFolder)
{
    // A name already in the folder is kept without looking at the device, so it survives while the
    // adapter is unplugged.
    if (QFileInfo(port).absolutePath() == QFileInfo(byIdFolder).absoluteFilePath()) {
        return port;
    }
    for (const TByIdLink& link : ByIdLinks(byIdFolder)) {
        if (SameDevice(port, link.Link)) {
            return link.Link;
        }
    }
    return port;
}

bool PortPresent(const QString& port)
{
    // The existence test follows links, so a stable name whose adapter is unplugged counts as
    // absent.
    return IsSimulatorPort(port) || QFileInfo::exists(TComPort::DevicePath(port));
}
