// The sound server says no, or says nothing, on a server of the test's own
// (tests/audio/pulse_session.sh, of the kind PULSORO_SOUND_SERVER names):
//   - the server stops answering (SIGSTOP) while a stream is being made: the
//     play fails in its bound, and once the server answers again no stream
//     of ours is left there; the next play is heard;
//   - the server has no sink: it refuses the stream, and the line says so
//     with the server's reason; once there is a sink again, the next play
//     is heard (PipeWire puts a sink of its own in place: skipped there);
//   - the server ends a playing stream (its sink goes): the line gives its
//     reason (PipeWire moves it to a sink of its own: skipped there);
//   - the reader of a playing file is killed: one line names the file.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/sink_recording.h"
#include "sound/player.h"
#include "support/player_lines.h"

namespace pulsoro {
namespace {

using namespace pulsoro::test;

// What pactl answers, or empty; ok says whether it succeeded.
QString pactl(const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    const bool done = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
}

int sinkInputs()
{
    const QString list = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    return list.isEmpty() ? 0 : int(list.split('\n').size());
}

class WaveRefusals : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir;
        server = QDir(home->path()).filePath(QStringLiteral("server"));
        started = soundSession(QStringLiteral("start"), server);
        if (started)
            player = new sound::Player({lines.listener()});
    }
    static void TearDownTestSuite()
    {
        if (player) {
            EXPECT_TRUE(player->shutdown());
            delete player;
        }
        soundSession(QStringLiteral("stop"), server);
        delete home;
    }

    void SetUp() override
    {
        ASSERT_TRUE(started) << "the test's sound server did not start";
        ASSERT_TRUE(dir.isValid());
        tone = QDir(dir.path()).filePath(QStringLiteral("tone.wav")).toStdString();
        ASSERT_TRUE(writeTone(tone, 5.0));
        lines.skipSaid();
    }
    void TearDown() override
    {
        player->stop();
        player->close();
    }

    // What the player said so far, once it has done what it was asked.
    std::string said()
    {
        saidSoFar += lines.settle(*player);
        return saidSoFar;
    }

    void playsAndIsHeard()
    {
        Recorder recorder(QDir(dir.path()).filePath(QStringLiteral("recording.raw")));
        ASSERT_TRUE(recorder.start());
        player->open(QString::fromStdString(tone));
        player->play();
        EXPECT_TRUE(recorder.waitFor([](const auto &left) { return loudSpan(left, kLoud).first >= 0; }, 3000))
            << "the tone did not arrive";
        recorder.stop();
        player->stop();
        player->close();
    }

    static pid_t serverPid()
    {
        std::ifstream in(QDir(server).filePath(QStringLiteral("daemon.pid")).toStdString());
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    static QTemporaryDir *home;
    static QString server;
    static bool started;
    static sound::Player *player;
    QTemporaryDir dir;
    std::string tone;
    static PlayerLines lines;
    std::string saidSoFar;
};
QTemporaryDir *WaveRefusals::home = nullptr;
QString WaveRefusals::server;
bool WaveRefusals::started = false;
sound::Player *WaveRefusals::player = nullptr;
PlayerLines WaveRefusals::lines;

TEST_F(WaveRefusals, AStreamGivenUpWhileTheServerIsStoppedIsGoneOnceItAnswers)
{
    player->open(QString::fromStdString(tone));
    EXPECT_EQ(said(), "");
    const pid_t pid = serverPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer took;
    took.start();
    player->play();
    const std::string line = "pulsoro: no sound output is available (the sound server does not answer)\n";
    EXPECT_TRUE(lines.waitFor(line, int(sound::bounds::kServerAnswer.count()) + 500));
    EXPECT_LT(took.elapsed(), sound::bounds::kServerAnswer.count() + 500);
    QTest::qWait(1500); // the server stays stopped a while longer
    player->close();
    EXPECT_EQ(said(), line);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    QElapsedTimer since;
    since.start();
    while (sinkInputs() != 0 && since.elapsed() < 3000)
        QTest::qWait(20);
    const qint64 gone = since.elapsed();
    EXPECT_EQ(sinkInputs(), 0) << "a stream of ours stays on the server";
    EXPECT_LT(gone, 1000) << "the stream stayed " << gone << " ms after the server answered again";
    std::printf("no stream of ours %lld ms after the server answered again\n", static_cast<long long>(gone));

    playsAndIsHeard();
    EXPECT_EQ(said(), line);
}

QString nullSinkModule()
{
    return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
        .split('\n')
        .filter(QStringLiteral("module-null-sink"))
        .value(0)
        .section('\t', 0, 0);
}

QString sinks() { return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}); }

void restoreNullSink()
{
    if (nullSinkModule().isEmpty())
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=null")});
    for (int waited = 0; pactl({QStringLiteral("get-default-sink")}) != QLatin1String("null") && waited < 5000;
         waited += 50) {
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("null")});
        QTest::qWait(50);
    }
}

TEST_F(WaveRefusals, AServerWithoutASinkRefusesTheStreamAndTheLineSaysSo)
{
    const QString module = nullSinkModule();
    ASSERT_FALSE(module.isEmpty()) << "the test's server has no null sink";
    bool unloaded = false;
    pactl({QStringLiteral("unload-module"), module}, &unloaded);
    ASSERT_TRUE(unloaded);
    for (int waited = 0; !sinks().isEmpty() && waited < 3000; waited += 50)
        QTest::qWait(50);
    if (const QString left = sinks(); !left.isEmpty()) {
        restoreNullSink();
        GTEST_SKIP() << "the server puts a sink of its own in place: " << left.toStdString();
    }

    for (int round = 0; round < 2; ++round) {
        player->open(QString::fromStdString(tone));
        player->play();
        player->close();
    }
    static_cast<void>(said()); // before the sink is back
    EXPECT_EQ(sinkInputs(), 0);
    restoreNullSink();
    playsAndIsHeard();
    // Once for the outage, with the server's own reason.
    EXPECT_EQ(said(), "pulsoro: no sound output is available (the sound server refused the stream: No such entity)\n");
}

TEST_F(WaveRefusals, AStreamTheServerEndsIsSaidWithItsReason)
{
    player->open(QString::fromStdString(tone));
    player->play();
    for (int waited = 0; sinkInputs() == 0 && waited < 3000; waited += 50)
        QTest::qWait(50);
    ASSERT_EQ(sinkInputs(), 1) << "the tone does not play";
    // Its sink goes while it plays, and there is no other.
    bool unloaded = false;
    pactl({QStringLiteral("unload-module"), nullSinkModule()}, &unloaded);
    ASSERT_TRUE(unloaded);
    const std::string line =
        "pulsoro: no sound output is available (the sound server ended the stream: Entity killed)\n";
    const bool saidIt = lines.waitFor(line, 3000);
    if (!saidIt && sinkInputs() == 1) {
        const QString left = sinks();
        restoreNullSink();
        GTEST_SKIP() << "the server moved the stream to a sink of its own: " << left.toStdString();
    }
    EXPECT_TRUE(saidIt) << lines.all();
    player->close();
    EXPECT_EQ(said(), line);
    restoreNullSink();
    playsAndIsHeard();
    EXPECT_EQ(said(), line);
}

// The reader process that holds the file open, or 0.
pid_t readerOf(const std::string &file)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::error_code fdError;
        for (const auto &fd : std::filesystem::directory_iterator(entry.path() / "fd", fdError)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError) == file)
                return std::stoi(name);
        }
    }
    return 0;
}

TEST_F(WaveRefusals, AKilledReaderEndsTheFileAndOneLineNamesIt)
{
    player->open(QString::fromStdString(tone));
    player->play();
    pid_t reader = 0;
    for (int waited = 0; (reader = readerOf(std::filesystem::canonical(tone).string())) == 0 && waited < 3000;
         waited += 50)
        QTest::qWait(50);
    ASSERT_GT(reader, 0) << "no process holds " << tone;
    ASSERT_EQ(::kill(reader, SIGKILL), 0);
    const std::string line = "pulsoro: cannot play " + tone + ": its reader process ended\n";
    // It plays out what was read ahead, then ends.
    EXPECT_TRUE(lines.waitFor(line, 5000)) << lines.all();
    player->close();
    EXPECT_EQ(said(), line);
    playsAndIsHeard();
    EXPECT_EQ(said(), line);
}

} // namespace
} // namespace pulsoro
