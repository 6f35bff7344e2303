// The fixed addresses and texts of the about panel, kept in one place.
// Reserved example domains stand where no real page exists.
#pragma once

namespace pulsoro::links {

// Link 0: the maker's home page; link 1: a partner's site. Each caption is
// the short form of its address.
inline constexpr const char *kMakerAddress = "https://kelvora.example/";
inline constexpr const char *kMakerCaption = "kelvora.example";
inline constexpr const char *kPartnerAddress = "https://beatlab.example/";
inline constexpr const char *kPartnerCaption = "beatlab.example";

inline constexpr const char *kAuthorCredit = "Pulsoro\nby Kelvora";
inline constexpr const char *kSecondCredit = "Tap along to\nany music";

} // namespace pulsoro::links
