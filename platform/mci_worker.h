// Runs the multimedia commands in a thread of their own, one after another
// in the order they were given, so that no caller waits on loading the wave
// module, on the sound server or on a file. A command whose answer the caller
// reads (sendString) waits for it at most bounds::kCommandAnswerMs; one whose
// answer nobody reads (post) is only queued; both keep their order.
#pragma once

#include <memory>
#include <string_view>
#include <thread>

#include "platform/mci_interpreter.h"
#include "platform/task_queue.h"
#include "platform/time_bounds.h"

namespace pulsoro {

class MciWorker : public IMci {
public:
    static constexpr int kAnswerBoundMs = bounds::kCommandAnswerMs;
    static constexpr int kShutdownBoundMs = bounds::kCommandShutdownMs;

    // When the system refuses the thread, one line on stderr says so and the
    // commands run on the caller's thread instead.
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
    // Kept alive by the thread too: a thread left behind at shutdown() must
    // not outlive what it uses.
    struct Shared {
        TaskQueue tasks;
        std::unique_ptr<MciInterpreter> interpreter;
    };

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
