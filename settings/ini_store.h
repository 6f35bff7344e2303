// The per-user store: one INI file per application in the user's
// configuration folder, read once and written back on flush.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "platform/services.h"
#include "settings/ini_document.h"

namespace pulsoro::settings {

// $XDG_CONFIG_HOME, else $HOME/.config, else the home folder of the user
// database's entry for this user; nothing when there is none.
std::optional<QString> userConfigFolder();

// One INI file. Reads only a regular file (a link to one is fine) and never
// writes over anything else; each failure is said on stderr in one line.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString &path() const { return path_; }

    // Reads the file; a missing file reads as empty, silently.
    void load();
    std::optional<QString> value(const QString &key) const { return document_.value(key); }
    void setValue(const QString &key, const QString &text);
    // Writes what was set, in place of the file. Returns false (and has
    // said why) when it did not.
    bool save();

private:
    QString path_;
    IniDocument document_;
    bool changed_ = false;
    // Why an existing file could not be read: then it is not written over,
    // or what it held would be lost.
    QString unreadable_;
};

class IniSettingsStore : public ISettingsStore {
public:
    IniSettingsStore();
    ~IniSettingsStore() override;
    QString getSetting(const QString &app, const QString &section, const QString &key,
                       const QString &defaultValue) override;
    void saveSetting(const QString &app, const QString &section, const QString &key,
                     const QString &value) override;
    bool flush() override;

    // Where the application's file is; empty when the user has no home.
    QString fileName(const QString &app);

private:
    IniFile *file(const QString &app);

    std::map<QString, std::unique_ptr<IniFile>> files_;
    bool noHome_ = false;
};

} // namespace pulsoro::settings
