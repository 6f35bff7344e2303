// pulsoro-wave-reader: opens one wave file with libsndfile and sends its
// frames to the sound thread (sound/output/reader_records.h): the file's own
// samples where a sound server takes their format, else decoded to the
// narrowest format that keeps what the file holds.
//
// A read on a file system that stalls (a network share gone quiet, a FUSE
// daemon that hangs) can put a thread into a wait that not even the end of
// its process interrupts. Here it holds only this process, which holds
// nothing of the program's but the file: the program waits for it no longer
// than its bound and can always end. This process ends when the program
// closes its socket, or once the file system answers after that.
//
// stdin and stdout are the socket; stderr is the program's.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "sound/output/reader_records.h"

namespace {

using namespace pulsoro::sound;

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
// The first record is short, so that the sound starts after a short
// decode; it is about as much as the stream takes before it starts.
constexpr int kFirstFrames = 512;

// One write: with no signal handler here, a blocking write on the socket
// writes all of it or fails (the program let go of the file).
bool send(RecordKind kind, const void *data, std::size_t size)
{
    RecordHead head{kind, std::int32_t(size)};
    iovec parts[] = {{&head, sizeof head}, {const_cast<void *>(data), size}};
    return ::writev(STDOUT_FILENO, parts, 2) == ssize_t(sizeof head + size);
}

// The last record: why the file cannot be played or ended early, empty when
// it played out.
int finish(const std::string &why)
{
    send(RecordKind::End, why.data(), why.size());
    return 0;
}

// A file type, as the lines about a file name it.
const char *typeName(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFREG: return "a file that changed while it was opened";
    default: return "something else";
    }
}

std::string withoutFullStop(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// Whether the last component of path ends in ".wav", in any case: the chooser
// offers wave files by their name, and so are they played.
bool namedAsWave(const std::string &path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".wav") == 0;
}

std::string notRegular(mode_t mode) { return std::string("it is ") + typeName(mode) + ", not a regular file"; }

// The file at path, opened for reading; -1 and why when it is not.
int openRegular(const std::string &path, std::string &why)
{
    // Look before opening: opening a device node can have effects of its own,
    // and a FIFO without writer would block a plain open.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        why = errno == ENOENT || errno == ENOTDIR ? "there is no such file" : std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(before.st_mode)) {
        why = notRegular(before.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat after {};
    if (fd < 0)
        why = std::strerror(errno);
    else if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_dev != before.st_dev ||
             after.st_ino != before.st_ino)
        why = notRegular(after.st_mode); // swapped under us
    else
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

std::string badShape(const SF_INFO &info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
        return "it is a sound file, but not a wave file";
    if (info.channels < 1 || info.channels > kMaxChannels)
        return "it has " + std::to_string(info.channels) + " channels, more than the " + std::to_string(kMaxChannels) +
               " a sound output takes";
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
        return "its sample rate, " + std::to_string(info.samplerate) + " Hz, lies outside " + std::to_string(kMinRate) +
               " to " + std::to_string(kMaxRate) + " Hz";
    if (info.frames < 0)
        return "its header gives no length";
    return {};
}

struct CloseSound {
    void operator()(SNDFILE *file) const { sf_close(file); }
};

// What the stream may be given for a sample: NaN is silence, the rest is
// clipped to full scale.
float playable(float sample) { return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f); }

// How the samples are read: as the file holds them, or decoded.
enum class Reading { Raw, Shorts, Floats };

struct Plan {
    SampleFormat format;
    Reading reading;
};

Plan planFor(SNDFILE *file, const SF_INFO &info)
{
    constexpr bool bigHost = std::endian::native == std::endian::big;
    // Raw bytes come in the file's byte order (big for RIFX).
    const bool bigFile = bigHost != (sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE);
    const auto raw = [bigFile](SampleFormat little, SampleFormat big) {
        return Plan{bigFile ? big : little, Reading::Raw};
    };
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return raw(SampleFormat::S16LE, SampleFormat::S16BE);
    case SF_FORMAT_PCM_24: return raw(SampleFormat::S24LE, SampleFormat::S24BE);
    case SF_FORMAT_PCM_32: return raw(SampleFormat::S32LE, SampleFormat::S32BE);
    // Codecs of at most 16 bits a sample, which no server takes as they are.
    // And three that the servers take but whose zero byte is not silence:
    // PipeWire's pulse server (seen with 0.3.65) fills a stream's gaps, after
    // its end as in an underrun, with zero bytes, a DC of up to full scale in
    // 8-bit unsigned, A-law and µ-law. 16 bits hold all they hold.
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_VOX_ADPCM: return {bigHost ? SampleFormat::S16BE : SampleFormat::S16LE, Reading::Shorts};
    // Float and double, and whatever else libsndfile decodes: floats, each
    // one checked.
    default: return {SampleFormat::Float32NE, Reading::Floats};
    }
}

// Up to count frames into data; 0 at the end or when the reads stop.
sf_count_t readFrames(SNDFILE *file, const Plan &plan, int channels, void *data, sf_count_t count)
{
    switch (plan.reading) {
    case Reading::Raw: {
        const sf_count_t frameBytes = sf_count_t(channels) * bytesPerSample(plan.format);
        return sf_read_raw(file, data, count * frameBytes) / frameBytes;
    }
    case Reading::Shorts: return sf_readf_short(file, static_cast<short *>(data), count);
    case Reading::Floats: {
        auto *samples = static_cast<float *>(data);
        const sf_count_t got = sf_readf_float(file, samples, count);
        std::transform(samples, samples + got * channels, samples, playable);
        return got;
    }
    }
    return 0;
}

} // namespace

int main()
{
    // Forked once more, the reader belongs to init: nobody has to wait for
    // it, and it may outlive the program. The status of the process the
    // program started tells it what the system answered.
    const pid_t reader = ::fork();
    if (reader != 0)
        ::_exit(reader < 0 ? (errno & 0xff) : 0);

    std::string path;
    char part[4096];
    for (ssize_t got; (got = ::read(STDIN_FILENO, part, sizeof part)) != 0;) {
        if (got > 0)
            path.append(part, std::size_t(got));
        else if (errno != EINTR)
            return 0;
    }
    if (path.empty())
        return 0; // a spare that was not needed
    if (!namedAsWave(path))
        return finish("its name does not end in .wav");
    std::string why;
    const int fd = openRegular(path, why);
    if (fd < 0)
        return finish(why);
    SF_INFO info{};
    // Closed on every way out: the program may let go of the file at any time.
    const std::unique_ptr<SNDFILE, CloseSound> file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
    if (!file)
        return finish("it is not a wave file libsndfile reads (" + withoutFullStop(sf_strerror(nullptr)) + ")");
    if (why = badShape(info); !why.empty())
        return finish(why);
    const Plan plan = planFor(file.get(), info);
    const Shape shape{info.channels, info.samplerate, plan.format};
    if (!send(RecordKind::Shape, &shape, sizeof shape))
        return 0;
    // Read as the program takes it: the socket's buffer holds what is
    // ahead, and a full one holds this process until the stream needs more.
    const std::size_t frameBytes = std::size_t(info.channels) * std::size_t(bytesPerSample(plan.format));
    std::vector<float> frames(std::size_t(kMaxRecordFrames) * std::size_t(info.channels)); // floats are the widest
    sf_count_t got;
    for (sf_count_t chunk = kFirstFrames; (got = readFrames(file.get(), plan, info.channels, frames.data(), chunk)) > 0;
         chunk = kMaxRecordFrames) {
        if (!send(RecordKind::Frames, frames.data(), std::size_t(got) * frameBytes))
            return 0;
    }
    // The end, or content that stops decoding; a failed read says why
    // ("System error : <errno's text>.").
    if (sf_error(file.get()) == SF_ERR_SYSTEM) {
        const std::string text = sf_strerror(file.get());
        const std::size_t colon = text.find(": ");
        why = "its reads fail (" + withoutFullStop(colon == std::string::npos ? text : text.substr(colon + 2)) + ")";
    }
    return finish(why);
}
