#include "platform/mci_worker.h"

#include <chrono>
#include <future>
#include <string>

#include <pthread.h>

namespace pulsoro {

MciWorker::MciWorker(std::unique_ptr<MciInterpreter> interpreter) : shared_(std::make_shared<Shared>())
{
    shared_->interpreter = std::move(interpreter);
    thread_ = std::thread(run, shared_);
    pthread_setname_np(thread_.native_handle(), "pulsoro-mci");
}

MciWorker::~MciWorker() { shutdown(); }

void MciWorker::run(std::shared_ptr<Shared> shared)
{
    Shared &s = *shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.quit || !s.tasks.empty(); });
        if (s.tasks.empty())
            break;
        auto task = std::move(s.tasks.front());
        s.tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
    s.done = true;
    s.ended.notify_all();
}

void MciWorker::enqueue(std::function<void()> task)
{
    std::lock_guard lock(shared_->mutex);
    shared_->tasks.push_back(std::move(task));
    shared_->wake.notify_one();
}

std::uint32_t MciWorker::sendString(std::string_view command)
{
    if (!thread_.joinable())
        return stuck_ ? mci::code(mci::Error::NoSoundOutput) : shared_->interpreter->sendString(command);
    auto promise = std::make_shared<std::promise<std::uint32_t>>();
    auto answer = promise->get_future();
    enqueue([shared = shared_, promise, command = std::string(command)] {
        promise->set_value(shared->interpreter->sendString(command));
    });
    if (answer.wait_for(std::chrono::milliseconds(kAnswerBoundMs)) != std::future_status::ready)
        return mci::code(mci::Error::NoSoundOutput);
    return answer.get();
}

void MciWorker::post(std::string_view command)
{
    if (!thread_.joinable()) {
        if (!stuck_)
            static_cast<void>(shared_->interpreter->sendString(command));
        return;
    }
    enqueue([shared = shared_, command = std::string(command)] {
        static_cast<void>(shared->interpreter->sendString(command));
    });
}

void MciWorker::prepare(std::string_view extension)
{
    if (!thread_.joinable())
        return;
    enqueue([shared = shared_, extension = std::string(extension)] { shared->interpreter->prepare(extension); });
}

void MciWorker::shutdown()
{
    if (!thread_.joinable())
        return;
    enqueue([shared = shared_] { shared->interpreter->shutdown(); });
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->wake.notify_one();
    const bool ended =
        shared_->ended.wait_for(lock, std::chrono::milliseconds(kShutdownBoundMs), [this] { return shared_->done; });
    lock.unlock();
    if (ended) {
        thread_.join();
    } else {
        stuck_ = true; // it keeps what it uses, and ends with the process
        thread_.detach();
    }
}

} // namespace pulsoro
