// Without a sound server the player plays nothing, returns at once, and says
// so in one line on stderr, once per process; a file it cannot play gets a
// line of its own.
#include <cstdlib>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "sound/player.h"
#include "support/player_lines.h"

namespace pulsoro {
namespace {

TEST(WaveWithoutSoundServer, NothingPlaysAndOneLineSaysWhy)
{
    // Before anything in this process talks to a sound server.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pulsoro/native", 1);
    QTemporaryDir dir;
    const std::string tone = QDir(dir.path()).filePath("tone.wav").toStdString();
    SF_INFO info{0, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
    SNDFILE *file = sf_open(tone.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const short samples[800] = {};
    sf_writef_short(file, samples, 800);
    sf_close(file);

    test::PlayerLines lines;
    sound::Player player({lines.listener()});
    for (int round = 0; round < 3; ++round) {
        player.stop();
        player.close();
        player.open(QString::fromStdString(tone));
        player.play();
    }
    // A bad file still fails for its own reason.
    player.open(QString::fromStdString(tone + ".missing.wav"));
    EXPECT_EQ(lines.settle(player), "pulsoro: no sound output is available (no sound server answers)\n"
                                    "pulsoro: cannot play " +
                                        tone + ".missing.wav: there is no such file\n");
    EXPECT_TRUE(player.shutdown());
}

} // namespace
} // namespace pulsoro
