// The layout tables of the two windows and the names of their pictures.
#pragma once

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

// Client area of the main window, in twips.
inline constexpr int kMainClientWidth = 2970;
inline constexpr int kMainClientHeight = 3450;

// Size of the about panel at creation, in twips.
inline constexpr int kAboutWidth = 2280;
inline constexpr int kAboutHeight = 9150;

Layout mainWindowLayout();
Layout aboutPanelLayout();

} // namespace skin
