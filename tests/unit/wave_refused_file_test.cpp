// A file the wave device will not play fails its open with a code, and one
// line on stderr names the file and says why; the window shows nothing of
// it. Through the real module, with no sound server at all: these files are
// turned away before the server would be asked.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/mci_worker.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

using mci::Error;
using mci::code;

// A PCM wave file by hand, so that any header libsndfile reads can be made:
// channels and rate as given, 16 bits, a few frames of silence.
void writeWav(const std::string &path, std::uint16_t channels, std::uint32_t rate)
{
    auto le = [](std::ofstream &out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((value >> (8 * i)) & 0xff));
    };
    const std::uint32_t frames = 16;
    const std::uint32_t data = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    le(out, 16, 4);
    le(out, 1, 2); // PCM
    le(out, channels, 2);
    le(out, rate, 4);
    le(out, std::uint64_t(rate) * channels * 2, 4);
    le(out, channels * 2, 2);
    le(out, 16, 2);
    out.write("data", 4);
    le(out, data, 4);
    out << std::string(data, '\0');
}

struct Refused {
    const char *name;
    std::function<std::string(const QDir &)> make; // gives the path
    Error error;
    const char *why;
};

class RefusedFile : public ::testing::TestWithParam<Refused> {
protected:
    static void SetUpTestSuite()
    {
        // Before anything in this process talks to a sound server.
        ::setenv("PULSE_SERVER", "unix:/nonexistent/pulsoro/native", 1);
        mci = makeSystemMci().release();
    }
    static void TearDownTestSuite()
    {
        mci->shutdown();
        delete mci;
    }
    static MciWorker *mci;
};
MciWorker *RefusedFile::mci = nullptr;

TEST_P(RefusedFile, FailsTheOpenAndOneLineNamesTheFileAndWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = GetParam().make(QDir(dir.path()));
    test::StderrCapture capture(QDir(dir.path()).filePath("stderr.txt").toStdString());
    EXPECT_EQ(mci->sendString("open " + path + " alias wave"), code(GetParam().error));
    EXPECT_EQ(mci->sendString("play wave"), code(Error::AliasNotOpen));
    EXPECT_EQ(capture.finish(), "pulsoro: cannot play " + path + ": " + GetParam().why + "\n");
}

std::string text(const QDir &dir)
{
    const std::string path = dir.filePath("notes.wav").toStdString();
    std::ofstream(path) << "these are notes, not sound\n";
    return path;
}

std::string wav(const QDir &dir, std::uint16_t channels, std::uint32_t rate)
{
    const std::string path = dir.filePath("shape.wav").toStdString();
    writeWav(path, channels, rate);
    return path;
}

std::string link(const QDir &dir, const char *target)
{
    const std::string path = dir.filePath("device.wav").toStdString();
    EXPECT_EQ(::symlink(target, path.c_str()), 0);
    return path;
}

std::string fifo(const QDir &dir)
{
    const std::string path = dir.filePath("pipe.wav").toStdString();
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    ::testing::Values(
        Refused{"NotAWave", text, Error::InvalidFile,
                "it is not a wave file libsndfile reads (Format not recognised)"},
        Refused{"OneHertz", [](const QDir &d) { return wav(d, 2, 1); }, Error::InvalidFile,
                "its sample rate, 1 Hz, lies outside 1000 to 384000 Hz"},
        Refused{"SevenHundredSixtyEightKilohertz", [](const QDir &d) { return wav(d, 2, 768000); }, Error::InvalidFile,
                "its sample rate, 768000 Hz, lies outside 1000 to 384000 Hz"},
        Refused{"ThirtyTwoChannels", [](const QDir &d) { return wav(d, 32, 44100); }, Error::InvalidFile,
                "it has 32 channels, more than the 8 a sound output takes"},
        Refused{"LinkToDevZero", [](const QDir &d) { return link(d, "/dev/zero"); }, Error::CannotOpenFile,
                "it is a character device, not a regular file"},
        Refused{"Fifo", fifo, Error::CannotOpenFile, "it is a FIFO, not a regular file"},
        Refused{"Missing", [](const QDir &d) { return d.filePath("gone.wav").toStdString(); }, Error::FileNotFound,
                "there is no such file"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace pulsoro
