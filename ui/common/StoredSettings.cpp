#include "ui/common/StoredSettings.h"

QSettings QuillfernSettings()
{
    return QSettings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern"));
}
