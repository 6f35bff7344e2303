// What the audio tests share: tone files, the null sink's monitor recorded
// with parec, a lock so that tests that record the sink take turns, and
// sound servers of a test's own.
#pragma once

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace pulsoro::test {

// Starts or stops a sound server of the session's kind in dir with the
// session script; its exports land in this process's environment.
inline bool soundSession(const QString &command, const QString &dir)
{
    static const QString script =
        QString::fromStdString((std::filesystem::path(__FILE__).parent_path() / "pulse_session.sh").string());
    QProcess run;
    run.start(QStringLiteral("bash"), {script, command, dir});
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return false;
    for (const QString &line : QString::fromUtf8(run.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith(QLatin1String("export ")))
            continue;
        const QString assignment = line.mid(7);
        const qsizetype equals = assignment.indexOf('=');
        ::setenv(assignment.left(equals).toUtf8().constData(), assignment.mid(equals + 1).toUtf8().constData(), 1);
    }
    return true;
}

constexpr int kRate = 44100;
constexpr int kWindow = kRate / 100; // 10 ms
constexpr double kToneHz = 440.0;
constexpr double kLoud = 2000.0; // RMS of a window with the tone (it has ~11500)
constexpr double kSilent = 50.0; // the null sink is digital silence

// Stereo frames, both channels alike, as floats in the file's own format.
inline bool writeWave(const std::string &path, const std::vector<float> &mono, int format = SF_FORMAT_PCM_16)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | format;
    info.channels = 2;
    info.samplerate = kRate;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> data(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        data[i * 2] = data[i * 2 + 1] = mono[i];
    const bool ok = sf_writef_float(file, data.data(), sf_count_t(mono.size())) == sf_count_t(mono.size());
    return sf_close(file) == 0 && ok;
}

inline std::vector<float> tone(double seconds, double amplitude = 0.5)
{
    std::vector<float> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * M_PI * kToneHz * double(i) / kRate));
    return samples;
}

inline bool writeTone(const std::string &path, double seconds) { return writeWave(path, tone(seconds)); }

// Why the audio tests cannot run here, or empty.
inline std::string soundServerProblem()
{
    // Ask nothing when no server is set up: a client could spawn one.
    const QByteArray server = qgetenv("PULSE_SERVER"), runtime = qgetenv("XDG_RUNTIME_DIR");
    if (server.isEmpty() &&
        (runtime.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/pulse/native")))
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

// The left channel of what the null sink played, from parec. A short
// latency: with the server's default fragment a recording ended by a signal
// loses its last part (up to 2 s on some servers).
class Recorder {
public:
    explicit Recorder(QString file) : file_(std::move(file)) {}
    ~Recorder() { stop(); }

    bool start()
    {
        parec_.setStandardOutputFile(file_);
        parec_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }); // also if we crash
        parec_.start(QStringLiteral("parec"), {"-d", "null.monitor", "--raw", "--format=s16le", "--rate=44100",
                                               "--channels=2", "--latency-msec=10"});
        if (!parec_.waitForStarted(5000))
            return false;
        // Recording once the first 100 ms of silence are in.
        return waitFor([](const std::vector<double> &left) { return left.size() >= kRate / 10; }, 5000);
    }

    // What has been recorded so far.
    std::vector<double> samples() const
    {
        std::ifstream in(file_.toStdString(), std::ios::binary);
        std::vector<double> left;
        std::int16_t frame[2];
        while (in.read(reinterpret_cast<char *>(frame), sizeof frame))
            left.push_back(frame[0]);
        return left;
    }

    // Waits until what was recorded satisfies done, up to timeoutMs.
    bool waitFor(const std::function<bool(const std::vector<double> &)> &done, int timeoutMs) const
    {
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            if (done(samples()))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    std::vector<double> stop()
    {
        if (parec_.state() != QProcess::NotRunning) {
            parec_.terminate();
            parec_.waitForFinished(5000);
        }
        return samples();
    }

private:
    QString file_;
    QProcess parec_;
};

struct Tone {
    std::vector<double> rms; // per 10 ms window
    int first = -1; // first and last window with the tone
    int last = -1;
    double hz = 0; // pitch between them, from zero crossings
};

inline Tone analyse(const std::vector<double> &samples)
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

// The first and last sample louder than level, or -1.
struct Span {
    long first = -1;
    long last = -1;
    double ms() const { return first < 0 ? 0 : double(last - first + 1) * 1000.0 / kRate; }
};

inline Span loudSpan(const std::vector<double> &samples, double level)
{
    Span span;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > level) {
            if (span.first < 0)
                span.first = long(i);
            span.last = long(i);
        }
    return span;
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

} // namespace pulsoro::test
