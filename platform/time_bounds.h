// How long the window waits on the desktop's services before it goes on
// without them. The sound path's waits are in sound/bounds.h.
#pragma once

namespace pulsoro::bounds {

// Start-up (platform/bus_probe.h).
// A D-Bus daemon on this machine answers its handshake within milliseconds,
// even one busy with a desktop's start: one that has not answered in a second
// is stopped or hung. The buses are asked at once, within this bound in all:
// the window is at most this late.
inline constexpr int kBusAnswerMs = 1000;

// The wave chooser's folder (platform/folder_check.h).
// As long as a wave file's read may take (sound/bounds.h): a disk that wakes
// up from standby fits, a network share gone quiet does not. The window
// answers meanwhile.
inline constexpr int kFolderAnswerMs = 2000;

} // namespace pulsoro::bounds
