// The sound server may come and go. Runs servers of its own
// (tests/audio/pulse_session.sh), as they are stopped and started:
//   - no server when the program starts: nothing plays, and once the server
//     is up the next open plays;
//   - the server goes away while a file plays and stays away for longer
//     than libpulse waits for a lost server: nothing hangs; the first open
//     after its return plays;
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
#include "sound/player.h"
#include "support/audio_skip.h"
#include "support/player_lines.h"

namespace pulsoro {
namespace {

using namespace pulsoro::test;

// Opens and plays the file; the tone must then reach the server's null sink.
void playsAndIsHeard(sound::Player &player, const std::string &wave, const QString &recording)
{
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.start());
    player.open(QString::fromStdString(wave));
    player.play();
    EXPECT_TRUE(recorder.waitFor([](const auto &left) { return loudSpan(left, kLoud).first >= 0; }, 3000))
        << "the tone did not arrive";
    recorder.stop();
    player.stop();
    player.close();
}

TEST(WaveServerComesAndGoes, OpensAfterTheServerIsBackPlayAndEachOutageIsSaidOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        PULSORO_SKIP_WITHOUT_AUDIO("pulseaudio is not installed");
    QTemporaryDir dir;
    const QString server = QDir(dir.path()).filePath(QStringLiteral("pulse"));
    const std::string wave = QDir(dir.path()).filePath(QStringLiteral("tone.wav")).toStdString();
    ASSERT_TRUE(writeTone(wave, 5.0));
    const QString recording = QDir(dir.path()).filePath(QStringLiteral("recording.raw"));

    // Where the server will be, before it is there.
    QDir().mkpath(server);
    ::setenv("XDG_RUNTIME_DIR", server.toUtf8().constData(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + server + "/pulse/native").toUtf8().constData(), 1);

    PlayerLines lines;
    sound::Player player({lines.listener()});
    for (int round = 0; round < 2; ++round) {
        player.open(QString::fromStdString(wave));
        player.play();
        player.close();
    }
    std::string said = lines.settle(player);

    // The server starts late.
    ASSERT_TRUE(soundSession(QStringLiteral("start"), server));
    playsAndIsHeard(player, wave, recording);

    // It goes away while a file plays, for longer than libpulse waits for
    // a lost server (3 s)...
    player.open(QString::fromStdString(wave));
    player.play();
    said += lines.settle(player);
    ASSERT_TRUE(soundSession(QStringLiteral("stop"), server));
    QTest::qWait(4000); // the outage itself
    player.stop();
    player.close();
    player.open(QString::fromStdString(wave));
    said += lines.settle(player);

    // ... and comes back: the first open plays.
    ASSERT_TRUE(soundSession(QStringLiteral("start"), server));
    QElapsedTimer sinceBack;
    sinceBack.start();
    playsAndIsHeard(player, wave, recording);
    std::printf("first sound %lld ms after the server was back (recorder start included)\n",
                static_cast<long long>(sinceBack.elapsed()));

    said += lines.settle(player);
    EXPECT_TRUE(player.shutdown());
    soundSession(QStringLiteral("stop"), server);

    EXPECT_EQ(said, "pulsoro: no sound output is available (no sound server answers)\n"
                    "pulsoro: no sound output is available (the sound server went away)\n");
}

} // namespace
} // namespace pulsoro
