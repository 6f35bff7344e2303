// Whether a D-Bus daemon answers, asked over its socket with a bound. Qt's
// bus library waits for the session bus and the accessibility bus without
// one, on the GUI thread: a daemon that is stopped holds the window before
// it shows. So the buses are asked first, before the toolkit starts, and a
// bus that does not answer is taken out of the toolkit's reach.
#pragma once

#include <string>

namespace pulsoro::bus {

struct Probe {
    enum class Outcome {
        Answered,  // the daemon took part in the handshake
        Silent,    // connected, but no answer within the bound
        NoServer,  // nothing listens there: libraries fail at once too
        NotProbed, // no address we know how to reach (a TCP bus, say)
    };
    Outcome outcome = Outcome::NotProbed;
    std::string where; // the socket asked, for a person to read
    // Asked of a session bus only: where the accessibility bus is, as the
    // bus launcher says; empty when it is not running or did not say.
    std::string accessibilityAddress;
};

// Connects to the first reachable address of a D-Bus address list
// ("unix:path=...;unix:abstract=...") and runs the handshake; with
// askAccessibilityAddress, also says hello and asks the accessibility bus
// launcher for its address (without starting it). Never waits longer than
// boundMs in all.
Probe probe(const std::string &addresses, int boundMs, bool askAccessibilityAddress);

// What a library makes of an address list that names no reachable bus: an
// address of no known kind fails at once, touching nothing.
inline constexpr const char *kNoBusAddress = "disabled:";

// Run before the toolkit starts: asks the session bus and the accessibility
// bus the toolkit would use; each that does not answer within boundMs is
// taken out of the toolkit's reach (its address variable set to
// kNoBusAddress), and one stderr line says so.
void dropSilentBuses(int boundMs);

} // namespace pulsoro::bus
