// The windows' geometry as the layout tables give it, in client pixels: the
// rectangles of the controls and the points a test presses to reach one.
// Tests read their places here, never as numbers of their own.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "skin/layouts.h"

namespace pulsoro::testing::geometry {

// What takes the mouse in a window, topmost first.
using Stack = std::span<const QRect>;

// The topmost place under a pixel, or none.
inline const QRect *topmostAt(Stack stack, QPoint pixel)
{
    for (const QRect &r : stack)
        if (r.contains(pixel))
            return &r;
    return nullptr;
}

// The pixel nearest the place's centre where it is the topmost one, so that
// a press there reaches it and nothing above it.
inline QPoint pressPoint(Stack stack, const QRect &target)
{
    std::optional<QPoint> best;
    int bestDistance = 0;
    for (int y = target.top(); y <= target.bottom(); ++y)
        for (int x = target.left(); x <= target.right(); ++x) {
            const QPoint p(x, y);
            const QRect *top = topmostAt(stack, p);
            if (!top || *top != target)
                continue;
            const int distance = (p - target.center()).manhattanLength();
            if (!best || distance < bestDistance) {
                best = p;
                bestDistance = distance;
            }
        }
    if (!best)
        throw std::logic_error("no pixel of the place is on top");
    return *best;
}

// The pixel nearest the centre of an area that nothing covers: the bare face.
inline QPoint barePoint(Stack stack, QRect area)
{
    std::optional<QPoint> best;
    int bestDistance = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint p(x, y);
            const int distance = (p - area.center()).manhattanLength();
            if (!topmostAt(stack, p) && (!best || distance < bestDistance)) {
                best = p;
                bestDistance = distance;
            }
        }
    if (!best)
        throw std::logic_error("no bare pixel in the area");
    return *best;
}

// The main window.
inline constexpr const skin::MainLayout &kMain = skin::kMainLayout;
inline const QSize kMainClient = kMain.client;
inline const QRect kTapButton = kMain.tapButton.place;
inline const QRect kInfoButton = kMain.infoButton.place;
inline const QRect kTempoDisplay = kMain.tempoDisplay.place;
inline const QRect kWindowButtons = kMain.windowButtons;
inline const QRect kMinimizeSpot = kMain.minimizeSpot.place;
inline const QRect kQuitSpot = kMain.quitSpot.place;
inline const QRect kMainStack[] = {kInfoButton, kQuitSpot, kMinimizeSpot, kWindowButtons, kTapButton, kTempoDisplay};
inline const QPoint kOnTap = pressPoint(kMainStack, kTapButton);
inline const QPoint kOnInfo = pressPoint(kMainStack, kInfoButton);
inline const QPoint kOnMinimize = pressPoint(kMainStack, kMinimizeSpot);
inline const QPoint kOnQuit = pressPoint(kMainStack, kQuitSpot);
inline const QPoint kOnTempo = pressPoint(kMainStack, kTempoDisplay);
inline const QPoint kOnWindowButtons = pressPoint(kMainStack, kWindowButtons);
// The title band is part of the face picture, above every control.
inline const QPoint kOnTitleBand(20, 10);

// The about panel: its visible size and its controls.
inline constexpr const skin::AboutLayout &kAbout = skin::kAboutLayout;
inline const QSize kAboutShown(kAbout.size.width(), kAbout.shownHeight);
inline const QRect kLogo = kAbout.logo.place;
inline const QRect kAboutStack[] = {kLogo,
                                    kAbout.partnerLink.place,
                                    kAbout.bubbleHelpSwitch.place,
                                    kAbout.closeStrip.place,
                                    kAbout.makerLink.place,
                                    kAbout.authorCredit.place,
                                    kAbout.secondCredit.place};
inline const QPoint kOnLink0 = pressPoint(kAboutStack, kAbout.makerLink.place);
inline const QPoint kOnLink1 = pressPoint(kAboutStack, kAbout.partnerLink.place);
inline const QPoint kOnSwitch = pressPoint(kAboutStack, kAbout.bubbleHelpSwitch.place);
inline const QPoint kOnCredit0 = pressPoint(kAboutStack, kAbout.secondCredit.place);
inline const QPoint kOnCredit1 = pressPoint(kAboutStack, kAbout.authorCredit.place);
inline const QPoint kOnLogo = pressPoint(kAboutStack, kLogo);
inline const QPoint kOnCloseStrip = pressPoint(kAboutStack, kAbout.closeStrip.place);
// The black ground between the labels.
inline const QPoint kOnAboutGround = barePoint(kAboutStack, QRect(QPoint(0, 0), kAboutShown));

} // namespace pulsoro::testing::geometry
