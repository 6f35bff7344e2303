#include "wave/play_wave.h"

namespace pulsoro {

void playWave(IWavePlayer &player, const QString &path)
{
    // Asked before anything is stopped, so the answer is about the file as it
    // is now, not after the player let go of it.
    const bool exists = fileExists(path);

    // Each step returns at once and says its own failure: nothing here waits
    // for the sound output or the file, and no step depends on the one before.
    player.stop();
    player.close();
    if (!exists)
        return;
    player.open(path);
    player.play();
}

} // namespace pulsoro
