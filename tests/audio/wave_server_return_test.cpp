// The sound server may come and go. Runs servers of its own
// (tests/audio/pulse_session.sh), as they are stopped and started:
//   - no server when the program starts: opens fail with a code, and once
//     the server is up the next open plays;
//   - the server goes away while a file plays and stays away for longer
//     than libpulse waits for a lost server: commands answer with codes, nothing
//     hangs; the first open after its return plays;
//   - one line on stderr per outage.
#include <chrono>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/sink_recording.h"
#include "platform/mci_worker.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

using mci::Error;
using mci::code;
using namespace pulsoro::test;

// Opens and plays the file; the tone must then reach the server's null sink.
void playsAndIsHeard(MciWorker &mci, const std::string &wave, const QString &recording)
{
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.start());
    ASSERT_EQ(mci.sendString("open " + wave + " alias wave"), 0u);
    ASSERT_EQ(mci.sendString("play wave"), 0u);
    EXPECT_TRUE(recorder.waitFor([](const auto &left) { return loudSpan(left, kLoud).first >= 0; }, 3000))
        << "the tone did not arrive";
    recorder.stop();
    EXPECT_EQ(mci.sendString("Stop wave"), 0u);
    EXPECT_EQ(mci.sendString("close wave"), 0u);
}

TEST(WaveServerComesAndGoes, OpensAfterTheServerIsBackPlayAndEachOutageIsSaidOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        const char *require = std::getenv("PULSORO_REQUIRE_AUDIO");
        if (require && std::string(require) == "1")
            FAIL() << "pulseaudio is not installed";
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    QTemporaryDir dir;
    const QString server = QDir(dir.path()).filePath(QStringLiteral("pulse"));
    const std::string wave = QDir(dir.path()).filePath(QStringLiteral("tone.wav")).toStdString();
    ASSERT_TRUE(writeTone(wave, 5.0));
    const QString recording = QDir(dir.path()).filePath(QStringLiteral("recording.raw"));

    // Where the server will be, before it is there.
    QDir().mkpath(server);
    ::setenv("XDG_RUNTIME_DIR", server.toUtf8().constData(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + server + "/pulse/native").toUtf8().constData(), 1);

    test::StderrCapture capture(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
    auto mci = makeSystemMci();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(mci->sendString("open " + wave + " alias wave"), code(Error::NoSoundOutput));
        EXPECT_EQ(mci->sendString("play wave"), code(Error::AliasNotOpen));
        EXPECT_EQ(mci->sendString("close wave"), code(Error::AliasNotOpen));
    }

    // The server starts late.
    ASSERT_TRUE(soundSession(QStringLiteral("start"), server));
    playsAndIsHeard(*mci, wave, recording);

    // It goes away while a file plays, for longer than libpulse waits for
    // a lost server (3 s)...
    ASSERT_EQ(mci->sendString("open " + wave + " alias wave"), 0u);
    ASSERT_EQ(mci->sendString("play wave"), 0u);
    ASSERT_TRUE(soundSession(QStringLiteral("stop"), server));
    QTest::qWait(4000); // the outage itself
    EXPECT_EQ(mci->sendString("Stop wave"), 0u); // it is silent, as asked
    EXPECT_EQ(mci->sendString("close wave"), 0u);
    EXPECT_EQ(mci->sendString("open " + wave + " alias wave"), code(Error::NoSoundOutput));

    // ... and comes back: the first open plays.
    ASSERT_TRUE(soundSession(QStringLiteral("start"), server));
    QElapsedTimer sinceBack;
    sinceBack.start();
    playsAndIsHeard(*mci, wave, recording);
    std::printf("first sound %lld ms after the server was back (recorder start included)\n",
                static_cast<long long>(sinceBack.elapsed()));

    mci->shutdown();
    mci.reset();
    const std::string said = capture.finish();
    soundSession(QStringLiteral("stop"), server);

    EXPECT_EQ(said, "pulsoro: no sound output is available (no sound server answers)\n"
                    "pulsoro: no sound output is available (the sound server went away)\n");
}

} // namespace
} // namespace pulsoro
