// A tone played through the real command layer arrives at the sound server:
// recorded from the null sink's monitor, it has the tone's level and pitch,
// stops when told, plays on unbroken while the GUI thread is blocked, plays
// whole however short it is, and nothing louder than the file comes out.
// Needs the server of tests/audio/pulse_session.sh; skips without one unless
// PULSORO_REQUIRE_AUDIO=1.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/sink_recording.h"
#include "platform/mci_worker.h"

namespace pulsoro {
namespace {

using namespace pulsoro::test;

class WavePlayback : public ::testing::Test {
protected:
    // One interpreter for the whole run: the sound server connection belongs
    // to the audio thread that first made it.
    static void SetUpTestSuite() { mci = makeSystemMci(); }
    static void TearDownTestSuite()
    {
        mci->shutdown();
        mci.reset();
    }

    void SetUp() override
    {
        if (const std::string problem = soundServerProblem(); !problem.empty()) {
            const char *require = std::getenv("PULSORO_REQUIRE_AUDIO");
            if (require && std::string(require) == "1")
                FAIL() << problem;
            GTEST_SKIP() << problem;
        }
        ASSERT_TRUE(dir.isValid());
        lock = std::make_unique<SinkLock>();
    }
    void TearDown() override
    {
        if (mci) {
            mci->sendString("Stop wave");
            mci->sendString("close wave");
        }
        lock.reset();
    }

    std::string file(const char *name) const { return QDir(dir.path()).filePath(name).toStdString(); }

    static std::unique_ptr<MciWorker> mci;
    QTemporaryDir dir;
    std::unique_ptr<SinkLock> lock;
};

std::unique_ptr<MciWorker> WavePlayback::mci;

class StopOrClose : public WavePlayback, public ::testing::WithParamInterface<const char *> {};

TEST_P(StopOrClose, ToneArrivesAndTheCommandSilencesIt)
{
    const std::string tone = file("tone 440 \"Hz\".wav"); // blanks and quotes in the path
    ASSERT_TRUE(writeTone(tone, 2.0));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    ASSERT_EQ(mci->sendString("open " + tone + " alias wave"), 0u);
    ASSERT_EQ(mci->sendString("play wave"), 0u);
    QTest::qWait(700);
    EXPECT_EQ(mci->sendString(GetParam()), 0u);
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

INSTANTIATE_TEST_SUITE_P(Commands, StopOrClose, ::testing::Values("Stop wave", "close wave"),
                         [](const auto &info) { return std::string(info.index == 0 ? "Stop" : "Close"); });

TEST_F(WavePlayback, PlaysToTheEndUnbrokenWhileTheGuiThreadIsBlocked)
{
    const std::string tone = file("tone.wav");
    ASSERT_TRUE(writeTone(tone, 1.5));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    ASSERT_EQ(mci->sendString("open " + tone + " alias wave"), 0u);
    ASSERT_EQ(mci->sendString("play wave"), 0u);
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

    ASSERT_EQ(mci->sendString("open " + click + " alias wave"), 0u);
    ASSERT_EQ(mci->sendString("play wave"), 0u);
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
    std::vector<float> samples(size_t(kPart), 0.0f);        // silence
    samples.insert(samples.end(), size_t(kPart), nan);       // NaN
    const std::vector<float> quarter = tone(0.2, 0.25);      // a real amplitude
    samples.insert(samples.end(), quarter.begin(), quarter.end());
    samples.insert(samples.end(), size_t(kPart), nan);
    for (int i = 0; i < kPart; ++i)                          // beyond full scale, either sign
        samples.push_back(i % 100 < 50 ? (i % 2 ? inf : 7.0f) : (i % 2 ? -inf : -7.0f));
    samples.insert(samples.end(), size_t(kPart), 0.0f);
    const std::string odd = file("odd.wav");
    ASSERT_TRUE(writeWave(odd, samples, SF_FORMAT_FLOAT));
    Recorder recorder(QDir(dir.path()).filePath("recording.raw"));
    ASSERT_TRUE(recorder.start());

    ASSERT_EQ(mci->sendString("open " + odd + " alias wave"), 0u);
    ASSERT_EQ(mci->sendString("play wave"), 0u);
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

} // namespace
} // namespace pulsoro
