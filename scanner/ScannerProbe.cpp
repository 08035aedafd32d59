#include "scanner/ScannerProbe.h"

#include "scanner/BC780XLTCommands.h"
#include "scanner/BC780XLTData.h"
#include "scanner/BC780XLTReplies.h"
#include "scanner/ErrorReport.h"
#include "scanner/ScannerErrors.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A try ends with this code when the probe itself ends it; any other return from the loop means
// the application is quitting and ends nested loops.
constexpr int WakeCode = 0x5150;

// The scanner's most likely rates, in the order of trying: 9600, as it leaves the factory, then
// 19200 and 4800.
constexpr qint32 LikelyRates[] = {9600, 19200, 4800};

// Line noise at a wrong rate comes without carriage returns: bytes past this many without one
// are no line of an "SI" reply.
constexpr int MaxPendingBytes = 4096;

// The scanner's text is printable ASCII and blanks; a line may begin with a line feed.
bool IsText(char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    return (c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t';
}

std::chrono::milliseconds CharacterTime(qint32 baud, qint64 characters)
{
    const qint64 bits = characters * ProbeBitsPerCharacter;
    const qint64 rate = std::max<qint64>(baud, 1);
    return std::chrono::milliseconds((bits * 1000 + rate - 1) / rate);
}

// How many doublings apart two rates are.
double Doublings(double a, double b)
{
    return std::abs(std::log2(a / b));
}

TScannerProbe::TTryTime& TryTime()
{
    static TScannerProbe::TTryTime tryTime = ProbeTime;
    return tryTime;
}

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
    return CharacterTime(baud, ProbeCommandBytes + ProbeReplyBytes) + ProbeAnswerMargin;
}

std::chrono::milliseconds ProbeQuietTime(qint32 baud)
{
    return CharacterTime(baud, ProbeQuietCharacters) + ProbeQuietMargin;
}

QList<qint32> ProbeRates(const QList<qint32>& offered)
{
    QList<qint32> rates;
    for (qint32 likely : LikelyRates) {
        if (offered.contains(likely)) {
            rates << likely;
        }
    }
    QList<qint32> rest;
    for (qint32 rate : offered) {
        if (rate > 0 && !rates.contains(rate) && !rest.contains(rate)) {
            rest << rate;
        }
    }
    // The rest nearest the factory rate first, in steps of a doubling: a scanner set away from
    // 9600 is more often one step off than at the ends of the list, and the slow rates, whose
    // tries cost the most, come last.
    std::stable_sort(rest.begin(), rest.end(), [](qint32 a, qint32 b) {
        return Doublings(a, 9600) < Doublings(b, 9600) - 1e-9;
    });
    return rates << rest;
}

double GarbledRate(qint32 baud, int bytes, std::chrono::nanoseconds span)
{
    if (baud <= 0 || bytes <= 0) {
        return 0;
    }
    const double characterSeconds = double(ProbeBitsPerCharacter) / baud;
    // The last byte's own time on the line is not in the span between arrivals.
    const double seconds = std::max(bytes * characterSeconds,
                                    std::chrono::duration<double>(span).count() + characterSeconds);
    return ProbeUnknownAnswerBytes * ProbeBitsPerCharacter / seconds;
}

qint32 NextProbeRate(const QList<qint32>& untried, double garbledRate)
{
    if (untried.isEmpty()) {
        return 0;
    }
    const bool nearLikely =
        std::any_of(std::begin(LikelyRates), std::end(LikelyRates),
                    [garbledRate](qint32 rate) { return Doublings(garbledRate, rate) <= 0.5; });
    if (garbledRate <= 0 || nearLikely) {
        return untried.first();
    }
    // The first of equally near ones, as they come in the order of trying.
    return *std::min_element(untried.cbegin(), untried.cend(), [garbledRate](qint32 a, qint32 b) {
        return Doublings(a, garbledRate) < Doublings(b, garbledRate) - 1e-9;
    });
}

QList<qint32> PatientRates(qint32 chosen)
{
    QList<qint32> rates;
    for (qint32 rate : {chosen, 9600, 19200}) {
        if (rate > 0 && !rates.contains(rate)) {
            rates << rate;
        }
    }
    return rates;
}

void TProbeReading::Take(const QByteArray& bytes)
{
    for (const char byte : bytes) {
        if (Answer) {
            return;
        }
        if (byte == '\r') {
            const QByteArray line = TrimControls(Pending);
            Pending.clear();
            if (Cmd::SystemInfo.Fit(line) == TLineFit::Reply) {
                Answer = ModelOf(line);
            }
        } else if (!IsText(byte)) {
            // What came before it on this line is no reply either.
            Pending.clear();
            SawGarbled = true;
        } else if (Pending.size() < MaxPendingBytes) {
            Pending += byte;
        } else {
            Pending.clear();
        }
    }
}

TScannerProbe::TScannerProbe(std::chrono::milliseconds replyWait) : PatientWait(replyWait) {}

std::optional<TProbeFound> TScannerProbe::Find(const QStringList& ports, const QList<qint32>& rates,
                                               const QList<qint32>& patientRates)
{
    if (IsRunning) {
        return std::nullopt;
    }
    IsRunning = true;
    CancelAsked = false;
    TriedRates.clear();
    Failed.clear();
    struct TRunEnd {
        TScannerProbe& Probe;
        ~TRunEnd()
        {
            Probe.IsRunning = false;
            Probe.PatientTry = false;
        }
    } runEnd{*this};

    const int perPort = int(rates.size() + patientRates.size());
    const int attempts = int(ports.size()) * perPort;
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
            for (const bool patient : {false, true}) {
                QList<qint32> untried = patient ? patientRates : rates;
                double garbledRate = 0;
                while (!untried.isEmpty()) {
                    // The patient tries keep their order: garbled answers are what they wait past.
                    const qint32 baud =
                        patient ? untried.first() : NextProbeRate(untried, garbledRate);
                    untried.removeOne(baud);
                    if (CancelAsked) {
                        break;
                    }
                    ++attempt;
                    PatientTry = patient;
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
                    if (TriedRates.isEmpty() || TriedRates.last().Port != name) {
                        TriedRates << TProbeTried{name, {}};
                    }
                    if (!TriedRates.last().Rates.contains(baud)) {
                        TriedRates.last().Rates << baud;
                    }
                    const TTried tried = Ask(port, baud);
                    if (tried.Model) {
                        return TProbeFound{name, baud, *tried.Model};
                    }
                    garbledRate = tried.GarbledRate;
                }
            }
        } catch (const EComPortError& error) {
            Failed << TProbeFailure{name, error.Error(), ExceptionText(error)};
        }
        // The tries that a failed port did not make count as made.
        attempt = (i + 1) * perPort;
    }
    return std::nullopt;
}

void TScannerProbe::SetTryTime(TTryTime tryTime)
{
    TryTime() = tryTime ? tryTime : ProbeTime;
}

void TScannerProbe::Cancel()
{
    CancelAsked = true;
    if (WaitLoop) {
        WaitLoop->exit(WakeCode);
    }
}

TScannerProbe::TTried TScannerProbe::Ask(TComPort& port, qint32 baud)
{
    const TTried first = Try(port, baud);
    if (!first.Model || CancelAsked) {
        return {std::nullopt, first.GarbledRate};
    }
    // A late answer to a try at another rate would pass for this rate's: the second "SI" is sent
    // at this rate, after what came before was dropped.
    const TTried again = Try(port, baud);
    if (!again.Model || *again.Model != *first.Model) {
        return {std::nullopt, again.GarbledRate};
    }
    return first;
}

TScannerProbe::TTried TScannerProbe::Try(TComPort& port, qint32 baud)
{
    QEventLoop loop;
    TProbeReading reading;
    // When the bytes of the try came, for the rate that a garbled answer points to.
    QElapsedTimer clock;
    std::optional<std::chrono::nanoseconds> firstArrival;
    std::chrono::nanoseconds lastArrival{0};
    int received = 0;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setTimerType(Qt::PreciseTimer);
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&loop] { loop.exit(WakeCode); });
    QObject::connect(&port, &TComPort::RxChar, &loop, [&](int count) {
        const QByteArray bytes = port.Read(count);
        lastArrival = std::chrono::nanoseconds(clock.nsecsElapsed());
        if (!firstArrival) {
            firstArrival = lastArrival;
        }
        received += int(bytes.size());
        reading.Take(bytes);
        if (reading.Model()) {
            loop.exit(WakeCode);
        } else if (reading.Garbled() && !PatientTry) {
            // Garbled: the scanner is at another rate. Its garbled answer is waited out, so that
            // nothing of it reaches the next try, and the try ends. Read at a faster rate, its
            // bytes come as far apart as its own characters, and the scanner answered only once
            // it had heard the command's characters at its rate: the time to the first byte
            // bounds how long the line may be quiet within the answer.
            const auto ownCharacter =
                std::chrono::ceil<std::chrono::milliseconds>(*firstArrival / ProbeCommandBytes);
            quiet.start(std::max(ProbeQuietTime(baud), ownCharacter));
        }
    });

    // What came at the previous rate is no answer at this one.
    port.Purge();
    port.WriteStr(Cmd::SystemInfo.Command() + '\r');
    clock.start();

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(WakeCode); });
    // A device that goes away or stops taking data ends the try at once.
    QObject::connect(&port, &TComPort::Broken, &loop, [&loop] { loop.exit(WakeCode); });
    // A patient try drops garbled bytes and waits on: a slow scanner's late answers to earlier
    // tries may still be on their way before its answer to this one.
    deadline.start(PatientTry ? PatientWait : TryTime()(baud));
    WaitLoop = &loop;
    const int result = loop.exec();
    WaitLoop = nullptr;
    if (result != WakeCode) {
        CancelAsked = true;
        return {};
    }
    port.CheckFailure();
    if (!port.Connected()) {
        throw EComPortError(
            TComPort::ErrorText(port.Settings().Port, QSerialPort::ResourceError, {}),
            QSerialPort::ResourceError);
    }
    if (reading.Model() || !reading.Garbled()) {
        return {reading.Model(), 0};
    }
    return {std::nullopt, GarbledRate(baud, received, lastArrival - *firstArrival)};
}
