// Linked into every test program: Qt's test mode is on before main, so that settings, caches and
// data stored by anything under test (a file dialog's history, for one) go to the test locations
// and never to the user's. Settings go to a folder of the program's own there, removed when it
// ends, so that a choice one test program stores (Log on every page, the rig server's) never
// reaches another that runs at the same time.

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

struct TTestMode {
    TTestMode()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString tests =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(tests);
        Settings = std::make_unique<QTemporaryDir>(tests + QStringLiteral("/settings-XXXXXX"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings->path());
    }

    std::unique_ptr<QTemporaryDir> Settings;
};

const TTestMode TestMode;

} // namespace
