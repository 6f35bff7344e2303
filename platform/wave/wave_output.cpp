#include "platform/wave/wave_output.h"

#include <cstdio>
#include <future>

#include <pthread.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

namespace pulsoro {

namespace {

constexpr int kUsPerMs = 1000;

bool settled(pa_context_state_t state) { return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state); }

} // namespace

WaveOutput::WaveOutput() : shared_(std::make_shared<Shared>())
{
    shared_->loop = pa_mainloop_new();
    if (!shared_->loop)
        return;
    thread_ = std::thread(run, shared_);
    pthread_setname_np(thread_.native_handle(), "pulsoro-audio");
}

WaveOutput::~WaveOutput() { stop(); }

void WaveOutput::run(std::shared_ptr<Shared> shared)
{
    Shared &s = *shared;
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(s.mutex);
            batch.swap(s.tasks);
            if (batch.empty() && s.quit)
                break;
        }
        for (auto &task : batch)
            task();
        // Sleep until the server, a stream or a new task wakes us. Preparing
        // forgets earlier wake-ups, so look for work once more after it; a
        // task queued after that look wakes the poll itself.
        if (pa_mainloop_prepare(s.loop, -1) < 0)
            break;
        {
            std::lock_guard lock(s.mutex);
            if (!s.tasks.empty() || s.quit)
                pa_mainloop_wakeup(s.loop);
        }
        if (pa_mainloop_poll(s.loop) < 0 || pa_mainloop_dispatch(s.loop) < 0)
            break;
    }
    if (s.context) {
        pa_context_disconnect(s.context);
        pa_context_unref(s.context);
        s.context = nullptr;
    }
    pa_mainloop_free(s.loop);
    s.loop = nullptr;
    std::lock_guard lock(s.mutex);
    s.done = true;
    s.ended.notify_all();
}

std::optional<std::uint32_t> WaveOutput::call(std::function<std::uint32_t()> task, WhenBusy busy)
{
    if (!thread_.joinable())
        return std::nullopt;
    const bool idle = *shared_->pending == 0 && !stalled();
    if (!idle && busy == WhenBusy::Refuse)
        return std::nullopt;

    auto promise = std::make_shared<std::promise<std::uint32_t>>();
    auto answer = promise->get_future();
    ++*shared_->pending;
    post([task = std::move(task), promise, pending = shared_->pending] {
        const std::uint32_t result = task();
        --*pending; // before answering, so the next command finds us idle
        promise->set_value(result);
    });
    if (!idle)
        return std::nullopt; // queued behind a task or a read that has not ended
    if (answer.wait_for(std::chrono::milliseconds(kAnswerTimeoutMs)) != std::future_status::ready) {
        reportNoSoundOutput("the sound output does not answer");
        return std::nullopt;
    }
    return answer.get();
}

bool WaveOutput::stalled() const
{
    const Clock::rep since = *shared_->readingSince;
    return since != 0 && Clock::now() - Clock::time_point(Clock::duration(since)) > std::chrono::milliseconds(kStalledReadMs);
}

void WaveOutput::post(std::function<void()> task)
{
    if (!thread_.joinable())
        return;
    std::lock_guard lock(shared_->mutex);
    if (shared_->done)
        return;
    shared_->tasks.push_back(std::move(task));
    pa_mainloop_wakeup(shared_->loop);
}

void WaveOutput::stop(int boundMs)
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The last owner let go in one of our own tasks: end after it.
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
        thread_.detach();
        return;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    if (shared_->loop)
        pa_mainloop_wakeup(shared_->loop);
    const bool ended = shared_->ended.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return shared_->done; });
    lock.unlock();
    if (ended) {
        thread_.join();
        return;
    }
    // Stuck outside the loop, in a read that does not return. It keeps what
    // it uses; the process may end around it.
    thread_.detach();
    reportNoSoundOutput("the sound output does not answer");
}

pa_context *WaveOutput::context()
{
    Shared &s = *shared_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kServerTimeoutMs);
    if (s.context) {
        runUntil([&s] { return settled(pa_context_get_state(s.context)); }, deadline);
        if (pa_context_get_state(s.context) == PA_CONTEXT_READY)
            return s.context;
        closeContext(); // the server went away since: try afresh
    }
    // Mixers show this name and icon, and the server keeps a volume set for
    // the program from one run to the next.
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Pulsoro");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "example.kelvora.Pulsoro");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "example.kelvora.Pulsoro");
    s.context = pa_context_new_with_proplist(pa_mainloop_get_api(s.loop), "Pulsoro", properties);
    pa_proplist_free(properties);
    // No autospawn: a server that is not running is not ours to start.
    if (s.context && pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        runUntil([&s] { return settled(pa_context_get_state(s.context)); }, deadline);
        if (pa_context_get_state(s.context) == PA_CONTEXT_READY) {
            noteSoundOutputBack();
            return s.context;
        }
    }
    closeContext();
    reportNoSoundOutput("no sound server answers");
    return nullptr;
}

pa_mainloop_api *WaveOutput::api() { return pa_mainloop_get_api(shared_->loop); }

void WaveOutput::closeContext()
{
    if (!shared_->context)
        return;
    pa_context_disconnect(shared_->context);
    pa_context_unref(shared_->context);
    shared_->context = nullptr;
}

bool WaveOutput::runUntil(const std::function<bool()> &done, Clock::time_point deadline)
{
    pa_mainloop *loop = shared_->loop;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(std::min<long long>(left, 1000LL * kUsPerMs))) < 0
            || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            return done();
    }
    return true;
}

namespace {
std::atomic<bool> said{false};
}

void reportNoSoundOutput(const char *why)
{
    if (!said.exchange(true))
        std::fprintf(stderr, "pulsoro: no sound output is available (%s)\n", why);
}

void noteSoundOutputBack() { said = false; }

} // namespace pulsoro
