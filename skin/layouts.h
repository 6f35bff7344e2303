// The layout tables of the two windows and the names of their pictures.
// Each table lists its controls topmost first; the window stacks them so.
#pragma once

#include <QSize>

#include "skin/layout.h"

namespace skin {

// Pictures, as Qt resource paths.
namespace pictures {
inline constexpr const char *kMainSkin = ":/skin/main_skin.png";
// The window's icon, one picture for each size a desktop asks for.
inline constexpr const char *kWindowIcons[] = {":/skin/window_icon_16.png", ":/skin/window_icon_24.png",
                                               ":/skin/window_icon_32.png", ":/skin/window_icon_48.png",
                                               ":/skin/window_icon_64.png"};
inline constexpr const char *kTapPressed = ":/skin/tap_pressed.png";
inline constexpr const char *kMinimizePressed = ":/skin/minimize_pressed.png";
inline constexpr const char *kQuitPressed = ":/skin/quit_pressed.png";
inline constexpr const char *kInfoRest = ":/skin/info_rest.png";
// Painted with the others, shown by nothing.
inline constexpr const char *kInfoLit = ":/skin/info_lit.png";
inline constexpr const char *kInfoPressed = ":/skin/info_pressed.png";
inline constexpr const char *kAboutSkin = ":/skin/about_skin.png";
inline constexpr const char *kLogo = ":/skin/logo.png";
inline constexpr const char *kHandPointer = ":/skin/hand_pointer.png";
} // namespace pictures

// What the about panel's credits and links say. Each link's caption is the
// short form of the address it opens (about/links.h).
namespace about_texts {
inline constexpr const char *kMakerCaption = "kelvora.example";
inline constexpr const char *kPartnerCaption = "beatlab.example";
inline constexpr const char *kAuthorCredit = "Pulsoro\nby Kelvora";
inline constexpr const char *kSecondCredit = "Tap along to\nany music";
} // namespace about_texts

struct MainLayout {
    QSize client;
    const char *face;
    ButtonRow infoButton;
    ButtonRow quitSpot;
    ButtonRow minimizeSpot;
    // The two window buttons painted on the face, where a pressed hot spot
    // shows its button lit. Under both hot spots; a press on the rest of it
    // does nothing.
    QRect windowButtons;
    const char *minimizePressed;
    const char *quitPressed;
    ButtonRow tapButton;
    TextRow tempoDisplay;
};

inline constexpr MainLayout kMainLayout{
    .client = twips(0, 0, 2970, 3450).size(),
    .face = pictures::kMainSkin,
    .infoButton = {.place = twips(1365, 2115, 375, 405),
                   .accessibleName = "About Pulsoro",
                   .restPicture = pictures::kInfoRest,
                   .pressedPicture = pictures::kInfoPressed},
    .quitSpot = {.place = twips(2595, 840, 285, 330), .accessibleName = "Quit"},
    .minimizeSpot = {.place = twips(2325, 525, 285, 330), .accessibleName = "Minimize"},
    .windowButtons = twips(2325, 540, 645, 720),
    .minimizePressed = pictures::kMinimizePressed,
    .quitPressed = pictures::kQuitPressed,
    .tapButton = {.place = twips(270, 1800, 2445, 1425),
                  .accessibleName = "Tap",
                  .pressedPicture = pictures::kTapPressed},
    .tempoDisplay = {.place = twips(660, 1095, 1680, 750),
                     .caption = "120",
                     .style = {.fontFamily = "Arial",
                               .pointSize = 36,
                               .weight = 700,
                               .rgb = 0x00C000,
                               .hasColour = true,
                               .centred = true,
                               .wordWrap = false},
                     .accessibleName = "Tempo"},
};

struct AboutLayout {
    QSize size; // at creation
    int shownHeight; // what the panel keeps on screen once placed
    const char *face;
    PictureRow logo;
    ButtonRow partnerLink;
    ButtonRow bubbleHelpSwitch;
    ButtonRow closeStrip;
    ButtonRow makerLink;
    TextRow authorCredit;
    TextRow secondCredit;
};

inline constexpr TextStyle kLinkStyle{.fontFamily = "Arial", .pointSize = 6.75, .rgb = 0xC0C0FF, .hasColour = true};
inline constexpr TextStyle kWhiteText{.rgb = 0xFFFFFF, .hasColour = true};

inline constexpr AboutLayout kAboutLayout{
    .size = twips(0, 0, 2280, 9150).size(),
    .shownHeight = twips(0, 0, 2265, 4350).height(),
    .face = pictures::kAboutSkin,
    .logo = {.place = twips(75, 3975, 675, 195),
             .picture = pictures::kLogo,
             .accessibleName = "Kelvora",
             .cursor = pictures::kHandPointer,
             .cursorHotSpot = {12, 9}},
    .partnerLink = {.place = twips(75, 1395, 1350, 180), .caption = about_texts::kPartnerCaption, .style = kLinkStyle},
    .bubbleHelpSwitch = {.place = twips(75, 2460, 1545, 225), .caption = "Bubblehelp : ON", .style = kWhiteText},
    .closeStrip = {.place = twips(1680, 90, 630, 4020), .accessibleName = "Close", .caption = " "},
    .makerLink = {.place = twips(75, 630, 1350, 195), .caption = about_texts::kMakerCaption, .style = kLinkStyle},
    .authorCredit = {.place = twips(75, 195, 1080, 420), .caption = about_texts::kAuthorCredit, .style = kWhiteText},
    .secondCredit = {.place = twips(75, 990, 1080, 420), .caption = about_texts::kSecondCredit, .style = kWhiteText},
};

} // namespace skin
