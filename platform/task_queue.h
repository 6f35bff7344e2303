// The tasks of a worker thread: others push, the thread takes them in order
// and runs them. Shared by the command thread and the audio thread, which
// differ only in how the thread sleeps between tasks (a condition variable,
// or the sound library's poll, woken by wake).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace pulsoro {

class TaskQueue {
public:
    using Task = std::function<void()>;

    // wake, when given, is called with the queue's lock held whenever a task
    // or the quit arrives: it must not block, nor touch the queue.
    explicit TaskQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    // Queues task; false when the thread has closed the queue.
    bool push(Task task)
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        tasks_.push_back(std::move(task));
        if (wake_)
            wake_();
        cond_.notify_all();
        return true;
    }

    // Everything queued so far, in order. With wait, waits for a task or the
    // quit; an empty batch then means the quit.
    std::deque<Task> take(bool wait)
    {
        std::unique_lock lock(mutex_);
        if (wait)
            cond_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
        std::deque<Task> batch;
        batch.swap(tasks_);
        return batch;
    }

    // Whether the thread has something to do: a task, or the quit.
    bool hasWork()
    {
        std::lock_guard lock(mutex_);
        return quit_ || !tasks_.empty();
    }

    bool quitting()
    {
        std::lock_guard lock(mutex_);
        return quit_ && tasks_.empty();
    }

    // The thread ends once what is queued has run.
    void quit()
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        if (wake_ && !closed_)
            wake_();
        cond_.notify_all();
    }

    // Called by the thread as it ends: later pushes are refused, and whoever
    // waits in waitClosed() goes on.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        cond_.notify_all();
    }

    bool waitClosed(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return cond_.wait_for(lock, bound, [this] { return closed_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Task> tasks_;
    std::function<void()> wake_;
    bool quit_ = false;
    bool closed_ = false;
};

// Starts body in a thread called name (15 characters at most). The system
// may refuse a thread (a process limit, no memory): the thread then does
// not run, and why says what the system answered.
inline std::thread startThread(const char *name, std::function<void()> body, std::string &why)
{
    try {
        std::thread thread(std::move(body));
        pthread_setname_np(thread.native_handle(), name);
        return thread;
    } catch (const std::system_error &error) {
        why = error.code().message();
        return {};
    }
}

} // namespace pulsoro
