// Result codes of the multimedia string commands. 0 is success; the other
// numbers are ours and only need to stay distinct and stable.
#pragma once

#include <cstdint>

namespace pulsoro::mci {

enum class Error : std::uint32_t {
    None = 0,
    UnrecognizedCommand = 101, // unknown verb, or an empty command
    MissingParameter = 102,    // open without element or alias, play/stop/close without a name
    ExtraParameter = 103,      // words after the alias of play, stop or close
    AliasNotOpen = 104,        // no device is open under that alias
    AliasInUse = 105,          // open under an alias that is already open
    NoDeviceForType = 106,     // no device handles the element's extension
    FileNotFound = 107,        // nothing at that path (also a dangling link)
    CannotOpenFile = 108,      // not a regular file, no access, link loop, ...
    InvalidFile = 109,         // content the device cannot read or play
    NoSoundOutput = 110,       // no sound server, or it stopped answering
};

constexpr std::uint32_t code(Error e) { return static_cast<std::uint32_t>(e); }

} // namespace pulsoro::mci
