/*
 * Opens a regular wave file through libsndfile and hands its samples out as bytes of clamped
 * 32-bit floats. openFile() does the checking, then passes the open descriptor and the decoder to
 * a new stream, whose destructor closes both. Each read first drains what the last decoded chunk
 * left over and then decodes more, so the leftover range, the frame count and the end flag carry
 * over from call to call.
 */
#include "platform/wave/wave_stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pulsoro {

namespace {

using mci::Error;

Error openError(int error)
{
    return error == ENOENT || error == ENOTDIR ? Error::FileNotFound : Error::CannotOpenFile;
}

bool isWaveContainer(int format)
{
    // The mask leaves only the container bits, so the sample encoding plays no part here.
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

} // namespace

WaveStream::Opened WaveStream::openFile(const std::string &path)
{
    // Look before opening: opening a device node can have effects of its own,
    // and a FIFO without writer would block a plain open.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return {nullptr, openError(errno)};
    if (!S_ISREG(before.st_mode))
        return {nullptr, Error::CannotOpenFile};

    // O_NONBLOCK keeps this open from hanging should a FIFO have taken the path since stat().
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {nullptr, openError(errno)};
    struct stat after {};
    // Device and inode together tie the descriptor to the file that was checked above.
    if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_dev != before.st_dev
        || after.st_ino != before.st_ino) {
        ::close(fd); // swapped under us
        return {nullptr, Error::CannotOpenFile};
    }

    SF_INFO info{};
    // SF_FALSE leaves the descriptor with us, so the failure paths below and the destructor close
    // it themselves.
    SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        const int error = sf_error(nullptr);
        ::close(fd);
        return {nullptr, error == SF_ERR_SYSTEM ? Error::CannotOpenFile : Error::InvalidFile};
    }
    if (!isWaveContainer(info.format) || info.channels < 1 || info.channels > kMaxChannels
        || info.samplerate < kMinRate || info.samplerate > kMaxRate || info.frames < 0) {
        sf_close(file);
        ::close(fd);
        return {nullptr, Error::InvalidFile};
    }
    return {std::make_unique<WaveStream>(Key(), fd, file, info.channels, info.samplerate, info.frames), Error::None};
}

WaveStream::WaveStream(Key, int fd, SNDFILE *file, int channels, int rate, std::int64_t frames)
    : fd_(fd), file_(file), channels_(channels), rate_(rate), frames_(frames)
{
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

WaveStream::~WaveStream()
{
    QIODevice::close();
    // The decoder goes first, while its descriptor is still open.
    sf_close(file_);
    ::close(fd_);
}

float WaveStream::playable(float sample)
{
    // NaN compares false with everything, so clamp() alone would let it through.
    if (std::isnan(sample))
        return 0.0f;
    return std::clamp(sample, -1.0f, 1.0f);
}

// The cap of 2^48 frames at no more than 32 bytes each (8 floats) gives 2^53, well inside 64 bits.
qint64 WaveStream::bytesAvailable() const
{
    // A header may claim anything; keep the product far from overflowing.
    const std::int64_t left = ended_ ? 0 : std::clamp<std::int64_t>(frames_ - decoded_, 0, std::int64_t(1) << 48);
    return QIODevice::bytesAvailable() + (pendingTo_ - pendingFrom_) + left * bytesPerFrame();
}

// A stereo frame is 8 bytes: with nothing pending, a request for 20 bytes decodes 3 frames, copies
// 20 of their 24 bytes and leaves 4 for the next call.
qint64 WaveStream::readData(char *data, qint64 maxSize)
{
    const auto *chunk = reinterpret_cast<const char *>(chunk_.data());
    qint64 done = 0;
    while (done < maxSize) {
        if (pendingFrom_ == pendingTo_) {
            if (ended_)
                break;
            // Decode no more than the caller asked for, rounded up to a frame.
            const qint64 wanted = (maxSize - done + bytesPerFrame() - 1) / bytesPerFrame();
            const sf_count_t got = sf_readf_float(file_, chunk_.data(), std::min<qint64>(wanted, kChunkFrames));
            if (got <= 0) {
                ended_ = true; // the end, or content that stops decoding
                break;
            }
            decoded_ += got;
            // Float files may hold anything; the sink takes values as they come.
            std::transform(chunk_.begin(), chunk_.begin() + got * channels_, chunk_.begin(), playable);
            pendingFrom_ = 0;
            pendingTo_ = got * bytesPerFrame();
        }
        const qint64 n = std::min(maxSize - done, pendingTo_ - pendingFrom_);
        std::memcpy(data + done, chunk + pendingFrom_, size_t(n));
        pendingFrom_ += n;
        done += n;
    }
    return done;
}

qint64 WaveStream::writeData(const char *, qint64) { return -1; }

} // namespace pulsoro
