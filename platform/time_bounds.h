// Every wait of the sound path has a bound, so that a hung sound server, a
// stalled file system or a stuck thread never holds up the window. Nested
// from the outside in: each bound leaves room for the ones inside it.
#pragma once

namespace pulsoro::bounds {

// Command thread (platform/mci_worker.h).
// A caller waits this long for a command's answer: above the audio thread's
// own bound, so that its answers come through.
inline constexpr int kCommandAnswerMs = 3000;
// The quit ends the process this soon after it, whatever is stuck.
inline constexpr int kCommandShutdownMs = 1500;

// Audio thread (platform/wave/wave_output.h).
// A command waits this long for the audio thread: above the server's bound,
// so that a server that does not answer is said as such.
inline constexpr int kAudioAnswerMs = 2000;
// The server may take this long to accept a connection or a new stream:
// longer, and it counts as not answering.
inline constexpr int kServerAnswerMs = 1500;
// A file read that has taken this long is stalled: commands meanwhile are
// refused at once instead of waiting out their bound.
inline constexpr int kStalledReadMs = 200;

// File reader (platform/wave/wave_file_reader.h).
// One open or read of the file may take this long before the file counts as
// stalled: a slow disk that wakes up fits, a hung network share does not.
inline constexpr int kFileReadMs = 2000;

// Start-up (platform/bus_probe.h).
// A D-Bus daemon on this machine answers its handshake within milliseconds,
// even one busy with a desktop's start: one that has not answered in a second
// is stopped or hung. Each bus gets this long, so the window is at most this
// late for each.
inline constexpr int kBusAnswerMs = 1000;

// The wave chooser's folder (platform/folder_check.h).
// As for a file read: a disk that wakes up from standby fits, a network share
// gone quiet does not. The window answers meanwhile.
inline constexpr int kFolderAnswerMs = 2000;

static_assert(kCommandAnswerMs > kAudioAnswerMs && kAudioAnswerMs > kServerAnswerMs);
static_assert(kStalledReadMs < kServerAnswerMs);

} // namespace pulsoro::bounds
