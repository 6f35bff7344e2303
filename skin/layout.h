// A window's layout as data: one row per control, in stacking order,
// topmost first. Positions and sizes are twips relative to the client area.
#pragma once

#include <span>

namespace skin {

inline constexpr int kTwipsPerPixel = 15;

enum class Kind {
    Image,     // picture control
    Label,     // text control
    Shape,     // rectangle
    Component, // no appearance and no place (a dialog component)
};

enum class HAlign { Left, Center };

// What a control is to assistive technology; None keeps it out of the tree.
enum class Role {
    None,
    Button,  // a hot spot or a clickable label
    Link,    // opens a web page
    Text,    // static text
    Display, // shows a number that changes
};

struct LabelStyle {
    const char *fontFamily = nullptr; // nullptr: the window's default font
    double pointSize = 0;             // 0 with fontFamily: ignored
    int weight = 400;                 // 400 regular, 700 bold
    unsigned rgb = 0x000000;          // text colour, 0xRRGGBB
    bool hasColour = false;           // false: the default colour
    HAlign align = HAlign::Left;
    bool wordWrap = true;
};

struct LayoutRow {
    const char *name;
    int index;                 // member index of a control array, -1 for none
    Kind kind;
    int left, top, width, height; // twips
    const char *picture = nullptr; // Qt resource path of the picture
    const char *caption = nullptr; // label text
    LabelStyle style{};            // labels only
    bool visible = true;
    const char *cursor = nullptr; // resource path of a custom pointer icon, or nullptr
    int cursorHotX = 0, cursorHotY = 0; // its hot spot, in pixels of the icon
    Role role = Role::None;
    const char *accessibleName = nullptr; // nullptr: a label's caption
    // A right press opens a chooser: offered to assistive technology as the
    // show-menu action, beside the press.
    bool rightPressOpensMenu = false;
};

using Layout = std::span<const LayoutRow>;

} // namespace skin
