/*
 * Turns text into outlines that can be centred, filled and stroked like other paths, and supplies
 * blank canvases and a font check to run before painting.
 */
#include "tools/artwork/artwork.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QTransform>

namespace artwork {

QImage newImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPainterPath textPath(const QString &text, const QString &family, double pixelSize, int weight, bool italic,
                      double letterSpacing)
{
    // Outlines at a large size, scaled down: fractional sizes, and no
    // hinting that would differ between font engines.
    constexpr int kMaster = 200;
    const double scale = pixelSize / kMaster;
    QFont font(family);
    font.setPixelSize(kMaster);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Spacing is given in final pixels but applied at the master size: for size 25 and spacing 4.5
    // the scale is 0.125, so 36 is set and shrinks back to 4.5.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing / scale);
    QPainterPath path;
    path.addText(0, 0, font, text);
    return QTransform::fromScale(scale, scale).map(path);
}

QPainterPath centredAt(const QPainterPath &path, QPointF centre)
{
    // Uses the box of the drawn outline, so spacing after the last letter does not shift the text.
    return path.translated(centre - path.boundingRect().center());
}

bool fontsAvailable(QString *missing)
{
    const QStringList families = QFontDatabase::families();
    for (const char *wanted : {"Liberation Sans", "Liberation Serif"}) {
        // Qt silently substitutes a missing family, which would change the outlines.
        if (!families.contains(QString::fromLatin1(wanted))) {
            *missing = QString::fromLatin1(wanted);
            return false;
        }
    }
    return true;
}

} // namespace artwork
