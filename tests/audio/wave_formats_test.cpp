// Each sample format a sound server takes reaches it as the file holds it:
// the stream has the file's format, rate and channels, and what the server
// plays is the file's samples, to the last bit the format holds, and then
// silence. A codec no server takes, and the formats whose zero byte is not
// silence (8-bit unsigned, A-law, µ-law), arrive as 16-bit samples, decoded
// as libsndfile decodes them.
// Recorded from a float null sink of the test's own, at the file's rate, so
// nothing is converted on the way but to float.
// Needs the server of tests/audio/pulse_session.sh; skips without one unless
// PULSORO_REQUIRE_AUDIO=1.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/prctl.h>

#include "audio/sink_recording.h"
#include "sound/player.h"
#include "support/player_lines.h"

namespace pulsoro {
namespace {

using namespace pulsoro::test;

constexpr int kFormatRate = 48000;
constexpr int kFrames = kFormatRate / 4;
const char *const kSink = "pulsoro_formats";

struct Format {
    const char *name;
    int sndfile; // major type, subtype and byte order
    const char *server; // the stream's format at the server
    double tolerance; // what a float holds of the format, at most
};

void PrintTo(const Format &format, std::ostream *out) { *out << format.name; }

// What pactl says of a command, or nothing when it fails.
QString pactl(const QStringList &arguments)
{
    QProcess run;
    run.start(QStringLiteral("pactl"), arguments);
    if (!run.waitForFinished(5000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

class WaveFormats : public ::testing::TestWithParam<Format> {
protected:
    static void SetUpTestSuite()
    {
        problem = soundServerProblem();
        if (!problem.empty())
            return;
        lock = new SinkLock;
        // A sink of the file's rate that keeps every bit: nothing resamples
        // or rounds what the stream brings. No rewinds: a stream that starts
        // would otherwise be mixed in twice over what the monitor has.
        module = pactl({"load-module", "module-null-sink", QString("sink_name=") + kSink, "format=float32le",
                        "rate=" + QString::number(kFormatRate), "channels=2", "norewinds=1"})
                     .trimmed();
        if (!module.isEmpty())
            pactl({"set-default-sink", kSink});
        player = new sound::Player({lines.listener()});
    }
    static void TearDownTestSuite()
    {
        if (player) {
            EXPECT_TRUE(player->shutdown());
            delete player;
            player = nullptr;
        }
        if (!module.isEmpty()) {
            pactl({"set-default-sink", "null"});
            pactl({"unload-module", module});
        }
        delete lock;
        lock = nullptr;
    }

    void SetUp() override
    {
        if (!problem.empty()) {
            const char *require = std::getenv("PULSORO_REQUIRE_AUDIO");
            if (require && std::string(require) == "1")
                FAIL() << problem;
            GTEST_SKIP() << problem;
        }
        ASSERT_FALSE(module.isEmpty()) << "the float null sink did not load";
        ASSERT_TRUE(dir.isValid());
    }

    // The format of our stream at the server, once it is there.
    static std::string streamFormat()
    {
        // pactl's line of the stream's sample format, e.g. "s16le 2ch 44100Hz".
        const QRegularExpression sampleFormat(QStringLiteral("Sample \\w+: (\\S+) (\\d+)ch (\\d+)Hz"));
        for (int waited = 0; waited < 3000; waited += 20) {
            for (const QString &input : pactl({"list", "sink-inputs"}).split(QStringLiteral("Sink Input #"))) {
                const auto match = sampleFormat.match(input);
                if (match.hasMatch() && input.contains(QLatin1String("application.name = \"Pulsoro\"")))
                    return (match.captured(1) + " " + match.captured(2) + "ch " + match.captured(3) + "Hz")
                        .toStdString();
            }
            QTest::qWait(20);
        }
        return "(no stream of ours)";
    }

    static std::string problem; // why the tests cannot run here
    static SinkLock *lock;
    static QString module;
    static PlayerLines lines;
    static sound::Player *player;
    QTemporaryDir dir;
};
std::string WaveFormats::problem;
SinkLock *WaveFormats::lock = nullptr;
QString WaveFormats::module;
PlayerLines WaveFormats::lines;
sound::Player *WaveFormats::player = nullptr;

// Stereo, the channels unlike, every sample a different value with bits
// below 16 set; the first frame is not silent, so it marks the start.
std::vector<float> testSignal()
{
    std::vector<float> frames(std::size_t(kFrames) * 2);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        frames[i] = float(0.25 + 0.5 * double(noise >> 8) / double(1u << 24)) * (i % 2 ? -1.0f : 1.0f);
    }
    return frames;
}

TEST_P(WaveFormats, TheServerGetsTheFilesFormatAndPlaysItsSamples)
{
    const Format &format = GetParam();
    const std::string path = QDir(dir.path()).filePath("signal.wav").toStdString();
    {
        SF_INFO info{0, kFormatRate, 2, format.sndfile, 0, 0};
        SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<float> signal = testSignal();
        EXPECT_EQ(sf_writef_float(file, signal.data(), kFrames), kFrames);
        sf_close(file);
    }
    // What the file holds, as libsndfile reads it: a codec's last block may
    // hold more frames than were written.
    std::vector<float> expected;
    {
        SF_INFO info{};
        SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        ASSERT_GE(info.frames, kFrames);
        expected.resize(std::size_t(info.frames) * 2);
        ASSERT_EQ(sf_readf_float(file, expected.data(), info.frames), info.frames);
        sf_close(file);
    }

    const QString recording = QDir(dir.path()).filePath("recording.raw");
    QProcess parec;
    parec.setStandardOutputFile(recording);
    parec.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    parec.start(QStringLiteral("parec"),
                {"-d", QString(kSink) + ".monitor", "--raw", "--format=float32le",
                 "--rate=" + QString::number(kFormatRate), "--channels=2", "--latency-msec=10"});
    ASSERT_TRUE(parec.waitForStarted(5000));
    QTest::qWait(200);

    lines.skipSaid();
    player->open(QString::fromStdString(path));
    player->play();
    EXPECT_EQ(streamFormat(), std::string(format.server) + " 2ch " + std::to_string(kFormatRate) + "Hz");
    EXPECT_TRUE(lines.waitFor(
        [&](const sound::Outcome &o) { return o.kind == sound::Outcome::Kind::PlayedOut && o.path == path; }, 5000))
        << lines.all();
    // The monitor follows the sink by its latency.
    QTest::qWait(300);
    parec.terminate();
    parec.waitForFinished(5000);

    std::vector<float> heard;
    {
        std::ifstream in(recording.toStdString(), std::ios::binary);
        float frame[2];
        while (in.read(reinterpret_cast<char *>(frame), sizeof frame))
            heard.insert(heard.end(), frame, frame + 2);
    }
    std::size_t start = 0;
    while (start < heard.size() && heard[start] == 0.0f)
        ++start;
    start -= start % 2;
    ASSERT_GE(heard.size(), start + expected.size()) << "the whole file was not heard";
    int wrong = 0;
    double worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double error = std::abs(double(heard[start + i]) - double(expected[i]));
        worst = std::max(worst, error);
        wrong += error > format.tolerance;
    }
    EXPECT_EQ(wrong, 0) << "the worst sample is off by " << worst << "; first heard " << heard[start] << " "
                        << heard[start + 1] << " " << heard[start + 2] << ", expected " << expected[0] << " "
                        << expected[1] << " " << expected[2];
    // Nothing sounds once the file has played: a server that fills what it
    // lacks with zero bytes plays those as silence only in some formats.
    std::size_t after = 0;
    for (std::size_t i = start + expected.size(); i < heard.size(); ++i)
        after += heard[i] != 0.0f;
    EXPECT_EQ(after, 0u) << "of " << heard.size() - start - expected.size() << " samples after the end";
}

// A float holds 24 bits: beyond them the server rounds.
constexpr double kExact = 1e-9;
constexpr double k24Bits = 1.0 / (1 << 23);

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveFormats,
    ::testing::Values(Format{"u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "s16le", kExact},
                      Format{"s16le", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "s16le", kExact},
                      Format{"s16be", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, "s16be", kExact},
                      Format{"s24le", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "s24le", kExact},
                      Format{"s24be", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, "s24be", kExact},
                      Format{"s32le", SF_FORMAT_WAV | SF_FORMAT_PCM_32, "s32le", k24Bits},
                      Format{"s32be", SF_FORMAT_WAV | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG, "s32be", k24Bits},
                      Format{"alaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, "s16le", kExact},
                      Format{"ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, "s16le", kExact},
                      Format{"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "float32le", kExact},
                      Format{"ima_adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "s16le", kExact}),
    [](const ::testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

} // namespace
} // namespace pulsoro
