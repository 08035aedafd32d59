// quillfern-sim: a simulated BC780XLT on a pseudo-terminal. Prints the device to open, then
// serves until SIGINT or SIGTERM. Any serial program can talk to it.

#include "sim/SimScanner.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <utility>

namespace {

// "\r", "\n", "\\" and "\xHH" in a scripted reply, so that a shell argument can hold any byte.
std::optional<QByteArray> Unescape(const QByteArray& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // Steps from the backslash to the letter after it; a backslash at the very end has none,
        // so the whole text is refused.
        if (++i >= text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            // mid() returns fewer characters near the end, so "\x4" would still parse as 4; the
            // length test insists on two. For "\x41" i is 1 at the x, i + 2 is 3 and the size is
            // 4, so it passes and gives 65, the letter A.
            if (!ok || i + 2 >= text.size()) {
                return std::nullopt;
            }
            bytes += char(value);
            // Skips the two hex digits; the loop's own step then moves past the second one.
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return bytes;
}

// Waits up to ms milliseconds for one of the stop signals; true when one came.
bool Interrupted(const sigset_t& stopSignals, int ms)
{
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    const timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000};
    int signal = 0;
    do {
        // Returns the signal's number, or -1 with EAGAIN once the time is up. EINTR means that
        // some other signal's handler ran, which is neither a stop nor the end of the wait. The
        // signals must already be blocked, as main does first.
        signal = sigtimedwait(&stopSignals, nullptr, &wait);
    } while (signal < 0 && errno == EINTR);
    return signal >= 0;
}

// Returns the exit status for bad arguments, so that main can report and leave in one statement.
// Failures while running exit with 1 instead.
int Fail(const QString& message)
{
    std::fprintf(stderr, "quillfern-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

// Checks all arguments before the scanner is made, so a bad one ends the program with status 2 and
// no device name printed. After that it sets the scanner up, prints the name, runs the optional
// hang-up and replug on this thread, and waits for a stop signal. No Qt event loop runs.
int main(int argc, char* argv[])
{
    // Blocked before the simulator's thread starts, so that only sigwait below takes them. A
    // shell starts background jobs with SIGINT ignored, and an ignored signal never reaches
    // sigwait, so the default action comes back first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that starts them, so this has to come before anything
    // that may start one. A stop signal that arrives between two waits stays pending and ends the
    // next one at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfern-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated BC780XLT scanner on a pseudo-terminal. Prints the device to open, then "
        "serves until interrupted."));
    parser.addHelpOption();
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("Wait MS milliseconds before each reply."),
                                     QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("Pace the line at N baud, ten bits a byte; 0 sends at once."),
        QStringLiteral("N"), QStringLiteral("19200"));
    const QCommandLineOption silent(QStringLiteral("silent"),
                                    QStringLiteral("Hear every command, answer none."));
    const QCommandLineOption still(QStringLiteral("static"),
                                   QStringLiteral("Keep signal and display still."));
    const QCommandLineOption split(
        QStringLiteral("split"),
        QStringLiteral("Send each reply in pieces cut at these byte offsets, e.g. 3,10."),
        QStringLiteral("CUTS"));
    const QCommandLineOption splitPause(QStringLiteral("split-pause"),
                                        QStringLiteral("Pause MS milliseconds between pieces."),
                                        QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption reply(
        QStringLiteral("reply"),
        QStringLiteral("Answer COMMAND with exactly TEXT (\\r, \\n, \\\\ and \\xHH allowed; "
                       "empty: no answer). May be given more than once."),
        QStringLiteral("COMMAND=TEXT"));
    const QCommandLineOption hangUpAfter(
        QStringLiteral("hang-up-after"),
        QStringLiteral("Close the line after MS milliseconds, like an unplugged adapter."),
        QStringLiteral("MS"));
    const QCommandLineOption replugAfter(
        QStringLiteral("replug-after"),
        QStringLiteral("With --hang-up-after: plug a fresh line back in MS milliseconds after the "
                       "hang-up. Prints the line's stable path instead of the device, since "
                       "only that name survives."),
        QStringLiteral("MS"));
    const QCommandLineOption acceptBaud(
        QStringLiteral("accept-baud"),
        QStringLiteral("Answer only while the line is set to N baud, as a real scanner does, and "
                       "send line noise at any other rate; 0 answers at any rate."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption strayLineEvery(
        QStringLiteral("stray-line-every"),
        QStringLiteral("Send a garbage line ahead of every Nth reply."), QStringLiteral("N"),
        QStringLiteral("0"));
    const QCommandLineOption strayBytesEvery(
        QStringLiteral("stray-bytes-every"),
        QStringLiteral("Send a few random bytes, no carriage return, ahead of every Nth reply."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption hold(
        QStringLiteral("hold"), QStringLiteral("Send every reply to COMMAND MS milliseconds late."),
        QStringLiteral("COMMAND=MS"));
    const QCommandLineOption refuse(
        QStringLiteral("refuse"),
        QStringLiteral("Answer every command with TEXT (e.g. NG or ERR), to no effect."),
        QStringLiteral("TEXT"));
    const QCommandLineOption babble(
        QStringLiteral("babble"),
        QStringLiteral("Send N random bytes a second, no carriage return, unasked."),
        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({latency, baud, silent, still, split, splitPause, reply, hangUpAfter,
                       replugAfter, acceptBaud, strayLineEvery, strayBytesEvery, hold, refuse,
                       babble});
    // Prints the message and exits by itself for --help or an unknown option, so the code below
    // sees only options declared above.
    parser.process(app);

    // An option that was not given yields its default text, which is parsed like any other. Text
    // that is no number, is negative or overflows an int gives nullopt. Options without a default
    // would fail here when absent, so those are asked for only after isSet.
    const auto number = [&parser](const QCommandLineOption& option) -> std::optional<int> {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
    };
    const std::optional<int> latencyMs = number(latency);
    const std::optional<int> baudRate = number(baud);
    const std::optional<int> pauseMs = number(splitPause);
    const std::optional<int> acceptedRate = number(acceptBaud);
    const std::optional<int> strayLines = number(strayLineEvery);
    const std::optional<int> strayBytes = number(strayBytesEvery);
    const std::optional<int> babbleRate = number(babble);
    if (!latencyMs || !baudRate || !pauseMs || !acceptedRate || !strayLines || !strayBytes ||
        !babbleRate) {
        return Fail(QStringLiteral("--latency, --baud, --split-pause, --accept-baud, "
                                   "--stray-line-every, --stray-bytes-every and --babble take a "
                                   "number of 0 or more."));
    }
    QList<int> cuts;
    if (parser.isSet(split)) {
        // "3,10" gives 3 and 10, while "3,,10" is refused for its empty middle part. Order and
        // duplicates are not checked: Wire::SetSplit sorts the cuts, and Wire::Queue skips
        // repeated ones and those beyond a reply's end.
        for (const QString& cut : parser.value(split).split(QLatin1Char(','))) {
            bool ok = false;
            const int offset = cut.toInt(&ok);
            if (!ok || offset <= 0) {
                return Fail(QStringLiteral("--split takes byte offsets above 0, e.g. 3,10."));
            }
            cuts.append(offset);
        }
    }
    QList<std::pair<QByteArray, QByteArray>> replies;
    for (const QString& entry : parser.values(reply)) {
        // The first equals sign ends the command, so the text may hold more of them: "A=b=c"
        // answers A with "b=c". An entry without a sign, or with nothing before it, is refused.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const std::optional<QByteArray> text =
            equals > 0 ? Unescape(entry.mid(equals + 1).toLatin1()) : std::nullopt;
        // Tests whether there is a value, not whether it is empty: "A=" is valid and stores an
        // empty reply.
        if (!text) {
            return Fail(QStringLiteral("--reply takes COMMAND=TEXT, not \"%1\".").arg(entry));
        }
        replies.append({entry.left(equals).toLatin1(), *text});
    }
    std::optional<std::pair<QByteArray, int>> held;
    if (parser.isSet(hold)) {
        const QString entry = parser.value(hold);
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        bool ok = false;
        // Without an equals sign, indexOf gives -1 and mid(0) is the whole entry, so a bare "250"
        // parses as a number. The test of equals below is what refuses it.
        const int ms = entry.mid(equals + 1).toInt(&ok);
        if (equals <= 0 || !ok || ms < 0) {
            return Fail(QStringLiteral("--hold takes COMMAND=MS, not \"%1\".").arg(entry));
        }
        held = std::pair(entry.left(equals).toLatin1(), ms);
    }
    // Stays empty when the option is absent, which keeps "never" apart from 0, a hang-up straight
    // away.
    std::optional<int> hangUpMs;
    if (parser.isSet(hangUpAfter)) {
        hangUpMs = number(hangUpAfter);
        if (!hangUpMs) {
            return Fail(QStringLiteral("--hang-up-after takes a number of 0 or more."));
        }
    }
    std::optional<int> replugMs;
    if (parser.isSet(replugAfter)) {
        replugMs = number(replugAfter);
        // Relies on hangUpMs having been read above, since a replug has no meaning without a
        // hang-up before it.
        if (!replugMs || !hangUpMs) {
            return Fail(QStringLiteral("--replug-after takes a number of 0 or more, and "
                                       "--hang-up-after with it."));
        }
    }

    try {
        // Lives inside the try block so that each way out, early returns and exceptions included,
        // destroys it before the program ends.
        sim::SimScanner scanner;
        scanner.SetLatency(std::chrono::milliseconds(*latencyMs));
        scanner.SetBaudRate(*baudRate);
        scanner.SetSilent(parser.isSet(silent));
        // The option asks for stillness and the setter for liveliness, hence the negation.
        scanner.SetLive(!parser.isSet(still));
        scanner.SetSplit(cuts, std::chrono::milliseconds(*pauseMs));
        for (const auto& [command, text] : replies) {
            scanner.SetReply(command, text);
        }
        scanner.SetAcceptedRate(*acceptedRate);
        scanner.SetStrayLine(*strayLines);
        scanner.SetStrayBytes(*strayBytes);
        if (held) {
            scanner.SetHeldReply(held->first, std::chrono::milliseconds(held->second));
        }
        scanner.SetRefusal(parser.value(refuse).toLatin1());
        scanner.SetBabble(*babbleRate);
        // Printed only after all settings are made, so a program that opens the device on reading
        // this line meets the behaviour asked for. A replug opens a new pty whose device name may
        // differ, so the stable path is given then.
        std::printf("%s\n", qPrintable(replugMs ? scanner.StablePath() : scanner.PortName()));
        // Output to a pipe is buffered in blocks; without the flush a script waiting for the name
        // would not get it while the simulator runs.
        std::fflush(stdout);

        if (hangUpMs) {
            // Serves as both the delay and the stop check: a signal during the wait ends the
            // program normally, and a timeout goes on to the hang-up.
            if (Interrupted(stopSignals, *hangUpMs)) {
                return 0;
            }
            scanner.HangUp();
            // Status messages go to stderr, so stdout carries nothing but the name.
            std::fprintf(stderr, "quillfern-sim: line closed\n");
        }
        if (replugMs) {
            // This delay starts after the hang-up has been made, not at program start: with 1000
            // and 500 the line returns about 1500 ms after the first wait began.
            if (Interrupted(stopSignals, *replugMs)) {
                return 0;
            }
            scanner.Replug();
            // Names the new device, read after the replug because Wire::OpenLine sets the port
            // name anew.
            std::fprintf(stderr, "quillfern-sim: line back on %s\n",
                         qPrintable(scanner.PortName()));
        }
        int signal = 0;
        // Blocks without a time limit and takes a signal that is already pending at once. Which of
        // the two it was makes no difference.
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillfern-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
