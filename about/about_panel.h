// The about panel: credits, two links and the bubble-help switch.
//
// There is one panel per process, reached through one instance. Its window is
// made on first use (hidden, placed, its switch showing the state), destroyed
// on every close and made afresh from its layout on the next use.
#pragma once

#include <functional>
#include <memory>

#include <QLabel>

#include "platform/services.h"
#include "skin/button.h"
#include "skin/skin_window.h"

namespace pulsoro {

// The switch's captions, following the bubble-help flag.
inline constexpr const char *kBubbleHelpOnCaption = "Bubblehelp : ON";
inline constexpr const char *kBubbleHelpOffCaption = "Bubblehelp : OFF";

class AboutPanel;

// The panel's window. Made and destroyed only by AboutPanel.
class AboutWindow : public skin::SkinWindow {
public:
    AboutWindow(AboutPanel &panel, IShell &shell);

    // The switch's caption for the flag.
    void showBubbleHelp(bool on);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void switchClicked();

    AboutPanel &panel_;
    IShell &shell_;
    // Topmost first.
    QLabel logo_;
    skin::Button partnerLink_;
    skin::Button bubbleHelpSwitch_;
    skin::Button closeStrip_;
    skin::Button makerLink_;
    QLabel authorCredit_;
    QLabel secondCredit_;
};

class AboutPanel {
public:
    explicit AboutPanel(IShell &shell);
    ~AboutPanel();
    AboutPanel(const AboutPanel &) = delete;
    AboutPanel &operator=(const AboutPanel &) = delete;

    // Bubble help on (tooltips shown). Off until the start-up applies the
    // stored state; the switch flips it.
    bool bubbleHelp() const { return bubbleHelp_; }
    void setBubbleHelp(bool on) { bubbleHelp_ = on; }

    // The main window's setToolTips, which the bubble-help switch calls.
    void setToolTipSwitch(std::function<void(bool)> setToolTips) { setToolTips_ = std::move(setToolTips); }

    // The window, made hidden when there is none.
    AboutWindow &window();
    bool exists() const { return window_ != nullptr; }

    // Whether the panel is on screen; makes it hidden when absent.
    bool isShown();
    // Shows the panel modeless, without an owner.
    void show();
    // Destroys the window. Safe from inside the panel's own handlers: the
    // window disappears at once and is deleted when control returns to the
    // event loop.
    void close();

private:
    friend class AboutWindow;
    IShell &shell_;
    bool bubbleHelp_ = false;
    std::function<void(bool)> setToolTips_;
    std::unique_ptr<AboutWindow> window_;
};

} // namespace pulsoro
