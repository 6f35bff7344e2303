// The command thread: posted and sent commands run in the order given, the
// answers of sent ones are those of the interpreter, a caller never waits
// longer than the bound, and the shutdown ends in time even when a device
// does not answer.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mci_worker.h"

namespace pulsoro {
namespace {

using mci::Error;
using mci::code;
using Clock = std::chrono::steady_clock;

// What the devices were asked, and a gate that holds every device call
// while it is closed.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    bool open = true;

    void note(const std::string &what)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
        log.push_back(what);
        changed.notify_all();
    }
    void setOpen(bool value)
    {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    bool waitForEntries(size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this, count] { return log.size() >= count; });
    }
    std::vector<std::string> entries()
    {
        std::lock_guard lock(mutex);
        return log;
    }
};

class GatedDevice : public IMciDevice {
public:
    explicit GatedDevice(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    ~GatedDevice() override { journal_->note("close " + element_); }
    std::uint32_t open(const std::string &element) override
    {
        element_ = element;
        journal_->note("open " + element);
        return element.find("bad") == std::string::npos ? 0 : code(Error::InvalidFile);
    }
    std::uint32_t play() override
    {
        journal_->note("play " + element_);
        return 0;
    }
    std::uint32_t stop() override
    {
        journal_->note("stop " + element_);
        return 0;
    }

private:
    std::shared_ptr<Journal> journal_;
    std::string element_;
};

class GatedDriver : public IMciDriver {
public:
    explicit GatedDriver(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::unique_ptr<IMciDevice> makeDevice() override { return std::make_unique<GatedDevice>(journal_); }
    void shutdown() override { journal_->note("shutdown"); }
    void prepare() override { journal_->note("prepare"); }

private:
    std::shared_ptr<Journal> journal_;
};

std::unique_ptr<MciWorker> makeWorker(const std::shared_ptr<Journal> &journal)
{
    auto interpreter = std::make_unique<MciInterpreter>();
    interpreter->registerDriver(".wav", std::make_shared<GatedDriver>(journal));
    return std::make_unique<MciWorker>(std::move(interpreter));
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

TEST(MciWorker, PostedAndSentCommandsKeepTheirOrderAndSentOnesTheirAnswers)
{
    auto journal = std::make_shared<Journal>();
    auto mci = makeWorker(journal);
    mci->post("Stop wave");
    mci->post("close wave");
    mci->post("open /m/bad.wav alias wave");
    // The posted open failed, so the alias is not open.
    EXPECT_EQ(mci->sendString("play wave"), code(Error::AliasNotOpen));
    mci->post("open /m/a.wav alias wave");
    mci->prepare(".wav");
    mci->post("play wave");
    EXPECT_EQ(mci->sendString("open /m/b.wav alias wave"), code(Error::AliasInUse));
    EXPECT_EQ(mci->sendString("Stop wave"), 0u);
    mci->post("close wave");
    EXPECT_EQ(mci->sendString("close wave"), code(Error::AliasNotOpen));
    mci->shutdown();
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"open /m/bad.wav", "close /m/bad.wav", "open /m/a.wav",
                                                            "prepare", "play /m/a.wav", "stop /m/a.wav",
                                                            "close /m/a.wav", "shutdown"}));
    // Afterwards commands still answer, on the caller's thread.
    EXPECT_EQ(mci->sendString("play wave"), code(Error::AliasNotOpen));
}

TEST(MciWorker, NoCallerWaitsOnADeviceThatDoesNotAnswer)
{
    auto journal = std::make_shared<Journal>();
    auto mci = makeWorker(journal);
    journal->setOpen(false); // every device call now hangs

    auto t0 = Clock::now();
    mci->post("open /m/a.wav alias wave");
    mci->post("play wave");
    EXPECT_LT(msSince(t0), 100.0) << "a posted command waited";

    t0 = Clock::now();
    EXPECT_EQ(mci->sendString("Stop wave"), code(Error::NoSoundOutput));
    EXPECT_GE(msSince(t0), MciWorker::kAnswerBoundMs - 50.0);
    EXPECT_LT(msSince(t0), MciWorker::kAnswerBoundMs + 1000.0);

    // Released, the commands run in their turn, the unanswered one too.
    journal->setOpen(true);
    EXPECT_EQ(mci->sendString("close wave"), 0u);
    EXPECT_EQ(journal->entries(),
              (std::vector<std::string>{"open /m/a.wav", "play /m/a.wav", "stop /m/a.wav", "close /m/a.wav"}));
}

TEST(MciWorker, ShutdownEndsInTimeWhenADeviceIsStuck)
{
    auto journal = std::make_shared<Journal>();
    auto mci = makeWorker(journal);
    ASSERT_EQ(mci->sendString("open /m/a.wav alias wave"), 0u);
    journal->setOpen(false);
    mci->post("Stop wave");

    const auto t0 = Clock::now();
    mci->shutdown();
    EXPECT_LT(msSince(t0), MciWorker::kShutdownBoundMs + 500.0);
    EXPECT_EQ(mci->sendString("close wave"), code(Error::NoSoundOutput)) << "the stuck thread's state was used";
    mci.reset();
    journal->setOpen(true); // the thread left behind ends now, on what it kept
    ASSERT_TRUE(journal->waitForEntries(4, std::chrono::seconds(5)));
    // (The interpreter, destroyed with the thread, may end the driver again.)
    const auto entries = journal->entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 4),
              (std::vector<std::string>{"open /m/a.wav", "stop /m/a.wav", "close /m/a.wav", "shutdown"}));
}

} // namespace
} // namespace pulsoro
