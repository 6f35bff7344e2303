// The main window: the tap button, the tempo display, the info button and the
// minimize and quit hot spots on a skinned face without a title bar.
#pragma once

#include <cstdint>

#include <QPixmap>
#include <QPointF>
#include <QString>

#include "about/about_panel.h"
#include "platform/services.h"
#include "skin/button.h"
#include "skin/skin_window.h"
#include "skin/tempo_display.h"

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

    // Names the window, reads the settings, applies bubble help, then shows
    // the window.
    void start();

    // The orderly end of the program: stop the sound, write the settings,
    // close, end the process.
    void quit();
    void setToolTips(bool on);

    // Prints every measured tap on stderr, for tests and benchmarks that must
    // see taps the display hides.
    void setTapTrace(bool on) { traceTaps_ = on; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void tapPressed(Qt::MouseButton button);
    void tapReleased();
    void chooseWave();
    void measureTap();
    void setWindowButtonLit(const QPixmap *picture);
    void infoReleased();
    void centreOnScreen(const QScreen *on);
    // Screens come and go (a monitor plugged in or out, a display turned on
    // late): a window left off every screen is centred again.
    void watchScreens();
    void watchScreen(QScreen *screen);
    void placeAgainIfOffScreen();

    MainWindowServices services_;
    AboutPanel &aboutPanel_;

    // Topmost first.
    skin::Button infoButton_;
    skin::Button quitSpot_;
    skin::Button minimizeSpot_;
    skin::Button tapButton_;
    skin::TempoDisplay tempoDisplay_;

    QPixmap minimizePressed_;
    QPixmap quitPressed_;
    // The lit window button on the face, or none.
    const QPixmap *windowButtonShown_ = nullptr;

    // Where the last left press on the bare face took the window.
    QPointF grab_;
    bool dragging_ = false;
    QString lastFolder_;
    // The previous tap: the clock's second reading and its tempo.
    std::int32_t lastTapMs_ = 0;
    std::int32_t lastTempo_ = 0;
    // A chooser is open, or about to open.
    bool choosing_ = false;
    bool chooserDue_ = false; // a right press was taken; its chooser opens next turn
    bool closed_ = false;
    bool placed_ = false;
    bool traceTaps_ = false;
};

} // namespace pulsoro
