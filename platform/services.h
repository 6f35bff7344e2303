// The platform calls the windows make, each behind a small interface so that
// tests can hand in fakes that record calls. The app hands in the real ones:
// platform/clock.h, sound/player.h, platform/qt_services.h and the
// settings store of settings/.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

class QWidget;

namespace pulsoro {

// Milliseconds since system start, cut to 32 bits.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint32_t nowMs() = 0;
};

// The wave player. Each call returns at once; the player does them one after
// another, in the order given, and a step that fails says so in one line on
// stderr and keeps no later step from running.
class IWavePlayer {
public:
    virtual ~IWavePlayer() = default;
    // Ends the sound of the open file; the file stays open.
    virtual void stop() = 0;
    // Ends the sound and lets go of the file.
    virtual void close() = 0;
    // Opens the wave file at path; once it is open, it replaces any file
    // still open. One that does not open leaves that as it was.
    virtual void open(const QString &path) = 0;
    // Plays the open file from where it stands to its end.
    virtual void play() = 0;
    // A file is likely to be opened soon: the sound output gets ready.
    virtual void prepare() = 0;
};

// The shell's open operation on a web address. The result is not reported.
class IShell {
public:
    virtual ~IShell() = default;
    virtual void openUrl(const QString &address) = 0;
};

// The common file-open dialog, with the properties the chooser sets before
// every showing.
struct OpenDialogOptions {
    QString defaultExt;
    QString dialogTitle;
    QString filter; // "description|pattern|" pairs
    QString fileName;
    QString initDir;
};

class IFileDialog {
public:
    virtual ~IFileDialog() = default;
    // Shows the dialog modally. Returns the chosen full path, or nothing when
    // the user cancelled.
    virtual std::optional<QString> showOpen(QWidget *parent, const OpenDialogOptions &options) = 0;
};

// A modal message box with one OK button and no icon.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual void show(QWidget *parent, const QString &text, const QString &title) = 0;
};

// The per-user settings store: text values addressed by application, section
// and key.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual QString getSetting(const QString &app, const QString &section, const QString &key,
                               const QString &defaultValue) = 0;
    virtual void saveSetting(const QString &app, const QString &section, const QString &key, const QString &value) = 0;
    // Writes what was saved to disk. Returns false (and has said why on
    // stderr) when that failed.
    virtual bool flush() = 0;
};

// Gives a native window its text without touching its style.
class INativeWindowText {
public:
    virtual ~INativeWindowText() = default;
    virtual void setWindowText(QWidget *window, const QString &text) = 0;
};

// Ending the process at once, running no further handlers.
class IProcess {
public:
    virtual ~IProcess() = default;
    virtual void endProcess() = 0;
};

} // namespace pulsoro
