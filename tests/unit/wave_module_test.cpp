// The sound output comes from a module that the sound thread loads at the
// first open or prepare. A module that is missing, not ours or of another
// build plays nothing and says why once; the module is looked for only in
// the helpers' folder installed beside the program, never in the working
// folder.
#include <filesystem>
#include <fstream>
#include <string>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sound/output/boundary.h"
#include "sound/player.h"
#include "support/player_lines.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

TEST(WaveModule, AModuleThatCannotServePlaysNothingAndSaysWhyOnceOnStderr)
{
    const struct {
        const char *name;
        std::string path;
        std::string reason; // part of the line on stderr
    } cases[] = {
        {"missing", "/nonexistent/pulsoro/libpulsoro-wave.so", "No such file or directory"},
        {"not ours", PULSORO_TEST_EMPTY_MODULE, "it has no pulsoro_sound_build or pulsoro_sound_run"},
        {"another build", PULSORO_TEST_OTHER_BUILD_MODULE, "it is of another build (0.0.0-another, not "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        test::StderrCapture capture(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
        sound::Player player({sound::printOutcome}, c.path);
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

TEST(WaveModule, TheModuleRefusesAProgramOfAnotherBuild)
{
    void *module = dlopen(sound::defaultModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto run = reinterpret_cast<PulsoroSoundRun>(dlsym(module, PULSORO_SOUND_ENTRY));
    ASSERT_NE(run, nullptr);
    // A host it would misread: it returns at once, having called none of it.
    PulsoroSoundHost larger{};
    larger.size = sizeof(PulsoroSoundHost) + 8;
    larger.build = PULSORO_SOUND_BUILD;
    PulsoroSoundHost otherBuild{};
    otherBuild.size = sizeof(PulsoroSoundHost);
    otherBuild.build = "0.0.0-another";
    EXPECT_EQ(run(&larger), 1);
    EXPECT_EQ(run(&otherBuild), 1);
}

TEST(WaveModule, AMissingReaderProgramIsSaidForEachFileAsTheInstallationsFault)
{
    // The module alone in a folder: the reader it starts from there is missing.
    QTemporaryDir dir;
    const std::string module = QDir(dir.path()).filePath(QStringLiteral("libpulsoro-wave.so")).toStdString();
    ASSERT_EQ(::symlink(sound::defaultModulePath().c_str(), module.c_str()), 0);
    const std::string reader = QDir(dir.path()).filePath(QStringLiteral("pulsoro-wave-reader")).toStdString();
    test::PlayerLines lines;
    sound::Player player({lines.listener()}, module);
    // Not through settle(): its own marker file needs the reader too.
    std::string expected;
    for (const char *name : {"/any/first.wav", "/any/second.wav"}) {
        expected += "pulsoro: cannot play " + std::string(name) + ": its reader " + reader +
                    " does not start (No such file or directory)\n";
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
    test::PlayerLines lines;
    sound::Player player({lines.listener()});
    // The module's own verdict on a missing file, not the loader's.
    const QString gone = QDir(dir.path()).filePath("gone.wav");
    player.open(gone);
    EXPECT_EQ(lines.settle(player), "pulsoro: cannot play " + gone.toStdString() + ": there is no such file\n");
    EXPECT_TRUE(player.shutdown());
    EXPECT_EQ(lines.outcomes().back(), (sound::Outcome{sound::Outcome::Kind::Quit, {}, {}, true}));
}

TEST(WaveModule, AModulePlantedBelowTheWorkingFolderIsNeverLoaded)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs /proc";
#endif
    // Without /proc the program cannot read its own path there; a relative
    // start path says nothing of where it lies either.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {"-rm", "true"});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace of our own here (unshare -rm)";

    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString(), bin = root / "bin";
    const std::filesystem::path mark = root / "planted-module-loaded";
    // Where a look relative to the working folder would find a module and its reader.
    for (const std::filesystem::path &planted : {bin / PULSORO_TEST_HELPERS_FROM_BINDIR, bin}) {
        std::filesystem::create_directories(planted);
        std::filesystem::copy_file(PULSORO_TEST_PLANTED_MODULE, planted / "libpulsoro-wave.so");
    }
    const std::filesystem::path program = PULSORO_TEST_PLACE_PROBE;
    const struct {
        const char *name;
        std::string started; // how the probe is started from bin/
        std::string expected; // its line: the module it looked for
    } cases[] = {
        // The path it was started by: the build's own module answers.
        {"absolute", program.string(), "pulsoro: cannot play /nonexistent/pulsoro/probe.wav: there is no such file\n"},
        // Only the installed one is looked for.
        {"relative", std::filesystem::relative(program, bin).string(),
         "pulsoro: no sound output is available (cannot load " PULSORO_TEST_INSTALLED_MODULE ": "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess run;
        run.setWorkingDirectory(QString::fromStdString(bin.string()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSORO_TEST_PLANTED_MARK", QString::fromStdString(mark.string()));
        env.insert("PULSE_SERVER", "unix:/nonexistent/pulsoro/native");
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("unshare"),
                  {"-rm", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"", QString::fromStdString(c.started)});
        ASSERT_TRUE(run.waitForFinished(20000));
        const std::string said = run.readAllStandardOutput().toStdString();
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(said.rfind(c.expected, 0), 0u) << said;
        EXPECT_FALSE(std::filesystem::exists(mark)) << "the planted module was loaded";
    }
}

} // namespace
} // namespace pulsoro
