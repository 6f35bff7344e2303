// The two per-user settings: where they live in the store, their defaults
// and their text forms.
#pragma once

#include <QString>

#include "platform/services.h"

namespace pulsoro::settings {

inline constexpr const char *kApp = "Kelvora";
inline constexpr const char *kSection = "FoundURL";
inline constexpr const char *kLastPathKey = "LastPath";
inline constexpr const char *kBubbleHelpKey = "BUBB";

QString readLastPath(ISettingsStore &store);
bool readBubbleHelp(ISettingsStore &store);
void writeLastPath(ISettingsStore &store, const QString &lastPath);
void writeBubbleHelp(ISettingsStore &store, bool on);

} // namespace pulsoro::settings
