// What became of what the player was asked: each outcome as a value, for
// whoever listens. The line on stderr is one listener (printOutcome).
#pragma once

#include <functional>
#include <string>

namespace pulsoro::sound {

struct Outcome {
    enum class Kind {
        PlayedOut, // path: it played to its end
        CannotPlay, // path, why: it did not open (its name, no such file, not a wave file ...)
        NoSoundOutput, // why: no server, it refused or ended the stream, no sound thread, no module
        StoppedEarly, // path, why: its reads failed or hung, or its reader ended; what was read played
        Quit, // threadEnded: the sound thread ended within the quit's bound
    };
    Kind kind;
    std::string path; // the bytes the file system knows the file by
    std::string why; // for a person to read
    bool threadEnded = false;

    bool operator==(const Outcome &) const = default;
};

// Called on the sound thread; the quit's, and a sound thread the system
// refused, on the thread that asked. It must not block.
using OutcomeListener = std::function<void(const Outcome &)>;

// The outcome's line on stderr, with its newline; empty for those that
// say nothing (played out, the quit).
std::string lineOf(const Outcome &outcome);

// The listener that writes lineOf() on stderr.
void printOutcome(const Outcome &outcome);

} // namespace pulsoro::sound
