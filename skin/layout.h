// The rows of a window's layout table: a control's place in client pixels,
// its pictures and, for text, its look.
#pragma once

#include <QRect>

namespace skin {

// The layouts were drawn in twips, 15 to a pixel at the density where every
// picture is exactly as large as its control; each table divides them here,
// once.
constexpr QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

struct TextStyle {
    const char *fontFamily = nullptr; // nullptr: the window's font
    double pointSize = 0; // at 96 dpi
    int weight = 400; // 400 regular, 700 bold
    unsigned rgb = 0; // 0xRRGGBB
    bool hasColour = false; // false: the window's text colour
    bool centred = false; // false: left-aligned
    bool wordWrap = true;
};

// A button: a place that takes the mouse, showing nothing of its own (the
// face shows through) unless it has pictures. Both pictures, when given, are
// exactly as large as the place.
struct ButtonRow {
    QRect place;
    const char *accessibleName = nullptr; // nullptr: its caption
    const char *restPicture = nullptr;
    const char *pressedPicture = nullptr;
    const char *caption = nullptr;
    TextStyle style{};
};

// Text, or a picture, that reacts to nothing.
struct TextRow {
    QRect place;
    const char *caption = nullptr;
    TextStyle style{};
    const char *accessibleName = nullptr; // nullptr: its caption
};

struct PictureRow {
    QRect place;
    const char *picture;
    const char *accessibleName;
    const char *cursor = nullptr; // a pointer picture, or none
    QPoint cursorHotSpot{}; // in pixels of the pointer picture
};

} // namespace skin
