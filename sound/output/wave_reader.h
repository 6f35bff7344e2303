// A wave file's frames, in its own sample format or what its reader decoded
// it to (reader_records.h), opened, read and decoded by a reader process of its own (pulsoro-wave-reader,
// reader_main.cpp) so that a file system that stalls holds only that process. Every wait for it lasts at most
// bounds::kFileRead; past that the file counts as failed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "sound/output/reader_records.h"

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

    WaveReader(int socket, const Shape &shape) : socket_(socket), shape_(shape) {}
    ~WaveReader();
    WaveReader(const WaveReader &) = delete;
    WaveReader &operator=(const WaveReader &) = delete;

    int channels() const { return shape_.channels; }
    int sampleRate() const { return shape_.rate; }
    SampleFormat sampleFormat() const { return shape_.format; }
    std::size_t bytesPerFrame() const
    {
        return std::size_t(shape_.channels) * std::size_t(bytesPerSample(shape_.format));
    }

    // Up to size bytes of whole frames (size is whole frames); fewer only at
    // the end, 0 after it.
    std::size_t read(char *data, std::size_t size);
    // Why the file ended before its end: its reads failed or stalled, or the
    // reader ended. Empty while they have not.
    const std::string &failure() const { return failure_; }

private:
    int socket_;
    Shape shape_;
    std::size_t framesLeft_ = 0; // of the Frames record being read
    bool ended_ = false;
    std::string failure_;
};

} // namespace pulsoro::sound
