/*
 * Holds the main window's controls as one compile-time table, which SkinWindow walks once to
 * create a child widget per row. Row order decides stacking and so who gets the mouse: infoButton
 * (left 1365 to 1740, top 2115 to 2520) lies wholly inside tapButton's rectangle and would get no
 * clicks if listed after it. Code looks controls up by name and index together, so each pair must
 * stay unique; a renamed row makes find() throw at run time.
 */
#include "skin/layouts.h"

#include <array>

namespace skin {
namespace {

using namespace pictures;

// Must stay constexpr, as the constexpr table below copies it into its tempoDisplay row. Centring
// keeps shorter and longer numbers around the same middle, 660 + 1680 / 2 = 1500 twips from the
// left.
constexpr LabelStyle kTempoDisplayStyle{
    .fontFamily = "Arial",
    .pointSize = 36,
    .weight = 700,
    .rgb = 0x00C000,
    .hasColour = true,
    .align = HAlign::Center,
    .wordWrap = false,
};

// Topmost first. Source images are hidden and lie outside the client area:
// only their pictures are used.
constexpr std::array kMain{
    LayoutRow{.name = "waveFileDialog", .index = -1, .kind = Kind::Component, .left = 0, .top = 0, .width = 0, .height = 0, .visible = false},
    LayoutRow{.name = "infoButton", .index = -1, .kind = Kind::Image, .left = 1365, .top = 2115, .width = 375, .height = 405, .role = Role::Button, .accessibleName = "About Pulsoro"},
    LayoutRow{.name = "windowButtons", .index = 1, .kind = Kind::Image, .left = 2595, .top = 840, .width = 285, .height = 330, .role = Role::Button, .accessibleName = "Quit"},
    LayoutRow{.name = "windowButtons", .index = 0, .kind = Kind::Image, .left = 2325, .top = 525, .width = 285, .height = 330, .role = Role::Button, .accessibleName = "Minimize"},
    LayoutRow{.name = "windowButtonPictures", .index = 0, .kind = Kind::Image, .left = 4410, .top = 4530, .width = 645, .height = 720, .picture = kMinimizePressed, .visible = false},
    LayoutRow{.name = "windowButtonPictures", .index = 1, .kind = Kind::Image, .left = 4320, .top = 3420, .width = 645, .height = 720, .picture = kQuitPressed, .visible = false},
    LayoutRow{.name = "pressedWindowButton", .index = -1, .kind = Kind::Image, .left = 2325, .top = 540, .width = 645, .height = 720},
    LayoutRow{.name = "infoPictures", .index = 2, .kind = Kind::Image, .left = 3090, .top = 5325, .width = 375, .height = 405, .picture = kInfoPressed, .visible = false},
    LayoutRow{.name = "infoPictures", .index = 1, .kind = Kind::Image, .left = 3150, .top = 4740, .width = 375, .height = 405, .picture = kInfoLit, .visible = false},
    LayoutRow{.name = "infoPictures", .index = 0, .kind = Kind::Image, .left = 3120, .top = 4170, .width = 375, .height = 405, .picture = kInfoRest, .visible = false},
    LayoutRow{.name = "tapPressedPicture", .index = -1, .kind = Kind::Image, .left = 360, .top = 4155, .width = 2445, .height = 1425, .picture = kTapPressed, .visible = false},
    LayoutRow{.name = "tapButton", .index = -1, .kind = Kind::Image, .left = 270, .top = 1800, .width = 2445, .height = 1425, .role = Role::Button, .accessibleName = "Tap", .rightPressOpensMenu = true},
    LayoutRow{.name = "tempoDisplay", .index = -1, .kind = Kind::Label, .left = 660, .top = 1095, .width = 1680, .height = 750, .caption = "120", .style = kTempoDisplayStyle, .role = Role::Display, .accessibleName = "Tempo"},
};

} // namespace

// The table has static storage, so it outlives every window built from it, and each call describes
// the same rows in the same order.
Layout mainWindowLayout() { return kMain; }

} // namespace skin
