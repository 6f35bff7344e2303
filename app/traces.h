// Opt-in traces on stderr for the test scripts and benchmarks, each turned on
// by an environment variable that is set and not "0":
//   PULSORO_TRACE_TAPS   every tap, its interval and tempo (the main window)
//   PULSORO_TRACE_SOUND  every step asked of the wave player
//   PULSORO_TRACE_INPUT  every mouse button and key event, with its receiver
//                        and the X server's time of the event (the x11 tests
//                        count what reached the windows, the bench takes the
//                        server's time of each press)
#pragma once

#include "platform/services.h"

class QObject;

namespace pulsoro {

bool traceEnabled(const char *variable);

// Passes each step on to inner and writes it, with how long the call took.
class TracingPlayer : public IWavePlayer {
public:
    explicit TracingPlayer(IWavePlayer &inner) : inner_(inner) {}
    void stop() override;
    void close() override;
    void open(const QString &path) override;
    void play() override;
    void prepare() override;

private:
    IWavePlayer &inner_;
};

// Installs an application-wide filter that writes every mouse button and
// key event before it is delivered. Lives as long as the application.
void installInputTrace();

} // namespace pulsoro
