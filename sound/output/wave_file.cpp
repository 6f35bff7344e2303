/*
 * Decodes a wave file with libsndfile and hands out its samples as float bytes in whatever amounts
 * the caller asks for. Control runs inward: WaveFile::read calls sf_readf_float, libsndfile calls
 * back into Source, and Source asks the FileReader, which may wait for its helper process. A stall
 * or read error is remembered in Source::failed but looks like the end of the file to libsndfile,
 * so after a short read only failure() tells the two apart.
 */
#include "sound/output/wave_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <sndfile.h>

#include "sound/output/file_reader.h"

namespace pulsoro::sound {

namespace {

// What the stream may be given for a sample: NaN is silence, the rest is
// clipped to full scale.
float playable(float sample)
{
    // Tested first because every comparison with NaN is false, so clamp would pass it through
    // unchanged.
    if (std::isnan(sample))
        return 0.0f;
    return std::clamp(sample, -1.0f, 1.0f);
}

bool isWaveContainer(int format)
{
    // The format word also holds the sample encoding; the mask leaves just the container to
    // compare.
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

} // namespace

// libsndfile reads the file through these, from the helper's blocks.
struct WaveFile::Source {
    std::unique_ptr<FileReader> reader;
    sf_count_t position = 0;
    bool failed = false; // the file stalled or failed: it ends here

    static Source &of(void *self) { return *static_cast<Source *>(self); }
    static sf_count_t length(void *self) { return of(self).reader->size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void *self)
    {
        Source &s = of(self);
        const sf_count_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.reader->size() : 0;
        // A refused seek leaves the position as it was. One past the end is accepted, and a read
        // there returns 0.
        if (base + offset < 0)
            return -1;
        return s.position = base + offset;
    }
    static sf_count_t read(void *data, sf_count_t count, void *self)
    {
        Source &s = of(self);
        // FileReader returns -1 only when it got nothing at all: bytes copied before a failure are
        // still delivered, and the failure shows at the next call.
        const std::int64_t got = s.failed ? -1 : s.reader->read(data, count, s.position);
        if (got < 0) {
            s.failed = true;
            return 0;
        }
        s.position += got;
        return got;
    }
    static sf_count_t write(const void *, sf_count_t, void *) { return 0; }
    static sf_count_t tell(void *self) { return of(self).position; }
    // Positional, so the order must stay that of SF_VIRTUAL_IO's fields.
    static inline SF_VIRTUAL_IO io{length, seek, read, write, tell};
};

WaveFile::Opened WaveFile::open(const std::string &path)
{
    auto opened = FileReader::open(path);
    if (!opened.reader)
        return {nullptr, opened.why};

    // On the heap because libsndfile keeps this address for its callbacks: moving the unique_ptr
    // into the WaveFile later leaves the Source itself in place.
    auto source = std::make_unique<Source>();
    source->reader = std::move(opened.reader);
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&Source::io, SFM_READ, &info, source.get());
    if (!file) {
        // Asked before libsndfile's own error, which would blame the content for data that never
        // arrived.
        if (source->failed)
            return {nullptr, source->reader->failure()};
        std::string why = sf_strerror(nullptr);
        while (!why.empty() && (why.back() == '.' || why.back() == '\n'))
            why.pop_back();
        return {nullptr, "it is not a wave file libsndfile reads (" + why + ")"};
    }
    std::string why;
    if (!isWaveContainer(info.format))
        why = "it is a sound file, but not a wave file";
    else if (info.channels < 1 || info.channels > kMaxChannels)
        why = "it has " + std::to_string(info.channels) + " channels, more than the " + std::to_string(kMaxChannels)
              + " a sound output takes";
    else if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
        why = "its sample rate, " + std::to_string(info.samplerate) + " Hz, lies outside " + std::to_string(kMinRate)
              + " to " + std::to_string(kMaxRate) + " Hz";
    else if (info.frames < 0)
        why = "its header gives no length";
    if (!why.empty()) {
        sf_close(file);
        return {nullptr, why};
    }
    return {std::make_unique<WaveFile>(std::move(source), file, info.channels, info.samplerate), {}};
}

WaveFile::WaveFile(std::unique_ptr<Source> source, SNDFILE *file, int channels, int rate)
    : source_(std::move(source)), file_(file), channels_(channels), rate_(rate)
{
}

// Runs before the members are destroyed, so source_ is still there while libsndfile closes.
WaveFile::~WaveFile() { sf_close(file_); }

std::string WaveFile::failure() const { return source_->failed ? source_->reader->failure() : std::string(); }

// Returns fewer than maxSize bytes only once decoding has ended, and 0 from then on. maxSize need
// not be a whole number of frames: with 8-byte frames and 20 bytes asked, (20 + 7) / 8 = 3 frames
// are decoded, 20 of their 24 bytes are copied and 4 stay pending for the next call.
std::int64_t WaveFile::read(char *data, std::int64_t maxSize)
{
    const auto *chunk = reinterpret_cast<const char *>(chunk_.data());
    std::int64_t done = 0;
    while (done < maxSize) {
        if (pendingFrom_ == pendingTo_) {
            if (ended_)
                break;
            // Decode no more than the caller asked for, rounded up to a frame.
            const std::int64_t wanted = (maxSize - done + bytesPerFrame() - 1) / bytesPerFrame();
            const sf_count_t got = sf_readf_float(file_, chunk_.data(), std::min<std::int64_t>(wanted, kChunkFrames));
            if (got <= 0) {
                ended_ = true; // the end, or content that stops decoding
                break;
            }
            // Float files may hold anything; the sink takes values as they come.
            std::transform(chunk_.begin(), chunk_.begin() + got * channels_, chunk_.begin(), playable);
            pendingFrom_ = 0;
            pendingTo_ = got * bytesPerFrame();
        }
        const std::int64_t n = std::min(maxSize - done, pendingTo_ - pendingFrom_);
        std::memcpy(data + done, chunk + pendingFrom_, size_t(n));
        pendingFrom_ += n;
        done += n;
    }
    return done;
}

} // namespace pulsoro::sound
