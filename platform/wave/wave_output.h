// The thread that talks to the sound server. Qt binds its connection to the
// server to the thread that first uses it, and feeds a sink from timers of the
// sink's own thread; so the sinks, their feeding and their teardown all run
// here, where a busy or blocked GUI thread cannot starve them.
// The first WaveOutput of a process also silences the lines Qt's PulseAudio
// backend writes itself (a Qt message handler, chained to the one before).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

namespace pulsoro {

class WaveOutput {
public:
    // How long a command waits for the audio thread before it gives up.
    static constexpr int kAnswerTimeoutMs = 2000;

    enum class WhenBusy {
        Refuse, // an earlier task is still unanswered: do not queue this one
        Queue,  // queue it anyway, without waiting (teardown must happen)
    };

    WaveOutput();
    WaveOutput(const WaveOutput &) = delete;
    WaveOutput &operator=(const WaveOutput &) = delete;
    ~WaveOutput();

    // Runs task in the audio thread and waits for its result. Nothing when
    // the thread did not answer in time or was busy.
    std::optional<std::uint32_t> call(std::function<std::uint32_t()> task, WhenBusy busy = WhenBusy::Refuse);

    // Runs task in the audio thread without waiting for it. It does not count
    // as unanswered: a call() queued behind it waits for both.
    void post(std::function<void()> task);

    QThread *thread() const { return thread_.get(); }

    // A sink was closed just now: the server's answers to that are still on
    // their way.
    void noteSinkClosed();

    // Lets the thread's pending events run, then ends and joins it. A thread
    // that does not end in time is left running rather than waited for.
    // Waits up to kSettleMs after the last sink closed: Qt's connection to
    // the server, torn down at process exit, aborts in libpulse when the
    // server's late notices about that sink are still being handled.
    void stop();

    static constexpr int kSettleMs = 200;

private:
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> anchor_; // lives in the thread; queued calls go to it
    // Tasks queued but not yet run; shared with them, as they may outlive us.
    std::shared_ptr<std::atomic<int>> pending_;
    std::chrono::steady_clock::time_point lastSinkClosed_{};
};

// Says once per process, on stderr, that there is no sound output.
void reportNoSoundOutput(const char *why);

} // namespace pulsoro
