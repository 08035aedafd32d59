/*
 * Builds a check box that starts from the stored choice and writes each later toggle back under
 * the same settings key.
 */
#include "ui/activity/LogOnEveryPage.h"

#include <QCheckBox>
#include <QSettings>

namespace {

const QString Key = QStringLiteral("Activity/LogOnEveryPage");

QSettings Settings()
{
    return QSettings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern"));
}

} // namespace

QCheckBox* MakeLogOnEveryPageBox(QWidget* parent)
{
    auto* box = new QCheckBox(QStringLiteral("Log on every page"), parent);
    box->setObjectName(QStringLiteral("EveryPageCheck"));
    box->setToolTip(QStringLiteral("Polls the scanner twice a second on every page, also with the "
                                   "window minimised, so that no hit is missed. Off, it polls "
                                   "only while this page or the LCD Screen page is open."));
    // Set before the toggle is connected, so restoring the state writes nothing back. With nothing
    // stored the box starts unticked.
    box->setChecked(Settings().value(Key, false).toBool());
    QObject::connect(box, &QCheckBox::toggled, box, [](bool on) { Settings().setValue(Key, on); });
    return box;
}
