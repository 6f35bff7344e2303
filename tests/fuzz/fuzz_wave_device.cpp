// Fuzzes the real wave device through the interpreter: the input becomes a
// file in a sandbox folder, which is opened, played, stopped and closed on
// the system's sound output (a sound server, or none). Slow next to the
// other fuzzers, as every command waits for the audio thread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/mci_interpreter.h"
#include "platform/wave/wave_device.h"

namespace {

std::string file;
std::unique_ptr<pulsoro::MciInterpreter> mci;

[[noreturn]] void broken(const char *what, std::uint32_t answer)
{
    std::fprintf(stderr, "fuzz_wave_device: %s (answer %u)\n", what, answer);
    std::abort();
}

bool known(std::uint32_t a) { return a == 0 || (a >= 101 && a <= 110); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/pulsoro-fuzz-device.XXXXXX";
    const char *dir = ::mkdtemp(tmpl.data());
    if (!dir)
        broken("no sandbox", 0);
    file = std::string(dir) + "/input file.wav";
    // The device linked in, not loaded: the fuzz build has no module.
    mci = std::make_unique<pulsoro::MciInterpreter>();
    mci->registerDriver(".wav", std::make_shared<pulsoro::WaveDriver>());

    // One good file first: it starts the audio thread, the connection to the
    // server and a file reader, so that our exit handler, registered after
    // them, runs before anything they registered goes.
    static const unsigned char good[] = {
        'R', 'I', 'F', 'F', 36 + 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0, // PCM, mono, 8000 Hz, 8 bits
        'd', 'a', 't', 'a', 8, 0, 0, 0, 0x80, 0x90, 0xa0, 0x90, 0x80, 0x70, 0x60, 0x70};
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, good, sizeof good) != ssize_t(sizeof good) || ::close(fd) != 0)
        broken("cannot write the first file", 0);
    mci->sendString("open " + file + " alias w");
    mci->sendString("play w");
    mci->sendString("close w");

    // libFuzzer ends with exit(), amid the global objects' teardown; leave
    // before it. Ending the audio thread first, as main() does, aborts in
    // libpulse now and then after many thousand streams (pending replies to
    // closed streams); PULSORO_FUZZ_TEARDOWN=1 does that, to reproduce it.
    std::atexit([] {
        const char *teardown = std::getenv("PULSORO_FUZZ_TEARDOWN");
        if (teardown && std::string(teardown) == "1")
            mci->shutdown();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size) || ::close(fd) != 0)
        broken("cannot write the input file", 0);

    const std::uint32_t open = mci->sendString("open " + file + " alias w");
    if (!known(open))
        broken("open: unknown answer", open);
    for (const char *command : {"play w", "stop w", "play w", "close w"}) {
        const std::uint32_t answer = mci->sendString(command);
        if (!known(answer))
            broken("unknown answer", answer);
        if (open != 0 && answer != 104)
            broken("a command to a device that did not open found one", answer);
        if (open == 0 && std::string(command) == "close w" && answer != 0)
            broken("close failed", answer);
    }
    return 0;
}
