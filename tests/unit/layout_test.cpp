// The layout tables against the pictures and the client areas.
#include <iterator>
#include <map>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "skin/layouts.h"

using namespace skin;

namespace {

QSize pictureSize(const char *resource)
{
    const QImage img(QString::fromLatin1(resource));
    EXPECT_FALSE(img.isNull()) << resource;
    return img.size();
}

const LayoutRow &row(Layout layout, const std::string &name, int index = -1)
{
    for (const auto &r : layout)
        if (r.name == name && r.index == index)
            return r;
    throw std::out_of_range(name);
}

QSize sizePx(const LayoutRow &r) { return QSize(r.width / kTwipsPerPixel, r.height / kTwipsPerPixel); }

TEST(Layout, EveryPlaceIsWholePixelsAndEveryPictureFitsItsControlExactly)
{
    for (Layout layout : {mainWindowLayout(), aboutPanelLayout()}) {
        for (const auto &r : layout) {
            SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(r.index) + ")");
            for (int v : {r.left, r.top, r.width, r.height}) {
                EXPECT_EQ(v % kTwipsPerPixel, 0);
            }
            if (r.picture) {
                EXPECT_EQ(pictureSize(r.picture), sizePx(r));
            }
        }
    }
}

TEST(Layout, SourcePicturesAreAsLargeAsTheControlsTheyAreCopiedInto)
{
    const Layout main = mainWindowLayout();
    const std::multimap<std::string, std::string> copiedInto{
        {"tapPressedPicture", "tapButton"}, {"windowButtonPictures", "pressedWindowButton"}, {"infoPictures", "infoButton"}};
    for (const auto &r : main) {
        const auto it = copiedInto.find(r.name);
        if (it == copiedInto.end())
            continue;
        EXPECT_EQ(sizePx(r), sizePx(row(main, it->second))) << r.name;
        EXPECT_FALSE(r.visible) << r.name;
        EXPECT_TRUE(r.left >= kMainClientWidth || r.top >= kMainClientHeight) << r.name << " lies outside the client area";
    }
}

TEST(Layout, VisibleControlsLieInsideTheirWindow)
{
    for (const auto &r : mainWindowLayout()) {
        if (r.visible) {
            EXPECT_LE(r.left + r.width, kMainClientWidth) << r.name;
            EXPECT_LE(r.top + r.height, kMainClientHeight) << r.name;
        }
    }
    const int visibleHeight = row(aboutPanelLayout(), "outline").height;
    EXPECT_EQ(visibleHeight, 4350);
    for (const auto &r : aboutPanelLayout())
        EXPECT_LE(r.top + r.height, visibleHeight) << r.name << " lies below the visible part of the panel";
}

TEST(Layout, FacesAreLargeEnoughForTheirWindows)
{
    EXPECT_EQ(pictureSize(pictures::kMainSkin), QSize(200, 230));
    EXPECT_EQ(pictureSize(pictures::kAboutSkin), QSize(150, 300));
    const int iconSizes[] = {16, 24, 32, 48, 64};
    ASSERT_EQ(std::size(pictures::kWindowIcons), std::size(iconSizes));
    for (std::size_t i = 0; i < std::size(iconSizes); ++i)
        EXPECT_EQ(pictureSize(pictures::kWindowIcons[i]), QSize(iconSizes[i], iconSizes[i])) << pictures::kWindowIcons[i];
    EXPECT_EQ(pictureSize(pictures::kHandPointer), QSize(32, 32));
}

} // namespace
