// Linked into every test program: Qt's test mode is on before main, so that settings, caches and
// data stored by anything under test (a file dialog's history, for one) go to the test locations
// and never to the user's. Each test program has a home of its own, removed when it ends, so that
// what one stores (a choice such as Log on every page, the activity history, recordings) never
// reaches another that runs at the same time or after it.

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

struct TTestMode {
    TTestMode()
    {
        Home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", Home->path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    std::unique_ptr<QTemporaryDir> Home;
};

const TTestMode TestMode;

} // namespace
