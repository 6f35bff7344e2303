// A sound server that dies while a file plays: the commands that follow fail
// or succeed quietly with codes, nothing hangs or crashes, the teardown is
// clean and one line on stderr says that the sound output is gone. Runs its
// own server (tests/audio/pulse_session.sh), as this one is killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "platform/mci_interpreter.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

using mci::Error;
using mci::code;

const QString kScript = QString::fromStdString((std::filesystem::path(__FILE__).parent_path() / "pulse_session.sh").string());

bool writeTone(const std::string &path, int seconds)
{
    SF_INFO info{0, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> frame(2 * 44100);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = short(8000 * ((i / 100) % 2 ? 1 : -1));
    for (int s = 0; s < seconds; ++s)
        sf_writef_short(file, frame.data(), 44100);
    return sf_close(file) == 0;
}

// Runs the session script; its exports land in this process's environment.
bool session(const QString &command, const QString &dir)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {kScript, command, dir});
    if (!script.waitForFinished(20000) || script.exitCode() != 0)
        return false;
    for (const QString &line : QString::fromUtf8(script.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith(QLatin1String("export ")))
            continue;
        const QString assignment = line.mid(7);
        const int equals = assignment.indexOf('=');
        ::setenv(assignment.left(equals).toUtf8().constData(), assignment.mid(equals + 1).toUtf8().constData(), 1);
    }
    return true;
}

using test::StderrCapture;

TEST(WaveServerLoss, CommandsAfterTheServerDiedAnswerAndOneLineSaysSo)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        const char *require = std::getenv("PULSORO_REQUIRE_AUDIO");
        if (require && std::string(require) == "1")
            FAIL() << "pulseaudio is not installed";
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    QTemporaryDir dir;
    const QString server = QDir(dir.path()).filePath(QStringLiteral("pulse"));
    ASSERT_TRUE(session(QStringLiteral("start"), server)); // before this process uses any sound
    const std::string tone = QDir(dir.path()).filePath(QStringLiteral("long.wav")).toStdString();
    ASSERT_TRUE(writeTone(tone, 5));

    const std::string stderrFile = QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString();
    StderrCapture capture(stderrFile);
    auto mci = makeSystemMci();
    EXPECT_EQ(mci->sendString("open " + tone + " alias wave"), 0u);
    EXPECT_EQ(mci->sendString("play wave"), 0u);
    QTest::qWait(300);

    std::ifstream pidFile(QDir(server).filePath(QStringLiteral("daemon.pid")).toStdString());
    pid_t daemon = 0;
    pidFile >> daemon;
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    // The device learns of the loss from its broken stream, on this thread,
    // and says so.
    const auto said = [&] {
        std::ifstream in(stderrFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return said().find("the sound server went away") != std::string::npos; }, 10000))
        << "the loss went unnoticed";

    EXPECT_EQ(mci->sendString("Stop wave"), 0u); // it is silent, as asked
    EXPECT_EQ(mci->sendString("close wave"), 0u);
    for (int round = 0; round < 2; ++round) {
        // Qt still lists the lost server's sink, so the open works; the play
        // finds no server behind it.
        EXPECT_EQ(mci->sendString("open " + tone + " alias wave"), 0u);
        EXPECT_EQ(mci->sendString("play wave"), code(Error::NoSoundOutput));
        EXPECT_EQ(mci->sendString("Stop wave"), 0u);
        EXPECT_EQ(mci->sendString("close wave"), 0u);
    }
    mci->shutdown();
    mci.reset();
    const std::string lines = capture.finish();
    session(QStringLiteral("stop"), server);

    EXPECT_EQ(lines, "pulsoro: no sound output is available (the sound server went away)\n");
}

} // namespace
} // namespace pulsoro
