#include "ui/common/DesignFont.h"

#include <QFontDatabase>
#include <QStringList>

QFont DesignFont(int pixelHeight, bool bold)
{
    const QString designFamily = QStringLiteral("MS Sans Serif");
    const QString family = QFontDatabase::families().contains(designFamily)
                               ? designFamily
                               : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}
