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

// Kept alive by the sound thread too: a thread left behind at the quit must
// not outlive what it uses.
struct Player::Shared {
    Requests requests;
};

namespace {

// The engine from the module, or none after one line on stderr. The module
// is never closed: a thread left behind may still run in it, and libpulse
// and libsndfile keep state until the process ends.
std::unique_ptr<Engine> loadEngine(const std::string &path)
{
    // Local: the module's symbols stay its own.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char *why = nullptr;
    if (!module) {
        why = dlerror();
    } else if (auto make = reinterpret_cast<PulsoroSoundMakeEngine>(dlsym(module, PULSORO_SOUND_ENTRY))) {
        if (Engine *engine = make())
            return std::unique_ptr<Engine>(engine);
        why = "it made no engine";
    } else {
        why = "it has no " PULSORO_SOUND_ENTRY;
    }
    std::fprintf(stderr, "pulsoro: no sound output is available (cannot load %s: %s)\n", path.c_str(), why);
    return nullptr;
}

void runSoundThread(Requests &requests, const std::string &modulePath)
{
    if (auto engine = loadEngine(modulePath)) {
        engine->run(requests);
    } else {
        // Nothing can play: the requests are taken and dropped until the quit.
        while (!requests.take(true).empty() || !requests.quitting()) {
        }
    }
    requests.close();
}

} // namespace

Player::Player(std::string modulePath) : modulePath_(std::move(modulePath)), shared_(std::make_shared<Shared>()) {}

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
            thread_ = std::thread([shared = shared_, path = modulePath_] { runSoundThread(shared->requests, path); });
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
    shared_->requests.push(std::move(request));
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
    shared_->requests.quit();
    if (shared_->requests.waitClosed(bound)) {
        thread_.join();
        return true;
    }
    // Stuck in a wait that has not run out yet; it keeps what it uses, and
    // the process may end around it.
    thread_.detach();
    return false;
}

} // namespace pulsoro::sound
