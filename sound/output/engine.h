// What the player (in the program) and the sound output (in its module,
// libpulsoro-wave.so) share: the player's requests, queued in order, and the
// entry point that takes them in the sound thread. It runs libpulse's main
// loop there, which wakes it when a request arrives, when the stream asks for
// data or when the server says something; between those it sleeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace pulsoro::sound {

struct Request {
    enum class Step { Stop, Close, Open, Play, Prepare };
    Step step;
    std::string path; // Open: the bytes the file system knows the file by
};

// Pushed by the GUI thread, taken by the sound thread.
class Requests {
public:
    // Dropped once the sound thread has ended.
    void push(Request request)
    {
        std::lock_guard lock(mutex_);
        if (!closed_)
            queue_.push_back(std::move(request));
        wake();
    }

    // The sound thread ends once what it holds is done; it opens and plays
    // nothing more.
    void quit()
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        wake();
    }

    // Waits until the sound thread has ended, at most bound.
    bool waitClosed(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return closedChanged_.wait_for(lock, bound, [this] { return closed_; });
    }

    // --- in the sound thread ---

    // Called, with the queue's lock held, whenever a request or the quit
    // arrives; it must not block. Empty: nothing to wake.
    void setWake(std::function<void()> wake)
    {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    // Everything queued so far, in order.
    std::deque<Request> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(queue_, {});
    }

    bool hasWork()
    {
        std::lock_guard lock(mutex_);
        return quit_ || !queue_.empty();
    }

    bool quitting()
    {
        std::lock_guard lock(mutex_);
        return quit_;
    }

    // The sound thread has ended: later pushes are dropped.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_ = {};
        closedChanged_.notify_all();
    }

private:
    void wake()
    {
        if (wake_)
            wake_();
    }

    std::mutex mutex_;
    std::condition_variable closedChanged_;
    std::deque<Request> queue_;
    std::function<void()> wake_;
    bool quit_ = false;
    bool closed_ = false;
};

} // namespace pulsoro::sound

// The module's one entry point: takes and does the requests in the calling
// thread until the quit, then closes the stream, the file and the connection.
// reader is the reader process's program (pulsoro-wave-reader). The name
// carries a version, so a module of another build is refused instead of
// misread.
#define PULSORO_SOUND_ENTRY "pulsoro_sound_run_v3"
extern "C" {
using PulsoroSoundRun = void (*)(pulsoro::sound::Requests &requests, const char *reader);
}
