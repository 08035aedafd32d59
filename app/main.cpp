// quillfern: the program entry. "--help", "--version" and "--list-audio-inputs" answer before
// any window exists, so that they work without a display; "--trace" logs the serial line's
// traffic to standard error; "--connect" connects with the remembered settings without the Setup
// dialog; "--rig-server" and "--rig-allow-tuning" set up the network rig server, and
// "--record-from DEVICE" records from that input, for this run; every other argument is ignored.

#include "scanner/LineTrace.h"
#include "station/RigSettings.h"
#include "ui/main/MainUnit.h"
#include "ui/main/RigServerBox.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QIcon>
#include <QMediaDevices>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char HelpText[] =
    "Usage: quillfern [--help | --version | --list-audio-inputs] [--trace] [--connect] "
    "[--rig-server [ADDR:]PORT] [--rig-allow-tuning] [--record-from DEVICE]\n"
    "Quillfern shows and controls a BC780XLT radio scanner over its serial line.\n"
    "\n"
    "Options:\n"
    "  --help                Show this help and exit.\n"
    "  --version             Show the version and exit.\n"
    "  --list-audio-inputs   List the desktop's audio inputs, an id and a description on\n"
    "                        each line, and exit.\n"
    "  --trace               Log what goes over the serial line to standard error.\n"
    "  --connect             Connect with the settings of the last connection in which the\n"
    "                        scanner answered, without the Setup dialog. Without such\n"
    "                        settings, or when the scanner does not answer, Setup comes as\n"
    "                        on any start.\n"
    "  --rig-server [ADDR:]PORT\n"
    "                        For this run, serve Hamlib's network rig protocol (model 2,\n"
    "                        \"NET rigctl\") on PORT of the loopback addresses, or of ADDR\n"
    "                        (0.0.0.0 for every address: the protocol has no password).\n"
    "  --rig-allow-tuning    For this run, let those programs tune the scanner.\n"
    "  --record-from DEVICE  Record each hit from this audio input (its id or its\n"
    "                        description) for this run.\n";

const char RigServerUsage[] =
    "quillfern: --rig-server needs [ADDR:]PORT, such as 4532 or 127.0.0.1:4532\n";

// What the rig options ask of this run. No Endpoint with Valid still true means that
// "--rig-server" was not given; Valid false makes main stop before any window.
struct TRigRun {
    bool Valid = true;
    std::optional<TRigEndpoint> Endpoint;
    bool AllowTuning = false;
};

// Goes through the arguments on its own, apart from ReadCommandLine, and stops at "--" as that
// does. When "--rig-server" comes twice, the last value is the Endpoint.
TRigRun RigRunArguments(int argc, char* argv[])
{
    TRigRun run;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--rig-allow-tuning") == 0) {
            run.AllowTuning = true;
        } else if (std::strcmp(argv[i], "--rig-server") == 0) {
            // The next argument is the value and is stepped over, so it is not read as an option
            // here. With nothing after it the Endpoint is empty, which the line below counts as an
            // error.
            run.Endpoint =
                i + 1 < argc ? ParseRigEndpoint(QString::fromLocal8Bit(argv[++i])) : std::nullopt;
            // Once false, Valid stays false: a good value after a bad one does not make up for it.
            run.Valid = run.Valid && run.Endpoint.has_value();
        } else if (std::strncmp(argv[i], "--rig-server=", 13) == 0) {
            // 13 is the length of "--rig-server=", so "--rig-server=4532" leaves "4532" to parse.
            run.Endpoint = ParseRigEndpoint(QString::fromLocal8Bit(argv[i] + 13));
            run.Valid = run.Valid && run.Endpoint.has_value();
        }
    }
    return run;
}

bool TraceAsked(int argc, char* argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            return true;
        }
    }
    return false;
}

const char VersionText[] = "quillfern " QUILLFERN_VERSION "\n";

const char RecordFromText[] = "quillfern: --record-from needs an audio input: its id or its "
                              "description, as --list-audio-inputs prints them.\n";

// What main does with the arguments, in the order it looks: Answer, then Error, then ListInputs.
// The pointers refer to constant texts or into argv, so nothing here is to be freed.
struct TCommandLine {
    const char* Answer = nullptr; // to print and exit with 0
    const char* Error = nullptr;  // to print and exit with 2
    bool ListInputs = false;
    // Null without "--record-from"; never an empty text, which ReadCommandLine reports as an
    // error.
    const char* RecordFrom = nullptr;
    bool ConnectAtOnce = false;
};

// The first "--help", "--version" or "--list-audio-inputs" before a "--" answers; otherwise
// the window starts.
TCommandLine ReadCommandLine(int argc, char* argv[])
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            line.Answer = HelpText;
            return line;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            line.Answer = VersionText;
            return line;
        }
        if (std::strcmp(argv[i], "--list-audio-inputs") == 0) {
            line.ListInputs = true;
            return line;
        }
        if (std::strcmp(argv[i], "--connect") == 0) {
            // No return here: the scan goes on, so that "--connect --help" still prints the help.
            line.ConnectAtOnce = true;
        }
        if (std::strcmp(argv[i], "--record-from") == 0) {
            // The count is tested first, so that argv[i + 1] is read only when it is an argument.
            // The error returns at once, before a later "--help" is seen.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                line.Error = RecordFromText;
                return line;
            }
            // Stepping over the value keeps an input whose name looks like an option from being
            // taken for one in this loop.
            line.RecordFrom = argv[++i];
        }
    }
    return line;
}

int ListAudioInputs(int argc, char* argv[])
{
    // Qt Multimedia wants an application object, and the core one needs no display.
    QCoreApplication app(argc, argv);
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty()) {
        std::fputs("quillfern: the desktop offers no audio input.\n", stderr);
        return 1;
    }
    for (const QAudioDevice& input : inputs) {
        // The id goes out byte for byte, and a tab divides it from the description.
        std::printf("%s\t%s\n", input.id().constData(), input.description().toUtf8().constData());
    }
    return 0;
}

} // namespace

// Exit codes: 0 for an answer, 2 for wrong arguments, 1 when there is no input to list, else what
// RunMainForm returns.
int main(int argc, char* argv[])
{
    const TCommandLine line = ReadCommandLine(argc, argv);
    if (line.Answer) {
        std::fputs(line.Answer, stdout);
        return 0;
    }
    if (line.Error) {
        std::fputs(line.Error, stderr);
        return 2;
    }
    const TRigRun rigRun = RigRunArguments(argc, argv);
    if (!rigRun.Valid) {
        std::fputs(RigServerUsage, stderr);
        return 2;
    }
    if (line.ListInputs) {
        return ListAudioInputs(argc, argv);
    }
    // Turned on before the main form exists, so that the log can cover the line from its first
    // use.
    if (TraceAsked(argc, argv)) {
        TraceToLog();
    }

    QApplication app(argc, argv);
    // The icon lives in the window library's resources, which a static library registers only
    // when asked.
    Q_INIT_RESOURCE(resources);
    // The desktop entry's name, which Wayland desktops match to the running window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillfern.Quillfern"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/quillfern-48.png"));
    icon.addFile(QStringLiteral(":/quillfern-256.png"));
    QApplication::setWindowIcon(icon);
    // Made after the QApplication, which widgets need, and so destroyed before it.
    TMainForm MainForm;
    MainForm.ConnectAtOnce = line.ConnectAtOnce;
    MainForm.RigServerBox->SetRunChoice(rigRun.Endpoint, rigRun.AllowTuning);
    // Arguments come in the locale's 8-bit encoding. Without "--record-from" the form gets an
    // empty string.
    MainForm.StartRecording(line.RecordFrom ? QString::fromLocal8Bit(line.RecordFrom) : QString());
    return RunMainForm(MainForm);
}
