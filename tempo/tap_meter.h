// The arithmetic of one tap: the interval since the previous tap, the tempo
// in whole beats per minute, and whether the change is large enough to show.
#pragma once

#include <cstdint>
#include <optional>

namespace pulsoro::tap {

// Milliseconds from the previous tap's reading to now. The clock is a 32-bit
// count, so the difference is taken modulo 2^32: it is the true interval
// across the clock's wrap and past 2^31 alike.
inline std::uint32_t interval(std::uint32_t now, std::int32_t lastTime)
{
    return now - static_cast<std::uint32_t>(lastTime);
}

// 60000 divided by the interval, truncated: 500 ms give 120, 501 ms 119, and
// anything over 60000 ms gives 0. Two taps within one tick of the clock give
// no tempo.
inline std::optional<std::int32_t> tempo(std::uint32_t intervalMs)
{
    if (intervalMs == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(60000u / intervalMs);
}

// Whether a tempo differs from the previous tap's by more than 5 % of the
// previous one.
inline bool shows(std::int32_t tempo, std::int32_t lastTempo)
{
    const std::int32_t change = tempo > lastTempo ? tempo - lastTempo : lastTempo - tempo;
    const double threshold = lastTempo / 100.0 * 5.0;
    return threshold < change;
}

} // namespace pulsoro::tap
