#pragma once

#include "platform/services.h"

namespace pulsoro {

// Milliseconds since system start, suspend included, cut to 32 bits.
class BootClock : public IClock {
public:
    std::uint32_t nowMs() override;
};

} // namespace pulsoro
