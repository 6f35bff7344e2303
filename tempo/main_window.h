// The main window: the tap button, the tempo display, the info button and the
// minimize and quit hot spots on a skinned face without a title bar.
#pragma once

#include <cstdint>

#include <QString>

#include "about/about_panel.h"
#include "platform/services.h"
#include "skin/skin_window.h"

class QScreen;

namespace pulsoro {

struct MainWindowServices {
    IClock &clock;
    IFileDialog &dialog;
    IMessageBox &messageBox;
    ISettingsStore &settings;
    INativeWindowText &windowText;
    IProcess &process;
    IWavePlayer &player;
};

class MainWindow : public skin::SkinWindow {
public:
    MainWindow(const MainWindowServices &services, AboutPanel &aboutPanel);

    // The load step: window text, settings, bubble help, then show.
    void load();

    // The orderly end of the program.
    void quit();
    void setToolTips(bool on);

    // Prints every measured tap on stderr, for tests and benchmarks that must
    // see taps the display hides.
    void setTapTrace(bool on) { traceTaps_ = on; }

    // Window state, public for the tests that drive the window.
    float grabX = 0;
    float grabY = 0;
    QString lastFolder;
    bool held = false;
    std::int32_t lastTapMs = 0;
    std::int32_t lastTempo = 0;

protected:
    void faceMousePressed(const skin::MouseArgs &e) override;
    void faceMouseMoved(const skin::MouseArgs &e) override;
    void keyWentDown(int keyCode, int shift) override;
    void keyWentUp(int keyCode, int shift) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void unloadStep();
    void tapButtonPressed(int button, int shift, float x, float y);
    void tapButtonReleased(int button, int shift, float x, float y);
    void windowButtonPressed(int index);
    void windowButtonReleased(int index);
    void infoButtonPressed();
    void infoButtonReleased();
    void measureTap();
    void centreOnScreen(const QScreen *on);
    // Screens come and go (a monitor plugged in or out, a display turned on
    // late): a window left off every screen is centred again.
    void watchScreens();
    void watchScreen(QScreen *screen);
    void placeAgainIfOffScreen();

    MainWindowServices services_;
    AboutPanel &aboutPanel_;
    bool unloaded_ = false;
    bool placed_ = false;
    bool traceTaps_ = false;
};

} // namespace pulsoro
