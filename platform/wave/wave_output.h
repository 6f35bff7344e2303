// The audio thread: it holds the connection to the sound server, the
// streams, their feeding from the open files and their teardown. It runs
// libpulse's main loop, which wakes it when a stream asks for data, when the
// server says something, or when a task arrives; between those it sleeps.
// A busy or blocked GUI thread cannot starve the sound, and a file that
// stalls holds up only this thread, never the caller of a command.
//
// The connection is made when it is first needed, and made again when the
// server went away and a stream is wanted again: a server that starts late
// or restarts is found by the next open.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct pa_context;
struct pa_mainloop_api;
struct pa_mainloop;

namespace pulsoro {

class WaveOutput {
public:
    using Clock = std::chrono::steady_clock;

    // How long a command waits for the audio thread before it gives up.
    static constexpr int kAnswerTimeoutMs = 2000;
    // How long the audio thread itself waits for the server to answer a
    // connection or a new stream: well inside the command's bound.
    static constexpr int kServerTimeoutMs = 1500;

    enum class WhenBusy {
        Refuse, // the thread is busy with an earlier task or a read: do not queue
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

    // Ends the thread: the tasks queued run first, then the streams' owners
    // have closed them, the connection is closed. Waits up to boundMs; a
    // thread that is stuck (in a read of a stalled file) is left to the end
    // of the process.
    void stop(int boundMs = kAnswerTimeoutMs);

    // --- in the audio thread only ---

    // The connection to the server, made now when there is none or the last
    // one failed. Null, after one line on stderr, when no server answers.
    pa_context *context();

    // The loop's interface, for timers of the streams.
    pa_mainloop_api *api();

    // Runs the loop (dispatching the server's callbacks, not the tasks)
    // until done() or the deadline; says whether done() came true.
    bool runUntil(const std::function<bool()> &done, Clock::time_point deadline);

    // Marks the thread as in a file read. A read that has taken longer than
    // kStalledReadMs is stalled: commands meanwhile are refused at once
    // instead of waiting out their bound.
    static constexpr int kStalledReadMs = 200;
    class Reading {
    public:
        explicit Reading(WaveOutput &output) : since_(*output.shared_->readingSince)
        {
            since_ = Clock::now().time_since_epoch().count();
        }
        ~Reading() { since_ = 0; }
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;

    private:
        std::atomic<Clock::rep> &since_;
    };

private:
    // What the thread uses, kept alive by the thread itself: a thread left
    // behind at stop() must not outlive it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::deque<std::function<void()>> tasks;
        bool quit = false;
        bool done = false;
        pa_mainloop *loop = nullptr;
        pa_context *context = nullptr;
        std::shared_ptr<std::atomic<int>> pending = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<Clock::rep>> readingSince = std::make_shared<std::atomic<Clock::rep>>(0);
    };

    static void run(std::shared_ptr<Shared> shared);
    bool stalled() const;
    void closeContext();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Says on stderr that there is no sound output, once per outage: after a
// connection to the server has worked again, the next loss is said again.
void reportNoSoundOutput(const char *why);
void noteSoundOutputBack();

} // namespace pulsoro
