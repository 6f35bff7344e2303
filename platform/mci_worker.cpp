/*
 * Turns commands into tasks on a queue that one thread empties, so the interpreter is used by one
 * thread at a time. Public methods first test whether that thread is joinable: if so they queue,
 * otherwise they run the work in place or skip it. Queue and interpreter live in a block owned
 * jointly by this object, the thread and the queued tasks.
 */
#include "platform/mci_worker.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "platform/wave_module.h"

namespace pulsoro {

MciWorker::MciWorker(std::unique_ptr<MciInterpreter> interpreter) : shared_(std::make_shared<Shared>())
{
    // Must be set before the thread starts, as its tasks use it.
    shared_->interpreter = std::move(interpreter);
    std::string why;
    thread_ = startThread("pulsoro-mci", [shared = shared_] { run(shared); }, why);
    if (!thread_.joinable())
        std::fprintf(stderr, "pulsoro: the system refused a thread for the multimedia commands (%s): they run in the window's thread\n",
                     why.c_str());
}

MciWorker::~MciWorker() { shutdown(); }

void MciWorker::run(std::shared_ptr<Shared> shared)
{
    for (;;) {
        // An empty batch is the signal to end; close() then releases the wait in shutdown().
        auto batch = shared->tasks.take(true);
        if (batch.empty())
            break;
        for (auto &task : batch)
            task();
    }
    shared->tasks.close();
}

std::uint32_t MciWorker::sendString(std::string_view command)
{
    // After a detach the old thread may still be inside the interpreter, which is not thread-safe,
    // so the command is refused here.
    if (!thread_.joinable())
        return stuck_ ? mci::code(mci::Error::NoSoundOutput) : shared_->interpreter->sendString(command);
    // Shared with the task, which may set the value after this caller has given up; the command is
    // copied because its view may be gone by then.
    auto promise = std::make_shared<std::promise<std::uint32_t>>();
    auto answer = promise->get_future();
    shared_->tasks.push([shared = shared_, promise, command = std::string(command)] {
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
    shared_->tasks.push([shared = shared_, command = std::string(command)] {
        static_cast<void>(shared->interpreter->sendString(command));
    });
}

void MciWorker::prepare(std::string_view extension)
{
    if (!thread_.joinable()) {
        // Run here, it would make the caller wait: the open does it anyway.
        return;
    }
    shared_->tasks.push([shared = shared_, extension = std::string(extension)] { shared->interpreter->prepare(extension); });
}

void MciWorker::shutdown()
{
    // A repeated call, such as the destructor's, lands here and closes whatever was opened on the
    // caller's thread since.
    if (!thread_.joinable()) {
        if (!stuck_)
            shared_->interpreter->shutdown();
        return;
    }
    // Queued behind earlier commands, so those run before the devices close.
    shared_->tasks.push([shared = shared_] { shared->interpreter->shutdown(); });
    shared_->tasks.quit();
    if (shared_->tasks.waitClosed(std::chrono::milliseconds(kShutdownBoundMs))) {
        thread_.join();
    } else {
        stuck_ = true; // it keeps what it uses, and ends with the process
        thread_.detach();
    }
}

std::unique_ptr<MciWorker> makeSystemMci()
{
    auto mci = std::make_unique<MciInterpreter>();
    mci->registerDriver(".wav", std::make_shared<WaveModuleDriver>());
    return std::make_unique<MciWorker>(std::move(mci));
}

} // namespace pulsoro
