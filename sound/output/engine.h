// What the player (in the program) and the sound output (in its module,
// libpulsoro-wave.so) share: the player's requests, queued in order, and the
// engine that takes them in the sound thread. The engine runs libpulse's main
// loop there, which wakes it when a request arrives, when the stream asks for
// data or when the server says something; between those it sleeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace pulsoro::sound {

struct Request {
    enum class Step { Stop, Close, Open, Play, Prepare };
    Step step;
    std::string path; // Open: the bytes the file system knows the file by
};

// Pushed by the GUI thread, taken by the sound thread.
class Requests {
public:
    // False once the sound thread has ended.
    bool push(Request request)
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        queue_.push_back(std::move(request));
        wakeLocked();
        return true;
    }

    // The sound thread ends once what it holds is done; it opens and plays
    // nothing more.
    void quit()
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        wakeLocked();
    }

    // Waits until the sound thread has ended, at most bound.
    bool waitClosed(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return closed_; });
    }

    // --- in the sound thread ---

    // Called, with the queue's lock held, whenever a request or the quit
    // arrives; it must not block. Empty: nothing to wake.
    void setWake(std::function<void()> wake)
    {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    // Everything queued so far, in order. With wait, waits for a request or
    // the quit.
    std::deque<Request> take(bool wait)
    {
        std::unique_lock lock(mutex_);
        if (wait)
            changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        std::deque<Request> batch;
        batch.swap(queue_);
        return batch;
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

    // The sound thread has ended: later pushes are refused, the quit goes on.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_ = {};
        changed_.notify_all();
    }

private:
    void wakeLocked()
    {
        if (wake_)
            wake_();
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queue_;
    std::function<void()> wake_;
    bool quit_ = false;
    bool closed_ = false;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Takes and does the requests until the quit; then closes the stream, the
    // file and the connection.
    virtual void run(Requests &requests) = 0;
};

} // namespace pulsoro::sound

// The module's one entry point. The name carries a version, so a module of
// another build is refused instead of misread. The caller owns the engine.
#define PULSORO_SOUND_ENTRY "pulsoro_sound_make_engine_v2"
extern "C" {
using PulsoroSoundMakeEngine = pulsoro::sound::Engine *(*)();
}
