#include "sound/player.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include <QFile>
#include <dlfcn.h>
#include <pthread.h>

#include "platform/helper_place.h"
#include "sound/output/boundary.h"

namespace pulsoro::sound {

std::string lineOf(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::CannotPlay:
    case Outcome::Kind::StoppedEarly: return "pulsoro: cannot play " + outcome.path + ": " + outcome.why + "\n";
    case Outcome::Kind::NoSoundOutput: return "pulsoro: no sound output is available (" + outcome.why + ")\n";
    case Outcome::Kind::PlayedOut:
    case Outcome::Kind::Quit: break;
    }
    return {};
}

void printOutcome(const Outcome &outcome)
{
    if (const std::string line = lineOf(outcome); !line.empty())
        std::fputs(line.c_str(), stderr);
}

std::string defaultModulePath()
{
    const auto folder = helperFolder();
    return folder ? (*folder / "libpulsoro-wave.so").string() : std::string();
}

// Pushed by the GUI thread, taken by the sound thread; the outcomes go out
// from here. Both keep it alive: a thread left behind at the quit must not
// outlive what it uses.
class RequestQueue {
public:
    explicit RequestQueue(std::vector<OutcomeListener> listeners) : listeners_(std::move(listeners)) {}

    // Dropped once the sound thread has ended.
    void push(int step, std::string path)
    {
        std::lock_guard lock(mutex_);
        if (!threadEnded_)
            queue_.push_back({step, std::move(path)});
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
    bool waitThreadEnded(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return threadEndedChanged_.wait_for(lock, bound, [this] { return threadEnded_; });
    }

    // Listeners are called without the lock: one may ask the player again.
    void report(const Outcome &outcome) const
    {
        for (const OutcomeListener &listener : listeners_)
            listener(outcome);
    }

    // --- in the sound thread ---

    // The sound thread has ended: later pushes are dropped.
    void markThreadEnded()
    {
        std::lock_guard lock(mutex_);
        threadEnded_ = true;
        wake_ = nullptr;
        threadEndedChanged_.notify_all();
    }

    // What the module is handed; it holds as long as this queue.
    const PulsoroSoundHost *host(const char *reader)
    {
        reader_ = reader;
        host_ = {
            sizeof(PulsoroSoundHost), PULSORO_SOUND_BUILD, this, reader_.c_str(), &next, &hasWork, &quitting, &setWake,
            &reportFromModule};
        return &host_;
    }

private:
    struct Request {
        int step;
        std::string path;
    };

    void wake()
    {
        if (wake_)
            wake_(wakeArg_);
    }

    static RequestQueue &self(void *requests) { return *static_cast<RequestQueue *>(requests); }

    static int next(void *requests, int *step, const char **path)
    {
        RequestQueue &queue = self(requests);
        std::lock_guard lock(queue.mutex_);
        if (queue.queue_.empty())
            return 0;
        queue.taken_ = std::move(queue.queue_.front());
        queue.queue_.pop_front();
        *step = queue.taken_.step;
        *path = queue.taken_.path.c_str();
        return 1;
    }
    static int hasWork(void *requests)
    {
        RequestQueue &queue = self(requests);
        std::lock_guard lock(queue.mutex_);
        return queue.quit_ || !queue.queue_.empty();
    }
    static int quitting(void *requests)
    {
        RequestQueue &queue = self(requests);
        std::lock_guard lock(queue.mutex_);
        return queue.quit_;
    }
    static void setWake(void *requests, void (*wake)(void *), void *arg)
    {
        RequestQueue &queue = self(requests);
        std::lock_guard lock(queue.mutex_);
        queue.wake_ = wake;
        queue.wakeArg_ = arg;
    }
    static void reportFromModule(void *requests, int kind, const char *path, const char *why)
    {
        Outcome outcome{Outcome::Kind::NoSoundOutput, path, why};
        switch (kind) {
        case PULSORO_SOUND_PLAYED_OUT: outcome.kind = Outcome::Kind::PlayedOut; break;
        case PULSORO_SOUND_CANNOT_PLAY: outcome.kind = Outcome::Kind::CannotPlay; break;
        case PULSORO_SOUND_NO_OUTPUT: outcome.kind = Outcome::Kind::NoSoundOutput; break;
        case PULSORO_SOUND_STOPPED_EARLY: outcome.kind = Outcome::Kind::StoppedEarly; break;
        default: return; // not of this build
        }
        self(requests).report(outcome);
    }

    const std::vector<OutcomeListener> listeners_;
    std::mutex mutex_;
    std::condition_variable threadEndedChanged_;
    std::deque<Request> queue_;
    Request taken_; // the last one next() handed out
    void (*wake_)(void *) = nullptr;
    void *wakeArg_ = nullptr;
    bool quit_ = false;
    bool threadEnded_ = false;
    std::string reader_;
    PulsoroSoundHost host_{};
};

namespace {

// Why the module at path cannot serve, or empty with run set.
std::string loadModule(const std::string &path, PulsoroSoundRun &run)
{
    if (path.empty())
        return "where the program is installed is unknown";
    // Local: the module's symbols stay its own.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return "cannot load " + path + ": " + dlerror();
    const auto *build = static_cast<const char *>(dlsym(module, PULSORO_SOUND_BUILD_SYMBOL));
    run = reinterpret_cast<PulsoroSoundRun>(dlsym(module, PULSORO_SOUND_ENTRY));
    if (!build || !run)
        return "cannot load " + path + ": it has no " PULSORO_SOUND_BUILD_SYMBOL " or " PULSORO_SOUND_ENTRY;
    if (std::string(build) != PULSORO_SOUND_BUILD)
        return "cannot load " + path + ": it is of another build (" + build + ", not " PULSORO_SOUND_BUILD ")";
    return {};
}

// Loads the module and runs its entry point until the quit. The module is
// never unloaded: a thread left behind may still run in it, and libpulse
// keeps state until the process ends. Without it nothing can play: the
// thread ends after one outcome, and later requests are dropped.
void runSoundThread(RequestQueue &requests, const std::string &modulePath)
{
    PulsoroSoundRun run = nullptr;
    std::string why = loadModule(modulePath, run);
    if (why.empty()) {
        // The reader's program lies beside the module.
        const std::string reader = std::filesystem::path(modulePath).replace_filename("pulsoro-wave-reader").string();
        if (run(requests.host(reader.c_str())) != 0)
            why = "cannot load " + modulePath + ": it refuses this program, of another build";
    }
    if (!why.empty())
        requests.report({Outcome::Kind::NoSoundOutput, {}, why});
    requests.markThreadEnded();
}

} // namespace

Player::Player() : Player({printOutcome}) {}

Player::Player(std::vector<OutcomeListener> listeners, std::string modulePath)
    : modulePath_(std::move(modulePath)), requests_(std::make_shared<RequestQueue>(std::move(listeners)))
{}

Player::~Player() { shutdown(); }

void Player::request(int step, std::string path, bool startsThread)
{
    if (shutDown_)
        return;
    if (!thread_.joinable()) {
        // Without a thread nothing is open: a stop or close has nothing to do.
        if (!startsThread)
            return;
        try {
            thread_ = std::thread([requests = requests_, path = modulePath_] { runSoundThread(*requests, path); });
            pthread_setname_np(thread_.native_handle(), "pulsoro-sound");
            saidNoThread_ = false;
        } catch (const std::system_error &error) {
            if (!saidNoThread_)
                requests_->report({Outcome::Kind::NoSoundOutput,
                                   {},
                                   "the system refused a thread for the sound: " + error.code().message()});
            saidNoThread_ = true;
            return;
        }
    }
    requests_->push(step, std::move(path));
}

void Player::stop() { request(PULSORO_SOUND_STOP, {}, false); }
void Player::close() { request(PULSORO_SOUND_CLOSE, {}, false); }
// The path goes in as the bytes the file system knows it by.
void Player::open(const QString &path) { request(PULSORO_SOUND_OPEN, QFile::encodeName(path).toStdString(), true); }
void Player::play() { request(PULSORO_SOUND_PLAY, {}, false); }
void Player::prepare() { request(PULSORO_SOUND_PREPARE, {}, true); }

bool Player::shutdown(std::chrono::milliseconds bound)
{
    if (shutDown_)
        return true;
    shutDown_ = true;
    bool ended = true;
    if (thread_.joinable()) {
        requests_->quit();
        ended = requests_->waitThreadEnded(bound);
        if (ended) {
            thread_.join();
        } else {
            // Stuck in a wait that has not run out yet; it keeps what it
            // uses, and the process may end around it.
            thread_.detach();
        }
    }
    requests_->report({Outcome::Kind::Quit, {}, {}, ended});
    return ended;
}

} // namespace pulsoro::sound
