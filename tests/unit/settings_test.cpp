// The two settings: their text forms, and the INI file behind them.
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "settings/ini_store.h"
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
        {std::nullopt, true},
        {"True", true},
        {"False", false},
        {"true", true},
        {"FALSE", false},
        {"fAlSe", false},
        {" False ", false},
        {"0", false},
        {"0.0", false},
        {"-1", true},
        {"2.5", true},
        {"Falsch", true}, // cannot be read: stays at the default
        {"no", true},
        {"", true},
        {"inf", true},
    };
    for (const auto &c : cases) {
        testing::FakeSettingsStore store;
        if (c.stored)
            store.values["Kelvora/FoundURL/BUBB"] = *c.stored;
        EXPECT_EQ(readBubbleHelp(store), c.expected) << qPrintable(c.stored.value_or("<missing>"));
    }
}

TEST(BubbleHelpText, WritesTrueAndFalse)
{
    testing::FakeSettingsStore store;
    writeBubbleHelp(store, false);
    EXPECT_EQ(store.values["Kelvora/FoundURL/BUBB"], "False");
    writeBubbleHelp(store, true);
    EXPECT_EQ(store.values["Kelvora/FoundURL/BUBB"], "True");
}

// Each case gets its own configuration folder and a fresh store, since
// QSettings keeps what it read per file.
class IniStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            saved = QByteArray(old);
        freshConfig();
    }
    void TearDown() override
    {
        if (saved)
            qputenv("XDG_CONFIG_HOME", *saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Points XDG_CONFIG_HOME at a new empty folder.
    void freshConfig()
    {
        folders.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(folders.back()->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folders.back()->path()));
    }
    QString iniPath() const { return folders.back()->filePath("Kelvora.ini"); }
    void writeFile(const QByteArray &content) const
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFile() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::optional<QByteArray> saved;
};

TEST_F(IniStoreTest, MissingFileGivesTheDefaults)
{
    IniSettingsStore store;
    EXPECT_EQ(readLastPath(store), QString());
    EXPECT_TRUE(readBubbleHelp(store));
}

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
    EXPECT_TRUE(file.contains("LastPath=")) << file.constData();
}

TEST_F(IniStoreTest, CreatesMissingFolders)
{
    const QString nested = folders.back()->filePath("not/yet");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(nested));
    {
        IniSettingsStore store;
        writeLastPath(store, "/music");
        ASSERT_TRUE(store.flush());
    }
    EXPECT_TRUE(QFile::exists(nested + "/Kelvora.ini"));
    IniSettingsStore store;
    EXPECT_EQ(readLastPath(store), "/music");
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
    };
    for (const QString &text : texts) {
        freshConfig();
        {
            IniSettingsStore store;
            writeLastPath(store, text);
            writeBubbleHelp(store, false);
            ASSERT_TRUE(store.flush());
        }
        IniSettingsStore store;
        EXPECT_EQ(readLastPath(store), text) << qPrintable(text);
        EXPECT_FALSE(readBubbleHelp(store)) << qPrintable(text);
    }
}

TEST_F(IniStoreTest, ReadsHandEditedFiles)
{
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

TEST_F(IniStoreTest, GarbageFileIsReplacedOnWrite)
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

TEST_F(IniStoreTest, FailedWriteSaysWhereAndWhyOnce)
{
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
        EXPECT_EQ(readLastPath(store), QString());
        EXPECT_TRUE(readBubbleHelp(store));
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
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const QByteArray folder = QFile::encodeName(folders.back()->path());
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    IniSettingsStore store;
    writeLastPath(store, "/music");
    ::testing::internal::CaptureStderr();
    const bool ok = store.flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::chmod(folder.constData(), 0700);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "pulsoro: could not save settings to " + iniPath().toStdString() + ": Permission denied\n");
}

} // namespace
} // namespace pulsoro::settings
