// pulsoro-artwork OUTDIR [ICONDIR]: paints every picture of both windows into
// OUTDIR, and the desktop icons into ICONDIR/<n>x<n>/apps/.
//
// The pressed looks are crops of the main skin painted again with one element
// lit, so they match the skin they are laid over. Before writing anything the
// crops are compared with the skin; a difference outside the lit element's
// box means the painting went wrong, and nothing is written.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include "tools/artwork/artwork.h"

namespace {

using namespace artwork;
using namespace artwork::main_geom;

// The icon's name on the desktop: the program's application id.
constexpr const char *kDesktopIconName = "example.kelvora.Pulsoro";
constexpr int kWindowIconSizes[] = {16, 24, 32, 48, 64};

struct Picture {
    QString file;
    QImage image;
};

struct Crop {
    const char *file;
    MainLook look;
    QRect place; // where the picture lies on the skin
    std::vector<QRect> mayDiffer; // boxes on the skin where it may differ
};

QRect around(QPointF centre, double radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius).toAlignedRect();
}

// Pixels of a crop that differ from the skin, outside the allowed boxes.
int strayPixels(const QImage &skin, const QImage &crop, const Crop &c)
{
    int stray = 0;
    for (int y = 0; y < crop.height(); ++y) {
        for (int x = 0; x < crop.width(); ++x) {
            const QPoint onSkin = c.place.topLeft() + QPoint(x, y);
            if (crop.pixel(x, y) == skin.pixel(onSkin))
                continue;
            bool allowed = false;
            for (const QRect &box : c.mayDiffer)
                allowed = allowed || box.contains(onSkin);
            if (!allowed)
                ++stray;
        }
    }
    return stray;
}

// The file of a picture at a scale: foo.png, and foo@2x.png beside it.
QString fileAt(const char *file, int scale)
{
    QString name = QString::fromLatin1(file);
    if (scale != 1)
        name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    return name;
}

QRect scaled(QRect r, int scale) { return QRect(r.topLeft() * scale, r.size() * scale); }

// Pixel glyphs stay pixel glyphs: each of their pixels becomes a square.
QImage blockScaled(const QImage &image, int scale)
{
    return image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Paints every picture at one scale and checks the pressed looks against
// the skin; false when a crop strays outside its element.
bool paintAll(int scale, std::vector<Picture> &pictures)
{
    const QImage skin = paintMainSkin(MainLook{}, scale);
    // The crescent: its two horns reach up beside the display, its body
    // fills the face below row 150.
    const std::vector<QRect> crescent{QRect(18, 120, 24, 30), QRect(157, 120, 24, 30), QRect(18, 150, 163, 65)};
    std::vector<QRect> tapBoxes = crescent;
    tapBoxes.push_back(kInfo);
    std::vector<Crop> crops = {
        {"tap_pressed.png", {.tapLit = true, .infoButton = false}, kPush, tapBoxes},
        {"minimize_pressed.png", {.minimizeLit = true}, kControl, {around(kMinimizeCentre, 6.8)}},
        {"quit_pressed.png", {.quitLit = true}, kControl, {around(kQuitCentre, 6.8)}},
        {"info_rest.png", {}, kInfo, {}},
        {"info_lit.png", {.info = InfoLook::Lit}, kInfo, {around(kInfoCentre, 8.8)}},
        {"info_pressed.png", {.info = InfoLook::Pressed}, kInfo, {around(kInfoCentre, 11.0)}},
    };

    pictures.push_back({fileAt("main_skin.png", scale), skin});
    bool ok = true;
    for (Crop c : crops) {
        c.place = scaled(c.place, scale);
        for (QRect &box : c.mayDiffer)
            box = scaled(box, scale);
        const QString file = fileAt(c.file, scale);
        const QImage crop = paintMainSkin(c.look, scale).copy(c.place);
        const int stray = strayPixels(skin, crop, c);
        if (stray != 0) {
            std::fprintf(stderr, "pulsoro-artwork: %s differs from the skin in %d pixels outside its element\n",
                         qPrintable(file), stray);
            ok = false;
        }
        if (!c.mayDiffer.empty() && crop == skin.copy(c.place)) {
            std::fprintf(stderr, "pulsoro-artwork: %s shows nothing lit\n", qPrintable(file));
            ok = false;
        }
        pictures.push_back({file, crop});
    }

    pictures.push_back({fileAt("about_skin.png", scale), paintAboutSkin(scale)});
    pictures.push_back({fileAt("logo.png", scale), paintLogo(scale)});
    pictures.push_back({fileAt("hand_pointer.png", scale), blockScaled(paintHandPointer(), scale)});
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: pulsoro-artwork OUTDIR [ICONDIR]\n");
        return 2;
    }
    QString missing;
    if (!fontsAvailable(&missing)) {
        std::fprintf(stderr, "pulsoro-artwork: font \"%s\" is not installed\n", qPrintable(missing));
        return 1;
    }

    std::vector<Picture> pictures;
    bool ok = true;
    for (int scale : {1, 2}) {
        if (!paintAll(scale, pictures))
            ok = false;
    }
    // The window's icon, at each size a taskbar or title bar asks for: the
    // desktop icon's drawing. A screen of device pixel ratio 2 takes the
    // size twice as large, so these need no 2x set.
    for (int size : kWindowIconSizes)
        pictures.push_back({QStringLiteral("window_icon_%1.png").arg(size), paintDesktopIcon(size)});
    if (!ok)
        return 1;

    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "pulsoro-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Picture &picture : pictures) {
        const QString path = out.filePath(picture.file);
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "pulsoro-artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("pulsoro-artwork: %zu pictures in %s\n", pictures.size(), qPrintable(out.path()));

    if (argc == 3) {
        const QDir icons(QString::fromLocal8Bit(argv[2]));
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString dir = icons.filePath(QStringLiteral("%1x%1/apps").arg(size));
            const QString path = QDir(dir).filePath(QString::fromLatin1(kDesktopIconName) + ".png");
            if (!QDir().mkpath(dir) || !paintDesktopIcon(size).save(path, "PNG")) {
                std::fprintf(stderr, "pulsoro-artwork: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        const QString dir = icons.filePath(QStringLiteral("scalable/apps"));
        const QString path = QDir(dir).filePath(QString::fromLatin1(kDesktopIconName) + ".svg");
        QFile svg(path);
        if (!QDir().mkpath(dir) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            svg.write(desktopIconSvg().toUtf8()) < 0 || !svg.flush()) {
            std::fprintf(stderr, "pulsoro-artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("pulsoro-artwork: desktop icons in %s\n", qPrintable(icons.path()));
    }
    return 0;
}
