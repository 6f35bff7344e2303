// What the program and the wave module agree on: one C entry point that
// makes the module's driver. The name carries a version, so a module of
// another build is refused instead of misread.
#pragma once

namespace pulsoro {
class IMciDriver;
}

#define PULSORO_WAVE_ENTRY "pulsoro_wave_make_driver_v1"

extern "C" {
// The caller owns the driver; deleting it runs the module's destructor.
using PulsoroWaveMakeDriver = pulsoro::IMciDriver *(*)();
}
