// Qt paints large areas (a dialog's lines and fills) in pieces on its global
// thread pool and waits for them. When the system refuses the pool a new
// thread, Qt 6.4 waits for a piece that never runs, and the window hangs.
// So the pool gets its one thread at start-up, while threads can be had,
// keeps it for the life of the process and never asks for another.
#pragma once

namespace pulsoro {

// Call once, after the application object exists.
void keepOnePaintThread();

} // namespace pulsoro
