// The per-user store: an INI file per application in the user's
// configuration folder, which other programs may share. QSettings reads it;
// a save changes only the lines of the values saved, and replaces the file
// whole or not at all, with its mode, owner and group.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "platform/services.h"

namespace pulsoro::settings {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config, else
// the home folder of the user database's entry for this user; nothing when
// there is none.
std::optional<QString> userConfigFolder();

// Reads only a regular file (a link to one is fine) of at most 16 MiB and
// never writes over anything else; each refusal and each failed write is
// said on stderr in one line. Takes no lock: nothing beside the file can
// make it wait.
class IniSettingsStore : public ISettingsStore {
public:
    IniSettingsStore();
    ~IniSettingsStore() override;
    QString getSetting(const QString &app, const QString &section, const QString &key,
                       const QString &defaultValue) override;
    void saveSetting(const QString &app, const QString &section, const QString &key, const QString &value) override;
    // Writes what was saved into the file as it is now, with what others
    // wrote to it since it was read.
    bool flush() override;

    // Where the application's file is; empty when the user has no home.
    QString fileName(const QString &app);

private:
    struct File;
    File *file(const QString &app);
    bool save(File &f);

    std::map<QString, std::unique_ptr<File>> files_;
    bool noHome_ = false;
};

} // namespace pulsoro::settings
