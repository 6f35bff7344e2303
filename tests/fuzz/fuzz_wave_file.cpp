// Fuzzes what the wave device does with a file's content: the input is
// written to a file in a sandbox folder, opened the way the device opens it,
// and read to its end in pieces of odd sizes, as the wave device reads it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/wave/wave_stream.h"

namespace {

std::string file;

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "fuzz_wave_file: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/pulsoro-fuzz-wave.XXXXXX";
    const char *dir = ::mkdtemp(tmpl.data());
    if (!dir)
        broken("no sandbox");
    file = std::string(dir) + "/input.wav";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size) || ::close(fd) != 0)
        broken("cannot write the input file");

    auto opened = pulsoro::WaveStream::openFile(file);
    if (!opened.stream) {
        if (opened.error == pulsoro::mci::Error::None)
            broken("no stream, yet no error");
        return 0;
    }
    pulsoro::WaveStream &s = *opened.stream;
    const int frame = s.bytesPerFrame();
    if (frame <= 0 || s.frames() < 0)
        broken("a stream of no shape");

    // Read it all, in pieces that do not line up with frames; a cap keeps
    // formats that expand a lot within bounds.
    char buffer[7001];
    std::int64_t total = 0;
    for (int piece = 0; total < (std::int64_t(8) << 20); ++piece) {
        const std::int64_t want = 1 + (piece * 977) % std::int64_t(sizeof buffer);
        const std::int64_t got = s.read(buffer, want);
        if (got < 0 || got > want)
            broken("read out of range");
        if (got == 0)
            break;
        total += got;
        if (s.bytesAvailable() < 0)
            broken("negative bytes available");
    }
    return 0;
}
