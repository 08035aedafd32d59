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
            if (!ok || i + 2 >= text.size()) {
                return std::nullopt;
            }
            bytes += char(value);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return bytes;
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "quillfern-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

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
    parser.addOptions({latency, baud, silent, still, split, splitPause, reply, hangUpAfter});
    parser.process(app);

    const auto number = [&parser](const QCommandLineOption& option) -> std::optional<int> {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
    };
    const std::optional<int> latencyMs = number(latency);
    const std::optional<int> baudRate = number(baud);
    const std::optional<int> pauseMs = number(splitPause);
    if (!latencyMs || !baudRate || !pauseMs) {
        return Fail(QStringLiteral("--latency, --baud and --split-pause take a number of 0 or "
                                   "more."));
    }
    QList<int> cuts;
    if (parser.isSet(split)) {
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
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const std::optional<QByteArray> text =
            equals > 0 ? Unescape(entry.mid(equals + 1).toLatin1()) : std::nullopt;
        if (!text) {
            return Fail(QStringLiteral("--reply takes COMMAND=TEXT, not \"%1\".").arg(entry));
        }
        replies.append({entry.left(equals).toLatin1(), *text});
    }
    std::optional<int> hangUpMs;
    if (parser.isSet(hangUpAfter)) {
        hangUpMs = number(hangUpAfter);
        if (!hangUpMs) {
            return Fail(QStringLiteral("--hang-up-after takes a number of 0 or more."));
        }
    }

    try {
        sim::SimScanner scanner;
        scanner.SetLatency(std::chrono::milliseconds(*latencyMs));
        scanner.SetBaudRate(*baudRate);
        scanner.SetSilent(parser.isSet(silent));
        scanner.SetLive(!parser.isSet(still));
        scanner.SetSplit(cuts, std::chrono::milliseconds(*pauseMs));
        for (const auto& [command, text] : replies) {
            scanner.SetReply(command, text);
        }
        std::printf("%s\n", qPrintable(scanner.PortName()));
        std::fflush(stdout);

        if (hangUpMs) {
            const timespec wait{time_t(*hangUpMs / 1000), long(*hangUpMs % 1000) * 1000000};
            int signal = 0;
            do {
                signal = sigtimedwait(&stopSignals, nullptr, &wait);
            } while (signal < 0 && errno == EINTR);
            if (signal < 0) {
                scanner.HangUp();
                std::fprintf(stderr, "quillfern-sim: line closed\n");
            } else {
                return 0;
            }
        }
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillfern-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
