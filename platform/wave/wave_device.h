// The wave audio device: plays a wave file on the system's sound output.
// Everything that touches the file or the server happens in the audio thread:
// open opens the file there and reads its header (and fails for anything
// that is not a readable wave file, without waiting on it), play starts at
// once and returns, the file then plays to its last frame; stop and close
// end the sound before they return. No command waits longer than
// bounds::kAudioAnswerMs, even when the sound server hangs or dies or the
// file's reads do not return. Whatever fails says so in one line on stderr:
// the file, or the sound output, and why.
#pragma once

#include <memory>
#include <string>

#include "platform/mci_interpreter.h"

namespace pulsoro {

class WaveOutput;
struct WaveVoice;

class WaveDevice : public IMciDevice {
public:
    explicit WaveDevice(std::shared_ptr<WaveOutput> output);
    ~WaveDevice() override;

    std::uint32_t open(const std::string &element) override;
    std::uint32_t play() override;
    std::uint32_t stop() override;

private:
    std::shared_ptr<WaveOutput> output_;
    std::shared_ptr<WaveVoice> voice_; // used in the audio thread only
    bool opened_ = false;              // the audio thread may hold a file to close
};

// Makes wave devices; they share one audio thread, started with the first.
class WaveDriver : public IMciDriver {
public:
    std::unique_ptr<IMciDevice> makeDevice() override;
    void shutdown() override;
    // Starts the audio thread and lets it connect to the sound server, while
    // the caller goes on.
    void prepare() override;

private:
    std::shared_ptr<WaveOutput> output();

    std::shared_ptr<WaveOutput> output_;
};

} // namespace pulsoro
