// A window whose face is one picture drawn unscaled at the client area's
// top-left, carrying the controls of a layout table as child widgets.
//
// Mouse input goes to the topmost visible control whose rectangle holds the
// pointer, whether or not it shows anything; a control without a handler
// swallows the event. The window gets the mouse itself only where no control
// lies. A press holds the mouse: the moves and the release of that press go
// to the same target wherever the pointer is.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "skin/control.h"
#include "skin/layout.h"

namespace skin {

class SkinWindow : public QWidget {
public:
    SkinWindow(Layout layout, const char *facePicture, Qt::WindowFlags flags);
    ~SkinWindow() override;

    // The window's controls, in layout order, by index from 0.
    int controlCount() const { return static_cast<int>(controls_.size()); }
    Control &control(int i) const { return *controls_.at(static_cast<std::size_t>(i)); }

    // A control by name and array index (-1 for none); throws when absent.
    Control &find(const char *name, int index = -1) const;
    Image &image(const char *name, int index = -1) const;
    Label &label(const char *name, int index = -1) const;
    Shape &shape(const char *name, int index = -1) const;

    // The topmost control that takes the mouse at a pixel of the client area.
    Control *controlAt(QPoint pixel) const;

    // Window position and size in twips (left and top of the frame).
    float leftTwips() const;
    float topTwips() const;
    void moveTwips(float left, float top);
    void setHeightTwips(float height);

    // The face picture, as loaded.
    const QPixmap &face() const { return face_; }

    // A control's picture changed: the next frame is on its way.
    void pictureChanged();
    // Runs a control's repaint in the frame after the one that shows the
    // pictures changed meanwhile, or at once when none changed: a press
    // reaches the screen without waiting for the text that changed with it.
    void afterPictures(Control *control, std::function<void()> repaint);

protected:
    // The mouse on the bare face, where no control lies.
    virtual void faceMousePressed(const MouseArgs &) {}
    virtual void faceMouseMoved(const MouseArgs &) {}
    virtual void faceMouseReleased(const MouseArgs &) {}
    virtual void faceClicked() {}
    // Keys: the window gets every key while it is active.
    virtual void keyWentDown(int /*keyCode*/, int /*shift*/) {}
    virtual void keyWentUp(int /*keyCode*/, int /*shift*/) {}
    virtual void characterTyped(QChar /*character*/) {}

    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;
    bool event(QEvent *) override;

private:
    MouseArgs argsFor(const QMouseEvent *e, int button) const;

    QPixmap face_;
    // Owned by Qt as children; kept in layout order.
    std::vector<Control *> controls_;
    bool picturesPending_ = false;
    std::vector<std::pair<QPointer<Control>, std::function<void()>>> afterPictures_;
};

// Key code of a Qt key in the platform's virtual-key numbering (Space is 32).
int virtualKeyCode(int qtKey);
int shiftState(Qt::KeyboardModifiers modifiers);

} // namespace skin
