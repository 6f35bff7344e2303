// Long use of one process: taps, about-panel cycles and play/stop cycles on
// the real player. Under the sanitizer build LeakSanitizer checks at
// exit that nothing leaked; the resident size is printed along the way.
// PULSORO_SOAK=1 runs the full counts (100 000 taps, 10 000 panel cycles,
// 1 000 play/stop cycles); without it a hundredth of each, for the test run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <sndfile.h>

#include "sound/player.h"
#include "support/audio_skip.h"
#include "support/player_lines.h"
#include "support/window_fixture.h"

using namespace pulsoro;
using namespace pulsoro::testing;

namespace {

int scaled(int full)
{
    const char *soak = std::getenv("PULSORO_SOAK");
    return soak && std::string(soak) == "1" ? full : full / 100;
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The resident size of a phase at its start, after each quarter, and the
// peak of the samples between.
class Rss {
public:
    Rss(const char *phase, int total) : phase_(phase), total_(total) {}
    // Call after every step; reads the size every hundredth of the phase.
    void sample(int done)
    {
        if (done % std::max(1, total_ / 100) != 0)
            return;
        const long now = residentKiB();
        peak_ = std::max(peak_, now);
        if (total_ >= 4 && done > 0 && done % (total_ / 4) == 0 && quarters_.size() < 4)
            quarters_.push_back(now);
    }
    // Growth from the end of the first quarter (warmed up) to the end.
    long growthKiB() const { return quarters_.size() == 4 ? quarters_[3] - quarters_[0] : 0; }
    ~Rss()
    {
        std::printf("soak %s (%d): RSS first %ld KiB, by quarters", phase_, total_, first_);
        for (long q : quarters_)
            std::printf(" %ld", q);
        std::printf(", last %ld KiB, peak %ld KiB\n", residentKiB(), peak_);
        std::fflush(stdout);
    }

private:
    const char *phase_;
    int total_;
    long first_ = residentKiB();
    long peak_ = first_;
    std::vector<long> quarters_;
};

// AddressSanitizer holds freed memory back for a while, so there the
// resident size grows without a leak; LeakSanitizer judges leaks instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFlatKiB = -1;
#else
constexpr long kFlatKiB = 4096;
#endif

void expectFlat(const Rss &rss)
{
    if (kFlatKiB >= 0) {
        EXPECT_LE(rss.growthKiB(), kFlatKiB) << "resident size grows after warming up";
    }
}

const QPoint kPushCentre(60, 190);

using Soak = MainWindowFixture;

TEST_F(Soak, Taps)
{
    start();
    const int taps = scaled(100000);
    const int readingsBefore = clock.readings;
    Rss rss{"taps", taps};
    for (int i = 0; i < taps; ++i) {
        clock.now += 400 + std::uint32_t(i % 7) * 50; // tempo wanders between 100 and 150
        QTest::mousePress(handle(), Qt::LeftButton, {}, kPushCentre);
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, kPushCentre);
        if ((i + 1) % 100 == 0)
            QCoreApplication::processEvents();
        rss.sample(i + 1);
        expectFlat(rss);
    }
    EXPECT_GE(clock.readings - readingsBefore, taps) << "every press was a tap";
    expectFlat(rss);
}

TEST_F(Soak, AboutPanelCycles)
{
    start();
    const int cycles = scaled(10000);
    Rss rss{"about panel", cycles};
    cycleAboutPanel(cycles, [&rss](int i) { rss.sample(i + 1); });
    expectFlat(rss);
}

TEST(SoakPlayback, PlayStopCycles)
{
    if (!soundServerAnswers())
        PULSORO_SKIP_WITHOUT_AUDIO("no sound server answers (tests/audio/pulse_session.sh starts one)");
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    {
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        info.channels = 2;
        info.samplerate = 44100;
        SNDFILE *file = sf_open(QFile::encodeName(tone).constData(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> data(44100 * 2, 0.1f);
        ASSERT_EQ(sf_writef_float(file, data.data(), 44100), 44100);
        ASSERT_EQ(sf_close(file), 0);
    }
    test::PlayerLines lines;
    sound::Player player({lines.listener()});
    const int cycles = scaled(1000);
    std::string said;
    {
        Rss rss{"play/stop", cycles};
        for (int i = 0; i < cycles; ++i) {
            playWave(player, tone);
            playWave(player, QString());
            // Each cycle done before the next, so that what is measured is
            // what the player keeps, not what waits for it.
            said += lines.settle(player);
            rss.sample(i + 1);
        }
        expectFlat(rss);
    }
    EXPECT_TRUE(player.shutdown());
    EXPECT_EQ(said, "") << "every file opened and played";
}

} // namespace
