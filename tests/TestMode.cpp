// Linked into every test program: Qt's test mode is on before main, so that settings, caches and
// data stored by anything under test (a file dialog's history, for one) go to the test locations
// and never to the user's.

#include <QStandardPaths>

namespace {

struct TTestMode {
    TTestMode() { QStandardPaths::setTestModeEnabled(true); }
};

const TTestMode TestMode;

} // namespace
