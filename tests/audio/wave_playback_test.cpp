// A tone played through the real player arrives at the sound server:
// recorded from the null sink's monitor, it has the tone's level and pitch,
// stops when told, plays on unbroken while the GUI thread is blocked, plays
// whole however short it is and whatever its encoding, a header that
// promises more than the file holds gives what it holds, and nothing louder
// than the file comes out.
// Needs the server of tests/audio/pulse_session.sh; skips without one unless
// PULSORO_REQUIRE_AUDIO=1.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/sink_recording.h"
#include "sound/player.h"
#include "support/audio_skip.h"

namespace pulsoro {
namespace {

using namespace pulsoro::test;

class WavePlayback : public ::testing::Test {
protected:
    // One player for the whole run, as in the program.
    static void SetUpTestSuite() { player = std::make_unique<sound::Player>(); }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(player->shutdown());
        player.reset();
    }

    void SetUp() override
    {
        if (const std::string problem = soundServerProblem(); !problem.empty())
            PULSORO_SKIP_WITHOUT_AUDIO(problem);
        ASSERT_TRUE(dir.isValid());
        lock = std::make_unique<SinkLock>();
    }
    void TearDown() override
    {
        if (player) {
            player->stop();
            player->close();
        }
        lock.reset();
    }

    std::string file(const char *name) const { return QDir(dir.path()).filePath(name).toStdString(); }

    // Opens and plays the file; both return at once.
    static void play(const std::string &path)
    {
        player->open(QString::fromStdString(path));
        player->play();
    }

    static std::unique_ptr<sound::Player> player;
    QTemporaryDir dir;
    std::unique_ptr<SinkLock> lock;
};

std::unique_ptr<sound::Player> WavePlayback::player;

class StopOrClose : public WavePlayback, public ::testing::WithParamInterface<bool> {};

TEST_P(StopOrClose, ToneArrivesAndTheStepSilencesIt)
{
    const std::string tone = file("tone 440 \"Hz\".wav"); // blanks and quotes in the path
    ASSERT_TRUE(writeTone(tone, 2.0));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    play(tone);
    QTest::qWait(700);
    if (GetParam())
        player->stop();
    else
        player->close();
    QTest::qWait(600);
    const Tone heard = analyse(recorder.stop());

    ASSERT_GE(heard.first, 0) << "no tone arrived";
    EXPECT_NEAR(heard.hz, kToneHz, 3.0);
    // Cut well before the end of the 2 s file ...
    EXPECT_LT(heard.last - heard.first, 150);
    // ... and silent from shortly after the command on: the last 300 ms.
    ASSERT_GT(heard.rms.size(), 30u);
    for (size_t w = heard.rms.size() - 30; w < heard.rms.size(); ++w)
        EXPECT_LT(heard.rms[w], kSilent) << "window " << w << " of " << heard.rms.size();
}

INSTANTIATE_TEST_SUITE_P(Steps, StopOrClose, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "Stop" : "Close"); });

TEST_F(WavePlayback, PlaysToTheEndUnbrokenWhileTheGuiThreadIsBlocked)
{
    const std::string tone = file("tone.wav");
    ASSERT_TRUE(writeTone(tone, 1.5));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    play(tone);
    QTest::qWait(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // no events run here
    QTest::qWait(1700);
    const Tone heard = analyse(recorder.stop());

    ASSERT_GE(heard.first, 0) << "no tone arrived";
    EXPECT_NEAR(heard.hz, kToneHz, 3.0);
    for (int w = heard.first + 1; w < heard.last; ++w)
        EXPECT_GT(heard.rms[size_t(w)], kLoud) << "gap at window " << w;
    // All of the file came out: 150 windows, give or take the partial ones.
    EXPECT_NEAR(heard.last - heard.first + 1, 150, 2);
}

// The sound of a file has ended when its tone is in and 200 ms of silence
// followed it.
bool toneEnded(const std::vector<double> &samples)
{
    const Span span = loudSpan(samples, kLoud);
    return span.first >= 0 && long(samples.size()) - span.last > kRate / 5;
}

class ShortFiles : public WavePlayback, public ::testing::WithParamInterface<int> {};

// The server starts a stream only once it holds a certain amount; a file
// shorter than that must still come out, to its last frame.
TEST_P(ShortFiles, PlayWholeWithTheirLength)
{
    const int ms = GetParam();
    const std::string click = file("click.wav");
    ASSERT_TRUE(writeTone(click, ms / 1000.0));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    play(click);
    EXPECT_TRUE(recorder.waitFor(toneEnded, 3000)) << "no " << ms << " ms tone arrived";
    const Span heard = loudSpan(recorder.stop(), kLoud);

    ASSERT_GE(heard.first, 0) << "nothing of the file was heard";
    EXPECT_NEAR(heard.ms(), ms, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortFiles, ::testing::Values(20, 100, 180, 300),
                         [](const auto &info) { return std::to_string(info.param) + "ms"; });

// A float file may hold anything: NaN plays as silence, infinities and
// values beyond full scale as full scale, and a real amplitude as written.
TEST_F(WavePlayback, FloatSamplesBeyondNumbersAreSilentOrClipped)
{
    constexpr int kPart = kRate / 5; // 200 ms each
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples(size_t(kPart), 0.0f); // silence
    samples.insert(samples.end(), size_t(kPart), nan); // NaN
    const std::vector<float> quarter = tone(0.2, 0.25); // a real amplitude
    samples.insert(samples.end(), quarter.begin(), quarter.end());
    samples.insert(samples.end(), size_t(kPart), nan);
    for (int i = 0; i < kPart; ++i) // beyond full scale, either sign
        samples.push_back(i % 100 < 50 ? (i % 2 ? inf : 7.0f) : (i % 2 ? -inf : -7.0f));
    samples.insert(samples.end(), size_t(kPart), 0.0f);
    const std::string odd = file("odd.wav");
    ASSERT_TRUE(writeWave(odd, samples, SF_FORMAT_FLOAT));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    play(odd);
    EXPECT_TRUE(recorder.waitFor(toneEnded, 4000));
    const std::vector<double> heard = recorder.stop();

    // Where the file starts: the first sound is the quarter-scale tone,
    // 400 ms in; nothing before it (the NaN) is louder than silence.
    const Span loud = loudSpan(heard, 1000);
    ASSERT_GE(loud.first, 0) << "nothing was heard";
    const long start = loud.first - 2 * kPart;
    ASSERT_GE(start, 0);
    auto peak = [&heard, start](int fromPart, int toPart) {
        double most = 0;
        for (long i = start + fromPart * kPart + kWindow; i < start + toPart * kPart - kWindow; ++i)
            most = std::max(most, std::abs(heard[size_t(i)]));
        return most;
    };
    EXPECT_LT(peak(0, 2), kSilent) << "the NaN before the tone was heard";
    EXPECT_NEAR(peak(2, 3), 0.25 * 32767, 400) << "the tone is not as loud as written";
    EXPECT_LT(peak(3, 4), kSilent) << "the NaN after the tone was heard";
    EXPECT_GE(peak(4, 5), 32766) << "samples beyond full scale are not at full scale";
    EXPECT_LT(peak(5, 6), kSilent);
}

struct Encoding {
    const char *name;
    int format;
    int channels;
    int rate;
};

void PrintTo(const Encoding &e, std::ostream *out) { *out << e.name; }

class Encodings : public WavePlayback, public ::testing::WithParamInterface<Encoding> {};

// Every encoding of a wave file that libsndfile reads plays whole, at its
// pitch; the server mixes its channels and rate to the sink's.
TEST_P(Encodings, PlayWholeAtTheirPitch)
{
    const Encoding &e = GetParam();
    const std::string path = file("encoded.wav");
    SF_INFO info{0, e.rate, e.channels, e.format, 0, 0};
    SNDFILE *out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    for (int i = 0; i < e.rate * 3 / 10; ++i)
        frames.insert(frames.end(), size_t(e.channels), float(0.5 * std::sin(2 * M_PI * kToneHz * i / e.rate)));
    ASSERT_EQ(sf_writef_float(out, frames.data(), sf_count_t(frames.size()) / e.channels),
              sf_count_t(frames.size()) / e.channels);
    sf_close(out);
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    play(path);
    EXPECT_TRUE(recorder.waitFor(toneEnded, 3000)) << "no tone arrived";
    const std::vector<double> samples = recorder.stop();
    const Span heard = loudSpan(samples, kLoud);
    ASSERT_GE(heard.first, 0) << "nothing of the file was heard";
    EXPECT_NEAR(heard.ms(), 300.0, 10.0);
    EXPECT_NEAR(analyse(samples).hz, kToneHz, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Table, Encodings,
                         ::testing::Values(Encoding{"Pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000},
                                           Encoding{"Pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
                                           Encoding{"Pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 96000},
                                           Encoding{"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
                                           Encoding{"Extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6, 48000},
                                           Encoding{"ImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050},
                                           Encoding{"MsAdpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 11025},
                                           Encoding{"Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 8, 44100}),
                         [](const auto &info) { return std::string(info.param.name); });

// A header may promise far more than the file holds (a recording cut
// short): what is there plays, and the file ends there.
TEST_F(WavePlayback, AHeaderThatPromisesMorePlaysWhatTheFileHolds)
{
    const std::string path = file("huge.wav");
    ASSERT_TRUE(writeTone(path, 0.3));
    {
        // The sizes of the RIFF and data chunks, near 4 GiB.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.write("\xf0\xff\xff\xff", 4);
        f.seekp(40);
        f.write("\xe0\xff\xff\xff", 4);
    }
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());
    play(path);
    EXPECT_TRUE(recorder.waitFor(toneEnded, 3000)) << "no tone arrived";
    EXPECT_NEAR(loudSpan(recorder.stop(), kLoud).ms(), 300.0, 10.0);
}

} // namespace
} // namespace pulsoro
