// A tone played through the real command layer arrives at the sound server:
// recorded from the null sink's monitor, it has the tone's level and pitch,
// stops when told, and plays on unbroken while the GUI thread is blocked.
// Needs the server of tests/audio/pulse_session.sh; skips without one unless
// PULSORO_REQUIRE_AUDIO=1.
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/mci_interpreter.h"

namespace pulsoro {
namespace {

constexpr int kRate = 44100;
constexpr int kWindow = kRate / 100; // 10 ms
constexpr double kToneHz = 440.0;
constexpr double kLoud = 2000.0;  // RMS of a window with the tone (it has ~11500)
constexpr double kSilent = 50.0;  // the null sink is digital silence

bool writeTone(const std::string &path, double seconds)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = kRate;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const int frames = int(seconds * kRate);
    std::vector<float> data(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        data[size_t(i) * 2] = data[size_t(i) * 2 + 1] = float(0.5 * std::sin(2 * M_PI * kToneHz * i / kRate));
    const bool ok = sf_writef_float(file, data.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

std::string soundServerProblem()
{
    // Ask nothing when no server is set up: a client could spawn one.
    const QByteArray server = qgetenv("PULSE_SERVER"), runtime = qgetenv("XDG_RUNTIME_DIR");
    if (server.isEmpty() && (runtime.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/pulse/native")))
        return "no sound server is set up (tests/audio/pulse_session.sh start <dir> prints what to export)";
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        return "parec is not installed";
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return "the sound server does not answer";
    // The program plays on the default output; the tests record the null sink.
    if (pactl.readAllStandardOutput().trimmed() != "null")
        return "the default sink is not the null sink of tests/audio/pulse_session.sh";
    return {};
}

// The left channel of what the null sink played, from parec.
class Recorder {
public:
    explicit Recorder(QString file) : file_(std::move(file)) {}
    ~Recorder() { stop(); }

    bool start()
    {
        parec_.setStandardOutputFile(file_);
        parec_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }); // also if we crash
        parec_.start(QStringLiteral("parec"),
                     {"-d", "null.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                      "--latency-msec=10"});
        if (!parec_.waitForStarted(5000))
            return false;
        // Recording once the first 100 ms of silence are in.
        for (int i = 0; i < 500 && QFileInfo(file_).size() < kRate * 4 / 10; ++i)
            QTest::qWait(10);
        return QFileInfo(file_).size() >= kRate * 4 / 10;
    }

    std::vector<double> stop()
    {
        if (parec_.state() != QProcess::NotRunning) {
            parec_.terminate();
            parec_.waitForFinished(5000);
        }
        std::ifstream in(file_.toStdString(), std::ios::binary);
        std::vector<double> left;
        std::int16_t frame[2];
        while (in.read(reinterpret_cast<char *>(frame), sizeof frame))
            left.push_back(frame[0]);
        return left;
    }

private:
    QString file_;
    QProcess parec_;
};

struct Tone {
    std::vector<double> rms; // per 10 ms window
    int first = -1;          // first and last window with the tone
    int last = -1;
    double hz = 0;           // pitch between them, from zero crossings
};

Tone analyse(const std::vector<double> &samples)
{
    Tone tone;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (int i = 0; i < kWindow; ++i)
            sum += samples[at + size_t(i)] * samples[at + size_t(i)];
        tone.rms.push_back(std::sqrt(sum / kWindow));
    }
    for (int w = 0; w < int(tone.rms.size()); ++w)
        if (tone.rms[size_t(w)] > kLoud) {
            if (tone.first < 0)
                tone.first = w;
            tone.last = w;
        }
    if (tone.first >= 0 && tone.last - tone.first > 4) {
        const size_t from = size_t(tone.first + 1) * kWindow, to = size_t(tone.last) * kWindow;
        // Crossings of a band around zero: the near-silent samples of a
        // short break (PipeWire's at the end of a stream) count none.
        constexpr double kBand = 1000.0;
        int crossings = 0, side = 0;
        for (size_t i = from; i < to; ++i) {
            const int now = samples[i] > kBand ? 1 : samples[i] < -kBand ? -1 : side;
            crossings += side != 0 && now != side;
            side = now;
        }
        tone.hz = crossings / 2.0 / (double(to - from) / kRate);
    }
    return tone;
}

// ctest runs tests side by side; the null sink mixes whatever plays, so the
// tests that record it take turns.
class SinkLock {
public:
    SinkLock()
    {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        const std::string path = std::string(runtime && *runtime ? runtime : "/tmp") + "/pulsoro-null-sink.lock";
        fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~SinkLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SinkLock(const SinkLock &) = delete;
    SinkLock &operator=(const SinkLock &) = delete;

private:
    int fd_ = -1;
};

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

    static std::unique_ptr<MciInterpreter> mci;
    QTemporaryDir dir;
    std::unique_ptr<SinkLock> lock;
};

std::unique_ptr<MciInterpreter> WavePlayback::mci;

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

} // namespace
} // namespace pulsoro
