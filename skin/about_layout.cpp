/*
 * Describes a narrow panel as constant rows that the control constructors read for place, text,
 * style and role. Row order is stacking order, so the two links and two credits, which share a
 * name, are told apart by index, not position. Twips are divided by 15: the close strip's left of
 * 1680 becomes pixel 112.
 */
#include "skin/layouts.h"

#include <array>

namespace skin {
namespace {

using namespace pictures;
using namespace about_texts;

// Label turns the point size into whole pixels: 6.75 * 96 / 72 + 0.5 = 9.5, cut to 9.
constexpr LabelStyle kLinkStyle{
    .fontFamily = "Arial",
    .pointSize = 6.75,
    .weight = 400,
    .rgb = 0xC0C0FF,
    .hasColour = true,
};
// Without hasColour the rgb would be ignored for the palette's text colour; with no fontFamily,
// the font stays the window's.
constexpr LabelStyle kWhiteText{.rgb = 0xFFFFFF, .hasColour = true};

// Topmost first.
constexpr std::array kAbout{
    LayoutRow{.name = "outline", .index = -1, .kind = Kind::Shape, .left = 0, .top = 0, .width = 2265, .height = 4350, .visible = false},
    LayoutRow{.name = "logo", .index = -1, .kind = Kind::Image, .left = 75, .top = 3975, .width = 675, .height = 195, .picture = kLogo, .visible = true, .cursor = kHandPointer, .cursorHotX = 12, .cursorHotY = 9},
    LayoutRow{.name = "links", .index = 1, .kind = Kind::Label, .left = 75, .top = 1395, .width = 1350, .height = 180, .caption = kPartnerCaption, .style = kLinkStyle, .role = Role::Link},
    LayoutRow{.name = "bubbleHelpSwitch", .index = -1, .kind = Kind::Label, .left = 75, .top = 2460, .width = 1545, .height = 225, .caption = "Bubblehelp : ON", .style = kWhiteText, .role = Role::Button},
    LayoutRow{.name = "closeStrip", .index = -1, .kind = Kind::Label, .left = 1680, .top = 90, .width = 630, .height = 4020, .caption = " ", .role = Role::Button, .accessibleName = "Close"},
    LayoutRow{.name = "links", .index = 0, .kind = Kind::Label, .left = 75, .top = 630, .width = 1350, .height = 195, .caption = kMakerCaption, .style = kLinkStyle, .role = Role::Link},
    LayoutRow{.name = "credits", .index = 1, .kind = Kind::Label, .left = 75, .top = 195, .width = 1080, .height = 420, .caption = kAuthorCredit, .style = kWhiteText, .role = Role::Text},
    LayoutRow{.name = "credits", .index = 0, .kind = Kind::Label, .left = 75, .top = 990, .width = 1080, .height = 420, .caption = kSecondCredit, .style = kWhiteText, .role = Role::Text},
};

} // namespace

// The span copies no rows; it stays valid because kAbout has static storage.
Layout aboutPanelLayout() { return kAbout; }

} // namespace skin
