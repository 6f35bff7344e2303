// The two per-user settings and the real store behind them.
#pragma once

#include <memory>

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

// The per-user store: an INI file per application under the user's
// configuration folder ($XDG_CONFIG_HOME/<app>.ini).
class QtSettingsStore : public ISettingsStore {
public:
    QtSettingsStore();
    ~QtSettingsStore() override;
    QString getSetting(const QString &app, const QString &section, const QString &key,
                       const QString &defaultValue) override;
    void saveSetting(const QString &app, const QString &section, const QString &key,
                     const QString &value) override;
    bool flush() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pulsoro::settings
