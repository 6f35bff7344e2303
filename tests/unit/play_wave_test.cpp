// playWave's steps, on real files so that fileExists decides: with a
// recording player, and with the real one when its steps fail.
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sound/player.h"
#include "support/fakes.h"
#include "support/player_lines.h"
#include "wave/play_wave.h"

namespace pulsoro {
namespace {

struct PlayCase {
    const char *name;
    std::vector<QString> paths; // relative to the folder; "" stays empty
    QStringList expected; // "@" stands for the folder
};

void PrintTo(const PlayCase &c, std::ostream *os) { *os << c.name; }

class PlayWaveTest : public ::testing::TestWithParam<PlayCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"beat.wav", "other.wav", "beat one.wav", "tr\u00e4um.wav"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString resolve(const QString &rel) const { return rel.isEmpty() ? rel : dir.filePath(rel); }

    QTemporaryDir dir;
};

TEST_P(PlayWaveTest, AsksThePlayerForTheStepsInOrder)
{
    const PlayCase &c = GetParam();
    testing::FakeWavePlayer player;
    for (const QString &rel : c.paths)
        playWave(player, resolve(rel));

    QStringList expected = c.expected;
    expected.replaceInStrings(QStringLiteral("@"), dir.path());
    EXPECT_EQ(player.steps, expected);
}

const QStringList kStop = {"stop", "close"};

INSTANTIATE_TEST_SUITE_P(
    Paths, PlayWaveTest,
    ::testing::Values(
        PlayCase{"Empty", {""}, kStop}, PlayCase{"Missing", {"nothere.wav"}, kStop},
        PlayCase{"Existing", {"beat.wav"}, kStop + QStringList{"open @/beat.wav", "play"}},
        PlayCase{"TwoInARow",
                 {"beat.wav", "other.wav"},
                 kStop + QStringList{"open @/beat.wav", "play"} + kStop + QStringList{"open @/other.wav", "play"}},
        PlayCase{"PlayThenStop", {"beat.wav", ""}, kStop + QStringList{"open @/beat.wav", "play"} + kStop},
        PlayCase{"Blanks", {"beat one.wav"}, kStop + QStringList{"open @/beat one.wav", "play"}},
        PlayCase{"NonAscii", {"tr\u00e4um.wav"}, kStop + QStringList{"open @/tr\u00e4um.wav", "play"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The real player, with no sound server: every step of these calls fails
// (stop and close with nothing open, opens of files it will not play, a play
// with nothing open), and each later step still runs in its turn: each
// file's line comes, in the order of the calls, and the last open finds that
// there is no sound output.
TEST(playWave, AFailingStepKeepsNoLaterStepFromRunning)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pulsoro/native", 1);
    QTemporaryDir dir;
    const QString notes = dir.filePath("notes.wav"), pipe = dir.filePath("pipe.wav"), tone = dir.filePath("tone.wav");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are notes, not sound\n");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        // A header and no frames: libsndfile reads it, so it opens.
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const char header[] =
            "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0";
        f.write(header, sizeof header - 1);
    }
    test::PlayerLines lines;
    sound::Player player({lines.listener()});
    playWave(player, notes);
    playWave(player, pipe);
    playWave(player, notes);
    playWave(player, tone);
    const std::string n = notes.toStdString(), p = pipe.toStdString();
    EXPECT_EQ(lines.settle(player), "pulsoro: cannot play " + n +
                                        ": it is not a wave file libsndfile reads (Format not recognised)\n"
                                        "pulsoro: cannot play " +
                                        p +
                                        ": it is a FIFO, not a regular file\n"
                                        "pulsoro: cannot play " +
                                        n +
                                        ": it is not a wave file libsndfile reads (Format not recognised)\n"
                                        "pulsoro: no sound output is available (no sound server answers)\n");
    EXPECT_TRUE(player.shutdown());
}

} // namespace
} // namespace pulsoro
