// The windows' geometry as the layout tables give it, in client pixels: the
// rectangles of the controls and the points a test presses to reach one.
// Tests read their places here, never as numbers of their own.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "skin/layouts.h"

namespace pulsoro::testing::geometry {

inline const skin::LayoutRow &row(skin::Layout layout, std::string_view name, int index = -1)
{
    for (const skin::LayoutRow &r : layout)
        if (r.name == name && r.index == index)
            return r;
    throw std::out_of_range("no control " + std::string(name) + "(" + std::to_string(index) + ")");
}

inline QRect pixels(const skin::LayoutRow &r)
{
    using skin::kTwipsPerPixel;
    return QRect(r.left / kTwipsPerPixel, r.top / kTwipsPerPixel, r.width / kTwipsPerPixel, r.height / kTwipsPerPixel);
}

inline QRect place(skin::Layout layout, std::string_view name, int index = -1) { return pixels(row(layout, name, index)); }

// The row of the topmost visible control under a pixel, or none.
inline const skin::LayoutRow *topmostAt(skin::Layout layout, QPoint pixel)
{
    for (const skin::LayoutRow &r : layout)
        if (r.visible && r.kind != skin::Kind::Component && pixels(r).contains(pixel))
            return &r;
    return nullptr;
}

// The pixel nearest the control's centre where it is the topmost control,
// so that a press there reaches it and nothing above it.
inline QPoint pressPoint(skin::Layout layout, std::string_view name, int index = -1)
{
    const skin::LayoutRow &target = row(layout, name, index);
    const QRect r = pixels(target);
    std::optional<QPoint> best;
    int bestDistance = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QPoint p(x, y);
            if (topmostAt(layout, p) != &target)
                continue;
            const int distance = (p - r.center()).manhattanLength();
            if (!best || distance < bestDistance) {
                best = p;
                bestDistance = distance;
            }
        }
    if (!best)
        throw std::logic_error("no pixel of " + std::string(name) + " is on top");
    return *best;
}

// The pixel nearest the centre of an area that no visible control covers:
// the bare face.
inline QPoint barePoint(skin::Layout layout, QRect area)
{
    std::optional<QPoint> best;
    int bestDistance = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint p(x, y);
            const int distance = (p - area.center()).manhattanLength();
            if (!topmostAt(layout, p) && (!best || distance < bestDistance)) {
                best = p;
                bestDistance = distance;
            }
        }
    if (!best)
        throw std::logic_error("no bare pixel in the area");
    return *best;
}

// The main window.
inline skin::Layout mainLayout() { return skin::mainWindowLayout(); }
inline const QSize kMainClient(skin::kMainClientWidth / skin::kTwipsPerPixel,
                               skin::kMainClientHeight / skin::kTwipsPerPixel);
inline const QRect kTapButton = place(mainLayout(), "tapButton");
inline const QRect kInfoButton = place(mainLayout(), "infoButton");
inline const QRect kTempoDisplay = place(mainLayout(), "tempoDisplay");
inline const QRect kPressedWindowButton = place(mainLayout(), "pressedWindowButton");
inline const QRect kMinimizeSpot = place(mainLayout(), "windowButtons", 0);
inline const QRect kQuitSpot = place(mainLayout(), "windowButtons", 1);
inline const QPoint kOnTap = pressPoint(mainLayout(), "tapButton");
inline const QPoint kOnInfo = pressPoint(mainLayout(), "infoButton");
inline const QPoint kOnMinimize = pressPoint(mainLayout(), "windowButtons", 0);
inline const QPoint kOnQuit = pressPoint(mainLayout(), "windowButtons", 1);
inline const QPoint kOnTempo = pressPoint(mainLayout(), "tempoDisplay");
// The title band is part of the face picture, above every control.
inline const QPoint kOnTitleBand(20, 10);

// The about panel: its visible size (the outline's height) and its controls.
inline skin::Layout aboutLayout() { return skin::aboutPanelLayout(); }
inline const QSize kAboutShown(skin::kAboutWidth / skin::kTwipsPerPixel,
                               row(aboutLayout(), "outline").height / skin::kTwipsPerPixel);
inline const QRect kLogo = place(aboutLayout(), "logo");
inline const QPoint kOnLink0 = pressPoint(aboutLayout(), "links", 0);
inline const QPoint kOnLink1 = pressPoint(aboutLayout(), "links", 1);
inline const QPoint kOnSwitch = pressPoint(aboutLayout(), "bubbleHelpSwitch");
inline const QPoint kOnCredit0 = pressPoint(aboutLayout(), "credits", 0);
inline const QPoint kOnCredit1 = pressPoint(aboutLayout(), "credits", 1);
inline const QPoint kOnLogo = pressPoint(aboutLayout(), "logo");
inline const QPoint kOnCloseStrip = pressPoint(aboutLayout(), "closeStrip");
// The black ground between the labels.
inline const QPoint kOnAboutGround = barePoint(aboutLayout(), QRect(QPoint(0, 0), kAboutShown));

} // namespace pulsoro::testing::geometry
