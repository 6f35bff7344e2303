// The pictures of both windows, painted from code so that every one of them
// can be repainted with one command and the pressed looks always match the
// skin they are laid over.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QString>

namespace artwork {

// Places on the main skin, in pixels. The control rectangles come from the
// main window's layout table (twips / 15); everything painted for a control
// must lie inside its rectangle.
namespace main_geom {
inline constexpr int kWidth = 200;
inline constexpr int kHeight = 230;
inline constexpr int kVisibleWidth = 198;

inline constexpr QRect kPush{18, 120, 163, 95};
inline constexpr QRect kInfo{91, 141, 25, 27};
inline constexpr QRect kControl{155, 36, 43, 48};
inline constexpr QRect kMinimizeHot{155, 35, 19, 22};
inline constexpr QRect kQuitHot{173, 56, 19, 22};
inline constexpr QRect kBeatLabel{44, 73, 112, 50};

// The round device: a rim around a face; the face's upper part is the
// display, the rest (below a wide arc) the silver tap crescent.
inline constexpr QPointF kDeviceCentre{99.5, 131.5};
inline constexpr double kRimRadius = 84.0;
inline constexpr double kFaceRadius = 79.0;
// The arc that divides display from crescent: a circle through the face's
// edge at row 123 on both sides and through row 172 in the middle.
inline constexpr QPointF kDividerCentre{99.5, 84.5};
inline constexpr double kDividerRadius = 87.5;

inline constexpr int kScanFirstRow = 70;
inline constexpr int kScanLastRow = 134;

inline constexpr QPointF kInfoCentre{91 + 12.5, 141 + 13.5};
inline constexpr QPointF kMinimizeCentre{155 + 9.5, 35 + 11.0};
inline constexpr QPointF kQuitCentre{173 + 9.5, 56 + 11.0};
} // namespace main_geom

enum class InfoLook { Rest, Lit, Pressed };

// What differs between the renderings of the main skin. The default is the
// skin itself; every pressed picture is a crop of a rendering that differs
// from the default in one element only.
struct MainLook {
    bool tapLit = false;
    bool infoButton = true;
    InfoLook info = InfoLook::Rest;
    bool minimizeLit = false;
    bool quitLit = false;
};

// Each painting comes at scale 1 (the pictures' own pixel sizes) and at
// scale 2 for screens of device pixel ratio 2: the same design in logical
// pixels, painted with twice the pixels in each direction.
QImage paintMainSkin(const MainLook &look, int scale = 1);
QImage paintAboutSkin(int scale = 1);
QImage paintLogo(int scale = 1);
QImage paintHandPointer();
// The program's icon at size x size pixels, for the desktop and the window:
// a glyph in the display's green on a plate in the skin's colours, which
// shows on light and dark panels alike; below 32 px drawn on whole pixels.
QImage paintDesktopIcon(int size);
// The same drawing as a scalable picture (SVG text).
QString desktopIconSvg();

// Shared helpers.
QImage newImage(int width, int height); // ARGB32 premultiplied, transparent
QPainterPath textPath(const QString &text, const QString &family, double pixelSize, int weight, bool italic = false,
                      double letterSpacing = 0);
// Moves a path so that the centre of its ink lies at centre.
QPainterPath centredAt(const QPainterPath &path, QPointF centre);
// Fails (returns false and names the family) when a font is not installed.
bool fontsAvailable(QString *missing);

} // namespace artwork
