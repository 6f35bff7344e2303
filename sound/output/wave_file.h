// A wave file read with libsndfile and handed out as 32-bit float frames,
// which the engine reads to feed its stream. The file is decoded as it is
// read, a chunk at a time, so memory stays the same whatever the file's size.
// Every sample handed out is a number in [-1, 1]: NaN becomes silence,
// anything louder is clipped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;

namespace pulsoro::sound {

class WaveFile {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kMinRate = 1000;
    static constexpr int kMaxRate = 384000;
    // Frames decoded per libsndfile call; the only sample buffer we keep.
    static constexpr int kChunkFrames = 1024;

    struct Opened {
        std::unique_ptr<WaveFile> file;
        std::string why; // when there is no file: for a person to read
    };

    // Opens path without ever waiting longer than the reader's bound: only
    // regular files are opened at all, and only those libsndfile reads as a
    // wave file of sane shape are kept. The file is read by a helper process
    // (sound/output/file_reader.h); a file that stalls ends there.
    static Opened open(const std::string &path);

    struct Source;
    WaveFile(std::unique_ptr<Source> source, sf_private_tag *file, int channels, int rate);
    ~WaveFile();
    WaveFile(const WaveFile &) = delete;
    WaveFile &operator=(const WaveFile &) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return rate_; }
    int bytesPerFrame() const { return channels_ * int(sizeof(float)); }

    // Up to maxSize bytes of frames; fewer only at the end, 0 after it.
    std::int64_t read(char *data, std::int64_t maxSize);
    // Why the file ended before its header said it would: its reads failed
    // or stalled. Empty while they have not.
    std::string failure() const;

private:
    std::unique_ptr<Source> source_;
    sf_private_tag *file_;
    int channels_;
    int rate_;
    bool ended_ = false;
    // Decoded bytes not yet handed out: at most the rest of one frame.
    std::array<float, kChunkFrames * kMaxChannels> chunk_{};
    std::int64_t pendingFrom_ = 0;
    std::int64_t pendingTo_ = 0;
};

} // namespace pulsoro::sound
