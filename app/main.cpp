// quillfern: the program entry. "--help" and "--version" answer before any window exists, so
// that they work without a display; "--trace" logs the serial line's traffic to standard error;
// every other argument is ignored.

#include "scanner/LineTrace.h"
#include "ui/main/MainUnit.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

const char HelpText[] = "Usage: quillfern [--trace] [--help | --version]\n"
                        "Quillfern shows and controls a BC780XLT radio scanner over its serial "
                        "line.\n"
                        "\n"
                        "Options:\n"
                        "  --trace    Log what goes over the serial line to standard error.\n"
                        "  --help     Show this help and exit.\n"
                        "  --version  Show the version and exit.\n";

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

bool TraceAsked(int argc, char* argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const char* answer = CommandLineAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return 0;
    }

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
    TMainForm MainForm;
    return RunMainForm(MainForm);
}
