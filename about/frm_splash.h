// The about panel: credits, two links and the bubble-help switch.
//
// There is one panel per process, reached through one instance. Its window is
// created on first use (hidden, load step run), destroyed on every close and
// created afresh from its layout on the next use.
#pragma once

#include <functional>
#include <memory>

#include "platform/services.h"
#include "skin/skin_window.h"
#include "wave/drumlo_mod.h"

namespace pulsoro {

// The switch's captions, following the bubble-help flag.
inline constexpr const char *kBubbleHelpOnCaption = "Bubblehelp : ON";
inline constexpr const char *kBubbleHelpOffCaption = "Bubblehelp : OFF";

class SplashPanel;

// The panel's window. Made and destroyed only by SplashPanel.
class SplashWindow : public skin::SkinWindow {
public:
    SplashWindow(SplashPanel &panel, IShell &shell, DrumloMod &module);

    void Form_Load();

protected:
    void formMouseDown(const skin::MouseArgs &e) override;
    void formClick() override;
    void formKeyPress(QChar character) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Hyperlink_Click(int index);
    void lblBack_Click();
    void lblBeschriftung_Click();

    SplashPanel &panel_;
    IShell &shell_;
    DrumloMod &module_;
};

class SplashPanel {
public:
    SplashPanel(IShell &shell, DrumloMod &module);
    ~SplashPanel();
    SplashPanel(const SplashPanel &) = delete;
    SplashPanel &operator=(const SplashPanel &) = delete;

    // The main window's SetToolTips, which the bubble-help switch calls.
    void setToolTipSwitch(std::function<void(bool)> setToolTips) { setToolTips_ = std::move(setToolTips); }

    // The window, created hidden when there is none.
    SplashWindow &window();
    bool exists() const { return window_ != nullptr; }

    // Whether the panel is on screen; creates it hidden when absent.
    bool isShown();
    // Shows the panel modeless, without an owner.
    void show();
    // Destroys the window. Safe from inside the panel's own handlers: the
    // window disappears at once and is deleted when control returns to the
    // event loop.
    void unload();

private:
    friend class SplashWindow;
    IShell &shell_;
    DrumloMod &module_;
    std::function<void(bool)> setToolTips_;
    std::unique_ptr<SplashWindow> window_;
};

} // namespace pulsoro
