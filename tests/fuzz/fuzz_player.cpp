// Fuzzes the real player with file content: the input becomes a file in a
// sandbox folder, which is opened, played, stopped, played and closed on the
// system's sound output (a sound server, or none), as playWave and the quit
// ask for it. With a server the file is decoded as it plays. The decoding
// runs in the reader process, built with the same sanitizers: its report
// goes to the same stderr, and a reader that ended early is a finding. Each input
// gets a player of its own, which has done its steps (support/player_lines.h:
// stderr goes to a file meanwhile, and is copied to stderr after) before it
// is shut down within its bound. Slow next to the other fuzzers.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QString>
#include <fcntl.h>
#include <unistd.h>

#include "sound/player.h"
#include "support/player_lines.h"

namespace {

std::string file;

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "fuzz_player: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/pulsoro-fuzz-player.XXXXXX";
    const char *dir = ::mkdtemp(tmpl.data());
    if (!dir)
        broken("no sandbox");
    file = std::string(dir) + "/input file.wav";
    // libFuzzer ends with exit(), amid the global objects' teardown, while a
    // reader process or the module's state may still be about: leave before.
    std::atexit([] {
        std::fflush(nullptr);
        std::_Exit(0);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size) || ::close(fd) != 0)
        broken("cannot write the input file");

    std::string lines;
    {
        pulsoro::test::PlayerLines capture;
        pulsoro::sound::Player player({capture.listener()});
        player.stop();
        player.close();
        player.open(QString::fromStdString(file));
        player.play();
        player.stop();
        player.play();
        lines = capture.settle(player);
        player.close();
        // The file is local and the server, if any, answers: nothing may
        // hold the thread up to the quit's bound.
        if (!player.shutdown()) {
            broken("the sound thread did not end within the quit's bound");
        }
    }
    std::fputs(lines.c_str(), stderr);
    if (lines.find("did not settle") != std::string::npos)
        broken("the player did not do its steps");
    if (lines.find("its reader process ended") != std::string::npos)
        broken("the reader process ended on this input");
    return 0;
}
