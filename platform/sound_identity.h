#pragma once
// How the sound server and its mixers see the program: its name, its desktop
// entry's icon and a media role, so that a volume set for it is kept across
// runs. Qt Multimedia names its connection after the process id; libpulse
// takes properties from the environment at every connection, also after the
// server came back.
#include <functional>

namespace pulsoro {

// Sets the properties for the connections to come. Call first in main(),
// before any thread starts. Leaves a user's own PULSE_PROP_OVERRIDE alone.
void nameSoundClient();

// Runs start (which starts another program) with the properties hidden
// from that program: a browser opened from here is not Pulsoro.
void withoutSoundClientName(const std::function<void()> &start);

} // namespace pulsoro
