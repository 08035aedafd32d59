#pragma once

// TScannerProbe: looks for the scanner on a list of ports at a list of rates. On each port it
// sends "SI" at each rate in turn, quickly: a try waits only as long as the command and a full
// "SI" reply take on the line at its rate, plus the scanner's time to answer (ProbeTime), and ends
// as soon as what came is garbled, which is what a scanner set to another rate sends back. How
// long the garbled answer lasted tells roughly at which rate the scanner speaks, and a rate far
// from the likely ones that it points to is tried next. When that finds nothing, the likeliest
// rates are tried once more with the link's own reply wait, for a scanner that answers slowly. A
// reply counts only for the rate it was sent at: input is dropped before every try, and a rate that
// answered is asked again before it is named. The probe never sends anything else, holds DTR and
// RTS off as the scanner's cable expects, and leaves every port it tried closed.
//
//     -> "SI\r"                       at 9600 baud on /dev/ttyUSB0
//     <- "\xf3\x9e\xfe"               garbled: the scanner is set to another rate
//     -> "SI\r"                       at 19200 baud
//     <- "SI BC780XLT,105,200\r"
//     -> "SI\r"                       at 19200 baud, to be sure
//     <- "SI BC780XLT,105,200\r"      found: BC780XLT on /dev/ttyUSB0 at 19200 baud
//
// Every wait runs the event loop, as the link's waits do: the window stays live, and Cancel ends
// the search at once.

#include "scanner/BC780XLTUnit.h"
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
// What the scanner answers to a command it cannot make out, as "SI" sent at another rate is:
// "ERR" and its carriage return.
inline constexpr int ProbeUnknownAnswerBytes = 4;
// The scanner's own time to answer, and the adapter's latency.
inline constexpr std::chrono::milliseconds ProbeAnswerMargin{300};
// After garbled bytes, a quick try ends once the line has been quiet for a character's time at
// its rate (bytes come no closer than that) and the margin, or for one of the scanner's own
// characters when that is longer: the garbled answer is over, and nothing of it is left to spill
// into the next try.
inline constexpr int ProbeQuietCharacters = 1;
inline constexpr std::chrono::milliseconds ProbeQuietMargin{5};

// How long one quick try waits at this rate:
//   (ProbeCommandBytes + ProbeReplyBytes) * ProbeBitsPerCharacter / baud + ProbeAnswerMargin,
// rounded up: 337 ms at 9600 baud, 1467 ms at 300, against the link's 2500 ms reply wait.
std::chrono::milliseconds ProbeTime(qint32 baud);
// How long the line must stay quiet after garbled bytes at this rate: 7 ms at 9600 baud.
std::chrono::milliseconds ProbeQuietTime(qint32 baud);

// The offered rates in the order of trying: the scanner's most likely ones first (9600, as it
// leaves the factory, then 19200 and 4800), then the others, nearest 9600 first.
QList<qint32> ProbeRates(const QList<qint32>& offered);
// The rates that are tried once more with the link's reply wait: the one chosen (the rate that
// connecting would use), the factory's 9600, and 19200.
QList<qint32> PatientRates(qint32 chosen);

// The rate that a garbled answer points to. The scanner's answer to a command it could not make
// out lasts as long on the line at whatever rate it is read: read at baud, it came as this many
// bytes, the first and the last this far apart (bytes come no closer than a character's time at
// baud, and an adapter may hand several over at once). About right to a doubling.
double GarbledRate(qint32 baud, int bytes, std::chrono::nanoseconds span);
// Which of the rates not yet tried (in the order of trying) to try next, after a garbled answer
// that pointed to this rate (0: none came). A rate far from the likely ones is tried next, the
// nearest untried one to it first; near them, the order stands, since the likely rates lie a
// doubling apart and the garbled answer is no surer than that.
qint32 NextProbeRate(const QList<qint32>& untried, double garbledRate);

// What came in answer to one "SI", taken as it arrives: the answer, lines that are no answer
// (passed over), and garbled bytes, which no line of the scanner's ASCII text holds.
class TProbeReading {
public:
    void Take(const QByteArray& bytes);
    // The model as the scanner named it (the first item of its "SI" reply), once a line that
    // begins with "SI " has come.
    const std::optional<QByteArray>& Model() const { return Answer; }
    // Whether garbled bytes came: the line is not at the scanner's rate, unless an answer follows.
    bool Garbled() const { return SawGarbled; }

private:
    QByteArray Pending;
    std::optional<QByteArray> Answer;
    bool SawGarbled = false;
};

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

// The rates at which "SI" went out on a port, in the order of their first try.
struct TProbeTried {
    QString Port;
    QList<qint32> Rates;
};

class TScannerProbe {
public:
    // Before each try: the port, the rate, and the try's number among all (from 1).
    using TProgressEvent =
        std::function<void(const QString& port, qint32 baud, int attempt, int attempts)>;

    // How long a quick try at a rate waits for the answer.
    using TTryTime = std::chrono::milliseconds (*)(qint32 baud);

    // The patient tries wait replyWait for an answer, as the link does.
    explicit TScannerProbe(std::chrono::milliseconds replyWait = ReplyTimeoutDefault);
    TScannerProbe(const TScannerProbe&) = delete;
    TScannerProbe& operator=(const TScannerProbe&) = delete;

    // Test seam: the quick try time of every search from now on, so that a test of a scanner
    // that never answers need not wait out the real windows; nullptr gives back ProbeTime.
    static void SetTryTime(TTryTime tryTime);

    // Tries the ports in order: each quickly at the rates in order, then, when none answered
    // there, patiently at the patient rates in order. Nothing when no port answered, or when the
    // search was cancelled. Tried() tells where "SI" went out, Failures() which ports could not
    // be tried or failed.
    std::optional<TProbeFound> Find(const QStringList& ports, const QList<qint32>& rates,
                                    const QList<qint32>& patientRates = {});
    // Ends a running search at once; it returns nothing.
    void Cancel();

    bool Running() const { return IsRunning; }
    bool Cancelled() const { return CancelAsked; }
    // Whether the try under way waits the link's reply wait.
    bool Patient() const { return PatientTry; }
    std::chrono::milliseconds ReplyWait() const { return PatientWait; }
    const QList<TProbeTried>& Tried() const { return TriedRates; }
    const QList<TProbeFailure>& Failures() const { return Failed; }

    TProgressEvent OnProgress;

private:
    // What one try, or the two of an answering rate, found.
    struct TTried {
        std::optional<QByteArray> Model;
        // The rate that the garbled answer pointed to; 0 when none came.
        double GarbledRate = 0;
    };

    // The model that answered "SI" at this rate twice, the same both times.
    TTried Ask(TComPort& port, qint32 baud);
    // One try on an open port: "SI", and the model when an answer came.
    TTried Try(TComPort& port, qint32 baud);

    const std::chrono::milliseconds PatientWait;
    bool IsRunning = false;
    bool CancelAsked = false;
    bool PatientTry = false;
    QEventLoop* WaitLoop = nullptr;
    QList<TProbeTried> TriedRates;
    QList<TProbeFailure> Failed;
};
