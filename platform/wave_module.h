// The wave device lives in a module of its own, loaded when the first wave
// file is opened or the chooser gets the device ready, in the command thread
// (platform/mci_worker.h). The sound libraries behind it (libpulse,
// libsndfile and its codecs) are then not loaded at start-up: the window
// shows sooner, and a session that never plays a file never pays for them.
#pragma once

#include <memory>
#include <string>

#include "platform/mci_interpreter.h"

namespace pulsoro {

// Where the module lies: beside the program, as installed (lib/pulsoro below
// the prefix that holds bin/, or lib/<arch>/pulsoro for Debian).
std::string defaultWaveModulePath();

// Serves wave devices from the module, loading it on the first device. When
// the module cannot be loaded, every open fails with NoSoundOutput and one
// line on stderr says why. The module stays loaded until the process ends.
class WaveModuleDriver : public IMciDriver {
public:
    explicit WaveModuleDriver(std::string modulePath = defaultWaveModulePath());

    std::unique_ptr<IMciDevice> makeDevice() override;
    void shutdown() override;
    // Loads the module and lets its driver get ready.
    void prepare() override;

private:
    bool load();

    std::string path_;
    bool tried_ = false;
    std::unique_ptr<IMciDriver> driver_;
};

} // namespace pulsoro
