// A wave file read with libsndfile and handed out as 32-bit float frames,
// which the wave device reads to feed its stream. The file is decoded as it
// is read, a chunk at a time, so memory stays the same whatever the file's
// size. Every sample handed out is a number in [-1, 1]: NaN becomes
// silence, anything louder is clipped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/mci_errors.h"

struct sf_private_tag;

namespace pulsoro {

class WaveStream {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kMinRate = 1000;
    static constexpr int kMaxRate = 384000;
    // Frames decoded per libsndfile call; the only sample buffer we keep.
    static constexpr int kChunkFrames = 1024;

    struct Opened {
        std::unique_ptr<WaveStream> stream;
        mci::Error error = mci::Error::None;
        std::string why; // when there is no stream: for a person to read
    };

    // Opens path without ever waiting longer than the reader's bound: only
    // regular files are opened at all, and only those libsndfile reads as a
    // wave file of sane shape are kept. The file is read by a helper process
    // (platform/wave/wave_file_reader.h); a file that stalls ends there.
    static Opened openFile(const std::string &path);

    struct Source;
    // Made by openFile() only: the key is private.
    WaveStream(Key, std::unique_ptr<Source> source, sf_private_tag *file, int channels, int rate, std::int64_t frames);
    ~WaveStream();
    WaveStream(const WaveStream &) = delete;
    WaveStream &operator=(const WaveStream &) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return rate_; }
    int bytesPerFrame() const { return channels_ * int(sizeof(float)); }
    // Frames the file holds by its header.
    std::int64_t frames() const { return frames_; }
    // Frames taken from the file so far; at most one frame more than read.
    std::int64_t framesDecoded() const { return decoded_; }

    // Up to maxSize bytes of frames; fewer only at the end, 0 after it.
    std::int64_t read(char *data, std::int64_t maxSize);
    // What read() would still give, by the header.
    std::int64_t bytesAvailable() const;
    // Why the file ended before its header said it would: its reads failed
    // or stalled. Empty while they have not.
    std::string failure() const;

protected:
    // What the stream may be given for a sample: NaN is silence, the rest is
    // clipped to full scale.
    static float playable(float sample);

private:
    std::unique_ptr<Source> source_;
    sf_private_tag *file_;
    int channels_;
    int rate_;
    std::int64_t frames_;
    std::int64_t decoded_ = 0;
    bool ended_ = false;
    // Decoded bytes not yet handed out: at most the rest of one frame.
    std::array<float, kChunkFrames * kMaxChannels> chunk_{};
    std::int64_t pendingFrom_ = 0;
    std::int64_t pendingTo_ = 0;
};

} // namespace pulsoro
