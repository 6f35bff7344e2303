#include "platform/wave_module.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

#include "platform/mci_errors.h"
#include "platform/wave_module_abi.h"

namespace pulsoro {

namespace {

// Stands in for the device when the module is missing.
class NoOutputDevice : public IMciDevice {
public:
    std::uint32_t open(const std::string &) override { return mci::code(mci::Error::NoSoundOutput); }
    std::uint32_t play() override { return mci::code(mci::Error::NoSoundOutput); }
    std::uint32_t stop() override { return mci::code(mci::Error::NoSoundOutput); }
};

} // namespace

std::string defaultWaveModulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Set by the build from the install layout, e.g. "../lib/x86_64-linux-gnu/pulsoro".
    const std::filesystem::path relative = PULSORO_WAVE_MODULE_DIR;
    const std::filesystem::path dir = error ? relative : program.parent_path() / relative;
    return (dir / "libpulsoro-wave.so").lexically_normal().string();
}

WaveModuleDriver::WaveModuleDriver(std::string modulePath) : path_(std::move(modulePath)) {}

bool WaveModuleDriver::load()
{
    if (!tried_) {
        tried_ = true;
        // Local: the module's symbols stay its own. Never closed: its audio
        // thread may outlive the driver (stuck in a read of a stalled file),
        // and libpulse and libsndfile keep state until the process ends.
        void *module = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char *why = nullptr;
        if (!module) {
            why = dlerror();
        } else if (auto make = reinterpret_cast<PulsoroWaveMakeDriver>(dlsym(module, PULSORO_WAVE_ENTRY))) {
            driver_.reset(make());
        } else {
            why = "it has no " PULSORO_WAVE_ENTRY;
        }
        if (!driver_)
            std::fprintf(stderr, "pulsoro: no sound output is available (cannot load %s: %s)\n", path_.c_str(),
                         why ? why : "it made no driver");
    }
    return driver_ != nullptr;
}

std::unique_ptr<IMciDevice> WaveModuleDriver::makeDevice()
{
    if (!load())
        return std::make_unique<NoOutputDevice>();
    return driver_->makeDevice();
}

void WaveModuleDriver::prepare()
{
    if (load())
        driver_->prepare();
}

void WaveModuleDriver::shutdown()
{
    if (driver_)
        driver_->shutdown();
}

} // namespace pulsoro
