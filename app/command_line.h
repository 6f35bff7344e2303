// The two arguments the program answers by itself, before any window or
// display: --help and --version. Every other argument is left to Qt, which
// ignores what it does not know.
#pragma once

#include <optional>

namespace pulsoro {

// Prints the usage or the version on stdout when an argument asks for one and
// returns the exit status; nothing when the program should start as usual.
std::optional<int> answerInfoArguments(int argc, const char *const *argv);

} // namespace pulsoro
