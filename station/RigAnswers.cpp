// TRigServer's answers: each request of the protocol answered from the latest reading, from what
// the link knows of the scanner, or by one tuning exchange.

#include "scanner/BC780XLTData.h"
#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "station/RigReceiver.h"
#include "station/RigServer.h"
#include "station/RigSession.h"
#include "station/ScannerPoll.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

// A finished answer: the null second member says that no exchange is being waited for.
TRigServer::TOutcome Code(int code)
{
    return {TRigReply{code, {}}, nullptr};
}

TRigServer::TOutcome Values(const QList<QByteArray>& values)
{
    return {TRigReply{RigCode::Ok, values}, nullptr};
}

// Compares exactly, case included; a missing argument arrives as an empty array and matches none
// of the choices used here.
bool IsOneOf(const QByteArray& value, std::initializer_list<const char*> choices)
{
    for (const char* choice : choices) {
        if (value == choice) {
            return true;
        }
    }
    return false;
}

} // namespace

// The outcome takes one of three forms: a reply at once, nothing yet while the session waits for a
// reading, or an exchange that will deliver the reply later. readingCame lets the latest reading
// count as fresh whatever its age.
TRigServer::TOutcome TRigServer::Answer(TRigSession* session, const TRigRequest& request,
                                        bool readingCame)
{
    // Must come first: the switch below, FromReading and Tune all follow this pointer without
    // testing it again.
    if (!request.Command) {
        return Code(RigCode::NotAvailable);
    }
    if (!request.Complete) {
        return Code(RigCode::InvalidParameter);
    }
    const QByteArray first = request.Arguments.value(0);
    switch (request.Command->Action) {
    case TRigAction::ChkVfo:
        return Values({"0"});
    case TRigAction::DumpState:
        return Values({DumpState(Version)});
    case TRigAction::GetPowerstat:
        return Values({"1"});
    case TRigAction::Quit:
        return Code(RigCode::Ok);
    case TRigAction::GetVfo:
        return Values({"VFOA"});
    case TRigAction::SetVfo:
        // Nothing is switched. The receiver's own VFO is accepted, another known name is refused
        // as not available, and an unknown one is an invalid parameter; the levels and the VFO
        // information below make the same distinction.
        return Code(IsReceiverVfo(first) ? RigCode::Ok
                    : IsVfoName(first)   ? RigCode::NotAvailable
                                         : RigCode::InvalidParameter);
    case TRigAction::GetPtt:
        // It cannot transmit.
        return Values({"0"});
    case TRigAction::SetPtt:
        return Code(first == "0"                      ? RigCode::Ok
                    : IsOneOf(first, {"1", "2", "3"}) ? RigCode::NotAvailable
                                                      : RigCode::InvalidParameter);
    case TRigAction::GetSplitVfo:
        return Values({"0", "VFOA"});
    case TRigAction::SetSplitVfo: {
        const QByteArray vfo = request.Arguments.value(1);
        // The VFO name is checked even when split is being turned off, so "0" with an unknown name
        // is still invalid.
        if (!IsVfoName(vfo) || !IsOneOf(first, {"0", "1"})) {
            return Code(RigCode::InvalidParameter);
        }
        return Code(first == "0" ? RigCode::Ok : RigCode::NotAvailable);
    }
    case TRigAction::GetInfo: {
        const TBC780XLT* link = Poll->Link();
        if (!link) {
            return Code(RigCode::IoError);
        }
        // A link without a model name is reported as a time-out, which a client can tell from the
        // I/O error of a missing link.
        if (link->Model().ModelName.isEmpty()) {
            return Code(RigCode::TimedOut);
        }
        return Values({InfoText(link->Model())});
    }
    case TRigAction::GetLevel:
        if (!IsOneOf(first, {"RAWSTR", "STRENGTH"})) {
            return Code(IsLevelName(first) ? RigCode::NotAvailable : RigCode::InvalidParameter);
        }
        return FromReading(session, request, readingCame);
    case TRigAction::GetVfoInfo:
        if (!IsReceiverVfo(first)) {
            return Code(IsVfoName(first) ? RigCode::NotAvailable : RigCode::InvalidParameter);
        }
        return FromReading(session, request, readingCame);
    case TRigAction::GetFreq:
    case TRigAction::GetMode:
    case TRigAction::GetDcd:
    case TRigAction::GetMem:
    case TRigAction::GetRigInfo:
        return FromReading(session, request, readingCame);
    case TRigAction::SetFreq:
    case TRigAction::SetMem:
        return Tune(session, request);
    case TRigAction::NotAvailable:
        // Leaves the switch for the refusal below. There is no default, so a compiler can warn of
        // an action without a case.
        break;
    }
    return Code(RigCode::NotAvailable);
}

// Answers from the latest reading if it still holds, otherwise parks the session until another
// comes. A missing link is reported before either, since waiting would not help.
TRigServer::TOutcome TRigServer::FromReading(TRigSession* session, const TRigRequest& request,
                                             bool readingCame)
{
    if (!Poll->Link()) {
        return Code(RigCode::IoError);
    }
    const TRigAction action = request.Command->Action;
    // After an accepted "F" the frequency is known before any tick has read it.
    if (action == TRigAction::GetFreq && TunedHz) {
        // Only the frequency is answered this way; mode, level and the rest wait for a new reading
        // while Tuned is set.
        return Values({QByteArray::number(*TunedHz)});
    }
    const std::optional<TPollReading>& latest = Poll->Latest();
    // A failure that stopped the poll stays the scanner's state: no tick comes to change it.
    const bool stopped =
        latest && latest->Outcome == TPollReading::TOutcome::PortFailed && !Poll->Running();
    // With an interval of 250 ms, a reading that ended 200 ms ago answers at once and one of 300
    // ms ago does not. After a tune no reading passes, not even one that just came, as long as
    // Tuned is set: it may describe what was heard before.
    const bool fresh = latest && !Tuned &&
                       (readingCame || stopped ||
                        TPollClock::SteadyMs() - latest->EndedMs <= Poll->Interval().count());
    if (!fresh) {
        // The poll runs while the server has clients: its next tick answers.
        WaitingForReading.insert(session);
        return {};
    }
    const TPollReading& reading = *latest;
    // Both failures are dealt with before anything is decoded, so the cases below work only on a
    // reading that has content.
    if (reading.Outcome == TPollReading::TOutcome::Silent) {
        return Code(RigCode::TimedOut);
    }
    if (reading.Outcome == TPollReading::TOutcome::PortFailed) {
        return Code(RigCode::IoError);
    }
    // Either can be empty although the scanner answered; each case that needs one tests it before
    // dereferencing it.
    const std::optional<qint64> hz = FrequencyOf(reading);
    const std::optional<TRigMode> mode = ModeOf(reading.Lcd);
    switch (action) {
    case TRigAction::GetFreq:
        if (!hz) {
            return Code(RigCode::TimedOut);
        }
        return Values({QByteArray::number(*hz)});
    case TRigAction::GetMode:
        if (!mode) {
            return Code(RigCode::TimedOut);
        }
        return Values({mode->Name, QByteArray::number(mode->Passband)});
    case TRigAction::GetLevel:
        // Answer let only RAWSTR and STRENGTH through, so whatever is not RAWSTR is converted as
        // STRENGTH.
        return Values({QByteArray::number(request.Arguments.value(0) == "RAWSTR"
                                              ? reading.Signal.Level
                                              : StrengthOf(reading.Signal.Level))});
    case TRigAction::GetDcd:
        return Values({QByteArray(reading.Squelched ? "0" : "1")});
    case TRigAction::GetMem: {
        const std::optional<int> channel = ChannelOf(reading.Lcd);
        if (!channel) {
            return Code(RigCode::NotAvailable);
        }
        return Values({QByteArray::number(*channel)});
    }
    case TRigAction::GetVfoInfo:
        if (!hz || !mode) {
            return Code(RigCode::TimedOut);
        }
        return Values(
            {QByteArray::number(*hz), mode->Name, QByteArray::number(mode->Passband), "0", "0"});
    case TRigAction::GetRigInfo:
        if (!hz || !mode) {
            return Code(RigCode::TimedOut);
        }
        return Values({RigInfoBlock(*hz, *mode, Poll->Link()->Model(), Version)});
    default:
        return Code(RigCode::NotAvailable);
    }
}

// Checks the argument and the link first, so a refused request never reaches the scanner. An
// accepted one joins or starts an exchange and gets its reply from RunExchange.
TRigServer::TOutcome TRigServer::Tune(TRigSession* session, const TRigRequest& request)
{
    // Comes before the argument checks: with tuning off, even a malformed argument is answered as
    // rejected.
    if (!Tuning) {
        return Code(RigCode::Rejected);
    }
    const QByteArray argument = request.Arguments.value(0);
    const bool frequency = request.Command->Action == TRigAction::SetFreq;
    quint32 value = 0;
    if (frequency) {
        // Hz as an integer or with a fraction, "162550000.000000"; sent in steps of 100 Hz.
        bool ok = false;
        const double hz = argument.toDouble(&ok);
        // 162550049 becomes 1625500 steps, so the client later reads back 162550000. The range is
        // tested on the rounded value, the one that is sent.
        const double steps = ok ? std::round(hz / 100.0) : 0;
        if (!ok || !std::isfinite(hz) || !InReceiveRange(steps * 100.0)) {
            return Code(RigCode::InvalidParameter);
        }
        // Converted only after the tests above, because casting a double that does not fit the
        // integer type is undefined.
        value = quint32(steps);
    } else {
        bool ok = false;
        const int channel = argument.toInt(&ok);
        if (!ok || channel < 1 || channel > ChannelCount) {
            return Code(RigCode::InvalidParameter);
        }
        value = quint32(channel);
    }
    TBC780XLT* link = Poll->Link();
    if (!link) {
        return Code(RigCode::IoError);
    }
    // Built from the parsed value, so "162550000" and "162550000.000000" both give "F1625500" and
    // share one exchange.
    const QByteArray command = (frequency ? "F" : "E") + QByteArray::number(value);
    // The first request for a command creates an empty entry here and fills it below. Another
    // client asking the same before the exchange ends only joins the waiters, and the scanner is
    // tuned once.
    std::shared_ptr<TRigExchange>& exchange = Exchanges[command];
    if (!exchange) {
        exchange = std::make_shared<TRigExchange>();
        exchange->Command = command;
        // Posted: the exchange waits for the scanner, and this client is in the middle of
        // reading its line.
        QTimer::singleShot(0, this, [this, exchange, frequency, value] {
            // Asked for again, since the link may have gone since the request; RunExchange then
            // gives the waiters an I/O error. The lambda holds its own shared pointer, so the
            // exchange outlives its map entry.
            TBC780XLT* now = Poll->Link();
            if (!now) {
                RunExchange(exchange, frequency, value);
                return;
            }
            // Behind whatever the link is doing, like every other job.
            now->RunWhenIdle([server = QPointer<TRigServer>(this), exchange, frequency, value] {
                // The job may sit in the link's queue longer than the server lives; the QPointer
                // is null by then.
                if (server) {
                    server->RunExchange(exchange, frequency, value);
                }
            });
        });
    }
    exchange->Waiters.append(session);
    return {std::nullopt, exchange};
}

void TRigServer::RunExchange(const std::shared_ptr<TRigExchange>& exchange, bool frequency,
                             quint32 value)
{
    // Stands as the answer when there is no link.
    int code = RigCode::IoError;
    TBC780XLT* link = Poll->Link();
    // Every client that asked has stopped waiting: the scanner hears nothing.
    if (exchange->Waiters.isEmpty()) {
        Exchanges.erase(exchange->Command);
        return;
    }
    if (link) {
        exchange->Started = true;
        try {
            // Clients count channels from 1 and ChannelNumberText is given one less: "E5" passes
            // 4.
            const bool taken = frequency ? link->TuneToFrequency(value)
                                         : link->TuneToChannel(ChannelNumberText(int(value) - 1));
            code = taken ? RigCode::Ok : RigCode::Rejected;
            if (taken) {
                // Makes the readings so far stale. A tuned channel also clears TunedHz, because
                // its frequency is not known until it is read.
                Tuned = true;
                TunedHz = frequency ? std::optional<qint64>(qint64(value) * 100) : std::nullopt;
            }
        } catch (const EComPortError&) {
            // Caught apart from the general case, so a failing port is not reported as a refusal.
            // Either way the waiters below still get their answer.
            code = RigCode::IoError;
        } catch (const std::exception&) {
            code = RigCode::Rejected;
        }
    }
    // Removed before delivering, so that a client repeating the command on its reply starts a new
    // exchange instead of joining this finished one.
    Exchanges.erase(exchange->Command);
    // Those still waiting after the scanner's answer; a client that left has left the list.
    const QList<TRigSession*> waiters = exchange->Waiters;
    // Walks a copy: a session that leaves during a delivery changes the exchange's list, not this
    // one.
    for (TRigSession* session : waiters) {
        session->Deliver({code, {}});
    }
}

void TRigServer::LeaveExchange(TRigSession* session, const std::shared_ptr<TRigExchange>& exchange)
{
    // The exchange itself stays queued. If nobody is left when its turn comes, RunExchange drops
    // it; one already started runs to its end.
    exchange->Waiters.removeAll(session);
}
