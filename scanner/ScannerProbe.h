#pragma once

// TScannerProbe: looks for the scanner on a list of ports at a list of rates. On each port, in
// order, it tries each rate, in order: it sends "SI" and takes the first port and rate whose
// answer begins with "SI ". It never sends anything else, holds DTR and RTS off as the scanner's
// cable expects, and leaves every port it tried closed.
//
//     -> "SI\r"                       at 9600 baud on /dev/ttyUSB0
//     <- (line noise, no line)        the scanner is set to another rate
//     -> "SI\r"                       at 19200 baud
//     <- "SI BC780XLT,105,200\r"      found: BC780XLT on /dev/ttyUSB0 at 19200 baud
//
// Each try waits only as long as the command and a full "SI" reply take on the line at its rate,
// plus the scanner's time to answer (ProbeTime), with the event loop running as in the link's
// waits: the window stays live, and Cancel ends the search at once.

#include "scanner/ComPort.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QEventLoop;

// "SI" and its carriage return.
inline constexpr int ProbeCommandBytes = 3;
// "SI BC780XLT,105,200" and its carriage return take 20; room for longer figures.
inline constexpr int ProbeReplyBytes = 32;
// A start bit, eight data bits and a stop bit.
inline constexpr int ProbeBitsPerCharacter = 10;
// The scanner's own time to answer, and the adapter's latency.
inline constexpr std::chrono::milliseconds ProbeAnswerMargin{300};

// How long one try waits at this rate:
//   (ProbeCommandBytes + ProbeReplyBytes) * ProbeBitsPerCharacter / baud + ProbeAnswerMargin,
// rounded up: 337 ms at 9600 baud, 1467 ms at 300, against the link's 2500 ms reply wait.
std::chrono::milliseconds ProbeTime(qint32 baud);

// The offered rates in the order of trying: the scanner's most likely ones first (9600, as it
// leaves the factory, then 19200 and 4800), then the others in their order.
QList<qint32> ProbeRates(const QList<qint32>& offered);

struct TProbeFound {
    QString Port;
    qint32 BaudRate = 0;
    // The model as the scanner named it: the first item of its "SI" reply.
    QByteArray Model;
};

// A port that could not be opened or failed while it was tried.
struct TProbeFailure {
    QString Port;
    QSerialPort::SerialPortError Error = QSerialPort::UnknownError;
    QString Text;
};

class TScannerProbe {
public:
    // Before each try: the port, the rate, and the try's number among all (from 1).
    using TProgressEvent =
        std::function<void(const QString& port, qint32 baud, int attempt, int attempts)>;

    // How long a try at a rate waits for the answer.
    using TTryTime = std::chrono::milliseconds (*)(qint32 baud);

    TScannerProbe() = default;
    TScannerProbe(const TScannerProbe&) = delete;
    TScannerProbe& operator=(const TScannerProbe&) = delete;

    // Test seam: the try time of every search from now on, so that a test of a scanner that
    // never answers need not wait out the real windows; nullptr gives back ProbeTime.
    static void SetTryTime(TTryTime tryTime);

    // Tries the ports in order, each at the rates in order. Nothing when no port answered, or
    // when the search was cancelled. Failures() tells which ports could not be tried.
    std::optional<TProbeFound> Find(const QStringList& ports, const QList<qint32>& rates);
    // Ends a running search at once; it returns nothing.
    void Cancel();

    bool Running() const { return IsRunning; }
    bool Cancelled() const { return CancelAsked; }
    const QList<TProbeFailure>& Failures() const { return Failed; }

    TProgressEvent OnProgress;

private:
    // One try on an open port: "SI", and the model when an answer came.
    std::optional<QByteArray> Try(TComPort& port, qint32 baud);

    bool IsRunning = false;
    bool CancelAsked = false;
    QEventLoop* WaitLoop = nullptr;
    QList<TProbeFailure> Failed;
};
