// A window whose face is one picture drawn unscaled at the client area's
// top-left, carrying its controls as child widgets.
//
// Mouse input goes to the topmost control whose rectangle holds the pointer,
// whether or not it shows anything, and a control swallows it; the window
// gets the mouse itself only where no control lies. A press holds the mouse:
// the moves and the release of that press go to the same target wherever the
// pointer is.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace skin {

class SkinWindow : public QWidget {
public:
    SkinWindow(const char *facePicture, Qt::WindowFlags flags);

    // A control's picture changed: the next frame is on its way.
    void pictureChanged();
    // Runs a control's repaint in the frame after the one that shows the
    // pictures changed meanwhile, or at once when none changed: a press
    // reaches the screen without waiting for the text that changed with it.
    void afterPictures(QWidget *control, std::function<void()> repaint);

protected:
    // Stacks the controls as the layout table lists them, topmost first.
    static void stackTopmostFirst(std::initializer_list<QWidget *> controls);

    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    QPixmap face_;
    bool picturesPending_ = false;
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> afterPictures_;
};

} // namespace skin
