// The main window: the tap button, the tempo display, the info button and the
// minimize and quit hot spots on a skinned face without a title bar.
#pragma once

#include <cstdint>

#include <QString>

#include "about/frm_splash.h"
#include "platform/services.h"
#include "skin/skin_window.h"
#include "wave/drumlo_mod.h"

class QScreen;

namespace pulsoro {

struct MainWindowServices {
    IClock &clock;
    IFileDialog &dialog;
    IMessageBox &messageBox;
    ISettingsStore &settings;
    INativeWindowText &windowText;
    IProcess &process;
};

class frmBeatCounter : public skin::SkinWindow {
public:
    frmBeatCounter(const MainWindowServices &services, DrumloMod &module, SplashPanel &frmSplash);

    // The load step: window text, settings, bubble help, then show.
    void Form_Load();

    // The orderly end of the program.
    void ProgrammBeenden();
    void SetToolTips(bool bEin);

    // Prints every measured tap on stderr, for tests and benchmarks that must
    // see taps the display hides.
    void setTapTrace(bool on) { traceTaps_ = on; }

    // Window state, public for the tests that drive the window.
    float sgGrabX = 0;
    float sgGrabY = 0;
    QString sLastPath;
    bool bPushed = false;
    std::int32_t lLastTime = 0;
    std::int32_t lLastBeat = 0;

protected:
    void formMouseDown(const skin::MouseArgs &e) override;
    void formMouseMove(const skin::MouseArgs &e) override;
    void formKeyDown(int keyCode, int shift) override;
    void formKeyUp(int keyCode, int shift) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Form_Unload();
    void imgPush_MouseDown(int button, int shift, float x, float y);
    void imgPush_MouseUp(int button, int shift, float x, float y);
    void imgSteuerung_MouseDown(int index);
    void imgSteuerung_MouseUp(int index);
    void imgInfo_MouseDown();
    void imgInfo_MouseUp();
    void measureTap();
    void centreOnScreen(const QScreen *on);
    // Screens come and go (a monitor plugged in or out, a display turned on
    // late): a window left off every screen is centred again.
    void watchScreens();
    void watchScreen(QScreen *screen);
    void placeAgainIfOffScreen();

    MainWindowServices services_;
    DrumloMod &module_;
    SplashPanel &frmSplash_;
    bool unloaded_ = false;
    bool placed_ = false;
    bool traceTaps_ = false;
};

} // namespace pulsoro
