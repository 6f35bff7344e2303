// The wave device comes from a module loaded on the first open (or when the
// interpreter is told to get ready). A module
// that is missing or is not ours fails every open with NoSoundOutput and says
// why once; the installed layout finds the real one beside the program.
#include <filesystem>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/mci_interpreter.h"
#include "platform/wave_module.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

using mci::Error;
using mci::code;

struct BadModule {
    const char *name;
    std::string path;
    std::string reason; // part of the line on stderr
};

TEST(WaveModule, AModuleThatCannotServeFailsEveryOpenAndSaysWhyOnce)
{
    const BadModule cases[] = {
        {"missing", "/nonexistent/pulsoro/libpulsoro-wave.so", "No such file or directory"},
        {"not ours", PULSORO_TEST_EMPTY_MODULE, "it has no pulsoro_wave_make_driver_v1"},
    };
    for (const BadModule &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        test::StderrCapture capture(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
        MciInterpreter mci;
        mci.registerDriver(".wav", std::make_shared<WaveModuleDriver>(c.path));
        mci.prepare(".wav");
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(mci.sendString("open /any/file.wav alias wave"), code(Error::NoSoundOutput));
            EXPECT_EQ(mci.sendString("play wave"), code(Error::AliasNotOpen));
        }
        mci.shutdown();
        const std::string said = capture.finish();
        EXPECT_EQ(said.rfind("pulsoro: no sound output is available (cannot load " + c.path + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
}

TEST(WaveModule, TheDefaultPathFindsTheBuiltModuleAndItsDeviceAnswers)
{
    // The tests lie in build/tests/ and the program in build/bin/: both find
    // build/<libdir>/pulsoro/ the same way.
    const std::string path = defaultWaveModulePath();
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;

    QTemporaryDir dir;
    test::StderrCapture capture(QDir(dir.path()).filePath(QStringLiteral("stderr.txt")).toStdString());
    MciInterpreter mci;
    mci.registerDriver(".wav", std::make_shared<WaveModuleDriver>(path));
    // The module's own device answers: a missing file is its verdict, and
    // its line, not the loader's.
    const std::string gone = QDir(dir.path()).filePath("gone.wav").toStdString();
    EXPECT_EQ(mci.sendString("open " + gone + " alias wave"), code(Error::FileNotFound));
    mci.shutdown();
    EXPECT_EQ(capture.finish(), "pulsoro: cannot play " + gone + ": there is no such file\n");
}

} // namespace
} // namespace pulsoro
