/*
 * Turns the kernel's boot-time clock into a 32-bit millisecond count.
 */
#include "platform/clock.h"

#include <ctime>

namespace pulsoro {

std::uint32_t BootClock::nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

} // namespace pulsoro
