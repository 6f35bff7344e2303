// Qt paints large areas (a dialog's lines and fills) in pieces on a thread
// pool and waits for them. When the system refuses the pool a new thread,
// Qt waits for a piece that never runs, and the window hangs. So painting
// never asks for a thread once the window shows: which pool Qt paints on,
// and so what keeps it from asking, depends on the Qt the program runs on.
#pragma once

namespace pulsoro {

// Call once, after the application object exists and before anything paints.
void paintWithoutNewThreads();

} // namespace pulsoro
