// Every service the windows take, faked, and the about panel they share: what
// the window tests and window_shots make their windows with.
#pragma once

#include "about/about_panel.h"
#include "support/fakes.h"
#include "tempo/main_window.h"

namespace pulsoro::testing {

struct FakeServices {
    FakeClock clock;
    FakeWavePlayer player;
    FakeFileDialog dialog;
    FakeMessageBox messageBox;
    FakeSettingsStore settings;
    FakeNativeWindowText windowText;
    FakeProcess process;
    FakeShell shell;
    AboutPanel aboutPanel{shell};

    MainWindowServices mainWindowServices()
    {
        return {clock, dialog, messageBox, settings, windowText, process, player};
    }
};

} // namespace pulsoro::testing
