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
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/task_queue.h"
#include "platform/time_bounds.h"
#include "platform/wave/pulse_handles.h"

namespace pulsoro {

class WaveOutput {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kAnswerTimeoutMs = bounds::kAudioAnswerMs;
    static constexpr int kServerTimeoutMs = bounds::kServerAnswerMs;
    static constexpr int kStalledReadMs = bounds::kStalledReadMs;

    // Starts the thread. When the system refuses it, one line on stderr
    // says so and every call answers nothing; make another to try again.
    WaveOutput();
    WaveOutput(const WaveOutput &) = delete;
    WaveOutput &operator=(const WaveOutput &) = delete;
    ~WaveOutput();

    bool running() const { return thread_.joinable(); }

    // Runs task in the audio thread and waits for its result. Nothing when
    // the thread did not answer in time, or was busy with an earlier task
    // or a read (the task is then not queued).
    std::optional<std::uint32_t> call(std::function<std::uint32_t()> task);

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

    // Closes the connection: the server forgets every stream made on it,
    // also one it has not answered for yet (which a stream of its own
    // cannot end). The next context() connects afresh.
    void dropConnection();

    // The loop's interface, for timers of the streams.
    pa_mainloop_api *api();

    // Runs the loop (dispatching the server's callbacks, not the tasks)
    // until done() or the deadline; says whether done() came true.
    bool runUntil(const std::function<bool()> &done, Clock::time_point deadline);

    // Marks the thread as in a file read. A read that has taken longer than
    // kStalledReadMs is stalled: commands meanwhile are refused at once
    // instead of waiting out their bound.
    class Reading {
    public:
        explicit Reading(WaveOutput &output) : since_(output.shared_->readingSince)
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
        pulse::Loop loop{pa_mainloop_new()};
        // Wakes the loop's poll; the thread closes the queue before the loop
        // goes.
        TaskQueue tasks{[this] { pa_mainloop_wakeup(loop.get()); }};
        pulse::Context context;
        std::atomic<int> pending{0}; // call()s not yet answered
        std::atomic<Clock::rep> readingSince{0};
    };

    static void run(std::shared_ptr<Shared> shared);
    bool stalled() const;

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Says on stderr that there is no sound output, once per outage: after a
// connection or a stream has worked again, the next loss is said again.
void reportNoSoundOutput(const std::string &why);
void noteSoundOutputBack();
// Says on stderr that the file at path cannot be played, and why.
void reportCannotPlay(const std::string &path, const std::string &why);

} // namespace pulsoro
