// fileExists over a real folder: both ways (size query when the path has a
// period, directory search when not) and every failure reading as false.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "wave/play_wave.h"

namespace pulsoro {
namespace {

// A folder whose own path has no period, so that each case's path decides
// the way by itself.
class FileExistsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_FALSE(root.path().contains(u'.')) << "temporary folder with a period: " << qPrintable(root.path());
        QDir d(root.path());
        touch("beat.wav", "RIFF");
        touch("empty.wav", "");
        touch("noext", "x");
        touch(".hidden", "x");
        touch("odd.wav\\", "x"); // a backslash is a plain character in a Linux name
        ASSERT_TRUE(d.mkpath("plain"));
        ASSERT_TRUE(d.mkpath("dotted.d"));
        touch("dotted.d/inner", "x");
        ASSERT_TRUE(d.mkpath("uml"));
        touch("uml/\u00fc", "x");
        ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling")).constData()), 0);
        ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling.lnk")).constData()), 0);
        ASSERT_EQ(::symlink("loop.a", QFile::encodeName(path("loop.a")).constData()), 0);
    }
    QString path(const QString &rel) const { return root.path() + u'/' + rel; }
    void touch(const char *rel, const char *content)
    {
        QFile f(path(QString::fromUtf8(rel)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir root{QDir::tempPath() + "/fe-XXXXXX"};
};

TEST_F(FileExistsTest, AnswersForEveryKindOfPath)
{
    const QString longName(300, u'a');
    const struct {
        QString rel;
        bool expected;
    } cases[] = {
        // size-query way
        {"beat.wav", true},
        {"empty.wav", true}, // length zero still exists
        {"nothere.wav", false},
        {".hidden", true},
        {"dotted.d/inner", true}, // the period is in the folder name
        {"dotted.d", true}, // a folder: stat answers yes
        {"beat.wav\\", true}, // one trailing backslash dropped
        {"beat.wav/", true}, // ... or one trailing slash
        {"beat.wav\\\\", false}, // only one of two dropped
        {"beat.wav//", false},
        {"odd.wav\\\\", true}, // the second backslash is part of the name
        {"beat.wav/inner.wav", false}, // a file used as a folder
        {"dangling.lnk", false}, // the size of nothing
        {"loop.a", false},
        {longName + ".wav", false},
        {QString("beat.wav") + QChar(0) + "junk", false}, // would read as beat.wav if cut at the NUL
        // directory-search way
        {"noext", true},
        {"plain", true},
        {"plain/", true},
        {"missing", false},
        {"plain/missing", false},
        {"dangling", true}, // the entry is there, whatever it points to
        {longName, false},
        {QString("noext") + QChar(0) + "x", false},
        {"no?xt", true},
        {"be*", true}, // '*' runs over the period of beat.wav
        {"BE*", false}, // names differ by case
        {"*idden", true}, // '*' finds hidden entries
        {"zz*", false},
        {"plain/*", false}, // an empty folder: "." and ".." are no finds
        {"missing/*", false},
        {"noext/*", false}, // a file is no folder to search
        {"[n]oex*", false}, // brackets are plain characters
        {"uml/?", true}, // '?' is one character, not one byte
        {"uml/??", false},
    };
    for (const auto &c : cases) {
        const QString full = path(c.rel);
        const QString before = full;
        EXPECT_EQ(fileExists(full), c.expected) << qPrintable(c.rel);
        EXPECT_EQ(full, before) << qPrintable(c.rel);
    }
}

TEST_F(FileExistsTest, EmptyPathIsFalse)
{
    EXPECT_FALSE(fileExists(QString()));
    EXPECT_FALSE(fileExists(QStringLiteral("")));
}

TEST_F(FileExistsTest, RelativePathsResolveInTheWorkingDirectory)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    const bool file = fileExists("beat.wav");
    const bool bare = fileExists("noext");
    const bool pattern = fileExists("no*");
    const bool none = fileExists("zz*");
    QDir::setCurrent(previous);
    EXPECT_TRUE(file);
    EXPECT_TRUE(bare);
    EXPECT_TRUE(pattern);
    EXPECT_FALSE(none);
}

TEST_F(FileExistsTest, EntriesBehindAFolderWithoutAccessAreNotFound)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    ASSERT_TRUE(QDir(root.path()).mkpath("locked"));
    touch("locked/in.wav", "x");
    touch("locked/inner", "x");
    const QByteArray locked = QFile::encodeName(path("locked"));
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    EXPECT_FALSE(fileExists(path("locked/in.wav")));
    EXPECT_FALSE(fileExists(path("locked/inner")));
    EXPECT_FALSE(fileExists(path("locked/*")));
    ::chmod(locked.constData(), 0700);
}

} // namespace
} // namespace pulsoro
