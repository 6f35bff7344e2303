#include "platform/sound_identity.h"

#include <cstdlib>

namespace pulsoro {

namespace {

// Replaces, not merges: Qt already names the connection "QtPulseAudio:<pid>".
constexpr const char *kVariable = "PULSE_PROP_OVERRIDE";
constexpr const char *kProperties = "application.name='Pulsoro' "
                                    "application.id='example.kelvora.Pulsoro' "
                                    "application.icon_name='example.kelvora.Pulsoro' "
                                    "media.role='music'";
bool named = false;

} // namespace

void nameSoundClient()
{
    if (std::getenv(kVariable))
        return;
    named = ::setenv(kVariable, kProperties, 1) == 0;
}

void withoutSoundClientName(const std::function<void()> &start)
{
    if (!named) {
        start();
        return;
    }
    // Emptied rather than removed: the variable keeps its slot, so the sound
    // library's own thread, which may read the environment meanwhile, never
    // sees the table move.
    ::setenv(kVariable, "", 1);
    start();
    ::setenv(kVariable, kProperties, 1);
}

} // namespace pulsoro
