// playWave's command sequences, on real files so that fileExists decides.
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/fakes.h"
#include "wave/play_wave.h"

namespace pulsoro {
namespace {

struct PlayCase {
    const char *name;
    std::vector<QString> paths;          // relative to the folder; "" stays empty
    std::vector<std::string> expected;   // "@" stands for the folder
};

void PrintTo(const PlayCase &c, std::ostream *os) { *os << c.name; }

class PlayWaveTest : public ::testing::TestWithParam<PlayCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"beat.wav", "other.wav", "beat one.wav", "a alias x.wav", "tr\u00e4um.wav"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString resolve(const QString &rel) const { return rel.isEmpty() ? rel : dir.filePath(rel); }
    std::string expand(const std::string &text) const
    {
        std::string out = text;
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        if (auto at = out.find('@'); at != std::string::npos)
            out.replace(at, 1, folder);
        return out;
    }

    QTemporaryDir dir;
};

TEST_P(PlayWaveTest, SendsTheCommandsInOrder)
{
    const PlayCase &c = GetParam();
    testing::FakeMci mci;
    for (const QString &rel : c.paths)
        playWave(mci, resolve(rel));

    std::vector<std::string> expected;
    for (const std::string &e : c.expected)
        expected.push_back(expand(e));
    EXPECT_EQ(mci.commands, expected);
}

const std::vector<std::string> kStop = {"Stop wave", "close wave"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PlayWaveTest,
    ::testing::Values(
        PlayCase{"Empty", {""}, kStop},
        PlayCase{"Missing", {"nothere.wav"}, kStop},
        PlayCase{"Existing", {"beat.wav"}, join({kStop, {"open @/beat.wav alias wave", "play wave"}})},
        PlayCase{"TwoInARow", {"beat.wav", "other.wav"},
                 join({kStop, {"open @/beat.wav alias wave", "play wave"}, kStop,
                       {"open @/other.wav alias wave", "play wave"}})},
        PlayCase{"PlayThenStop", {"beat.wav", ""}, join({kStop, {"open @/beat.wav alias wave", "play wave"}, kStop})},
        PlayCase{"Blanks", {"beat one.wav"}, join({kStop, {"open @/beat one.wav alias wave", "play wave"}})},
        PlayCase{"AliasInsideThePath", {"a alias x.wav"},
                 join({kStop, {"open @/a alias x.wav alias wave", "play wave"}})},
        // The path travels as its UTF-8 bytes, the way the file system names it.
        PlayCase{"NonAscii", {"tr\u00e4um.wav"},
                 join({kStop, {"open @/tr\xc3\xa4um.wav alias wave", "play wave"}})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(playWave, FailingCommandsDoNotCutTheSequenceShort)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("beat.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    testing::FakeMci mci;
    mci.answer = 263; // every command fails
    playWave(mci, f.fileName());
    EXPECT_EQ(mci.commands.size(), 4u);
}

} // namespace
} // namespace pulsoro
