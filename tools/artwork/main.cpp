// pulsoro-artwork OUTDIR: paints every picture of both windows into OUTDIR.
//
// The pressed looks are crops of the main skin painted again with one element
// lit, so they match the skin they are laid over. Before writing anything the
// crops are compared with the skin; a difference outside the lit element's
// box means the painting went wrong, and nothing is written.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include "tools/artwork/artwork.h"

namespace {

using namespace artwork;
using namespace artwork::main_geom;

struct Picture {
    const char *file;
    QImage image;
};

struct Crop {
    const char *file;
    MainLook look;
    QRect place;               // where the picture lies on the skin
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

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pulsoro-artwork OUTDIR\n");
        return 2;
    }
    QString missing;
    if (!fontsAvailable(&missing)) {
        std::fprintf(stderr, "pulsoro-artwork: font \"%s\" is not installed\n", qPrintable(missing));
        return 1;
    }

    const QImage skin = paintMainSkin(MainLook{});
    // The crescent: its two horns reach up beside the display, its body
    // fills the face below row 150.
    const std::vector<QRect> crescent{QRect(18, 120, 24, 30), QRect(157, 120, 24, 30), QRect(18, 150, 163, 65)};
    std::vector<QRect> tapBoxes = crescent;
    tapBoxes.push_back(kInfo);
    const Crop crops[] = {
        {"tap_pressed.png", {.tapLit = true, .infoButton = false}, kPush, tapBoxes},
        {"minimize_pressed.png", {.minimizeLit = true}, kControl, {around(kMinimizeCentre, 6.8)}},
        {"quit_pressed.png", {.quitLit = true}, kControl, {around(kQuitCentre, 6.8)}},
        {"info_rest.png", {}, kInfo, {}},
        {"info_lit.png", {.info = InfoLook::Lit}, kInfo, {around(kInfoCentre, 8.8)}},
        {"info_pressed.png", {.info = InfoLook::Pressed}, kInfo, {around(kInfoCentre, 11.0)}},
    };

    std::vector<Picture> pictures{{"main_skin.png", skin}};
    bool ok = true;
    for (const Crop &c : crops) {
        const QImage crop = paintMainSkin(c.look).copy(c.place);
        const int stray = strayPixels(skin, crop, c);
        if (stray != 0) {
            std::fprintf(stderr, "pulsoro-artwork: %s differs from the skin in %d pixels outside its element\n",
                         c.file, stray);
            ok = false;
        }
        if (!c.mayDiffer.empty() && crop == skin.copy(c.place)) {
            std::fprintf(stderr, "pulsoro-artwork: %s shows nothing lit\n", c.file);
            ok = false;
        }
        pictures.push_back({c.file, crop});
    }
    if (!ok)
        return 1;

    pictures.push_back({"window_icon.png", paintWindowIcon()});
    pictures.push_back({"about_skin.png", paintAboutSkin()});
    pictures.push_back({"logo.png", paintLogo()});
    pictures.push_back({"hand_pointer.png", paintHandPointer()});

    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "pulsoro-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Picture &picture : pictures) {
        const QString path = out.filePath(QString::fromLatin1(picture.file));
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "pulsoro-artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("pulsoro-artwork: %zu pictures in %s\n", pictures.size(), qPrintable(out.path()));
    return 0;
}
