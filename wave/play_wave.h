// Playing a chosen wave file, and the file test in front of it.
#pragma once

#include <QString>

#include "platform/services.h"

namespace pulsoro {

// Stops and closes any wave, then opens and plays the file at path when it
// exists. An empty path only stops. Failures are not reported here.
void playWave(IWavePlayer &player, const QString &path);

// Whether path names something that exists. Never fails: every error reads
// as false.
bool fileExists(QString path);

} // namespace pulsoro
