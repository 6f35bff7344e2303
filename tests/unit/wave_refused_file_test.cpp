// A file the player will not play: one line on stderr names the file and
// says why, and nothing else is said. Through the real player, with no sound
// server at all: these files are turned away before the server is asked.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/player.h"
#include "support/player_lines.h"

namespace pulsoro {
namespace {

// A PCM wave file by hand, so that any header libsndfile reads can be made:
// channels and rate as given, 16 bits, a few frames of silence.
void writeWav(const std::string &path, std::uint16_t channels, std::uint32_t rate)
{
    // Writes the lowest byte first, as RIFF wants on any host: 44100 (0xAC44) in 4 bytes becomes
    // 44 AC 00 00.
    auto le = [](std::ofstream &out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((value >> (8 * i)) & 0xff));
    };
    const std::uint32_t frames = 16;
    // Two bytes for each sample: 2 channels give 64 bytes of data and a file of 108 bytes.
    const std::uint32_t data = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 byte chunk header: of the 44 bytes before the samples, 36
    // count.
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

// One row of the table. The file is made only when its test runs, because its folder does not
// exist before; why is the text between the path's colon and the line's end.
struct Refused {
    const char *name;
    std::function<std::string(const QDir &)> make; // gives the path
    const char *why;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of the
// object's bytes.
void PrintTo(const Refused &r, std::ostream *out) { *out << r.name; }

// All cases share one player and one collector of its lines, so a refused file must also leave the
// player able to answer for the next one.
class RefusedFile : public ::testing::TestWithParam<Refused> {
protected:
    static void SetUpTestSuite()
    {
        // Before anything in this process talks to a sound server.
        ::setenv("PULSE_SERVER", "unix:/nonexistent/pulsoro/native", 1);
        // The collector comes first, since the player is built with its listener.
        lines = new test::PlayerLines;
        player = new sound::Player({lines->listener()});
    }
    static void TearDownTestSuite()
    {
        // The player is shut down and deleted before the collector its listener came from.
        EXPECT_TRUE(player->shutdown());
        delete player;
        delete lines;
    }
    // Static because googletest builds a new fixture object for each case, while these last for
    // the whole suite.
    static test::PlayerLines *lines;
    static sound::Player *player;
};
test::PlayerLines *RefusedFile::lines = nullptr;
sound::Player *RefusedFile::player = nullptr;

TEST_P(RefusedFile, OneLineNamesTheFileAndWhy)
{
    // Lives until the end of the test, so the file is still there while settle() waits for the
    // player's answer.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = GetParam().make(QDir(dir.path()));
    player->open(QString::fromStdString(path));
    // Playing after a refused open must add no second line; the comparison below covers the whole
    // text.
    player->play();
    EXPECT_EQ(lines->settle(*player), "pulsoro: cannot play " + path + ": " + GetParam().why + "\n");
}

// Named .wav like most files here, so that the content is refused and not the name.
std::string text(const QDir &dir)
{
    const std::string path = dir.filePath("notes.wav").toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << "these are notes, not sound\n";
    return path;
}

std::string wav(const QDir &dir, std::uint16_t channels, std::uint32_t rate)
{
    const std::string path = dir.filePath("shape.wav").toStdString();
    writeWav(path, channels, rate);
    return path;
}

// The target need not exist: symlink() stores the text unchecked, which is how the dangling link
// is made.
std::string link(const QDir &dir, const char *target)
{
    const std::string path = dir.filePath("device.wav").toStdString();
    EXPECT_EQ(::symlink(target, path.c_str()), 0);
    return path;
}

// Empty content still creates the file, with length zero.
std::string bytes(const QDir &dir, const std::string &content)
{
    const std::string path = dir.filePath("odd.wav").toStdString();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string randomBytes(const QDir &dir)
{
    // A fixed seed gives the same bytes on every run, as the standard defines this generator's
    // sequence.
    std::mt19937 random(7);
    std::string noise(8192, '\0');
    for (char &b : noise)
        b = char(random());
    return bytes(dir, noise);
}

// A good file of 16 frames, cut inside its header.
std::string truncatedHeader(const QDir &dir)
{
    // Cutting at 30 bytes ends the file within the byte rate (bytes 28 to 31), so the reader never
    // reaches a data chunk.
    const std::string path = wav(dir, 2, 44100);
    ::truncate(path.c_str(), 30);
    return path;
}

// A good file whose format tag names no codec.
std::string unknownEncoding(const QDir &dir)
{
    const std::string path = wav(dir, 2, 44100);
    // Opened for reading and writing together, since out alone would empty the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 20 is the format tag: 12 bytes of RIFF header and 8 of the fmt chunk's header precede
    // it. The two bytes written read as 0x1234.
    f.seekp(20);
    f.write("\x34\x12", 2);
    return path;
}

// libsndfile itself writes this one, so it is a sound file in every respect and only its container
// differs from its name.
std::string aiff(const QDir &dir)
{
    const std::string path = dir.filePath("aiff.wav").toStdString();
    SF_INFO info{0, 44100, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0, 0};
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // 200 samples are 100 frames of two channels; sf_writef_short counts frames.
    const short frames[200] = {};
    sf_writef_short(file, frames, 100);
    sf_close(file);
    return path;
}

std::string folder(const QDir &dir)
{
    const std::string path = dir.filePath("folder.wav").toStdString();
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    return path;
}

// Each link names the other, so resolving either fails with ELOOP, whose system text the table
// expects.
std::string loop(const QDir &dir)
{
    ::symlink(dir.filePath("b.wav").toStdString().c_str(), dir.filePath("a.wav").toStdString().c_str());
    ::symlink(dir.filePath("a.wav").toStdString().c_str(), dir.filePath("b.wav").toStdString().c_str());
    return dir.filePath("a.wav").toStdString();
}

// Nothing opens the writing end. An ordinary blocking open for reading would wait for a writer, so
// this case also needs the player to answer without such a wait.
std::string fifo(const QDir &dir)
{
    const std::string path = dir.filePath("pipe.wav").toStdString();
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

// The last argument makes each row's name part of its test's name, so names must be unique and
// hold only letters and digits. The texts in brackets are libsndfile's own messages and follow its
// wording.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    ::testing::Values(
        Refused{"NotAWave", text, "it is not a wave file libsndfile reads (Format not recognised)"},
        Refused{"OneHertz", [](const QDir &d) { return wav(d, 2, 1); },
                "its sample rate, 1 Hz, lies outside 1000 to 384000 Hz"},
        Refused{"SevenHundredSixtyEightKilohertz", [](const QDir &d) { return wav(d, 2, 768000); },
                "its sample rate, 768000 Hz, lies outside 1000 to 384000 Hz"},
        Refused{"ThirtyTwoChannels", [](const QDir &d) { return wav(d, 32, 44100); },
                "it has 32 channels, more than the 8 a sound output takes"},
        Refused{"LinkToDevZero", [](const QDir &d) { return link(d, "/dev/zero"); },
                "it is a character device, not a regular file"},
        Refused{"Fifo", fifo, "it is a FIFO, not a regular file"},
        Refused{"Missing", [](const QDir &d) { return d.filePath("gone.wav").toStdString(); }, "there is no such file"},
        Refused{"MissingFolder", [](const QDir &d) { return d.filePath("no/such/a.wav").toStdString(); },
                "there is no such file"},
        Refused{"DanglingLink", [](const QDir &d) { return link(d, "/nonexistent/pulsoro/nothing.wav"); },
                "there is no such file"},
        Refused{"LinkToDevNull", [](const QDir &d) { return link(d, "/dev/null"); },
                "it is a character device, not a regular file"},
        Refused{"LinkLoop", loop, "Too many levels of symbolic links"},
        Refused{"FolderNamedWav", folder, "it is a folder, not a regular file"},
        Refused{"ZeroLength", [](const QDir &d) { return bytes(d, ""); },
                "it is not a wave file libsndfile reads (Format not recognised)"},
        Refused{"RandomBytes", randomBytes, "it is not a wave file libsndfile reads (Format not recognised)"},
        Refused{"TruncatedHeader", truncatedHeader,
                "it is not a wave file libsndfile reads (Error in WAV file. No 'data' chunk marker)"},
        Refused{"UnknownEncoding", unknownEncoding,
                "it is not a wave file libsndfile reads (Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk)"},
        Refused{"Aiff", aiff, "it is a sound file, but not a wave file"},
        // A good wave file, named as something else.
        Refused{"NamedMp3",
                [](const QDir &d) {
                    // Written directly because wav() fixes the name as shape.wav.
                    const std::string path = d.filePath("tone.mp3").toStdString();
                    writeWav(path, 2, 44100);
                    return path;
                },
                "its name does not end in .wav"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace pulsoro
