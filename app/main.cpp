// quillfern: the program entry. "--help" and "--version" answer before any window exists, so
// that they work without a display; "--rig-server" and "--rig-allow-tuning" set up the network
// rig server for this run; every other argument is ignored.

#include "station/RigSettings.h"
#include "ui/main/MainUnit.h"
#include "ui/main/RigServerBox.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char HelpText[] =
    "Usage: quillfern [--help | --version] [--rig-server [ADDR:]PORT] [--rig-allow-tuning]\n"
    "Quillfern shows and controls a BC780XLT radio scanner over its serial line.\n"
    "\n"
    "Options:\n"
    "  --help              Show this help and exit.\n"
    "  --version           Show the version and exit.\n"
    "  --rig-server [ADDR:]PORT\n"
    "                      For this run, serve Hamlib's network rig protocol (model 2,\n"
    "                      \"NET rigctl\") on PORT of the loopback addresses, or of ADDR\n"
    "                      (0.0.0.0 for every address: the protocol has no password).\n"
    "  --rig-allow-tuning  For this run, let those programs tune the scanner.\n";

const char RigServerUsage[] =
    "quillfern: --rig-server needs [ADDR:]PORT, such as 4532 or 127.0.0.1:4532\n";

struct TRigRun {
    bool Valid = true;
    std::optional<TRigEndpoint> Endpoint;
    bool AllowTuning = false;
};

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
            run.Endpoint =
                i + 1 < argc ? ParseRigEndpoint(QString::fromLocal8Bit(argv[++i])) : std::nullopt;
            run.Valid = run.Valid && run.Endpoint.has_value();
        } else if (std::strncmp(argv[i], "--rig-server=", 13) == 0) {
            run.Endpoint = ParseRigEndpoint(QString::fromLocal8Bit(argv[i] + 13));
            run.Valid = run.Valid && run.Endpoint.has_value();
        }
    }
    return run;
}

const char VersionText[] = "quillfern " QUILLFERN_VERSION "\n";

// The answer to the first "--help" or "--version" before a "--", or nullptr to start the window.
const char* CommandLineAnswer(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return HelpText;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            return VersionText;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const char* answer = CommandLineAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return 0;
    }
    const TRigRun rigRun = RigRunArguments(argc, argv);
    if (!rigRun.Valid) {
        std::fputs(RigServerUsage, stderr);
        return 2;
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
    TMainForm MainForm;
    MainForm.RigServerBox->SetRunChoice(rigRun.Endpoint, rigRun.AllowTuning);
    return RunMainForm(MainForm);
}
