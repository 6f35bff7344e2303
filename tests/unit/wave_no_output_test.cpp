// Without a sound server the wave device fails every command with a code,
// returns at once, and says so in one line on stderr, once per process; a
// file it cannot play gets a line of its own.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "platform/mci_worker.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

using mci::Error;
using mci::code;

using test::StderrCapture;

TEST(WaveWithoutSoundServer, EveryCommandFailsWithACodeAndOneLineSaysWhy)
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

    StderrCapture capture(QDir(dir.path()).filePath("stderr.txt").toStdString());
    auto mci = makeSystemMci();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(mci->sendString("Stop wave"), code(Error::AliasNotOpen));
        EXPECT_EQ(mci->sendString("close wave"), code(Error::AliasNotOpen));
        EXPECT_EQ(mci->sendString("open " + tone + " alias wave"), code(Error::NoSoundOutput));
        EXPECT_EQ(mci->sendString("play wave"), code(Error::AliasNotOpen));
    }
    // A bad file still fails for its own reason.
    EXPECT_EQ(mci->sendString("open " + tone + ".missing.wav alias wave"), code(Error::FileNotFound));
    mci->shutdown();
    const std::string said = capture.finish();

    EXPECT_EQ(said, "pulsoro: no sound output is available (no sound server answers)\n"
                    "pulsoro: cannot play " + tone + ".missing.wav: there is no such file\n");
}

} // namespace
} // namespace pulsoro
