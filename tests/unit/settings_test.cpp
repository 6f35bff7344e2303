// The two settings: their text forms, and the INI file behind them.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <chrono>
#include <future>
#include <iterator>
#include <random>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "settings/ini_store.h"
#include "settings/ini_text.h"
#include "settings/settings_store.h"
#include "support/fakes.h"

namespace pulsoro::settings {
namespace {

TEST(BubbleHelpText, ReadsTheStoredText)
{
    const struct {
        std::optional<QString> stored; // nothing: no value stored
        bool expected;
    } cases[] = {
        {std::nullopt, true}, {"True", true},     {"False", false}, {"true", true}, {"FALSE", false},
        {"fAlSe", false},     {" False ", false}, {"0", false},     {"0.0", false}, {"-1", true},
        {"2.5", true},        {"Falsch", true}, // cannot be read: stays at the default
        {"no", true},         {"", true},         {"inf", true},
    };
    for (const auto &c : cases) {
        testing::FakeSettingsStore store;
        if (c.stored)
            store.values["Kelvora/FoundURL/BUBB"] = *c.stored;
        EXPECT_EQ(readBubbleHelp(store), c.expected) << qPrintable(c.stored.value_or("<missing>"));
    }
}

// The written text has one fixed spelling, with a capital first letter. The second write goes to
// the same key, so it also shows that a later value replaces the earlier one.
TEST(BubbleHelpText, WritesTrueAndFalse)
{
    testing::FakeSettingsStore store;
    writeBubbleHelp(store, false);
    // operator[] makes an empty entry for a key that is absent, so a write that went to another
    // key would fail here as "" against "False".
    EXPECT_EQ(store.values["Kelvora/FoundURL/BUBB"], "False");
    writeBubbleHelp(store, true);
    EXPECT_EQ(store.values["Kelvora/FoundURL/BUBB"], "True");
}

// What QSettings reads from the file: each key's text, a list's items
// joined, "<invalid>" for a value that stands for none.
std::map<QString, QString> readAllByQSettings(const QByteArray &file)
{
    // A new path each time: QSettings keeps what it read per path.
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return {{"<not written>", ""}};
    f.close();
    QSettings settings(path, QSettings::IniFormat);
    std::map<QString, QString> values;
    for (const QString &key : settings.allKeys()) {
        if (key.isEmpty())
            continue; // it has no value to ask for
        const QVariant value = settings.value(key);
        values[key] = !value.isValid()                           ? QStringLiteral("<invalid>")
                      : value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                 : value.toString();
    }
    return values;
}

// What QSettings reads as the file's LastPath; nothing when it reads no value.
std::optional<QString> readByQSettings(const QByteArray &file)
{
    const std::map<QString, QString> values = readAllByQSettings(file);
    const auto found = values.find("FoundURL/LastPath");
    if (found == values.end() || found->second == "<invalid>")
        return std::nullopt;
    return found->second;
}

QByteArray withLastPath(const QByteArray &file, const QByteArray &stored)
{
    return withIniValues(file, "FoundURL", {{"LastPath", stored}});
}

// Files made of the pieces that matter to a reader, in random order, and
// values of the characters that need care. Wherever a plain word put in
// the key's lines reads back in QSettings, the value written there reads
// back too, and every other key reads as it did: the value ends no quote
// and no line of another.
TEST(IniText, WrittenValueReadsBackWhereverAPlainOneDoes)
{
    const char *pieces[] = {
        "[FoundURL]", "[Other]",      "[General]", "LastPath", "La%73tPath", "BUBB",       "=", "\"", ";",    "\\",
        "\n",         "\r",           "\r\n",      ",",        " ",          "\t",         "x", "/a", "\\x4", "\\x",
        "\\0",        "\\101",        "\\n",       "@@",       "@",          "@Invalid()", ")", "#",  "[",    "]",
        "\xc3\xa9",   "\xef\xbb\xbf", "%",         "%U00e9",   "\xff"};
    const QString characters[] = {"/a",
                                  " ",
                                  "\t",
                                  ",",
                                  ";",
                                  "=",
                                  "\"",
                                  "\\",
                                  "@",
                                  "@@",
                                  "#",
                                  "\n",
                                  "\r",
                                  "\x01",
                                  "1",
                                  "f",
                                  "F",
                                  "\u00e9",
                                  "\ufeff",
                                  "\U0001F3B5",
                                  "[",
                                  "]",
                                  "%",
                                  "\x7f",
                                  QString(QChar(0)),
                                  QString(QChar(0xd800)),
                                  "@ByteArray(",
                                  ")"};
    std::mt19937 random(23);
    int checked = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray file = random() % 2 ? "[FoundURL]\nLastPath=" : "";
        for (int n = random() % 25; n > 0; --n)
            file += pieces[random() % std::size(pieces)];
        QString value;
        for (int n = random() % 8; n > 0; --n)
            value += characters[random() % std::size(characters)];
        SCOPED_TRACE(file.toPercentEncoding(" /[]=;,@").toStdString() + " <- " +
                     value.toUtf8().toPercentEncoding(" /[]=;,@").toStdString());
        const std::map<QString, QString> plain = readAllByQSettings(withLastPath(file, "plain"));
        if (plain.count("FoundURL/LastPath") == 0 || plain.at("FoundURL/LastPath") != "plain")
            continue; // the file's own lines hide the key's
        ++checked;
        std::map<QString, QString> expected = plain;
        expected["FoundURL/LastPath"] = value;
        const std::map<QString, QString> written = readAllByQSettings(withLastPath(file, iniValueForm(value)));
        // A key that took the plain word into its value (a quote another
        // line left open, a line it continued) has the value in its place.
        for (auto &[key, text] : expected)
            if (key != "FoundURL/LastPath" && text.contains("plain") && written.count(key))
                text = written.at(key);
        EXPECT_EQ(written, expected);
    }
    EXPECT_GT(checked, 1000);
}

// A value's lines get the new value; every other byte stays where it was.
TEST(IniText, ChangesOnlyTheLinesOfTheKey)
{
    const struct {
        const char *name;
        QByteArray before;
        QString value;
        QByteArray after;
        bool readsBack = true;
    } cases[] = {
        {"empty file", "", "/m", "[FoundURL]\nLastPath=/m\n"},
        {"another section, no newline at the end", "[Other]\nx=1", "/m", "[Other]\nx=1\n\n[FoundURL]\nLastPath=/m\n"},
        {"lines that end in CR LF", "[Other]\r\nx=1\r\n", "/m", "[Other]\r\nx=1\r\n\r\n[FoundURL]\r\nLastPath=/m\r\n"},
        {"lines that end in CR", "[FoundURL]\rLastPath=/old\rBUBB=True\r", "/m",
         "[FoundURL]\rLastPath=/m\rBUBB=True\r"},
        {"after the section's header", "[FoundURL]\nBUBB=True\n\n[Other]\nx=1\n", "/m",
         "[FoundURL]\nLastPath=/m\nBUBB=True\n\n[Other]\nx=1\n"},
        {"after its last header", "[FoundURL]\nBUBB=True\n[Other]\n[FoundURL]\nx=1\n", "/m",
         "[FoundURL]\nBUBB=True\n[Other]\n[FoundURL]\nLastPath=/m\nx=1\n"},
        {"a header alone", "[FoundURL]", "/m", "[FoundURL]\nLastPath=/m\n"},
        {"a header with blanks", " [ FoundURL ] ; c\n", "/m", " [ FoundURL ] ; c\nLastPath=/m\n"},
        {"after a byte order mark", "\xef\xbb\xbf[FoundURL]\nLastPath=/old\n", "/m",
         "\xef\xbb\xbf[FoundURL]\nLastPath=/m\n"},
        {"the rest of the key's line is its value", "[FoundURL]\n\tLastPath = /old ; note\n", "/m",
         "[FoundURL]\n\tLastPath = /m\n"},
        {"each line of the key", "[FoundURL]\nLastPath=/a\n[FoundURL]\nLastPath=/b\n", "/m",
         "[FoundURL]\nLastPath=/m\n[FoundURL]\nLastPath=/m\n"},
        {"the lines after a value continued", "[FoundURL]\nLastPath=/lo\\\nng\nBUBB=True\n", "/m",
         "[FoundURL]\nLastPath=/m\nng\nBUBB=True\n"},
        {"a quote our line never closed", "[FoundURL]\nLastPath=\"/a\n\n[Other]\nx=1\n", "/m",
         "[FoundURL]\nLastPath=/m\n\n[Other]\nx=1\n"},
        {"after a backslash that continues the last line", "[FoundURL]\nBUBB=x\\", "/m",
         "[FoundURL]\nLastPath=/m\nBUBB=x\\"},
        {"... or the last line before a new section", "[Other]\nx=C:\\", "/m",
         "[Other]\nx=C:\\\n\n[FoundURL]\nLastPath=/m\n"},
        {"another letter case is another section", "[foundurl]\nLastPath=/x\n", "/m",
         "[foundurl]\nLastPath=/x\n\n[FoundURL]\nLastPath=/m\n"},
        {"lines that only look like the key", "[FoundURL]\n;LastPath=/x\n#LastPath=/y\nLastPathX=/z\n", "/m",
         "[FoundURL]\nLastPath=/m\n;LastPath=/x\n#LastPath=/y\nLastPathX=/z\n"},
        {"a key of another section", "[Other]\nLastPath=/x\n", "/m",
         "[Other]\nLastPath=/x\n\n[FoundURL]\nLastPath=/m\n"},
        {"a value that needs escapes", "[FoundURL]\nLastPath=/old\n", " /a;b, \"c\" ",
         "[FoundURL]\nLastPath=\\x20/a\\x3b\\x62\\x2c \\x22\\x63\\x22\\x20\n"},
        // Our lines close no quote that another line left open, so what it
        // hides stays hidden.
        {"a quote another line left open", "[FoundURL]\nLastPath=/old\nv=\"open\nLastPath=/old\nLa%73tPath=/hidden\n",
         "/a;b", "[FoundURL]\nLastPath=/a\\x3b\\x62\nv=\"open\nLastPath=/a\\x3b\\x62\nLa%73tPath=/hidden\n"},
        {"a byte order mark in the value", "", QStringLiteral(u"\ufeff/m"), "[FoundURL]\nLastPath=\\xfeff/m\n"},
        // Where QSettings reads the key elsewhere, or not at all, the file's
        // own lines still stay as they were.
        {"the key spelled with an escape", "[FoundURL]\nLa%73tPath=/old\n", "/m",
         "[FoundURL]\nLastPath=/m\nLa%73tPath=/old\n", false},
        {"a quote another line never closed", "[Other]\nv=\"open\n[FoundURL]\nLastPath=/hidden\n", "/m",
         "[Other]\nv=\"open\n[FoundURL]\nLastPath=/m\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray after = withLastPath(c.before, iniValueForm(c.value));
        EXPECT_EQ(after, c.after);
        if (c.readsBack) {
            EXPECT_EQ(readByQSettings(after), c.value);
        }
    }
}

// Each case gets its own configuration folder and a fresh store.
class IniStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old values are put aside before a
        // test changes them. A variable that is not set gets no entry in saved, which is how
        // TearDown tells "unset" from "set to an empty text".
        for (const char *name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char *old = std::getenv(name))
                saved[name] = QByteArray(old);
        freshConfig();
    }
    void TearDown() override
    {
        // A variable without an entry is removed again and not set to "". Later tests in this
        // process then see the environment as it was before this one.
        for (const char *name : {"XDG_CONFIG_HOME", "HOME"}) {
            if (saved.count(name))
                qputenv(name, saved[name]);
            else
                qunsetenv(name);
        }
    }
    // Points XDG_CONFIG_HOME at a new empty folder.
    void freshConfig()
    {
        // The new folder is added and the earlier ones are kept, so folders of earlier cases live
        // until the fixture is destroyed. folders.back() is the current one, and iniPath(),
        // writeFile() and readFile() follow it from here on.
        folders.push_back(std::make_unique<QTemporaryDir>());
        // ASSERT returns from this function alone, so a test that calls freshConfig() goes on
        // after a failure here, although the failure is recorded.
        ASSERT_TRUE(folders.back()->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folders.back()->path()));
    }
    // The path follows the current folder and not the environment. A test that points
    // XDG_CONFIG_HOME somewhere else has to work out the file's path itself.
    QString iniPath() const { return folders.back()->filePath("Kelvora.ini"); }
    void writeFile(const QByteArray &content) const
    {
        // WriteOnly empties an existing file first, so the content replaces what was there. The
        // bytes are on disk when the function returns, because f is closed as it goes out of
        // scope.
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFile() const
    {
        QFile f(iniPath());
        // A file that is missing or cannot be opened reads as empty here, so this helper cannot
        // tell it from an empty file. Tests for which the difference matters look at the folder's
        // entries as well.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The file as QSettings reads it, from a copy: QSettings keeps what it
    // read per path in the process.
    std::unique_ptr<QSettings> readBack()
    {
        // The copy gets a folder of its own, so its path is new to QSettings. The folder is kept
        // in copies because the returned object goes on working with that path after this function
        // ends.
        copies.push_back(std::make_unique<QTemporaryDir>());
        const QString copyPath = copies.back()->filePath("copy.ini");
        // EXPECT and not ASSERT: the function returns a value, and ASSERT compiles only in
        // functions that return void.
        EXPECT_TRUE(QFile::copy(iniPath(), copyPath));
        auto settings = std::make_unique<QSettings>(copyPath, QSettings::IniFormat);
        settings->allKeys(); // sections are parsed when first used
        return settings;
    }

    // The last entry is the current configuration folder. The folders are held by pointer, as a
    // QTemporaryDir removes its folder when it is destroyed.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<QTemporaryDir>> copies;
    std::map<std::string, QByteArray> saved;
};

TEST_F(IniStoreTest, MissingFileGivesTheDefaults)
{
    IniSettingsStore store;
    // A null QString equals an empty one, so this accepts either.
    EXPECT_EQ(readLastPath(store), QString());
    EXPECT_TRUE(readBubbleHelp(store));
}

// A first run has no file. What is read are the defaults, and writing them back must still create
// both lines: an unchanged value may be skipped when its line exists, but not when there is no
// line yet.
TEST_F(IniStoreTest, FirstQuitStoresEmptyPathAndTrue)
{
    {
        IniSettingsStore store;
        writeLastPath(store, readLastPath(store));
        writeBubbleHelp(store, readBubbleHelp(store));
        ASSERT_TRUE(store.flush());
    }
    const QByteArray file = readFile();
    EXPECT_TRUE(file.contains("[FoundURL]")) << file.constData();
    EXPECT_TRUE(file.contains("BUBB=True")) << file.constData();
    // The value is empty, so this shows no more than that the key was written; that an empty path
    // reads back is covered by the round trip test.
    EXPECT_TRUE(file.contains("LastPath=")) << file.constData();
}

TEST_F(IniStoreTest, CreatesMissingFolders)
{
    // Two levels are missing here, so making just the last folder would not be enough. The file is
    // looked for by its full path below, because iniPath() still names the outer folder.
    const QString nested = folders.back()->filePath("not/yet");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(nested));
    {
        IniSettingsStore store;
        writeLastPath(store, "/music");
        ASSERT_TRUE(store.flush());
    }
    QFile f(nested + "/Kelvora.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("LastPath=/music"));
}

TEST_F(IniStoreTest, OddTextsSurviveARoundTrip)
{
    const QString texts[] = {
        "",
        "   ",
        "C:\\Musik\\Loops\\",
        "\\\\server\\share",
        "/a=b;c # not a comment",
        "\"quoted\" and 'single'",
        "/home/j\u00fcrgen/\u266a Kl\u00e4nge",
        "/a,b, c",
        "@ByteArray(x)",
        "[FoundURL]",
        "line\nbreak",
        " a ",
        "\tx\t",
        "@x",
        "@",
        "line\nbreak\r\x01"
        "a\x1f"
        "1\a\b\f\v",
        "#hash",
        ";semi",
        "x\"",
        "/music/\U0001F3B5",
        "\x7f",
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        freshConfig();
        {
            IniSettingsStore store;
            writeLastPath(store, text);
            writeBubbleHelp(store, false);
            ASSERT_TRUE(store.flush());
        }
        {
            IniSettingsStore store;
            EXPECT_EQ(readLastPath(store), text);
            EXPECT_FALSE(readBubbleHelp(store));
        }
        // Earlier versions read it the same, and their files read as before.
        EXPECT_EQ(readByQSettings(readFile()), text);
        freshConfig();
        {
            QSettings earlier(iniPath(), QSettings::IniFormat);
            earlier.setValue("FoundURL/LastPath", text);
        }
        IniSettingsStore store;
        EXPECT_EQ(readLastPath(store), text);
    }
}

TEST_F(IniStoreTest, ReadsHandEditedFiles)
{
    // The two values are read independently: one that is missing or cannot be read gives its
    // default, while the other still counts. For example "BUBB=maybe" gives true, and with no
    // LastPath line the path is empty.
    const struct {
        QByteArray file;
        QString lastPath;
        bool bubbleHelp;
    } cases[] = {
        {"[FoundURL]\nLastPath=/music\nBUBB=False\n", "/music", false},
        {"[FoundURL]\nBUBB=false\n", "", false},
        {"[FoundURL]\nBUBB=TRUE\n", "", true},
        {"[FoundURL]\nBUBB=0\n", "", false},
        {"[FoundURL]\nBUBB=maybe\n", "", true},
        // An unquoted comma makes QSettings read a list; the text comes back
        // whole (QSettings drops blanks around the comma).
        {"[FoundURL]\nLastPath=/a,b\n", "/a,b", true},
        {"[FoundURL]\nLastPath=/a, b\n", "/a,b", true},
        {"[Other]\nLastPath=/elsewhere\nBUBB=False\n", "", true}, // another section is not ours
        {"[FoundURL]\r\nLastPath=/crlf\r\nBUBB=False\r\n", "/crlf", false}, // edited on Windows
        {"\xef\xbb\xbf[FoundURL]\nLastPath=/after a byte order mark\n", "/after a byte order mark", true},
        {"\x01\x02 garbage [[[\n=\n\xff\xfe", "", true},
        {"", "", true},
    };
    for (const auto &c : cases) {
        freshConfig();
        writeFile(c.file);
        IniSettingsStore store;
        EXPECT_EQ(readLastPath(store), c.lastPath) << c.file.constData();
        EXPECT_EQ(readBubbleHelp(store), c.bubbleHelp) << c.file.constData();
    }
}

// Files written by hand or by earlier versions, through QSettings, read by
// QSettings: what the store makes of its lists and of the forms of other
// types. Reading leaves the file as it is and puts nothing beside it (no
// lock, not even for a file QSettings finds fault with).
TEST_F(IniStoreTest, ReadsValuesAsQSettingsDoes)
{
    const struct {
        QByteArray file;
        QString lastPath;
    } cases[] = {
        {"[FoundURL]\nLastPath = \t/music  \n", "/music"},
        {"[FoundURL]\nLastPath=\"  padded  \"\n", "  padded  "},
        {"[FoundURL]\nLastPath=\"/a;b,c=d\"\n", "/a;b,c=d"},
        {"[FoundURL]\nLastPath=/a;b\n", "/a"}, // an unquoted ';' starts a comment
        {"[FoundURL]\nLastPath=/a#b\n", "/a#b"},
        {"[FoundURL]\nLastPath=C:\\\\Musik\\\\\n", "C:\\Musik\\"},
        {"[FoundURL]\nLastPath=caf\\xe9 \\x266a\n", "caf\u00e9 \u266a"},
        {"[FoundURL]\nLastPath=/caf\xc3\xa9 \xe2\x99\xaa\n", "/caf\u00e9 \u266a"},
        {"[FoundURL]\nLastPath=/long\\\n/path\n", "/long/path"}, // a continued line
        {"[FoundURL]\nLastPath=\"two\nlines\"\n", "two\nlines"},
        {"[FoundURL]\nLastPath=/a, b ,c\n", "/a,b,c"}, // a list, its items joined
        {"[FoundURL]\nLastPath=@@at\n", "@at"},
        {"[FoundURL]\nLastPath=@x, y\n", ""}, // a list of values of mixed types
        {"[FoundURL]\nLastPath=@ByteArray(/bytes)\n", "/bytes"},
        {"[FoundURL]\nLastPath=@Invalid()\n", ""},
        {"[FoundURL]\nLa%73tPath=/escaped key\n", "/escaped key"},
        {"[ FoundURL ] trailing\nLastPath=/blanks in the header\n", "/blanks in the header"},
        {"[General]\nFoundURL\\LastPath=/as a path\n", ""}, // only its section is looked in
        {"[FoundURL]\nLastPath=/first\n[Other]\nx=1\n[FoundURL]\nLastPath=/second\n", "/second"},
        {"[foundurl]\nLastPath=/another letter case\n", ""},
        {"[FoundURL]\n;LastPath=/comment\n", ""},
        {"\xef\xbb\xbf[FoundURL]\r\nLastPath=/byte order mark and CR LF\r\n", "/byte order mark and CR LF"},
        {"[Other]\nv=\"a quote that never closes\n[FoundURL]\nLastPath=/hidden\n", ""},
        {"\x01\x02 garbage [[[\n=\n\xff\xfe", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        freshConfig();
        writeFile(c.file);
        {
            IniSettingsStore store;
            EXPECT_EQ(readLastPath(store), c.lastPath) << "QSettings " << qVersion() << " reads it otherwise";
            EXPECT_TRUE(readBubbleHelp(store));
        }
        EXPECT_EQ(readFile(), c.file);
        EXPECT_EQ(QDir(folders.back()->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"Kelvora.ini"});
    }
}

// Our own value, broken by hand, and another program's lines after it: a
// quote that never closes, which QSettings reads to the end of the file,
// and a backslash at the end, which joins the next line to it. A quit
// keeps every line of the other program as it was; choosing a wave first
// mends our line, and the other program's section reads as its own again.
TEST_F(IniStoreTest, OurBrokenLineTakesNoOtherLineWithIt)
{
    const struct {
        const char *name;
        QByteArray ours;
        QByteArray others;
    } cases[] = {
        {"a quote that never closes", "LastPath=\"/home/me/My Music\n", "\n[OtherTool]\nlicense=ABC-123\n"},
        {"a backslash at the end", "LastPath=/music\\\n", "[OtherTool]\nlicense=ABC-123\n"},
    };
    for (const auto &c : cases) {
        for (const bool choseAWave : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (choseAWave ? ", a wave chosen" : ", nothing chosen"));
            freshConfig();
            const QByteArray before = "[FoundURL]\nBUBB=True\n" + c.ours + c.others;
            writeFile(before);
            {
                IniSettingsStore store;
                writeLastPath(store, choseAWave ? QStringLiteral("/home/me/New Music") : readLastPath(store));
                writeBubbleHelp(store, readBubbleHelp(store));
                ASSERT_TRUE(store.flush());
            }
            if (!choseAWave) {
                EXPECT_EQ(readFile(), before);
                continue;
            }
            EXPECT_EQ(readFile(), "[FoundURL]\nBUBB=True\nLastPath=/home/me/New Music\n" + c.others);
            const auto disk = readBack();
            EXPECT_EQ(disk->value("FoundURL/LastPath").toString(), "/home/me/New Music");
            EXPECT_EQ(disk->value("OtherTool/license").toString(), "ABC-123");
            EXPECT_EQ(disk->childGroups(), QStringList({"FoundURL", "OtherTool"}));
        }
    }
}

// Many lines of the key, as a hand edit or a fault may leave them: each
// is changed, in one pass over the file.
TEST_F(IniStoreTest, ThousandsOfDuplicateLinesAreSavedInOnePass)
{
    QByteArray file = "[FoundURL]\nBUBB=True\n";
    for (int i = 0; i < 300000; ++i)
        file += "LastPath=/old\n";
    file += "\n[Other]\nx=1\n";
    writeFile(file);
    IniSettingsStore store;
    EXPECT_EQ(readLastPath(store), "/old");
    writeLastPath(store, "/home/me/Music"); // of another length: a change in place moves the rest
    writeBubbleHelp(store, true);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.flush());
    const auto took = std::chrono::steady_clock::now() - started;
    QByteArray expected = file;
    expected.replace("LastPath=/old\n", "LastPath=/home/me/Music\n");
    EXPECT_EQ(readFile(), expected);
    // A pass over the file takes a fraction of a second; a copy of the rest
    // of the file for each line took 44 s here.
    EXPECT_LT(took, std::chrono::seconds(4));
}

// A huge sparse file: refused at start and at the save without reading it,
// in one line each; it stays as it was, its holes unfilled.
TEST_F(IniStoreTest, FileLargerThanSixteenMiBIsRefused)
{
    const QByteArray name = QFile::encodeName(iniPath());
    const off_t size = off_t(2) << 30;
    {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "[FoundURL]\nBUBB=False\n", 22, 0), 22);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    ASSERT_LT(before.st_blocks * 512, 1 << 20) << "the file system made no sparse file";
    const std::string why = ": it is 2147483648 bytes long, more than the 16 MiB a settings file may hold\n";
    IniSettingsStore store;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(readBubbleHelp(store));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pulsoro: could not read settings from " + iniPath().toStdString() + why);
    writeLastPath(store, "/music");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pulsoro: could not save settings to " + iniPath().toStdString() + why);
    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_size, size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The new file gets the old one's owner and group, so that its owner can
// still read it when root saved it. Where this user cannot give them,
// nothing is written.
TEST_F(IniStoreTest, SaveKeepsTheOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own files of others";
    const gid_t audio = 29; // nobody is no member of it
    const struct {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } owners[] = {{65534, 65534, 0600}, {65534, audio, 0660}, {0, audio, 0640}};
    for (const auto &o : owners) {
        SCOPED_TRACE(std::to_string(o.uid) + ":" + std::to_string(o.gid));
        freshConfig();
        writeFile("[FoundURL]\nLastPath=/old\n\n[Other]\nx=1\n");
        const QByteArray name = QFile::encodeName(iniPath());
        ASSERT_EQ(::chown(name.constData(), o.uid, o.gid), 0);
        ASSERT_EQ(::chmod(name.constData(), o.mode), 0);
        IniSettingsStore store;
        writeLastPath(store, "/new");
        ASSERT_TRUE(store.flush());
        struct stat st {};
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, o.uid);
        EXPECT_EQ(st.st_gid, o.gid);
        EXPECT_EQ(st.st_mode & 07777, o.mode);
        EXPECT_EQ(readFile(), "[FoundURL]\nLastPath=/new\n\n[Other]\nx=1\n");
    }

    // nobody, in a folder it may write, cannot give its new file the group
    // audio: the old file stays as it was.
    freshConfig();
    const QByteArray folder = QFile::encodeName(folders.back()->path());
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    const QByteArray before = "[FoundURL]\nLastPath=/old\n";
    writeFile(before);
    const QByteArray name = QFile::encodeName(iniPath());
    ASSERT_EQ(::chown(name.constData(), 65534, audio), 0);
    ASSERT_EQ(::chmod(name.constData(), 0660), 0);
    const QString owner = QFileInfo(iniPath()).owner() + ':' + QFileInfo(iniPath()).group();
    EXPECT_EXIT(
        {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                std::_Exit(2);
            IniSettingsStore store;
            writeLastPath(store, "/new");
            std::_Exit(store.flush() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "^pulsoro: could not save settings to " + iniPath().toStdString() + ": its owner and group \\(" +
            owner.toStdString() + "\\) cannot be kept: Operation not permitted\n$");
    EXPECT_EQ(readFile(), before);
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_gid, audio);
    EXPECT_EQ(QDir(folders.back()->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Kelvora.ini"});
}

// A chain of links as long as the system follows is read and saved, its
// file written and every link kept; one link more is refused both times.
TEST_F(IniStoreTest, ChainOfFortyLinksIsFollowed)
{
    for (const int links : {40, 41}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        freshConfig();
        const QString target = folders.back()->filePath("file.ini");
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FoundURL]\nLastPath=/old\n");
        f.close();
        QByteArray next = "file.ini";
        for (int i = links - 1; i >= 0; --i) {
            const QByteArray link = i == 0 ? QByteArray("Kelvora.ini") : "link" + QByteArray::number(i);
            ASSERT_EQ(::symlink(next.constData(), QFile::encodeName(folders.back()->filePath(link)).constData()), 0);
            next = link;
        }
        const bool followed = links == 40;
        const std::string why = followed ? "" : ": Too many levels of symbolic links\n";
        IniSettingsStore store;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(readLastPath(store), followed ? "/old" : "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  followed ? "" : "pulsoro: could not read settings from " + iniPath().toStdString() + why);
        writeLastPath(store, "/new");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(store.flush(), followed);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  followed ? "" : "pulsoro: could not save settings to " + iniPath().toStdString() + why);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), followed ? "[FoundURL]\nLastPath=/new\n" : "[FoundURL]\nLastPath=/old\n");
        f.close();
        EXPECT_TRUE(QFileInfo(iniPath()).isSymLink());
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        EXPECT_EQ(QDir(folders.back()->path()).entryList(all).size(), links + 1);
    }
}

// The file holds no [FoundURL] section and has bytes that are neither an entry nor valid UTF-8.
// The save has to succeed all the same, and a new store must find both values in the result.
TEST_F(IniStoreTest, GarbageFileTakesTheNewValuesOnWrite)
{
    writeFile("\x01\x02 garbage [[[\n=\n\xff\xfe");
    {
        IniSettingsStore store;
        writeLastPath(store, "/music");
        writeBubbleHelp(store, false);
        EXPECT_TRUE(store.flush());
    }
    IniSettingsStore store;
    EXPECT_EQ(readLastPath(store), "/music");
    EXPECT_FALSE(readBubbleHelp(store));
}

// Another program that shares the file, a second instance or a hand edit,
// while this one runs: the quit keeps what they wrote.
TEST_F(IniStoreTest, WhatOthersWroteMeanwhileIsKept)
{
    writeFile("[FoundURL]\nLastPath=/orig\nBUBB=True\n");
    IniSettingsStore store;
    // Both values are read before the file changes, so from here on the store may hold the old
    // content. If flush() wrote that content back, the lines appended below would be lost.
    EXPECT_EQ(readLastPath(store), "/orig");
    EXPECT_TRUE(readBubbleHelp(store));
    {
        QFile f(iniPath());
        // The text is appended, so the first section stays as the store read it, and the file now
        // has two [FoundURL] sections.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\n[OtherTool]\nlicense=ABC-123\n\n[FoundURL]\nAddedMeanwhile=yes\n");
    }
    writeLastPath(store, "/new");
    writeBubbleHelp(store, false);
    ASSERT_TRUE(store.flush());
    // The two values change on their own lines in the first section. The second [FoundURL] section
    // gets no copy of them, as the keys already have lines.
    EXPECT_EQ(readFile(), "[FoundURL]\nLastPath=/new\nBUBB=False\n"
                          "\n[OtherTool]\nlicense=ABC-123\n\n[FoundURL]\nAddedMeanwhile=yes\n");
}

// The file of a user who edits it by hand and shares it with another
// program: a quit changes the lines of our two values and not one byte
// more. A folder named in Latin-1 stays the same folder.
TEST_F(IniStoreTest, QuitChangesOnlyTheLinesOfOurTwoValues)
{
    const QByteArray folder = QFile::encodeName(folders.back()->path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray before = "; kept by hand\n"
                              "[FoundURL]\n"
                              "LastPath=" +
                              folder +
                              "\n"
                              "BUBB=True\n"
                              "[Other]\n"
                              "# note\n"
                              "host = a;b\n"
                              "name=Ren\xe9\n"
                              "plain text line\n"
                              "bytes=\x01\x02\x1b[0m\x7f \"\n"
                              "\n";
    writeFile(before);
    {
        // A plain quit: both values go back as they were read.
        IniSettingsStore store;
        writeLastPath(store, readLastPath(store));
        writeBubbleHelp(store, readBubbleHelp(store));
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(readFile(), before);
    {
        IniSettingsStore store;
        writeLastPath(store, "/home/me/Music/neu");
        writeBubbleHelp(store, false);
        ASSERT_TRUE(store.flush());
    }
    QByteArray after = before;
    after.replace("LastPath=" + folder + "\n", "LastPath=/home/me/Music/neu\n");
    after.replace("BUBB=True\n", "BUBB=False\n");
    EXPECT_EQ(readFile(), after);
    ::rmdir(folder.constData()); // a name QTemporaryDir cannot remove
}

// Both have read the file when both quit at once; one write follows the
// other, whole.
TEST_F(IniStoreTest, TwoInstancesQuittingTogetherLeaveACleanFile)
{
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        freshConfig();
        writeFile("[FoundURL]\nLastPath=/orig\nBUBB=True\n\n[OtherTool]\nlicense=ABC-123\n");
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            children[i] = ::fork();
            if (children[i] == 0) {
                ::close(go[1]);
                IniSettingsStore store;
                const bool read = readLastPath(store) == "/orig" && readBubbleHelp(store);
                writeLastPath(store, i == 0 ? "/first" : "/second");
                writeBubbleHelp(store, i == 0);
                const char c = 'r';
                const bool told = ::write(ready[1], &c, 1) == 1;
                char byte = 0;
                const bool released = ::read(go[0], &byte, 1) == 0; // the parent closed its end
                std::_Exit(told && released && read && store.flush() ? 0 : 1);
            }
        }
        ::close(ready[1]);
        char buffer[2];
        qsizetype got = 0;
        for (ssize_t n = 1; n > 0 && got<2; got += n> 0 ? n : 0)
            n = ::read(ready[0], buffer + got, size_t(2 - got));
        ::close(ready[0]);
        ::close(go[0]);
        ::close(go[1]); // both quit now
        for (const pid_t child : children) {
            ASSERT_GT(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an instance failed";
        }
        EXPECT_EQ(got, 2);
        const auto disk = readBack();
        EXPECT_EQ(disk->status(), QSettings::NoError) << readFile().constData();
        const QString lastPath = disk->value("FoundURL/LastPath").toString();
        const QString bubbleHelp = disk->value("FoundURL/BUBB").toString();
        EXPECT_TRUE((lastPath == "/first" && bubbleHelp == "True") || (lastPath == "/second" && bubbleHelp == "False"))
            << readFile().constData();
        EXPECT_EQ(disk->value("OtherTool/license").toString(), "ABC-123");
        EXPECT_EQ(QDir(folders.back()->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"Kelvora.ini"});
    }
}

// A big file of others' sections: a save of the same values leaves it as it is.
TEST_F(IniStoreTest, SavingTheSameSettingsAgainKeepsTheFile)
{
    // BUBB stands before LastPath, the reverse of the order in which the values are written below.
    // The file must keep its order.
    QByteArray file = "[FoundURL]\nBUBB=False\nLastPath=/music\n";
    // Names and values in the forms other programs write.
    for (int i = 0; i < 5000; ++i) {
        const QByteArray n = QByteArray::number(i);
        file += "\n[Other" + n + "]\nkey=value " + n + "\n";
        // A quoted value with blanks, a key with blanks and a list with uneven blanks after its
        // commas: parsing and writing these anew would be likely to change their form, though not
        // their meaning.
        file += "\n[Tool/sub " + n + "]\nkey with blanks = \" padded \"\nlist=a, b,c\n";
        file += "\n[Empty" + n + "]\n";
    }
    writeFile(file);
    // Three saves in a row, each compared with the first content, so that a small change that adds
    // up, such as one more blank line per save, is seen too.
    for (int run = 0; run < 3; ++run) {
        IniSettingsStore store;
        writeLastPath(store, readLastPath(store));
        writeBubbleHelp(store, readBubbleHelp(store));
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(readFile(), file) << "run " << run;
    }
}

TEST_F(IniStoreTest, FailedWriteSaysWhereAndWhyOnce)
{
    // Opening a folder as a file fails with "Is a directory"; a path that goes through a regular
    // file fails with "Not a directory". Both reasons are the system's own texts, and they must
    // appear in the messages for reading and for saving.
    const struct {
        const char *name;
        bool folderAtFile; // else: the configuration folder is a file
        const char *reason;
    } cases[] = {
        {"folder where the file should be", true, "Is a directory"},
        {"file where the folder should be", false, "Not a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshConfig();
        // The path the messages should name. In the second case it changes below, as the
        // configuration folder is then the file "config" and iniPath() no longer matches what the
        // store uses.
        QString file = iniPath();
        if (c.folderAtFile) {
            ASSERT_TRUE(QDir().mkpath(file));
        } else {
            QFile blocker(folders.back()->filePath("config"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName()));
            file = blocker.fileName() + "/Kelvora.ini";
        }

        IniSettingsStore store;
        ::testing::internal::CaptureStderr();
        // Two reads fail for the same reason, yet the captured text must hold a single line. The
        // save further down has two changed values and must also give one line.
        EXPECT_EQ(readLastPath(store), QString());
        EXPECT_TRUE(readBubbleHelp(store));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "pulsoro: could not read settings from " + file.toStdString() + ": " + c.reason + "\n");
        writeLastPath(store, "/music");
        writeBubbleHelp(store, true);
        ::testing::internal::CaptureStderr();
        const bool ok = store.flush();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, "pulsoro: could not save settings to " + file.toStdString() + ": " + c.reason + "\n");
    }
}

TEST_F(IniStoreTest, UnwritableFolderIsReported)
{
    const QByteArray folder = QFile::encodeName(folders.back()->path());
    const std::string line = "pulsoro: could not save settings to " + iniPath().toStdString() + ": Permission denied\n";
    // The save is needed twice, in a child process for root and directly for other users, so both
    // branches run the same steps.
    auto quit = [] {
        IniSettingsStore store;
        writeLastPath(store, "/music");
        return store.flush();
    };
    if (::geteuid() == 0) {
        // Permissions do not stop root: the quit runs as nobody, in a folder
        // nobody may read but not write.
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        // The group is given up before the user, because a process that is no longer root may not
        // change its group. The child exits with 0 when the save failed as it should, 1 when it
        // went through and 2 when the change of user failed. The pattern runs from ^ to $, so
        // nothing else may be printed.
        EXPECT_EXIT(
            {
                if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                    std::_Exit(2);
                std::_Exit(quit() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "^" + line + "$");
        // The failed save must leave the folder empty, with no half-made file.
        EXPECT_EQ(QDir(folders.back()->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        return;
    }
    // With 0500 the owner can list and enter the folder but make nothing in it. The right to write
    // is given back right after the save, because QTemporaryDir needs it to remove the folder.
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    ::testing::internal::CaptureStderr();
    const bool ok = quit();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::chmod(folder.constData(), 0700);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, line);
}

// Being root is not enough in many containers, so this tries it out. The try is made in a child,
// since unshare() changes the calling process for good. If fork() fails, child is -1 and the
// answer is false without waiting.
bool canMakeMountNamespace()
{
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The cause comes from the failing call itself: a disk with a little room
// left, too little for the file, is full all the same.
TEST_F(IniStoreTest, FullOrReadOnlyFileSystemIsNamed)
{
    if (::geteuid() != 0 || !canMakeMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    const struct {
        const char *name;
        bool oldFile;
        bool readOnly;
        const char *reason;
    } cases[] = {
        {"full, new file", false, false, "No space left on device"},
        {"full, old file", true, false, "No space left on device"},
        {"read-only, new file", false, true, "Read-only file system"},
        {"read-only, old file", true, true, "Read-only file system"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshConfig();
        const QByteArray folder = QFile::encodeName(folders.back()->path());
        const std::string line =
            "pulsoro: could not save settings to " + iniPath().toStdString() + ": " + c.reason + "\n";
        EXPECT_EXIT(
            {
                // The mounts vanish with this process.
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0)
                    std::_Exit(2);
                if (c.oldFile)
                    writeFile("[FoundURL]\nLastPath=/old\n");
                QFile filler(folders.back()->filePath("filler"));
                if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(40 * 1024, 'x')) != 40 * 1024)
                    std::_Exit(3);
                filler.close();
                if (c.readOnly && ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                    std::_Exit(4);
                const QByteArray before = readFile();
                IniSettingsStore store;
                writeLastPath(store, QString(32 * 1024, u'm'));
                const bool ok = store.flush();
                const QStringList left = QDir(folders.back()->path()).entryList(QDir::Files | QDir::Hidden);
                std::_Exit(!ok && readFile() == before && left.size() == (c.oldFile ? 2 : 1) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "^" + line + "$");
    }
}

// A 40 049-byte file whose other program's section is full of
// control bytes. With room on the disk for a second copy the save is made;
// without, the old file stays whole and nothing else is left.
TEST_F(IniStoreTest, NearlyFullDiskNeverLeavesACutFile)
{
    if (::geteuid() != 0 || !canMakeMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    QByteArray file = "[FoundURL]\nLastPath=/old\nBUBB=True\n\n[Other]\n";
    for (int i = 0; file.size() < 40000; ++i)
        file += "k" + QByteArray::number(i) + "=" + QByteArray(30, '\x01') + "\n";
    file += "end=" + QByteArray(40049 - file.size() - 5, 'x') + "\n";
    ASSERT_EQ(file.size(), 40049);
    QByteArray saved = file;
    saved.replace("LastPath=/old\n", "LastPath=/new\n");
    const struct {
        const char *name;
        unsigned long room;
        bool fits;
    } cases[] = {
        {"64 KiB free", 64 * 1024, true},
        {"32 KiB free", 32 * 1024, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshConfig();
        const QByteArray folder = QFile::encodeName(folders.back()->path());
        const std::string line =
            "pulsoro: could not save settings to " + iniPath().toStdString() + ": No space left on device\n";
        EXPECT_EXIT(
            {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k") != 0)
                    std::_Exit(2);
                writeFile(file);
                struct statvfs fs {};
                if (::statvfs(folder.constData(), &fs) != 0 || fs.f_bavail * fs.f_frsize < c.room)
                    std::_Exit(3);
                QFile filler(folders.back()->filePath("filler"));
                const QByteArray fill(qsizetype(fs.f_bavail * fs.f_frsize - c.room), 'f');
                if (!filler.open(QIODevice::WriteOnly) || filler.write(fill) != fill.size())
                    std::_Exit(4);
                filler.close();
                IniSettingsStore store;
                writeLastPath(store, "/new");
                const bool ok = store.flush();
                QStringList left = QDir(folders.back()->path()).entryList(QDir::Files | QDir::Hidden);
                left.sort();
                std::_Exit(ok == c.fits && readFile() == (c.fits ? saved : file) &&
                                   left == QStringList({"Kelvora.ini", "filler"})
                               ? 0
                               : 1);
            },
            ::testing::ExitedWithCode(0), c.fits ? "^$" : "^" + line + "$");
    }
}

// A write the system cuts short, here by a limit on file sizes: the old
// file stays as it was, and the line says why.
TEST_F(IniStoreTest, WriteCutShortKeepsTheOldFile)
{
    const QByteArray file = "[FoundURL]\nLastPath=/old\n\n[Other]\nblob=" + QByteArray(20000, 'b') + "\n";
    writeFile(file);
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 8192;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                std::_Exit(2);
            IniSettingsStore store;
            writeLastPath(store, "/new");
            const bool ok = store.flush();
            const QStringList left = QDir(folders.back()->path()).entryList(QDir::Files | QDir::Hidden);
            std::_Exit(!ok && readFile() == file && left == QStringList{"Kelvora.ini"} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^pulsoro: could not save settings to " + iniPath().toStdString() + ": File too large\n$");
}

// There is no lock: nothing that lies beside the file, under the lock's
// name or another, holds the quit. Each quit runs in a child, timed from
// here.
TEST_F(IniStoreTest, NothingBesideTheFileMakesTheQuitWait)
{
    enum Kind { Folder, Fifo, LinkToZero, LockOfALiveProcess };
    const struct {
        const char *name;
        Kind kind;
    } cases[] = {
        {"Kelvora.ini.lock", Folder},     {"Kelvora.ini.lock", Fifo},
        {"Kelvora.ini.lock", LinkToZero}, {"Kelvora.ini.lock", LockOfALiveProcess},
        {"Kelvora.ini.new", Fifo},        {"Kelvora.ini~", Folder},
    };
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // This process, which lives on while the child quits.
    const QByteArray lockText = QByteArray::number(::getpid()) + "\nunit_settings_test\n" + host + "\n";
    for (const auto &c : cases) {
        for (const bool oldFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.kind) + (oldFile ? ", old file" : ", no file"));
            freshConfig();
            if (oldFile)
                writeFile("[FoundURL]\nBUBB=True\n");
            const QByteArray thing = QFile::encodeName(folders.back()->filePath(c.name));
            switch (c.kind) {
            case Folder: ASSERT_EQ(::mkdir(thing.constData(), 0755), 0); break;
            case Fifo: ASSERT_EQ(::mkfifo(thing.constData(), 0600), 0); break;
            case LinkToZero: {
                // As root, a node of our own: a fault must not harm the system's.
                QByteArray zero = "/dev/zero";
                if (::geteuid() == 0) {
                    zero = QFile::encodeName(folders.back()->filePath("zero"));
                    ASSERT_EQ(::mknod(zero.constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
                }
                ASSERT_EQ(::symlink(zero.constData(), thing.constData()), 0);
                break;
            }
            case LockOfALiveProcess: {
                QFile lock(QFile::decodeName(thing));
                ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
                lock.write(lockText);
                break;
            }
            }
            struct stat before {};
            ASSERT_EQ(::lstat(thing.constData(), &before), 0);

            const auto started = std::chrono::steady_clock::now();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                IniSettingsStore store;
                writeLastPath(store, "/music");
                writeBubbleHelp(store, false);
                std::_Exit(store.flush() ? 0 : 1);
            }
            int status = 0;
            bool ended = false;
            while (!ended && std::chrono::steady_clock::now() - started < std::chrono::seconds(2)) {
                ended = ::waitpid(child, &status, WNOHANG) == child;
                if (!ended)
                    ::usleep(10 * 1000);
            }
            if (!ended) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
            }
            ASSERT_TRUE(ended) << "the quit did not end within 2 s";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
            EXPECT_EQ(readFile(), "[FoundURL]\nLastPath=/music\nBUBB=False\n");
            struct stat after {};
            ASSERT_EQ(::lstat(thing.constData(), &after), 0);
            EXPECT_TRUE(after.st_ino == before.st_ino && after.st_mode == before.st_mode &&
                        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
                << "it was changed";
        }
    }
}

// The new file takes the old one's mode; a file made new gets what the
// umask leaves of 0666.
TEST_F(IniStoreTest, SaveKeepsTheFileMode)
{
    // Several of these modes differ from the usual 0644 of a new file, so a save that let the
    // umask decide would be noticed. The 0600 case also matters for privacy: a file its owner
    // closed to others must not become readable through a save.
    for (const mode_t mode : {0600, 0640, 0644, 0604, 0660, 0664}) {
        SCOPED_TRACE(std::to_string(mode));
        freshConfig();
        writeFile("[FoundURL]\nLastPath=/old\n");
        ASSERT_EQ(::chmod(QFile::encodeName(iniPath()).constData(), mode), 0);
        IniSettingsStore store;
        writeLastPath(store, "/new");
        ASSERT_TRUE(store.flush());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
        // The mask drops the bits for the file type and keeps the permissions with the set-id and
        // sticky bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readFile(), "[FoundURL]\nLastPath=/new\n");
    }
    freshConfig();
    // A umask of 027 takes the write bit from the group and everything from others: 0666 becomes
    // 0640. The umask belongs to the whole process, so it is put back before the first ASSERT can
    // leave the test.
    const mode_t old = ::umask(027);
    IniSettingsStore store;
    writeLastPath(store, "/new");
    const bool ok = store.flush();
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What must stay as it is: the path names it directly or through a link.
struct SpecialFile {
    // For a link this is the file at its end and not the link, since that file is the one a wrong
    // save would damage.
    QString path;
    // Taken by stat() once the file has been made, and compared later by sameFile().
    struct stat st {};
};

bool sameFile(const SpecialFile &f)
{
    struct stat now {};
    return ::stat(QFile::encodeName(f.path).constData(), &now) == 0 && now.st_ino == f.st.st_ino &&
           now.st_dev == f.st.st_dev && now.st_mode == f.st.st_mode && now.st_rdev == f.st.st_rdev;
}

// Runs fn; a read stuck on a FIFO is let go by opening its other end.
template <typename Fn>
bool finishesWithin(std::chrono::seconds limit, const QString &fifo, Fn fn)
{
    // The work runs in a thread of its own so that this one can stop waiting. The future of
    // std::async waits for its thread when it is destroyed, so just returning after the limit
    // would hang here too.
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(limit) == std::future_status::ready)
        return true;
    // With a reader waiting on the FIFO this open succeeds, and closing it gives the reader end of
    // file. O_NONBLOCK matters when no reader is there: the open then fails at once instead of
    // waiting for one.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    // fn uses variables of the caller by reference, so it must have ended before this function
    // returns.
    done.wait();
    return false;
}

TEST_F(IniStoreTest, SpecialFilesAreNeitherReadNorReplaced)
{
    enum Kind { Fifo, LinkToFifo, LinksToFifo, LinkToDevice, Socket };
    const struct {
        const char *name;
        Kind kind;
    } kinds[] = {
        {"FIFO", Fifo},
        {"link to a FIFO", LinkToFifo},
        {"relative links to a FIFO in another folder", LinksToFifo},
        {"link to a device", LinkToDevice},
        {"socket", Socket},
    };
    for (const auto &k : kinds) {
        for (const bool atQuit : {false, true}) { // there at start, or only put there before the quit
            SCOPED_TRACE(std::string(k.name) + (atQuit ? ", made before the quit" : ", there at start"));
            freshConfig();
            const QString ini = iniPath();
            const QByteArray iniName = QFile::encodeName(ini);
            const QString elsewhere = folders.back()->filePath("elsewhere");
            SpecialFile special{ini};
            QString why;
            int sock = -1;
            int made = 1; // entries of the folder
            auto make = [&] {
                switch (k.kind) {
                case Fifo:
                    ASSERT_EQ(::mkfifo(iniName.constData(), 0600), 0);
                    why = "it is a FIFO, not a regular file";
                    break;
                case LinkToFifo:
                    ASSERT_EQ(::mkfifo(QFile::encodeName(elsewhere).constData(), 0600), 0);
                    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), iniName.constData()), 0);
                    special.path = elsewhere;
                    why = "it links to a FIFO (" + QFileInfo(elsewhere).canonicalFilePath() + "), not a regular file";
                    made = 2;
                    break;
                case LinksToFifo: {
                    // Kelvora.ini -> dotfiles/link -> ../pipes/Kelvora.ini, a FIFO.
                    const QString pipes = folders.back()->filePath("pipes");
                    ASSERT_TRUE(QDir().mkpath(pipes) && QDir().mkpath(folders.back()->filePath("dotfiles")));
                    special.path = pipes + "/Kelvora.ini";
                    ASSERT_EQ(::mkfifo(QFile::encodeName(special.path).constData(), 0600), 0);
                    ASSERT_EQ(::symlink("../pipes/Kelvora.ini",
                                        QFile::encodeName(folders.back()->filePath("dotfiles/link")).constData()),
                              0);
                    ASSERT_EQ(::symlink("dotfiles/link", iniName.constData()), 0);
                    why =
                        "it links to a FIFO (" + QFileInfo(special.path).canonicalFilePath() + "), not a regular file";
                    made = 3;
                    break;
                }
                case LinkToDevice:
                    // As root, a node of our own: a fault must not cost the system its /dev/null.
                    special.path = "/dev/null";
                    if (::geteuid() == 0) {
                        special.path = elsewhere;
                        ASSERT_EQ(::mknod(QFile::encodeName(elsewhere).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
                    }
                    ASSERT_EQ(::symlink(QFile::encodeName(special.path).constData(), iniName.constData()), 0);
                    why = "it links to a character device (" + QFileInfo(special.path).canonicalFilePath() +
                          "), not a regular file";
                    made = special.path == elsewhere ? 2 : 1;
                    break;
                case Socket: {
                    sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    ASSERT_LT(size_t(iniName.size()), sizeof address.sun_path);
                    std::memcpy(address.sun_path, iniName.constData(), size_t(iniName.size()));
                    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
                    why = "it is a socket, not a regular file";
                    break;
                }
                }
                ASSERT_EQ(::stat(QFile::encodeName(special.path).constData(), &special.st), 0);
            };
            if (!atQuit)
                make();

            IniSettingsStore store;
            QString lastPath = "<unread>";
            bool bubbleHelp = false;
            ::testing::internal::CaptureStderr();
            const bool finished = finishesWithin(std::chrono::seconds(10), special.path, [&] {
                lastPath = readLastPath(store);
                bubbleHelp = readBubbleHelp(store);
            });
            const std::string readErr = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(finished) << "the read waits on the file";
            EXPECT_EQ(lastPath, QString());
            EXPECT_TRUE(bubbleHelp);
            EXPECT_EQ(readErr, atQuit ? ""
                                      : "pulsoro: could not read settings from " + ini.toStdString() + ": " +
                                            why.toStdString() + "\n");

            if (atQuit)
                make();
            writeLastPath(store, "/music");
            writeBubbleHelp(store, false);
            ::testing::internal::CaptureStderr();
            const bool ok = store.flush();
            const std::string writeErr = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(ok);
            EXPECT_EQ(writeErr,
                      "pulsoro: could not save settings to " + ini.toStdString() + ": " + why.toStdString() + "\n");
            EXPECT_TRUE(sameFile(special)) << "replaced: " << qPrintable(special.path);
            if (special.path != ini) {
                struct stat link {};
                ASSERT_EQ(::lstat(iniName.constData(), &link), 0);
                EXPECT_TRUE(S_ISLNK(link.st_mode));
            }
            EXPECT_EQ(QDir(folders.back()->path())
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                          .size(),
                      made)
                << "a file was left behind";
            if (sock >= 0)
                ::close(sock);
        }
    }
}

// A user who keeps the file elsewhere (a folder of dotfiles) and links to
// it keeps the link; the file it names is updated, its mode kept.
TEST_F(IniStoreTest, LinkToAFileStaysALinkAndItsFileIsWritten)
{
    const struct {
        const char *name;
        // A relative link counts from the folder it lies in and not from the program's working
        // directory, so resolving it needs that folder.
        bool relative;
        bool targetExists;
        bool throughASecondLink;
    } cases[] = {
        {"absolute link", false, true, false},
        {"relative link", true, true, false},
        {"link to a link", true, true, true},
        {"link to a file not made yet", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshConfig();
        const QString dotfiles = folders.back()->filePath("dotfiles");
        ASSERT_TRUE(QDir().mkpath(dotfiles));
        const QString target = dotfiles + "/Kelvora.ini";
        const QByteArray targetName = QFile::encodeName(target);
        if (c.targetExists) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[FoundURL]\nLastPath=/music\nBUBB=False\n\n[Other]\nkept=yes\n");
            f.close();
            // 0640 differs from what a common umask leaves of 0666, so the check at the end can
            // tell a kept mode from a new one.
            ASSERT_EQ(::chmod(targetName.constData(), 0640), 0);
        }
        QByteArray link = c.relative ? QByteArray("dotfiles/Kelvora.ini") : targetName;
        const QByteArray iniName = QFile::encodeName(iniPath());
        const QByteArray second = QFile::encodeName(folders.back()->filePath("second.ini"));
        if (c.throughASecondLink) {
            // This makes a chain, Kelvora.ini to second.ini to dotfiles/Kelvora.ini. A save that
            // followed one link and stopped would replace second.ini with a file.
            ASSERT_EQ(::symlink(link.constData(), second.constData()), 0);
            link = "second.ini";
        }
        ASSERT_EQ(::symlink(link.constData(), iniName.constData()), 0);
        {
            IniSettingsStore store;
            EXPECT_EQ(readLastPath(store), c.targetExists ? "/music" : "");
            // The existing target stores False; with no target yet the default of true applies. So
            // the expected value is the opposite of targetExists.
            EXPECT_EQ(readBubbleHelp(store), !c.targetExists);
            writeLastPath(store, "/new");
            writeBubbleHelp(store, true);
            ASSERT_TRUE(store.flush());
        }
        char buffer[256] = {};
        // readlink fails on a path that is not a link, which shows a link that was replaced. It
        // adds no terminating zero itself; the cleared buffer and the size reduced by one provide
        // it.
        ASSERT_GT(::readlink(iniName.constData(), buffer, sizeof buffer - 1), 0) << "the link is gone";
        EXPECT_EQ(QByteArray(buffer), link);
        if (c.throughASecondLink) {
            char inner[256] = {};
            EXPECT_GT(::readlink(second.constData(), inner, sizeof inner - 1), 0) << "the second link is gone";
        }
        IniSettingsStore store;
        EXPECT_EQ(readLastPath(store), "/new");
        EXPECT_TRUE(readBubbleHelp(store));
        // The target is opened by its own path, which shows that the content arrived there and was
        // not just readable through the link.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.targetExists ? "[FoundURL]\nLastPath=/new\nBUBB=True\n\n[Other]\nkept=yes\n"
                                              : "[FoundURL]\nLastPath=/new\nBUBB=True\n");
        if (c.targetExists) {
            struct stat st {};
            ASSERT_EQ(::stat(targetName.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        // The folder of the target must hold nothing but the file: a new copy prepared there must
        // not be left behind.
        EXPECT_EQ(QDir(dotfiles).entryList(QDir::Files | QDir::Hidden), QStringList{"Kelvora.ini"});
    }

    // A link into a folder that does not exist: its folders are not made.
    freshConfig();
    // A missing configuration folder is created, as an earlier test shows, but a missing folder
    // behind a link is not: the save fails with the system's reason and "gone" still does not
    // exist.
    const QString missing = folders.back()->filePath("gone/Kelvora.ini");
    ASSERT_EQ(::symlink(QFile::encodeName(missing).constData(), QFile::encodeName(iniPath()).constData()), 0);
    IniSettingsStore store;
    writeLastPath(store, "/new");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pulsoro: could not save settings to " + iniPath().toStdString() + ": No such file or directory\n");
    EXPECT_FALSE(QFileInfo::exists(folders.back()->filePath("gone")));
}

// XDG_CONFIG_HOME is taken first, then HOME with ".config" added, then the home folder from the
// user database. A variable that is unset, empty or relative is passed over, so "relcfg" with HOME
// "/h" gives "/h/.config/Kelvora.ini".
TEST_F(IniStoreTest, FindsTheConfigurationFolder)
{
    const passwd *user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // cleanPath drops a trailing slash, so the expected path has no double one however the
    // database spells the folder.
    const QString fromDatabase = QDir::cleanPath(QFile::decodeName(user->pw_dir)) + "/.config/Kelvora.ini";
    const struct {
        const char *xdg; // nullptr: unset
        const char *home;
        QString expected;
    } cases[] = {
        {"/x/config", "/h", "/x/config/Kelvora.ini"},
        {"/x/config/", "/h", "/x/config/Kelvora.ini"},
        // Relative folders would be wherever the program was started from.
        {"relcfg", "/h", "/h/.config/Kelvora.ini"},
        {"./relcfg", nullptr, fromDatabase},
        {nullptr, "relhome", fromDatabase},
        {nullptr, "/h", "/h/.config/Kelvora.ini"},
        {"", "/h/", "/h/.config/Kelvora.ini"},
        {nullptr, nullptr, fromDatabase},
        {"", "", fromDatabase},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "<unset>") + " " + (c.home ? c.home : "<unset>"));
        // The variables are set before the store is made. nullptr removes a variable and "" sets
        // it to an empty text, two states that the table keeps apart although they lead to the
        // same folder.
        for (const auto &[name, value] : {std::pair{"XDG_CONFIG_HOME", c.xdg}, std::pair{"HOME", c.home}}) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        IniSettingsStore store;
        EXPECT_EQ(store.fileName("Kelvora"), c.expected);
    }
}

// The program starts in an empty folder with a relative XDG_CONFIG_HOME. The save must succeed
// under HOME, and the starting folder must stay empty: "relcfg" must not be made there.
TEST_F(IniStoreTest, RelativeConfigFolderMakesNothingWhereTheProgramStarted)
{
    const QString started = folders.back()->filePath("started");
    const QString home = folders.back()->filePath("home");
    ASSERT_TRUE(QDir().mkpath(started));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("XDG_CONFIG_HOME", "relcfg");
    qputenv("HOME", QFile::encodeName(home));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(started));
    // Declared outside the scope because the result is checked after the working directory has
    // been put back. That directory belongs to the process, and a check that failed earlier could
    // leave it changed for the tests that follow.
    bool flushed = false;
    {
        IniSettingsStore store;
        writeLastPath(store, "/music");
        writeBubbleHelp(store, false);
        flushed = store.flush();
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(QDir(started).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_TRUE(QFileInfo(home + "/.config/Kelvora.ini").isFile());
}

TEST_F(IniStoreTest, WithoutAHomeNothingIsReadOrWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user the user database does not know";
    uid_t stranger = 54321;
    while (::getpwuid(stranger))
        ++stranger;
    // Where a folder-less fallback would land.
    const QString cwd = folders.back()->path();
    ASSERT_EQ(::chmod(QFile::encodeName(cwd).constData(), 0777), 0);
    EXPECT_EXIT(
        {
            qunsetenv("HOME");
            qunsetenv("XDG_CONFIG_HOME");
            if (::setresgid(stranger, stranger, stranger) != 0 || ::setresuid(stranger, stranger, stranger) != 0 ||
                ::chdir(QFile::encodeName(cwd).constData()) != 0)
                std::_Exit(2);
            IniSettingsStore store;
            const bool defaults = readLastPath(store).isEmpty() && readBubbleHelp(store);
            writeLastPath(store, "/music");
            writeBubbleHelp(store, false);
            const bool flushed = store.flush();
            std::_Exit(defaults && !flushed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^pulsoro: settings are neither read nor saved: [^\n]*\n$");
    EXPECT_EQ(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace
} // namespace pulsoro::settings
