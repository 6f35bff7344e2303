// The fixed addresses of the about panel's two links. The texts the panel
// shows are its layout's (skin/layouts.h); they are named here as well, so
// that a link's address and caption are read in one place.
// Reserved example domains stand where no real page exists.
#pragma once

#include <string_view>

#include "skin/layouts.h"

namespace pulsoro::links {

// Link 0: the maker's home page; link 1: a partner's site.
inline constexpr const char *kMakerAddress = "https://kelvora.example/";
inline constexpr const char *kPartnerAddress = "https://beatlab.example/";

using skin::about_texts::kAuthorCredit;
using skin::about_texts::kMakerCaption;
using skin::about_texts::kPartnerCaption;
using skin::about_texts::kSecondCredit;

// Each caption is the short form of its address: "https://<caption>/".
constexpr bool isShortFormOf(std::string_view caption, std::string_view address)
{
    constexpr std::string_view scheme = "https://";
    return address.starts_with(scheme) && address.ends_with('/') &&
           address.substr(scheme.size(), address.size() - scheme.size() - 1) == caption;
}
static_assert(isShortFormOf(kMakerCaption, kMakerAddress));
static_assert(isShortFormOf(kPartnerCaption, kPartnerAddress));

} // namespace pulsoro::links
