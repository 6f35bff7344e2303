// Runs the multimedia commands in a thread of their own, one after another
// in the order they were given, so that no caller waits on loading the wave
// module, on the sound server or on a file. A command whose answer the caller
// reads (sendString) waits for it at most kAnswerBoundMs; one whose answer
// nobody reads (post) is only queued; both keep their order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/mci_interpreter.h"

namespace pulsoro {

class MciWorker : public IMci {
public:
    // Above the wave device's own bound, so that its answers come through.
    static constexpr int kAnswerBoundMs = 3000;
    // The quit ends the process this soon after it, whatever is stuck.
    static constexpr int kShutdownBoundMs = 1500;

    explicit MciWorker(std::unique_ptr<MciInterpreter> interpreter);
    MciWorker(const MciWorker &) = delete;
    MciWorker &operator=(const MciWorker &) = delete;
    ~MciWorker() override;

    // NoSoundOutput when the answer did not come within the bound; the
    // command then still runs in its turn.
    std::uint32_t sendString(std::string_view command) override;
    void post(std::string_view command) override;
    void prepare(std::string_view extension) override;

    // Runs what is queued, closes every device and lets the drivers end their
    // work, waiting at most kShutdownBoundMs. Later commands run at once on
    // the caller's thread (nothing is open by then).
    void shutdown();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<std::function<void()>> tasks;
        bool quit = false;
        bool done = false;
        std::unique_ptr<MciInterpreter> interpreter;
    };

    void enqueue(std::function<void()> task);
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool stuck_ = false; // shut down, but the thread did not end in time
};

// The commands with the real devices: ".wav" plays on the system's sound
// output, through the wave module (platform/wave_module.h). Keep one for the
// life of the process, and shut it down before the process ends.
std::unique_ptr<MciWorker> makeSystemMci();

} // namespace pulsoro
