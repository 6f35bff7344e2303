// The embedded pictures against what the windows rely on: sizes, pressed
// looks that match the skin outside the lit element, the display band behind
// the tempo digits, the about skin's black ground, the pointer and the icon.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

namespace {

QImage load(const char *name)
{
    return QImage(QStringLiteral(":/skin/%1.png").arg(QLatin1String(name))).convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb pixel, QRgb want, int tolerance)
{
    return std::abs(qRed(pixel) - qRed(want)) <= tolerance && std::abs(qGreen(pixel) - qGreen(want)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(want)) <= tolerance;
}

bool isBlack(QRgb pixel) { return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0; }

TEST(Artwork, EveryPictureHasTheSizeOfItsControl)
{
    struct Size {
        const char *name;
        int width, height;
    };
    const Size sizes[] = {
        {"main_skin", 200, 230},    {"tap_pressed", 163, 95},   {"minimize_pressed", 43, 48},
        {"quit_pressed", 43, 48},   {"info_rest", 25, 27},      {"info_lit", 25, 27},
        {"info_pressed", 25, 27},   {"about_skin", 150, 300},   {"logo", 45, 13},
        {"hand_pointer", 32, 32},   {"window_icon_16", 16, 16}, {"window_icon_24", 24, 24},
        {"window_icon_32", 32, 32}, {"window_icon_48", 48, 48}, {"window_icon_64", 64, 64},
    };
    for (const Size &s : sizes) {
        const QImage image = load(s.name);
        ASSERT_FALSE(image.isNull()) << s.name;
        EXPECT_EQ(image.size(), QSize(s.width, s.height)) << s.name;
    }
}

// Where a pressed picture lies on the skin, and the boxes (in skin pixels)
// where its lit element may change the picture.
struct PressedLook {
    const char *name;
    QRect place;
    std::vector<QRect> element;
};

const QRect kPush(18, 120, 163, 95);
const QRect kInfo(91, 141, 25, 27);
const QRect kControl(155, 36, 43, 48);
const QRect kInfoBody(94, 145, 19, 19);

const std::vector<PressedLook> &pressedLooks()
{
    static const std::vector<PressedLook> looks{
        // The crescent's two horns beside the display, its body below, and
        // the info button, which the tap picture leaves out.
        {"tap_pressed", kPush, {QRect(18, 120, 24, 30), QRect(157, 120, 24, 30), QRect(18, 150, 163, 65), kInfo}},
        {"minimize_pressed", kControl, {QRect(157, 38, 15, 16)}},
        {"quit_pressed", kControl, {QRect(175, 59, 15, 16)}},
        {"info_lit", kInfo, {kInfoBody}},
        {"info_pressed", kInfo, {kInfoBody}},
    };
    return looks;
}

TEST(Artwork, PressedLooksMatchTheSkinOutsideTheLitElement)
{
    const QImage skin = load("main_skin");
    for (const PressedLook &look : pressedLooks()) {
        const QImage pressed = load(look.name);
        ASSERT_EQ(pressed.size(), look.place.size()) << look.name;
        int stray = 0, lit = 0;
        for (int y = 0; y < pressed.height(); ++y) {
            for (int x = 0; x < pressed.width(); ++x) {
                const QPoint onSkin = look.place.topLeft() + QPoint(x, y);
                if (pressed.pixel(x, y) == skin.pixel(onSkin))
                    continue;
                bool inElement = false;
                for (const QRect &box : look.element)
                    inElement = inElement || box.contains(onSkin);
                ++(inElement ? lit : stray);
            }
        }
        EXPECT_EQ(stray, 0) << look.name << " differs from the skin outside its element";
        EXPECT_GT(lit, 0) << look.name << " looks the same as the skin";
    }
}

TEST(Artwork, InfoRestIsTheSkinAtTheInfoButton) { EXPECT_EQ(load("info_rest"), load("main_skin").copy(kInfo)); }

TEST(Artwork, TapPictureLeavesOutTheInfoButton)
{
    const QImage tap = load("tap_pressed");
    const QImage rest = load("info_rest");
    const QImage underInfo = tap.copy(kInfo.translated(-kPush.topLeft()));
    int differing = 0;
    for (int y = 0; y < kInfoBody.height(); ++y)
        for (int x = 0; x < kInfoBody.width(); ++x) {
            const QPoint p = kInfoBody.topLeft() - kInfo.topLeft() + QPoint(x, y);
            differing += underInfo.pixel(p) != rest.pixel(p) ? 1 : 0;
        }
    // Most of the button's face must be gone, not just its glyph.
    EXPECT_GT(differing, kInfoBody.width() * kInfoBody.height() / 2);
}

TEST(Artwork, DisplayBandIsSlateCrossedByBlackLinesOnEverySecondRow)
{
    const QImage skin = load("main_skin");
    constexpr QRgb kSlate = qRgb(74, 94, 102);
    for (const int x : {60, 99, 140}) {
        for (int y = 70; y <= 134; ++y) {
            if (y % 2 == 0) {
                EXPECT_TRUE(isBlack(skin.pixel(x, y))) << x << "," << y;
            } else {
                EXPECT_TRUE(near(skin.pixel(x, y), kSlate, 6)) << x << "," << y;
            }
        }
    }
    // The band ends: plain slate just above and below it.
    EXPECT_TRUE(near(skin.pixel(99, 68), kSlate, 12));
    EXPECT_TRUE(near(skin.pixel(99, 136), kSlate, 6));
}

TEST(Artwork, TitleBandIsClosedByAWhiteLine)
{
    const QImage skin = load("main_skin");
    for (int x = 0; x < skin.width(); ++x) {
        EXPECT_EQ(skin.pixel(x, 30), qRgb(255, 255, 255)) << x;
        EXPECT_LT(qGray(skin.pixel(x, 1)), 80) << x;
    }
}

TEST(Artwork, AboutSkinIsBlackApartFromTheLineAndTheName)
{
    const QImage about = load("about_skin");
    for (int y = 0; y < about.height(); ++y)
        for (int x = 0; x < about.width(); ++x) {
            const QRgb pixel = about.pixel(x, y);
            if (y >= 284 || x < 100) {
                EXPECT_TRUE(isBlack(pixel)) << x << "," << y;
            }
            // White of the name only in its strip; the blue line has no red
            // that bright.
            if (qRed(pixel) > 160) {
                EXPECT_TRUE(QRect(116, 17, 29, 241).contains(x, y)) << x << "," << y;
            }
        }
    constexpr QRgb kLine = qRgb(110, 192, 255);
    for (const int y : {30, 150, 265}) {
        EXPECT_TRUE(near(about.pixel(108, y), kLine, 4)) << y;
        EXPECT_TRUE(near(about.pixel(109, y), kLine, 4)) << y;
    }
    // Round the corner and out at the right edge.
    EXPECT_TRUE(near(about.pixel(149, 277), kLine, 4));
    EXPECT_TRUE(near(about.pixel(149, 278), kLine, 4));
    EXPECT_TRUE(isBlack(about.pixel(149, 250)));
}

TEST(Artwork, HandPointerTipIsAtItsHotSpot)
{
    const QImage hand = load("hand_pointer");
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        EXPECT_EQ(qAlpha(hand.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(hand.pixel(12, 9)), 255);
    EXPECT_EQ(qAlpha(hand.pixel(13, 9)), 255);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y <= 8; ++y)
            EXPECT_EQ(qAlpha(hand.pixel(x, y)), 0) << "above the fingertip: " << x << "," << y;

    bool wristAtBottom = false;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = hand.pixel(x, y);
            const int alpha = qAlpha(pixel);
            EXPECT_TRUE(alpha == 0 || alpha == 255) << "a mask has no half tones: " << x << "," << y;
            if (alpha == 255) {
                EXPECT_TRUE(pixel == qRgb(255, 255, 255) || pixel == qRgb(128, 128, 128) ||
                            pixel == qRgb(192, 192, 192))
                    << "white, grey or silver only: " << x << "," << y;
                wristAtBottom = wristAtBottom || y == 31;
            }
        }
    EXPECT_TRUE(wristAtBottom);
    // Grey on the left of the finger, silver on its right.
    EXPECT_EQ(hand.pixel(11, 12), qRgb(128, 128, 128));
    EXPECT_EQ(hand.pixel(14, 12), qRgb(192, 192, 192));
}

TEST(Artwork, SmallWindowIconsShowTheGlyphOnWholePixels)
{
    // Five bars over a stem between two plus signs, one pixel a cell.
    constexpr std::array<std::string_view, 14> kGlyph{
        "....##....", "..........", "...####...", "..........", "..######..", "..........", ".########.",
        "..........", "##########", "....##....", ".#..##..#.", "###.##.###", ".#..##..#.", "....##....",
    };
    struct Case {
        const char *name;
        QPoint glyphAt; // the top-left corner of the glyph's box
    };
    for (const Case &c : {Case{"window_icon_16", {3, 1}}, Case{"window_icon_24", {7, 5}}}) {
        SCOPED_TRACE(c.name);
        const QImage icon = load(c.name);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 10; ++x) {
                const QRgb pixel = icon.pixel(c.glyphAt + QPoint(x, y));
                if (kGlyph[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') {
                    EXPECT_EQ(pixel, qRgba(0, 208, 0, 255)) << x << "," << y;
                } else {
                    // The slate plate, opaque and plainly not green.
                    EXPECT_EQ(qAlpha(pixel), 255) << x << "," << y;
                    EXPECT_LT(qGreen(pixel), qBlue(pixel) + 10) << x << "," << y;
                }
            }
        // Nothing is blended: each pixel is opaque or bare.
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                EXPECT_TRUE(qAlpha(icon.pixel(x, y)) == 0 || qAlpha(icon.pixel(x, y)) == 255) << x << "," << y;
    }
}

TEST(Artwork, LogoIsDarkLetteringOnOrangeToYellow)
{
    const QImage logo = load("logo");
    const QColor left = QColor(logo.pixel(1, 1));
    const QColor right = QColor(logo.pixel(43, 1));
    EXPECT_GT(left.red(), 200);
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(left.green() + 40, right.green()) << "orange on the left, yellow on the right";
    int darkest = 255;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            darkest = std::min(darkest, qGray(logo.pixel(x, y)));
    EXPECT_LT(darkest, 90) << "dark lettering on the ground";
}

} // namespace
