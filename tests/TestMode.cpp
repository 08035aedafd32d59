// Linked into every test program: Qt's test mode is on before main, so that settings, caches and
// data stored by anything under test (a file dialog's history, for one) go to the test locations
// and never to the user's. Settings go to a folder of the program's own, removed when it ends, so
// that a choice one test program stores (Log on every page) never reaches another running at the
// same time.

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct TTestMode {
    TTestMode()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
    }

    QTemporaryDir Settings;
};

const TTestMode TestMode;

} // namespace
