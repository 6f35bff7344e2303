// A wave file as 32-bit float frames in [-1, 1], opened, read and decoded by
// a reader process of its own (pulsoro-wave-reader, reader_main.cpp) so that
// a file system that stalls holds only that process. Every wait for it lasts
// at most bounds::kFileRead; past that the file counts as failed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace pulsoro::sound {

class WaveReader {
public:
    struct Opened {
        std::unique_ptr<WaveReader> reader;
        std::string why; // when there is no reader: for a person to read
    };
    // program: the reader's executable.
    static Opened open(const std::string &program, const std::string &path);
    // Starts a reader ahead, so that the next open does not wait for one to
    // start.
    static void startSpare(const std::string &program);

    WaveReader(int socket, int channels, int rate) : socket_(socket), channels_(channels), rate_(rate) {}
    ~WaveReader();
    WaveReader(const WaveReader &) = delete;
    WaveReader &operator=(const WaveReader &) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return rate_; }
    std::size_t bytesPerFrame() const { return std::size_t(channels_) * sizeof(float); }

    // Up to size bytes of whole frames (size is whole frames); fewer only at
    // the end, 0 after it.
    std::size_t read(char *data, std::size_t size);
    // Why the file ended before its end: its reads failed or stalled, or the
    // reader ended. Empty while they have not.
    const std::string &failure() const { return failure_; }

private:
    int socket_;
    int channels_;
    int rate_;
    std::size_t framesLeft_ = 0; // of the Frames record being read
    bool ended_ = false;
    std::string failure_;
};

} // namespace pulsoro::sound
