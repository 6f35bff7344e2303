#include "sound/player.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QFile>
#include <dlfcn.h>
#include <pthread.h>

#include "sound/output/engine.h"

namespace pulsoro::sound {

std::string defaultModulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Set by the build from the install layout, e.g. "../lib/x86_64-linux-gnu/pulsoro".
    const std::filesystem::path relative = PULSORO_SOUND_MODULE_DIR;
    const std::filesystem::path dir = error ? relative : program.parent_path() / relative;
    return (dir / "libpulsoro-wave.so").lexically_normal().string();
}

namespace {

// Loads the module and runs its entry point until the quit. The module is
// never closed: a thread left behind may still run in it, and libpulse keeps
// state until the process ends. Without it nothing can play: the thread
// ends after one line, and later requests are dropped.
void runSoundThread(Requests &requests, const std::string &modulePath)
{
    // Local: the module's symbols stay its own.
    void *module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (auto run = module ? reinterpret_cast<PulsoroSoundRun>(dlsym(module, PULSORO_SOUND_ENTRY)) : nullptr) {
        // The reader's program lies beside the module.
        run(requests, std::filesystem::path(modulePath).replace_filename("pulsoro-wave-reader").c_str());
    } else {
        std::fprintf(stderr, "pulsoro: no sound output is available (cannot load %s: %s)\n", modulePath.c_str(),
                     module ? "it has no " PULSORO_SOUND_ENTRY : dlerror());
    }
    requests.close();
}

} // namespace

Player::Player(std::string modulePath) : modulePath_(std::move(modulePath)), requests_(std::make_shared<Requests>()) {}

Player::~Player() { shutdown(); }

void Player::request(Request &&request, bool startsThread)
{
    if (shutDown_)
        return;
    if (!thread_.joinable()) {
        // Without a thread nothing is open: a stop or close has nothing to do.
        if (!startsThread)
            return;
        try {
            // The thread keeps the queue alive: one left behind at the quit
            // must not outlive what it uses.
            thread_ = std::thread([requests = requests_, path = modulePath_] { runSoundThread(*requests, path); });
            pthread_setname_np(thread_.native_handle(), "pulsoro-sound");
            saidNoThread_ = false;
        } catch (const std::system_error &error) {
            if (!saidNoThread_)
                std::fprintf(stderr, "pulsoro: no sound output is available (the system refused a thread for the sound: %s)\n",
                             error.code().message().c_str());
            saidNoThread_ = true;
            return;
        }
    }
    requests_->push(std::move(request));
}

void Player::stop() { request({Request::Step::Stop, {}}, false); }
void Player::close() { request({Request::Step::Close, {}}, false); }
// The path goes in as the bytes the file system knows it by.
void Player::open(const QString &path) { request({Request::Step::Open, QFile::encodeName(path).toStdString()}, true); }
void Player::play() { request({Request::Step::Play, {}}, false); }
void Player::prepare() { request({Request::Step::Prepare, {}}, true); }

bool Player::shutdown(std::chrono::milliseconds bound)
{
    if (shutDown_)
        return true;
    shutDown_ = true;
    if (!thread_.joinable())
        return true;
    requests_->quit();
    if (requests_->waitClosed(bound)) {
        thread_.join();
        return true;
    }
    // Stuck in a wait that has not run out yet; it keeps what it uses, and
    // the process may end around it.
    thread_.detach();
    return false;
}

} // namespace pulsoro::sound
