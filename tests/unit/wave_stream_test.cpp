// Opening and decoding wave files, without a sound server: hostile files fail
// quietly and at once, good ones of every encoding stream exactly the samples
// libsndfile decodes, a little at a time.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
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

#include "platform/wave/wave_stream.h"

namespace pulsoro {
namespace {

using mci::Error;
using Bytes = std::vector<char>;

// A signal that differs in every frame and channel, so a lost, doubled or
// swapped sample shows.
float sampleAt(std::int64_t frame, int channel)
{
    // Each channel has its own frequency and its own offset, channel / 80. At frame 0 all the
    // sines are zero, yet channel 1 still reads 0.0125 against channel 0's 0. With nine channels
    // the peak stays within 0.7, so nothing clips when stored as integers.
    return 0.6f * std::sin(0.05f * float(frame) * float(channel + 1)) + 0.1f * float(channel) / 8.0f;
}

// Returns false when libsndfile refuses the combination of format, channels and rate, when it
// writes fewer frames than asked, or when closing fails.
bool writeWave(const std::string &path, int format, int channels, int rate, int frames)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Interleaved, as libsndfile takes it: frame f, channel c sits at f * channels + c, so channel
    // 1 of stereo frame 3 is element 7.
    std::vector<float> data(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[size_t(f) * size_t(channels) + size_t(c)] = sampleAt(f, c);
    const bool ok = sf_writef_float(file, data.data(), frames) == frames;
    // The close stands first in the condition so that it also runs after a short write.
    return sf_close(file) == 0 && ok;
}

Bytes readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping white space. A file that cannot be
    // opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// What libsndfile itself decodes from the file, as bytes of floats.
Bytes referenceSamples(const std::string &path)
{
    // All zero, as libsndfile wants the format field before it opens a file for reading; it fills
    // in the rest.
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> all;
    std::vector<float> chunk(4096 * size_t(info.channels));
    sf_count_t got;
    // libsndfile counts frames here, so the number of floats to keep is that count times the
    // channels; the last chunk is usually shorter than 4096 frames.
    while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0)
        all.insert(all.end(), chunk.begin(), chunk.begin() + got * info.channels);
    sf_close(file);
    Bytes bytes(all.size() * sizeof(float));
    // Copied as raw bytes so that the stream's output can be compared bit for bit, without
    // rounding or tolerance.
    std::memcpy(bytes.data(), all.data(), bytes.size());
    return bytes;
}

// Tries every byte offset instead of walking from chunk to chunk by size, and the first match
// wins. From the offset returned, the chunk's size is at +4 and its body at +8. Zero means not
// found; it cannot be a real match, since the search starts behind the 12 byte RIFF head.
std::size_t findChunk(const Bytes &bytes, const char *id)
{
    for (std::size_t i = 12; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], id, 4) == 0)
            return i;
    return 0;
}

// Overwrites four bytes in place, lowest first; the vector does not grow, so at + 3 must already
// lie inside it.
void putLe32(Bytes &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// Members are public because the makers and the table's lambdas, which are not part of the class,
// build their files through a reference to the fixture.
class WaveStreamTest : public ::testing::Test {
public:
    // Only composes the name and creates nothing, which is what the missing-file cases need.
    std::string path(const char *name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    std::string goodFile(const char *name, int frames = 1000)
    {
        const std::string file = path(name);
        EXPECT_TRUE(writeWave(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, frames));
        return file;
    }

    // Every test gets its own folder, removed with the fixture, so different cases can reuse a
    // name such as good.wav.
    QTemporaryDir dir;
};

struct Hostile {
    const char *name;
    // Takes the fixture because it is called from the test body, once the temporary folder exists.
    std::function<std::string(WaveStreamTest &)> make; // gives the path to open
    Error error;
};

void PrintTo(const Hostile &h, std::ostream *out) { *out << h.name; }

// The parameter interface alone is added, since the base fixture is already a googletest Test and
// must not inherit it twice.
class HostileFiles : public WaveStreamTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileFiles, FailTheOpenQuietly)
{
    const std::string file = GetParam().make(*this);
    const auto opened = WaveStream::openFile(file);
    EXPECT_EQ(opened.stream, nullptr);
    EXPECT_EQ(opened.error, GetParam().error);
}

// Static members, so that the table can name them directly and they can call one another in
// whatever order they stand.
struct Makers {
    static std::string bytes(WaveStreamTest &t, const char *name, const Bytes &content)
    {
        const std::string file = t.path(name);
        writeBytes(file, content);
        return file;
    }
    static std::string truncatedHeader(WaveStreamTest &t)
    {
        Bytes good = readBytes(t.goodFile("good.wav"));
        // After the 12 byte RIFF head 18 bytes remain, fewer than the 24 that even the smallest
        // PCM fmt chunk takes with its name and size.
        good.resize(30);
        return bytes(t, "cut.wav", good);
    }
    static std::string randomBytes(WaveStreamTest &t)
    {
        std::mt19937 random(7);
        Bytes noise(8192);
        for (char &b : noise)
            b = char(random());
        return bytes(t, "noise.wav", noise);
    }
    static std::string text(WaveStreamTest &t)
    {
        // Starts with the right four letters on purpose: a check of RIFF alone would let it
        // through, but bytes 8 to 11 read "not " where WAVE belongs.
        const std::string words = "RIFF is not what this is.\nJust a note renamed to .wav\n";
        return bytes(t, "note.wav", Bytes(words.begin(), words.end()));
    }
    static std::string unknownEncoding(WaveStreamTest &t)
    {
        Bytes wave = readBytes(t.goodFile("good.wav"));
        // The chunk's body begins 8 bytes after its name, and the format tag is the first field in
        // it, low byte first.
        const std::size_t fmt = findChunk(wave, "fmt ");
        wave[fmt + 8] = 0x34; // format tag 0x1234: no such codec
        wave[fmt + 9] = 0x12;
        return bytes(t, "codec.wav", wave);
    }
    static std::string encoded(WaveStreamTest &t, const char *name, int format, int channels, int rate)
    {
        const std::string file = t.path(name);
        // libsndfile must have written the file without complaint; otherwise the open could fail
        // for a broken file and not for the property under test.
        EXPECT_TRUE(writeWave(file, format, channels, rate, 100));
        return file;
    }
    static std::string fifo(WaveStreamTest &t)
    {
        const std::string file = t.path("pipe.wav");
        // With no writer at the other end, an ordinary blocking open would hang the test rather
        // than return an error.
        EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
        return file;
    }
    static std::string folder(WaveStreamTest &t)
    {
        const std::string file = t.path("folder.wav");
        EXPECT_EQ(::mkdir(file.c_str(), 0700), 0);
        return file;
    }
    static std::string link(WaveStreamTest &t, const char *name, const std::string &target)
    {
        const std::string file = t.path(name);
        EXPECT_EQ(::symlink(target.c_str(), file.c_str()), 0);
        return file;
    }
    static std::string loop(WaveStreamTest &t)
    {
        // The first link points to a name that does not exist yet, which symlink() allows; the
        // second closes the circle.
        link(t, "b.wav", t.path("a.wav"));
        return link(t, "a.wav", t.path("b.wav"));
    }
};

// The errors fall into three groups: bad content or unsupported shape is InvalidFile, something
// that is not a regular file is CannotOpenFile, and a path that leads nowhere is FileNotFound. A
// dangling link belongs to the last group, a link loop to the second.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileFiles,
    ::testing::Values(
        Hostile{"ZeroLength", [](WaveStreamTest &t) { return Makers::bytes(t, "empty.wav", {}); }, Error::InvalidFile},
        Hostile{"TruncatedHeader", Makers::truncatedHeader, Error::InvalidFile},
        Hostile{"RandomBytes", Makers::randomBytes, Error::InvalidFile},
        Hostile{"TextRenamed", Makers::text, Error::InvalidFile},
        Hostile{"UnknownEncoding", Makers::unknownEncoding, Error::InvalidFile},
        Hostile{"NotARiffFile",
                [](WaveStreamTest &t) { return Makers::encoded(t, "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100); },
                Error::InvalidFile},
        Hostile{"TooManyChannels",
                [](WaveStreamTest &t) { return Makers::encoded(t, "nine.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 9, 44100); },
                Error::InvalidFile},
        Hostile{"RateTooLow",
                [](WaveStreamTest &t) { return Makers::encoded(t, "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 400); },
                Error::InvalidFile},
        Hostile{"Fifo", Makers::fifo, Error::CannotOpenFile},
        Hostile{"FolderNamedWav", Makers::folder, Error::CannotOpenFile},
        Hostile{"LinkToDevNull", [](WaveStreamTest &t) { return Makers::link(t, "null.wav", "/dev/null"); },
                Error::CannotOpenFile},
        Hostile{"LinkLoop", Makers::loop, Error::CannotOpenFile},
        Hostile{"DanglingLink", [](WaveStreamTest &t) { return Makers::link(t, "gone.wav", t.path("nothing.wav")); },
                Error::FileNotFound},
        Hostile{"Missing", [](WaveStreamTest &t) { return t.path("missing.wav"); }, Error::FileNotFound},
        Hostile{"MissingFolder", [](WaveStreamTest &t) { return t.path("no/such/folder/a.wav"); },
                Error::FileNotFound}),
    [](const ::testing::TestParamInfo<Hostile> &info) { return std::string(info.param.name); });

struct Encoding {
    const char *name;
    // libsndfile's container and sample encoding, combined in one value.
    int format;
    int channels;
    int rate;
};

void PrintTo(const Encoding &e, std::ostream *out) { *out << e.name; }

class GoodFiles : public WaveStreamTest, public ::testing::WithParamInterface<Encoding> {};

// Odd sizes, so reads end inside frames and inside libsndfile's chunks.
const int kReadSizes[] = {1, 7, 4096, 13, 100003, 3, 65536, 2};

TEST_P(GoodFiles, StreamTheSamplesLibsndfileDecodesAndDecodeNoFurtherAhead)
{
    const Encoding &e = GetParam();
    const std::string file = path("good.wav");
    const int frames = 50000;
    ASSERT_TRUE(writeWave(file, e.format, e.channels, e.rate, frames));
    // The expected samples come from libsndfile's decoding and not from sampleAt: 8 bit and ADPCM
    // files lose precision, so the original values would not match.
    const Bytes reference = referenceSamples(file);
    ASSERT_FALSE(reference.empty());

    auto opened = WaveStream::openFile(file);
    // Has to be ASSERT, since the stream is dereferenced on the next line.
    ASSERT_NE(opened.stream, nullptr) << int(opened.error);
    WaveStream &stream = *opened.stream;
    EXPECT_EQ(stream.sampleRate(), e.rate);
    EXPECT_EQ(stream.channels(), e.channels);
    // Counts decoded float bytes, not bytes in the file: 50000 stereo frames of 16 bits take
    // 200000 bytes on disk but 400000 here.
    EXPECT_EQ(stream.bytesAvailable(), qint64(reference.size()));

    Bytes streamed;
    // Has no limit of its own: it ends when a read gives zero bytes, and the assertions inside
    // stop it if the stream fails or runs on.
    for (std::size_t i = 0;; ++i) {
        // One round of the eight sizes asks for 169661 bytes, so even 50000 mono frames, 200000
        // bytes as floats, go through every size at least once.
        Bytes part(size_t(kReadSizes[i % std::size(kReadSizes)]));
        const qint64 got = stream.read(part.data(), qint64(part.size()));
        ASSERT_GE(got, 0);
        if (got == 0)
            break;
        // A read may give less than was asked; only the bytes received count.
        streamed.insert(streamed.end(), part.begin(), part.begin() + got);
        // Memory stays flat: what was decoded is what was read, plus at most
        // the rest of one frame.
        ASSERT_LE(stream.framesDecoded() * stream.bytesPerFrame(), qint64(streamed.size()) + stream.bytesPerFrame());
        // Without this a stream that never ends would keep the loop running and the buffer
        // growing.
        ASSERT_LE(streamed.size(), reference.size());
    }
    // Compared inside EXPECT_TRUE so that a mismatch reports two sizes and not the contents of
    // both vectors.
    EXPECT_TRUE(streamed == reference) << "streamed " << streamed.size() << " bytes, expected " << reference.size();
    EXPECT_EQ(stream.bytesAvailable(), 0);
    EXPECT_EQ(stream.failure(), ""); // it ended at its end, not at a failed read
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, GoodFiles,
    ::testing::Values(Encoding{"Pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000},
                      Encoding{"Pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
                      Encoding{"Pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
                      Encoding{"Pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 96000},
                      Encoding{"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
                      Encoding{"Extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6, 48000},
                      Encoding{"ImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050},
                      Encoding{"MsAdpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 11025},
                      Encoding{"Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 8, 44100}),
    [](const ::testing::TestParamInfo<Encoding> &info) { return std::string(info.param.name); });

// A header may promise far more than the file holds (a recording cut short);
// only what is there comes out, and the count of what is left stays honest.
TEST_F(WaveStreamTest, HugeDeclaredSizeGivesWhatTheFileHolds)
{
    Bytes wave = readBytes(goodFile("good.wav", 1000));
    // Offset 4 holds the RIFF size, which must be raised along with the data chunk's so that both
    // make the same kind of promise.
    putLe32(wave, 4, 0xfffffff0u);
    // Promises about 4 GiB of samples where 1000 stereo frames of 16 bits take 4000 bytes.
    putLe32(wave, findChunk(wave, "data") + 4, 0xffffffe0u);
    const std::string file = path("huge.wav");
    writeBytes(file, wave);

    auto opened = WaveStream::openFile(file);
    ASSERT_NE(opened.stream, nullptr) << int(opened.error);
    // 1000 frames of two floats, 8000 bytes: what the file holds, not what its header says.
    EXPECT_EQ(opened.stream->bytesAvailable(), 1000 * opened.stream->bytesPerFrame());
    // Far larger than the 8000 bytes expected, because each pass below asks for up to 4096 bytes
    // at the running offset.
    Bytes all(1 << 20);
    qint64 total = 0, got;
    while ((got = opened.stream->read(all.data() + total, 4096)) > 0)
        total += got;
    EXPECT_EQ(total, 1000 * opened.stream->bytesPerFrame());
    EXPECT_EQ(opened.stream->bytesAvailable(), 0);
}

// The sink is given numbers in [-1, 1] only: NaN becomes silence, whatever
// lies beyond full scale becomes full scale, and the rest stays as written.
TEST_F(WaveStreamTest, FloatSamplesComeOutAsPlayableNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN equals nothing, not even itself, so one that came through unchanged would fail its row
    // when compared with 0.
    const struct {
        float written;
        float played;
    } cases[] = {{nan, 0.0f}, {-nan, 0.0f},  {inf, 1.0f},    {-inf, -1.0f}, {1.5f, 1.0f},    {-7.0f, -1.0f},
                 {1.0f, 1.0f}, {-1.0f, -1.0f}, {0.25f, 0.25f}, {-0.0f, -0.0f}, {1e-30f, 1e-30f}, {3e38f, 1.0f}};
    std::vector<float> written;
    for (const auto &c : cases)
        written.push_back(c.written);
    const std::string file = path("odd.wav");
    // Stored as floats because integer encodings cannot hold NaN, infinity or values beyond full
    // scale. One channel, so frames and samples are the same count.
    SF_INFO info{0, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
    SNDFILE *out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(sf_writef_float(out, written.data(), sf_count_t(written.size())), sf_count_t(written.size()));
    // Closing completes the header and flushes the samples, so it has to come before the stream
    // opens the file.
    sf_close(out);

    auto opened = WaveStream::openFile(file);
    ASSERT_NE(opened.stream, nullptr) << int(opened.error);
    std::vector<float> played(written.size());
    // All twelve samples, 48 bytes, are expected from a single read; a shorter one stops the test
    // before the values are compared.
    ASSERT_EQ(opened.stream->read(reinterpret_cast<char *>(played.data()), qint64(played.size() * sizeof(float))),
              qint64(played.size() * sizeof(float)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(played[i], cases[i].played) << "sample " << i << " written as " << cases[i].written;
}

} // namespace
} // namespace pulsoro
