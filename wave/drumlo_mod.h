// The module of procedures that belong to no window, and the process-wide
// bubble-help flag.
#pragma once

#include <QString>

#include "platform/services.h"

namespace pulsoro {

class DrumloMod {
public:
    explicit DrumloMod(IMci &mci) : mci_(mci) {}

    // Stops and closes any wave, then opens and plays the file at path when it
    // exists. An empty path only stops. Failures are not reported.
    void PlayWave(QString path);

    // Lets the wave device get ready for a PlayWave that is likely to follow
    // (the user is choosing a file). Returns at once.
    void PrepareWave();

    // Whether path names something that exists. Never fails: every error
    // reads as false. The caller's text is not changed.
    static bool FileExists(QString path);

    // Bubble help on (tooltips shown). False until the start-up applies the
    // stored state.
    bool bBubbleHelp = false;

private:
    IMci &mci_;
};

} // namespace pulsoro
