// Every wait of the sound path, and why it is as long as it is. The GUI
// thread waits on the sound path only at the quit; every other wait is the
// sound thread's own. Nested: each wait is longer than every wait inside it,
// so the inner one gives up first and its line names what did not answer.
// Unbounded, as nothing outside the process is asked: the sound thread's
// sleep between requests, and its wait for the reader's first fork, which
// only forks again and ends.
#pragma once

#include <chrono>

namespace pulsoro::sound::bounds {

using std::chrono::milliseconds;

// The sound thread waits this long for the file's reader process to answer
// one open or read: a slow disk that wakes up fits, a hung share does not.
inline constexpr milliseconds kFileRead{2000};

// The sound thread waits this long for the server to accept the connection
// or a new stream (both together, for a play): longer counts as not
// answering.
inline constexpr milliseconds kServerAnswer{1500};

// The quit waits this long for the sound thread to end. It may be inside one
// of the waits above; once the quit is asked it starts no new one. Longer,
// and the process ends around the thread.
inline constexpr milliseconds kQuit{2500};

static_assert(kQuit > kFileRead, "the quit outwaits a file read in progress");
static_assert(kQuit > kServerAnswer, "the quit outwaits the server's answer in progress");

} // namespace pulsoro::sound::bounds
