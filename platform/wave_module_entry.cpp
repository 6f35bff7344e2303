// The wave module's entry point (libpulsoro-wave.so).
#include "platform/wave/wave_device.h"
#include "platform/wave_module_abi.h"

extern "C" __attribute__((visibility("default"))) pulsoro::IMciDriver *pulsoro_wave_make_driver_v1()
{
    return new pulsoro::WaveDriver();
}
