/*
 * Answers or refuses command-line arguments through two functions. Both return an exit status for
 * the caller to end with, or nullopt to carry on. They share one usage text, which goes to stdout
 * when it was asked for and to stderr on a refusal.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

namespace pulsoro {

namespace {

void printUsage(FILE *to)
{
    std::fputs("Usage: pulsoro [-h | --help | --version]\n"
               "Tap the PUSH button, or press Space, in time with music: the window shows\n"
               "the tempo in whole beats per minute. A right click on the button plays a\n"
               "WAV file to tap along to. More in pulsoro(1).\n"
               "\n"
               "  -h, --help  show this help and exit\n"
               "  --version   show the version and exit\n",
               to);
}

} // namespace

std::optional<int> answerInfoArguments(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The first match wins: "-h --version" prints the usage alone.
        if (argument == "--version") {
            std::printf("pulsoro %s\n", PULSORO_VERSION);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> refuseUnknownArguments(int argc, const char *const *argv)
{
    if (argc < 2)
        return std::nullopt;
    // An empty argument has its terminating null at [0], so it is called an "argument".
    std::fprintf(stderr, "pulsoro: unknown %s \"%s\"\n", argv[1][0] == '-' ? "option" : "argument", argv[1]);
    printUsage(stderr);
    return 2;
}

} // namespace pulsoro
