// Fakes of the platform services: they record every call and answer as told.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/services.h"
#include "support/qt_print.h"

namespace pulsoro::testing {

// A clock that reads whatever the test puts in front of it. Each reading takes
// the next queued value; with none queued it repeats the current one.
class FakeClock : public IClock {
public:
    std::uint32_t now = 0;
    std::deque<std::uint32_t> queued;
    int readings = 0;

    std::uint32_t nowMs() override
    {
        ++readings;
        if (!queued.empty()) {
            now = queued.front();
            queued.pop_front();
        }
        return now;
    }
};

// Records each step of the wave player as a word ("stop", "close",
// "open <path>", "play", "prepare").
class FakeWavePlayer : public IWavePlayer {
public:
    QStringList steps;
    QStringList *journal = nullptr; // shared log of several fakes, in call order

    void stop() override { note(QStringLiteral("stop")); }
    void close() override { note(QStringLiteral("close")); }
    void open(const QString &path) override { note(QStringLiteral("open ") + path); }
    void play() override { note(QStringLiteral("play")); }
    void prepare() override { note(QStringLiteral("prepare")); }

private:
    void note(const QString &step)
    {
        steps << step;
        if (journal)
            journal->push_back("player: " + step);
    }
};

class FakeShell : public IShell {
public:
    QStringList opened;
    void openUrl(const QString &address) override { opened << address; }
};

class FakeFileDialog : public IFileDialog {
public:
    std::vector<OpenDialogOptions> shown;
    std::optional<QString> answer; // nothing: the user cancels
    QStringList *journal = nullptr;

    std::optional<QString> showOpen(QWidget *, const OpenDialogOptions &options) override
    {
        shown.push_back(options);
        if (journal)
            journal->push_back("dialog");
        return answer;
    }
};

class FakeMessageBox : public IMessageBox {
public:
    struct Shown {
        QString text, title;
    };
    std::vector<Shown> shown;
    QStringList *journal = nullptr;

    void show(QWidget *, const QString &text, const QString &title) override
    {
        shown.push_back({text, title});
        if (journal)
            journal->push_back("msgbox: " + text);
    }
};

class FakeSettingsStore : public ISettingsStore {
public:
    std::map<QString, QString> values; // "app/section/key" -> text
    QStringList *journal = nullptr;
    bool flushResult = true;
    int flushes = 0;

    static QString address(const QString &app, const QString &section, const QString &key)
    {
        return app + "/" + section + "/" + key;
    }
    QString getSetting(const QString &app, const QString &section, const QString &key,
                       const QString &defaultValue) override
    {
        if (journal)
            journal->push_back("get: " + key);
        auto it = values.find(address(app, section, key));
        return it == values.end() ? defaultValue : it->second;
    }
    void saveSetting(const QString &app, const QString &section, const QString &key, const QString &value) override
    {
        if (journal)
            journal->push_back("save: " + key + "=" + value);
        values[address(app, section, key)] = value;
    }
    bool flush() override
    {
        ++flushes;
        if (journal)
            journal->push_back("flush");
        return flushResult;
    }
};

class FakeNativeWindowText : public INativeWindowText {
public:
    QStringList texts;
    void setWindowText(QWidget *, const QString &text) override { texts << text; }
};

class FakeProcess : public IProcess {
public:
    int ends = 0;
    QStringList *journal = nullptr;
    void endProcess() override
    {
        ++ends;
        if (journal)
            journal->push_back("end");
    }
};

} // namespace pulsoro::testing
