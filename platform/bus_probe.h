// Whether the D-Bus daemons the toolkit would use answer. Qt's bus library
// waits for the session bus and the accessibility bus without a bound, on the
// GUI thread: a daemon that is stopped, or anything at its address that takes
// the connection and then says nothing, holds the window before it shows. So
// the buses are asked first, by libdbus in child processes, within one bound,
// and a bus that has not answered by then is taken out of the toolkit's reach.
#pragma once

namespace pulsoro::bus {

// What libdbus makes of an address of no known kind: it fails at once.
inline constexpr const char *kNoBusAddress = "disabled:";

// Asks the buses as Qt finds them: the session bus (DBUS_SESSION_BUS_ADDRESS,
// else the runtime folder's bus), and the accessibility bus (AT_SPI_BUS_ADDRESS,
// else the session bus's launcher and, on X, the root window's AT_SPI_BUS).
// Each bus still unanswered boundMs after the start is taken out of reach (its
// variable set to kNoBusAddress) with one line on stderr. Call while the
// process has one thread.
void dropSilentBuses(int boundMs);

} // namespace pulsoro::bus
