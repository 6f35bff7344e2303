// What a wrong layout table would break: a picture of another size than its
// control, a control beyond its window or its face, a hot spot beside the
// button painted on the skin, a pressed picture that is not the skin's own
// part.
#include <iterator>
#include <map>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "skin/layouts.h"
#include "support/window_geometry.h"

using namespace skin;
using namespace pulsoro::testing::geometry;

namespace {

QImage picture(const char *resource)
{
    const QImage img(QString::fromLatin1(resource));
    EXPECT_FALSE(img.isNull()) << resource;
    return img.convertToFormat(QImage::Format_RGB32);
}

QSize sizePx(const LayoutRow &r) { return pixels(r).size(); }

std::string nameOf(const LayoutRow &r) { return std::string(r.name) + "(" + std::to_string(r.index) + ")"; }

TEST(Layout, EveryPlaceIsWholePixelsAndEveryPictureFitsItsControlExactly)
{
    for (Layout layout : {mainWindowLayout(), aboutPanelLayout()}) {
        for (const auto &r : layout) {
            SCOPED_TRACE(nameOf(r));
            for (int v : {r.left, r.top, r.width, r.height}) {
                EXPECT_EQ(v % kTwipsPerPixel, 0);
            }
            if (r.picture) {
                EXPECT_EQ(picture(r.picture).size(), sizePx(r));
            }
        }
    }
}

TEST(Layout, SourcePicturesAreAsLargeAsTheControlsTheyAreCopiedIntoAndLieOutside)
{
    const Layout main = mainWindowLayout();
    const std::multimap<std::string, std::string> copiedInto{
        {"tapPressedPicture", "tapButton"}, {"windowButtonPictures", "pressedWindowButton"}, {"infoPictures", "infoButton"}};
    for (const auto &r : main) {
        const auto it = copiedInto.find(r.name);
        if (it == copiedInto.end())
            continue;
        EXPECT_EQ(sizePx(r), sizePx(row(main, it->second))) << nameOf(r);
        EXPECT_FALSE(r.visible) << nameOf(r);
        EXPECT_FALSE(pixels(r).intersects(QRect(QPoint(0, 0), kMainClient))) << nameOf(r) << " lies in the client area";
    }
}

TEST(Layout, VisibleControlsLieOnTheirWindowAndItsFace)
{
    const QRect mainFace(QPoint(0, 0), picture(pictures::kMainSkin).size());
    for (const auto &r : mainWindowLayout()) {
        if (!r.visible)
            continue;
        EXPECT_TRUE(QRect(QPoint(0, 0), kMainClient).contains(pixels(r))) << nameOf(r);
        EXPECT_TRUE(mainFace.contains(pixels(r))) << nameOf(r);
    }
    // The panel is seen down to the outline's bottom; the close strip may
    // reach past its right edge.
    const QRect aboutFace(QPoint(0, 0), picture(pictures::kAboutSkin).size());
    for (const auto &r : aboutPanelLayout()) {
        if (!r.visible)
            continue;
        EXPECT_LE(pixels(r).bottom(), kAboutShown.height() - 1) << nameOf(r) << " lies below the visible panel";
        EXPECT_TRUE(aboutFace.contains(pixels(r).topLeft())) << nameOf(r);
    }
}

TEST(Layout, FacesCoverTheirWindows)
{
    const QSize mainFace = picture(pictures::kMainSkin).size();
    EXPECT_GE(mainFace.width(), kMainClient.width());
    EXPECT_GE(mainFace.height(), kMainClient.height());
    // The panel's back colour shows in the two columns right of its face.
    const QSize aboutFace = picture(pictures::kAboutSkin).size();
    EXPECT_EQ(aboutFace.width(), kAboutShown.width() - 2);
    EXPECT_GE(aboutFace.height(), kAboutShown.height());
}

struct PressedLook {
    const char *picture;
    const char *shownBy;  // the image it is copied into
    const char *hotSpot;  // the control whose press shows it
    int hotSpotIndex;
};

// Each pressed picture is the skin's own part under the image that shows
// it, lit where its button is: laid on the skin there, it differs only
// inside the hot spot of that button, and much of it equals the skin. A
// table that moved the image or the hot spot by one pixel breaks this.
TEST(Layout, HotSpotsLieOverTheButtonsPaintedOnTheSkin)
{
    const PressedLook looks[] = {
        {pictures::kMinimizePressed, "pressedWindowButton", "windowButtons", 0},
        {pictures::kQuitPressed, "pressedWindowButton", "windowButtons", 1},
        {pictures::kInfoPressed, "infoButton", "infoButton", -1},
        {pictures::kTapPressed, "tapButton", "tapButton", -1},
    };
    const QImage skin = picture(pictures::kMainSkin);
    for (const PressedLook &l : looks) {
        SCOPED_TRACE(l.picture);
        const QImage pressed = picture(l.picture);
        const QRect at = place(mainLayout(), l.shownBy);
        const QRect hotSpot = place(mainLayout(), l.hotSpot, l.hotSpotIndex);
        ASSERT_EQ(pressed.size(), at.size());
        QRect differing;
        int same = 0;
        for (int y = 0; y < pressed.height(); ++y)
            for (int x = 0; x < pressed.width(); ++x) {
                if (pressed.pixel(x, y) == skin.pixel(at.topLeft() + QPoint(x, y)))
                    ++same;
                else
                    differing |= QRect(at.topLeft() + QPoint(x, y), QSize(1, 1));
            }
        EXPECT_FALSE(differing.isEmpty()) << "the pressed look shows";
        EXPECT_TRUE(hotSpot.contains(differing)) << "lit at " << differing.x() << "," << differing.y() << " "
                                                 << differing.width() << "x" << differing.height();
        EXPECT_GE(same * 2, pressed.width() * pressed.height()) << "the rest is the skin";
    }
    // The info button's rest picture is the skin where the button lies.
    const QRect info = place(mainLayout(), "infoButton");
    EXPECT_EQ(picture(pictures::kInfoRest), skin.copy(info));
    // The info button sits on the tap button, whose press it never takes.
    EXPECT_TRUE(kTapButton.contains(info));
}

TEST(Layout, TheHandPointsWithItsHotSpot)
{
    const LayoutRow &logo = row(aboutLayout(), "logo");
    ASSERT_NE(logo.cursor, nullptr);
    const QImage hand = QImage(QString::fromLatin1(logo.cursor)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(hand.rect().contains(logo.cursorHotX, logo.cursorHotY));
    EXPECT_GT(qAlpha(hand.pixel(logo.cursorHotX, logo.cursorHotY)), 0) << "the hot spot is on the finger";
    // Nothing of the hand lies above the fingertip's row.
    for (int y = 0; y < logo.cursorHotY; ++y)
        for (int x = 0; x < hand.width(); ++x)
            EXPECT_EQ(qAlpha(hand.pixel(x, y)), 0) << x << "," << y;
}

} // namespace

TEST(Layout, WindowIconsAndThePointerHaveTheSizesDesktopsAskFor)
{
    const int iconSizes[] = {16, 24, 32, 48, 64};
    ASSERT_EQ(std::size(pictures::kWindowIcons), std::size(iconSizes));
    for (std::size_t i = 0; i < std::size(iconSizes); ++i)
        EXPECT_EQ(picture(pictures::kWindowIcons[i]).size(), QSize(iconSizes[i], iconSizes[i])) << pictures::kWindowIcons[i];
    EXPECT_EQ(picture(pictures::kHandPointer).size(), QSize(32, 32));
}
