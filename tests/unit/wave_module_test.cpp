// The sound output comes from a module that the sound thread loads at the
// first open or prepare. A module that is missing or is not ours plays
// nothing and says why once; the installed layout finds the real one beside
// the program.
#include <filesystem>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sound/player.h"
#include "support/player_lines.h"

namespace pulsoro {
namespace {

TEST(WaveModule, AModuleThatCannotServePlaysNothingAndSaysWhyOnce)
{
    const struct {
        const char *name;
        std::string path;
        std::string reason; // part of the line on stderr
    } cases[] = {
        {"missing", "/nonexistent/pulsoro/libpulsoro-wave.so", "No such file or directory"},
        {"not ours", PULSORO_TEST_EMPTY_MODULE, "it has no pulsoro_sound_run_v3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        test::StderrCapture capture(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
        sound::Player player(c.path);
        player.prepare();
        for (int round = 0; round < 3; ++round) {
            player.open(QStringLiteral("/any/file.wav"));
            player.play();
        }
        EXPECT_TRUE(player.shutdown());
        const std::string said = capture.finish();
        EXPECT_EQ(said.rfind("pulsoro: no sound output is available (cannot load " + c.path + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
}

TEST(WaveModule, AMissingReaderProgramIsSaidForEachFileAsTheInstallationsFault)
{
    // The module alone in a folder: the reader it starts from there is missing.
    QTemporaryDir dir;
    const std::string module = QDir(dir.path()).filePath(QStringLiteral("libpulsoro-wave.so")).toStdString();
    ASSERT_EQ(::symlink(sound::defaultModulePath().c_str(), module.c_str()), 0);
    const std::string reader = QDir(dir.path()).filePath(QStringLiteral("pulsoro-wave-reader")).toStdString();
    test::PlayerLines lines(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
    sound::Player player(module);
    // Not through settle(): its own marker file needs the reader too.
    std::string expected;
    for (const char *name : {"/any/first.wav", "/any/second.wav"}) {
        expected += "pulsoro: cannot play " + std::string(name) + ": its reader " + reader
                    + " does not start (No such file or directory)\n";
        player.open(QString::fromUtf8(name));
        EXPECT_TRUE(lines.waitFor(expected, 10000)) << lines.all();
    }
    EXPECT_TRUE(player.shutdown());
    EXPECT_EQ(lines.all(), expected);
}

TEST(WaveModule, TheDefaultPathFindsTheBuiltModuleAndItsOutputAnswers)
{
    // The tests lie in build/tests/ and the program in build/bin/: both find
    // build/<libdir>/pulsoro/ the same way.
    ASSERT_TRUE(std::filesystem::is_regular_file(sound::defaultModulePath())) << sound::defaultModulePath();

    QTemporaryDir dir;
    test::PlayerLines lines(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
    sound::Player player;
    // The module's own verdict on a missing file, not the loader's.
    const QString gone = QDir(dir.path()).filePath("gone.wav");
    player.open(gone);
    EXPECT_EQ(lines.settle(player), "pulsoro: cannot play " + gone.toStdString() + ": there is no such file\n");
    EXPECT_TRUE(player.shutdown());
}

} // namespace
} // namespace pulsoro
