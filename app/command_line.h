// The arguments the program answers by itself: --help (or -h) and --version,
// before any window or display, and, once Qt has taken its own options
// (-platform, -style and the rest), whatever is left.
#pragma once

#include <optional>

namespace pulsoro {

// Prints the usage or the version on stdout when an argument asks for one and
// returns the exit status; nothing when the program should start as usual.
std::optional<int> answerInfoArguments(int argc, const char *const *argv);

// Called with what Qt left of the arguments: for an argument the program
// does not know, one line and the usage on stderr, and the status 2.
std::optional<int> refuseUnknownArguments(int argc, const char *const *argv);

} // namespace pulsoro
