#include "platform/wave/wave_output.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <string_view>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLatin1String>
#include <QObject>
#include <QThread>

namespace pulsoro {

namespace {

// Qt's PulseAudio backend writes lines of its own when the server is missing
// or fails; reportNoSoundOutput() says it once, in our words, instead.
bool fromSoundBackend(const QMessageLogContext &context, const QString &text)
{
    const std::string_view category = context.category ? context.category : "";
    const QString line = text.startsWith(QLatin1Char('"')) ? text.mid(1) : text; // qWarning() << QString quotes
    return category.starts_with("qt.multimedia.pulseaudio") || line.startsWith(QLatin1String("PulseAudioService:"))
        || line.startsWith(QLatin1String("Stream error:"));
}

// Atomic: another thread may log between the swap and the store.
std::atomic<QtMessageHandler> previousHandler{nullptr};

void dropSoundBackendLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg && fromSoundBackend(context, text))
        return;
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, text);
}

void quietSoundBackend()
{
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(dropSoundBackendLines);
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace

WaveOutput::WaveOutput()
    : thread_(std::make_unique<QThread>()), anchor_(std::make_unique<QObject>()),
      pending_(std::make_shared<std::atomic<int>>(0))
{
    quietSoundBackend();
    thread_->setObjectName(QStringLiteral("pulsoro-audio"));
    anchor_->moveToThread(thread_.get());
    thread_->start();
}

WaveOutput::~WaveOutput() { stop(); }

std::optional<std::uint32_t> WaveOutput::call(std::function<std::uint32_t()> task, WhenBusy busy)
{
    if (!thread_)
        return std::nullopt;
    const bool idle = pending_->load() == 0;
    if (!idle && busy == WhenBusy::Refuse)
        return std::nullopt;

    auto promise = std::make_shared<std::promise<std::uint32_t>>();
    auto answer = promise->get_future();
    ++*pending_;
    QMetaObject::invokeMethod(
        anchor_.get(),
        [task = std::move(task), promise, pending = pending_] {
            const std::uint32_t result = task();
            --*pending; // before answering, so the next command finds us idle
            promise->set_value(result);
        },
        Qt::QueuedConnection);
    if (!idle)
        return std::nullopt; // queued behind a task that never answered
    if (answer.wait_for(std::chrono::milliseconds(kAnswerTimeoutMs)) != std::future_status::ready) {
        reportNoSoundOutput("the sound output does not answer");
        return std::nullopt;
    }
    return answer.get();
}

void WaveOutput::post(std::function<void()> task)
{
    if (thread_)
        QMetaObject::invokeMethod(anchor_.get(), std::move(task), Qt::QueuedConnection);
}

void WaveOutput::noteSinkClosed() { lastSinkClosed_ = std::chrono::steady_clock::now(); }

void WaveOutput::stop()
{
    if (!thread_)
        return;
    std::this_thread::sleep_until(lastSinkClosed_ + std::chrono::milliseconds(kSettleMs));
    // Whatever the sinks left queued (their last callbacks, deferred
    // deletes) runs here, before the thread goes.
    call([] {
        QCoreApplication::processEvents();
        return 0u;
    });
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(kAnswerTimeoutMs))) {
        // Stuck inside the sound server. Destroying a running QThread aborts
        // the process, so it is left to the end of the process.
        static_cast<void>(anchor_.release());
        static_cast<void>(thread_.release());
        reportNoSoundOutput("the sound output does not answer");
        return;
    }
    anchor_.reset();
    thread_.reset();
}

void reportNoSoundOutput(const char *why)
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fprintf(stderr, "pulsoro: no sound output is available (%s)\n", why);
}

} // namespace pulsoro
