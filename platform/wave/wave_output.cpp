#include "platform/wave/wave_output.h"

#include <cstdio>
#include <future>

namespace pulsoro {

namespace {

constexpr int kUsPerMs = 1000;

bool settled(pa_context_state_t state) { return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state); }

} // namespace

WaveOutput::WaveOutput() : shared_(std::make_shared<Shared>())
{
    if (!shared_->loop) {
        reportNoSoundOutput("the sound library could not start its main loop");
        return;
    }
    std::string why;
    thread_ = startThread("pulsoro-audio", [shared = shared_] { run(shared); }, why);
    if (!thread_.joinable())
        reportNoSoundOutput("the system refused a thread for the sound: " + why);
}

WaveOutput::~WaveOutput() { stop(); }

void WaveOutput::run(std::shared_ptr<Shared> shared)
{
    Shared &s = *shared;
    pa_mainloop *loop = s.loop.get();
    for (;;) {
        auto batch = s.tasks.take(false);
        if (batch.empty() && s.tasks.quitting())
            break;
        for (auto &task : batch)
            task();
        // Sleep until the server, a stream or a new task wakes us. Preparing
        // forgets earlier wake-ups, so look for work once more after it; a
        // task queued after that look wakes the poll itself.
        if (pa_mainloop_prepare(loop, -1) < 0)
            break;
        if (s.tasks.hasWork())
            pa_mainloop_wakeup(loop);
        if (pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            break;
    }
    s.context.reset();
    // Nobody wakes the loop from here on, so it may go.
    s.tasks.close();
    s.loop.reset();
}

std::optional<std::uint32_t> WaveOutput::call(std::function<std::uint32_t()> task)
{
    if (!running())
        return std::nullopt;
    if (shared_->pending != 0 || stalled())
        return std::nullopt; // busy with a task or a read that has not ended

    auto promise = std::make_shared<std::promise<std::uint32_t>>();
    auto answer = promise->get_future();
    ++shared_->pending;
    post([task = std::move(task), promise, shared = shared_] {
        const std::uint32_t result = task();
        --shared->pending; // before answering, so the next command finds us idle
        promise->set_value(result);
    });
    if (answer.wait_for(std::chrono::milliseconds(kAnswerTimeoutMs)) != std::future_status::ready) {
        reportNoSoundOutput("the sound output does not answer");
        return std::nullopt;
    }
    return answer.get();
}

bool WaveOutput::stalled() const
{
    const Clock::rep since = shared_->readingSince;
    return since != 0 && Clock::now() - Clock::time_point(Clock::duration(since)) > std::chrono::milliseconds(kStalledReadMs);
}

void WaveOutput::post(std::function<void()> task)
{
    if (running())
        shared_->tasks.push(std::move(task));
}

void WaveOutput::stop(int boundMs)
{
    if (!running())
        return;
    shared_->tasks.quit();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The last owner let go in one of our own tasks: end after it.
        thread_.detach();
        return;
    }
    if (shared_->tasks.waitClosed(std::chrono::milliseconds(boundMs))) {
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
        pa_context *context = s.context.get();
        runUntil([context] { return settled(pa_context_get_state(context)); }, deadline);
        if (pa_context_get_state(context) == PA_CONTEXT_READY)
            return context;
        s.context.reset(); // the server went away since: try afresh
    }
    // Mixers show this name and icon, and the server keeps a volume set for
    // the program from one run to the next.
    pulse::Proplist properties(pa_proplist_new());
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, "Pulsoro");
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, "example.kelvora.Pulsoro");
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ICON_NAME, "example.kelvora.Pulsoro");
    s.context.reset(pa_context_new_with_proplist(pa_mainloop_get_api(s.loop.get()), "Pulsoro", properties.get()));
    pa_context *context = s.context.get();
    // No autospawn: a server that is not running is not ours to start.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        runUntil([context] { return settled(pa_context_get_state(context)); }, deadline);
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            noteSoundOutputBack();
            return context;
        }
    }
    s.context.reset();
    reportNoSoundOutput("no sound server answers");
    return nullptr;
}

void WaveOutput::dropConnection() { shared_->context.reset(); }

pa_mainloop_api *WaveOutput::api() { return pa_mainloop_get_api(shared_->loop.get()); }

bool WaveOutput::runUntil(const std::function<bool()> &done, Clock::time_point deadline)
{
    pa_mainloop *loop = shared_->loop.get();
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

void reportNoSoundOutput(const std::string &why)
{
    if (!said.exchange(true))
        std::fprintf(stderr, "pulsoro: no sound output is available (%s)\n", why.c_str());
}

void noteSoundOutputBack() { said = false; }

void reportCannotPlay(const std::string &path, const std::string &why)
{
    std::fprintf(stderr, "pulsoro: cannot play %s: %s\n", path.c_str(), why.c_str());
}

} // namespace pulsoro
