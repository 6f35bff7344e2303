// Where the program's helpers lie (the sound output's module, the file's
// reader, and whatever else runs beside them): the folder installed with the
// program, found from the program's own path. Never from the working folder
// or a relative path: a folder anyone may write to would otherwise choose
// what the program loads or runs.
#pragma once

#include <filesystem>
#include <optional>

namespace pulsoro {

// The helpers' folder: lib/pulsoro below the prefix that holds the program's
// bin/ (lib/<arch>/pulsoro for Debian). From /proc/self/exe; without /proc,
// the path the program was started by if that is absolute; else the
// installation's folder compiled in. Nothing when none of them is known.
std::optional<std::filesystem::path> helperFolder();

} // namespace pulsoro
