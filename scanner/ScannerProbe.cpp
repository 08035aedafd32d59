#include "scanner/ScannerProbe.h"

#include "scanner/BC780XLTCommands.h"
#include "scanner/BC780XLTData.h"
#include "scanner/BC780XLTReplies.h"
#include "scanner/ErrorReport.h"
#include "scanner/ScannerErrors.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

// A try ends with this code when the probe itself ends it; any other return from the loop means
// the application is quitting and ends nested loops.
constexpr int WakeCode = 0x5150;

// Line noise at a wrong rate comes without carriage returns: bytes past this many without one
// are no line of an "SI" reply.
constexpr int MaxPendingBytes = 4096;

QByteArray ModelOf(const QByteArray& reply)
{
    TScannerModel model;
    try {
        Cmd::SystemInfo.Read(reply, model);
    } catch (const EScannerError&) {
        // The model name is read before the figures that failed.
    }
    return model.ModelName;
}

} // namespace

std::chrono::milliseconds ProbeTime(qint32 baud)
{
    const qint64 bits = qint64(ProbeCommandBytes + ProbeReplyBytes) * ProbeBitsPerCharacter;
    const qint64 rate = std::max<qint64>(baud, 1);
    return std::chrono::milliseconds((bits * 1000 + rate - 1) / rate) + ProbeAnswerMargin;
}

QList<qint32> ProbeRates(const QList<qint32>& offered)
{
    QList<qint32> rates;
    for (qint32 likely : {9600, 19200, 4800}) {
        if (offered.contains(likely)) {
            rates << likely;
        }
    }
    for (qint32 rate : offered) {
        if (rate > 0 && !rates.contains(rate)) {
            rates << rate;
        }
    }
    return rates;
}

std::optional<TProbeFound> TScannerProbe::Find(const QStringList& ports, const QList<qint32>& rates)
{
    if (IsRunning) {
        return std::nullopt;
    }
    IsRunning = true;
    CancelAsked = false;
    Failed.clear();
    struct TRunEnd {
        bool& Running;
        ~TRunEnd() { Running = false; }
    } runEnd{IsRunning};

    const int attempts = int(ports.size() * rates.size());
    int attempt = 0;
    for (int i = 0; i < ports.size() && !CancelAsked; ++i) {
        const QString& name = ports[i];
        // One opening per port, the rate changed on the open device: each opening of a serial
        // device raises DTR and RTS until the port lowers them again.
        TComPort port;
        port.SetQuiet(true);
        TComSettings settings;
        settings.Port = name;
        try {
            for (qint32 baud : rates) {
                if (CancelAsked) {
                    break;
                }
                ++attempt;
                if (OnProgress) {
                    OnProgress(name, baud, attempt, attempts);
                }
                // The listener may have cancelled.
                if (CancelAsked) {
                    break;
                }
                settings.BaudRate = baud;
                port.ApplySettings(settings);
                if (!port.Connected()) {
                    port.Open();
                }
                if (const std::optional<QByteArray> model = Try(port, baud)) {
                    return TProbeFound{name, baud, *model};
                }
            }
        } catch (const EComPortError& error) {
            Failed << TProbeFailure{name, error.Error(), ExceptionText(error)};
        }
        // The tries that a failed port did not make count as made.
        attempt = int((i + 1) * rates.size());
    }
    return std::nullopt;
}

void TScannerProbe::Cancel()
{
    CancelAsked = true;
    if (WaitLoop) {
        WaitLoop->exit(WakeCode);
    }
}

std::optional<QByteArray> TScannerProbe::Try(TComPort& port, qint32 baud)
{
    QEventLoop loop;
    QByteArray pending;
    std::optional<QByteArray> model;
    QObject::connect(&port, &TComPort::RxChar, &loop, [&](int count) {
        pending += port.Read(count);
        for (int cr = pending.indexOf('\r'); cr >= 0 && !model; cr = pending.indexOf('\r')) {
            const QByteArray line = TrimControls(pending.left(cr));
            pending.remove(0, cr + 1);
            if (Cmd::SystemInfo.Fit(line) == TLineFit::Reply) {
                model = ModelOf(line);
                loop.exit(WakeCode);
            }
        }
        if (pending.size() > MaxPendingBytes) {
            pending.clear();
        }
    });

    // What came at the previous rate is no answer at this one.
    port.Purge();
    port.WriteStr(Cmd::SystemInfo.Command() + '\r');

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(WakeCode); });
    // A device that goes away or stops taking data ends the try at once.
    QObject::connect(&port, &TComPort::Broken, &loop, [&loop] { loop.exit(WakeCode); });
    deadline.start(ProbeTime(baud));
    WaitLoop = &loop;
    const int result = loop.exec();
    WaitLoop = nullptr;
    if (result != WakeCode) {
        CancelAsked = true;
        return std::nullopt;
    }
    port.CheckFailure();
    if (!port.Connected()) {
        throw EComPortError(
            TComPort::ErrorText(port.Settings().Port, QSerialPort::ResourceError, {}),
            QSerialPort::ResourceError);
    }
    return model;
}
