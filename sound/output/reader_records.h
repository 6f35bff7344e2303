// What the reader process (pulsoro-wave-reader) and the sound thread say
// over the socket between them. The sound thread writes the file's path and
// shuts its side for writing; the reader answers with records, each a
// RecordHead and size bytes: the file's Shape, then Frames until an End.
#pragma once

#include <cstdint>

namespace pulsoro::sound {

enum class RecordKind : std::int32_t {
    Shape = 1, // a Shape
    Frames = 2, // whole frames in the Shape's sample format
    End = 3, // why the file cannot be played or ended early; empty when it played out
};

struct RecordHead {
    RecordKind kind;
    std::int32_t size;
};

// The samples as they travel: the file's own where a sound server takes
// them and a zero is silence, else what the reader decoded them to.
enum class SampleFormat : std::int32_t {
    S16LE = 1,
    S16BE,
    S24LE, // packed, three bytes
    S24BE,
    S32LE,
    S32BE,
    Float32NE, // in [-1, 1], no NaN: the reader checked each sample
};

constexpr int bytesPerSample(SampleFormat format)
{
    switch (format) {
    case SampleFormat::S16LE:
    case SampleFormat::S16BE: return 2;
    case SampleFormat::S24LE:
    case SampleFormat::S24BE: return 3;
    case SampleFormat::S32LE:
    case SampleFormat::S32BE:
    case SampleFormat::Float32NE: return 4;
    }
    return 0; // not a format: the record is refused
}

struct Shape {
    std::int32_t channels;
    std::int32_t rate;
    SampleFormat format;
};

inline constexpr int kMaxChannels = 8;
// Frames records hold at most this many frames: large, so that both sides
// wake and call the system seldom while a file plays.
inline constexpr int kMaxRecordFrames = 16384;
inline constexpr std::int32_t kMaxRecordBytes = kMaxRecordFrames * kMaxChannels * 4;

} // namespace pulsoro::sound
