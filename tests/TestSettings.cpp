// Linked into every test program: keeps it away from the user's settings and data, and from other
// test programs that run at the same time. Settings go to a folder of the program's own, removed
// when it ends.

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void KeepTestsApart()
{
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(KeepTestsApart)
