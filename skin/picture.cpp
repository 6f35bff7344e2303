/*
 * Tries the @2x variant on dense screens and falls back to the plain picture when that one does
 * not load.
 */
#include "skin/picture.h"

#include <QGuiApplication>
#include <QString>

namespace skin {

QPixmap loadPicture(const char *resource)
{
    const QString path = QString::fromLatin1(resource);
    // A ratio of 1.25 already takes the large picture; without an application object the plain one
    // is used.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        QString large = path;
        large.insert(large.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        QPixmap pixmap(large);
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

} // namespace skin
