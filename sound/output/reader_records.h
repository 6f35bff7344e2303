// What the reader process (pulsoro-wave-reader) and the sound thread say
// over the socket between them. The sound thread writes the file's path and
// shuts its side for writing; the reader answers with records, each a
// RecordHead and size bytes: the file's Shape, then Frames until an End.
#pragma once

#include <cstdint>

namespace pulsoro::sound {

enum class RecordKind : std::int32_t {
    Shape = 1,  // channels and sample rate, two int32
    Frames = 2, // 32-bit float frames in [-1, 1]
    End = 3,    // why the file cannot be played or ended early; empty when it played out
};

struct RecordHead {
    RecordKind kind;
    std::int32_t size;
};

struct Shape {
    std::int32_t channels;
    std::int32_t rate;
};

inline constexpr int kMaxChannels = 8;
// Frames records hold at most this many frames: large, so that both sides
// wake and call the system seldom while a file plays.
inline constexpr int kMaxRecordFrames = 16384;
inline constexpr std::int32_t kMaxRecordBytes = kMaxRecordFrames * kMaxChannels * 4;

} // namespace pulsoro::sound
