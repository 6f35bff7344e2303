// What a wrong layout table would break: a picture of another size than its
// control, a control beyond its window or its face, a hot spot beside the
// button painted on the skin, a pressed picture that is not the skin's own
// part, a hand that points beside its hot spot.
#include <iterator>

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

struct Picture {
    const char *what;
    const char *picture;
    QRect place;
};

TEST(Layout, EveryPictureIsExactlyAsLargeAsItsControl)
{
    const Picture pictures[] = {
        {"info rest", kMain.infoButton.restPicture, kInfoButton},
        {"info pressed", kMain.infoButton.pressedPicture, kInfoButton},
        {"tap pressed", kMain.tapButton.pressedPicture, kTapButton},
        {"minimize pressed", kMain.minimizePressed, kWindowButtons},
        {"quit pressed", kMain.quitPressed, kWindowButtons},
        {"info lit", pictures::kInfoLit, kInfoButton},
        {"logo", kAbout.logo.picture, kLogo},
    };
    for (const Picture &p : pictures)
        EXPECT_EQ(picture(p.picture).size(), p.place.size()) << p.what;
}

TEST(Layout, ControlsLieOnTheirWindowAndItsFace)
{
    const QRect mainFace(QPoint(0, 0), picture(kMain.face).size());
    for (const QRect &r : kMainStack) {
        EXPECT_TRUE(QRect(QPoint(0, 0), kMainClient).contains(r)) << r.x() << "," << r.y();
        EXPECT_TRUE(mainFace.contains(r)) << r.x() << "," << r.y();
    }
    // The panel is seen down to its shown height; the close strip may reach
    // past its right edge.
    const QRect aboutFace(QPoint(0, 0), picture(kAbout.face).size());
    for (const QRect &r : kAboutStack) {
        EXPECT_LE(r.bottom(), kAboutShown.height() - 1) << r.x() << "," << r.y() << " lies below the visible panel";
        EXPECT_TRUE(aboutFace.contains(r.topLeft())) << r.x() << "," << r.y();
    }
}

TEST(Layout, FacesCoverTheirWindows)
{
    const QSize mainFace = picture(kMain.face).size();
    EXPECT_GE(mainFace.width(), kMainClient.width());
    EXPECT_GE(mainFace.height(), kMainClient.height());
    // The panel's back colour shows in the two columns right of its face.
    const QSize aboutFace = picture(kAbout.face).size();
    EXPECT_EQ(aboutFace.width(), kAboutShown.width() - 2);
    EXPECT_GE(aboutFace.height(), kAboutShown.height());
}

struct PressedLook {
    const char *picture;
    QRect shownAt;
    QRect hotSpot; // where a press shows it
};

// Each pressed picture is the skin's own part under the image that shows
// it, lit where its button is: laid on the skin there, it differs only
// inside the hot spot of that button, and much of it equals the skin. A
// table that moved the image or the hot spot by one pixel breaks this.
TEST(Layout, HotSpotsLieOverTheButtonsPaintedOnTheSkin)
{
    const PressedLook looks[] = {
        {kMain.minimizePressed, kWindowButtons, kMinimizeSpot},
        {kMain.quitPressed, kWindowButtons, kQuitSpot},
        {kMain.infoButton.pressedPicture, kInfoButton, kInfoButton},
        {kMain.tapButton.pressedPicture, kTapButton, kTapButton},
    };
    const QImage skin = picture(pictures::kMainSkin);
    for (const PressedLook &l : looks) {
        SCOPED_TRACE(l.picture);
        const QImage pressed = picture(l.picture);
        const QRect at = l.shownAt;
        const QRect hotSpot = l.hotSpot;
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
    const QRect info = kInfoButton;
    EXPECT_EQ(picture(kMain.infoButton.restPicture), skin.copy(info));
    // The info button sits on the tap button, whose press it never takes.
    EXPECT_TRUE(kTapButton.contains(info));
}

TEST(Layout, TheHandPointsWithItsHotSpot)
{
    const PictureRow &logo = kAbout.logo;
    ASSERT_NE(logo.cursor, nullptr);
    const QImage hand = QImage(QString::fromLatin1(logo.cursor)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(hand.rect().contains(logo.cursorHotSpot));
    EXPECT_GT(qAlpha(hand.pixel(logo.cursorHotSpot)), 0) << "the hot spot is on the finger";
    // Nothing of the hand lies above the fingertip's row.
    for (int y = 0; y < logo.cursorHotSpot.y(); ++y)
        for (int x = 0; x < hand.width(); ++x)
            EXPECT_EQ(qAlpha(hand.pixel(x, y)), 0) << x << "," << y;
}

} // namespace

TEST(Layout, WindowIconsAndThePointerHaveTheSizesDesktopsAskFor)
{
    const int iconSizes[] = {16, 24, 32, 48, 64};
    ASSERT_EQ(std::size(pictures::kWindowIcons), std::size(iconSizes));
    for (std::size_t i = 0; i < std::size(iconSizes); ++i)
        EXPECT_EQ(picture(pictures::kWindowIcons[i]).size(), QSize(iconSizes[i], iconSizes[i]))
            << pictures::kWindowIcons[i];
    EXPECT_EQ(picture(pictures::kHandPointer).size(), QSize(32, 32));
}
